#!/usr/bin/python3
"""Times process start to the first paint of the main window, for trawlix and for a minimal
Qt Widgets program showing an empty window of the same size, alternating runs on one X server."""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def time_to_shown(program, env):
    start = time.monotonic()
    proc = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    try:
        for raw in proc.stderr:
            if b"main window shown" in raw:
                return time.monotonic() - start
        raise RuntimeError(f"{program} ended without showing its window")
    finally:
        proc.kill()
        proc.wait()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    gadget = os.path.join(build, "app", "trawlix")
    minimal = os.path.join(build, "bench", "ui", "bench_ui_minimalwindow")
    results = {"trawlix": [], "minimal": []}
    for i in range(runs + 1):
        for name, program in (("trawlix", gadget), ("minimal", minimal)):
            with tempfile.TemporaryDirectory() as home:
                runtime = os.path.join(home, "runtime")
                os.mkdir(runtime, 0o700)
                env = dict(os.environ)
                env.update({
                    "XDG_RUNTIME_DIR": runtime,
                    "XDG_CONFIG_HOME": os.path.join(home, "config"),
                    "XDG_CONFIG_DIRS": os.path.join(home, "xdg"),
                    "XDG_CACHE_HOME": os.path.join(home, "cache"),
                    "QT_LOGGING_RULES": "trawlix.app.info=true",
                    "QT_QPA_PLATFORM": env.get("QT_QPA_PLATFORM", "xcb"),
                })
                elapsed = time_to_shown(program, env)
            if i > 0:  # the first round only warms the caches
                results[name].append(elapsed)
    med = {k: statistics.median(v) * 1000 for k, v in results.items()}
    for name in ("minimal", "trawlix"):
        v = sorted(x * 1000 for x in results[name])
        print(f"{name:8s} median {med[name]:7.1f} ms   min {v[0]:7.1f}   max {v[-1]:7.1f}   runs {len(v)}")
    ratio = med["trawlix"] / med["minimal"]
    print(f"ratio    {ratio:.2f} (goal: at most 1.5)")
    return 0 if ratio <= 1.5 else 1


if __name__ == "__main__":
    sys.exit(main())
