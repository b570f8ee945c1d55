#!/usr/bin/env python3
"""Memory of the real trawlix-server while its gateway meets an engine that never ends its answer.

Usage: endless-upstream.py BUILD_DIR [SEARCHES (default 5)]

A loopback "engine" answers every JSON request with "{"results":[" and then sends for ever, as
fast as it is read. The server runs with --upstream pointing at it; the script sends SEARCHES
searches one after the other and prints, after each, what the gadget was told, how many bytes the
engine got out before the server closed its connection, and the server's VmRSS and VmHWM.
"""
import os
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

CHUNK = b'{"title":"x","url":"http://x.test/"},' * 2000


class Endless(socketserver.BaseRequestHandler):
    sent = 0

    def handle(self):
        data = b""
        while b"\r\n\r\n" not in data:
            more = self.request.recv(4096)
            if not more:
                return
            data += more
        self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             b"Connection: close\r\n\r\n{\"results\":[")
        try:
            while Endless.sent < 4 * 1024 ** 3:
                self.request.sendall(CHUNK)
                Endless.sent += len(CHUNK)
        except OSError:
            pass


def status(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values


def search(port):
    with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
        s.sendall(b"GET /wp-bin/search?t=w&s=red\r\n")
        answer = b""
        while True:
            more = s.recv(65536)
            if not more:
                break
            answer += more
    for line in answer.split(b"\n"):
        if b"too large" in line or b"in time" in line or b"reached" in line:
            return line.strip().decode("latin-1")[:80]
    return "(%d bytes, no failure line)" % len(answer)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    searches = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    engine = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Endless)
    engine.daemon_threads = True
    threading.Thread(target=engine.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory(prefix="trawlix-endless.") as root:
        server = subprocess.Popen(
            [os.path.join(build, "server", "trawlix-server"), "serve", "--db", os.path.join(root, "index.sqlite"),
             "--port", "0", "--upstream", "http://127.0.0.1:%d" % engine.server_address[1],
             "--upstream-timeout", "30000"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        port = None
        for line in server.stdout:
            if " on 127.0.0.1:" in line:
                port = int(line.rsplit(":", 1)[1].split()[0])
                break
        threading.Thread(target=lambda: [None for _ in server.stdout], daemon=True).start()
        try:
            before = status(server.pid)
            print("server at rest: VmRSS %.1f MB, VmHWM %.1f MB" % (before["VmRSS"], before["VmHWM"]))
            for i in range(searches):
                Endless.sent = 0
                started = time.monotonic()
                said = search(port)
                took = time.monotonic() - started
                after = status(server.pid)
                print("search %d: %.2f s, engine sent %.1f MB; VmRSS %.1f MB, VmHWM %.1f MB; %s"
                      % (i + 1, took, Endless.sent / 1024 ** 2, after["VmRSS"], after["VmHWM"], said))
        finally:
            server.terminate()
            server.wait(10)
            engine.shutdown()


if __name__ == "__main__":
    main()
