#!/usr/bin/env python3
"""Time from start to the window and to the first fetch of the real downloader with a long list.

Usage: longlist.py BUILD_DIR [N ...]   (default N: 1000 2000 5000; run longlist.sh)

For each N it writes a hand-off of N loopback addresses into a throw-away user, starts
trawlix-downloader start,4 on the offscreen platform, and notes when the window is shown (the
downloader's debug log), when the first page is asked for (the loopback web server), and the
downloader's peak resident memory at that time. Three runs each; the median is printed.
"""
import http.server
import os
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time


class Pages(http.server.BaseHTTPRequestHandler):
    first = None

    def do_GET(self):
        if Pages.first is None:
            Pages.first = time.monotonic()
        body = b"<html><body>page</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def user(root, port, n):
    install = os.path.join(root, "install")
    os.makedirs(os.path.join(install, "Delivery", "User"))
    os.makedirs(os.path.join(root, "xdg", "Marbrook", "Nimbra"))
    os.makedirs(os.path.join(root, "config"))
    os.makedirs(os.path.join(root, "run"), mode=0o700)
    with open(os.path.join(root, "xdg", "Marbrook", "Nimbra", "machine.reg"), "w") as f:
        f.write('REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n'
                '"InstallDir"="%s"\r\n' % install)
    downloads = os.path.join(root, "downloads")
    with open(os.path.join(root, "config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="%s"\n' % downloads)
    lines = ['<cachesite name="Search">']
    lines += ["    <cacheitem href=http://127.0.0.1:%d/page%d>" % (port, i) for i in range(n)]
    lines.append("</cachesite>")
    with open(os.path.join(install, "Delivery", "User", "search.htm"), "w") as f:
        f.write("\r\n".join(lines))
    env = dict(os.environ)
    env.update({
        "HOME": root, "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_CONFIG_DIRS": os.path.join(root, "xdg"), "XDG_CACHE_HOME": os.path.join(root, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "run"), "XDG_DOWNLOAD_DIR": downloads,
        "QT_QPA_PLATFORM": "offscreen", "QT_LOGGING_RULES": "trawlix.downloader.debug=true",
        "no_proxy": "*",
    })
    return env


def peak_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(program, n):
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Pages)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    Pages.first = None
    with tempfile.TemporaryDirectory(prefix="trawlix-longlist.") as root:
        env = user(root, server.server_address[1], n)
        start = time.monotonic()
        p = subprocess.Popen([program, "start,4"], env=env, stderr=subprocess.PIPE, text=True)
        shown = None

        def read():
            nonlocal shown
            for line in p.stderr:
                if shown is None and "window shown" in line:
                    shown = time.monotonic()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        deadline = start + 120
        while Pages.first is None and time.monotonic() < deadline:
            time.sleep(0.005)
        memory = peak_kb(p.pid)
        p.kill()
        p.wait()
        reader.join(5)
        server.shutdown()
        server.server_close()
        fetch = Pages.first - start if Pages.first else float("nan")
        return (shown - start if shown else float("nan")), fetch, memory / 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    sizes = [int(a) for a in sys.argv[2:]] or [1000, 2000, 5000]
    program = os.path.join(build, "downloader", "trawlix-downloader")
    print("| items | window shown | first fetch | peak memory at first fetch |")
    print("|------:|-------------:|------------:|---------------------------:|")
    for n in sizes:
        runs = [run(program, n) for _ in range(3)]
        shown = statistics.median(r[0] for r in runs)
        fetch = statistics.median(r[1] for r in runs)
        memory = statistics.median(r[2] for r in runs)
        print("| %5d | %9.3f s | %8.3f s | %21.0f MB |" % (n, shown, fetch, memory))


if __name__ == "__main__":
    main()
