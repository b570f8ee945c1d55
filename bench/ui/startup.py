#!/usr/bin/python3
"""Start-up time and resident memory of trawlix beside a minimal Qt Widgets program showing an
empty window of the same size, alternating runs on one X server.

Start-up: process start to the first paint of the main window. Memory: VmRSS once the window has
settled; for trawlix with a results page shown (a search started from the command line against a
loopback server of this script)."""
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_FIXTURE = os.path.join(HERE, "..", "..", "tests", "data", "app", "results.htm")
AD_FIXTURE = os.path.join(HERE, "..", "..", "tests", "data", "grid", "ad.gif")
SETTLE_SECONDS = 1.5


class PageServer:
    """Answers every HTTP/0.9 request line with the results page, or the advertisement picture."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        with open(PAGE_FIXTURE, "rb") as f:
            self.page = f.read().replace(b"@PORT@", str(self.port).encode())
        with open(AD_FIXTURE, "rb") as f:
            self.ad = f.read()
        self.served = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            conn, _ = self.sock.accept()
            with conn:
                line = b""
                while b"\n" not in line:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    line += chunk
                if line.startswith(b"GET /ads/"):
                    conn.sendall(self.ad)
                    self.served.set()
                else:
                    conn.sendall(self.page)


def user_env(home, extra=None):
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ)
    env.update({
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CONFIG_DIRS": os.path.join(home, "xdg"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "QT_LOGGING_RULES": "trawlix.app.info=true",
        "QT_QPA_PLATFORM": env.get("QT_QPA_PLATFORM", "xcb"),
    })
    env.update(extra or {})
    return env


def wait_shown(proc):
    for raw in proc.stderr:
        if b"main window shown" in raw:
            return
    raise RuntimeError(f"{proc.args[0]} ended without showing its window")


def drain(proc):
    threading.Thread(target=lambda: [None for _ in proc.stderr], daemon=True).start()


def time_to_shown(program, env):
    start = time.monotonic()
    proc = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    try:
        wait_shown(proc)
        return time.monotonic() - start
    finally:
        proc.kill()
        proc.wait()


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def resident_after(args, env, served=None):
    proc = subprocess.Popen(args, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    try:
        wait_shown(proc)
        drain(proc)
        if served is not None and not served.wait(20):
            raise RuntimeError("the search never fetched its results")
        time.sleep(SETTLE_SECONDS)
        return resident_kb(proc.pid)
    finally:
        proc.kill()
        proc.wait()


def gadget_home(home, port):
    """A user whose default mirror is the script's server; the first start lays out the rest."""
    install = os.path.join(home, "data", "trawlix")
    os.makedirs(os.path.join(install, "Channels"))
    with open(os.path.join(install, "Channels", "mirrors.ini"), "w") as f:
        f.write(f"[Mirrors]\r\nSan Francisco=http://127.0.0.1:{port}/wp-bin\r\n")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    gadget = os.path.join(build, "app", "trawlix")
    minimal = os.path.join(build, "bench", "ui", "bench_ui_minimalwindow")

    # A user's every start after the first: the installation folder and settings are there.
    # The first start (laying out the folder) is timed on its own, for a fresh user each time.
    times = {"trawlix": [], "minimal": [], "first start": []}
    with tempfile.TemporaryDirectory() as regular:
        regular_env = user_env(regular)
        time_to_shown(gadget, regular_env)
        for i in range(runs + 1):
            for name, program in (("trawlix", gadget), ("minimal", minimal)):
                elapsed = time_to_shown(program, regular_env)
                if i > 0:  # the first round only warms the caches
                    times[name].append(elapsed)
            with tempfile.TemporaryDirectory() as home:
                elapsed = time_to_shown(gadget, user_env(home))
            if i > 0:
                times["first start"].append(elapsed)

    server = PageServer()
    memory = {"trawlix": [], "minimal": []}
    for _ in range(max(3, runs // 3)):
        with tempfile.TemporaryDirectory() as home:
            memory["minimal"].append(resident_after([minimal], user_env(home)))
        with tempfile.TemporaryDirectory() as home:
            gadget_home(home, server.port)
            server.served.clear()
            memory["trawlix"].append(
                resident_after([gadget, "--type", "web", "red apple"], user_env(home), server.served))

    print("start to window shown (ms)")
    med = {k: statistics.median(v) * 1000 for k, v in times.items()}
    for name in ("minimal", "trawlix", "first start"):
        v = sorted(x * 1000 for x in times[name])
        print(f"  {name:11s} median {med[name]:7.1f}   min {v[0]:7.1f}   max {v[-1]:7.1f}   runs {len(v)}")
    time_ratio = med["trawlix"] / med["minimal"]
    print(f"  ratio       {time_ratio:.2f} (goal: at most 1.15; a first start {med['first start'] / med['minimal']:.2f})")

    print("resident memory (kB; trawlix with a results page shown)")
    mem = {k: statistics.median(v) for k, v in memory.items()}
    for name in ("minimal", "trawlix"):
        v = sorted(memory[name])
        print(f"  {name:8s} median {mem[name]:8.0f}   min {v[0]:8d}   max {v[-1]:8d}   runs {len(v)}")
    mem_ratio = mem["trawlix"] / mem["minimal"]
    print(f"  ratio    {mem_ratio:.2f} (goal: at most 1.3)")
    return 0 if time_ratio <= 1.15 and mem_ratio <= 1.3 else 1


if __name__ == "__main__":
    sys.exit(main())
