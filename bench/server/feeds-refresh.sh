#!/usr/bin/env bash
# Searches while the server refreshes 1,000 feeds: a loopback feed server of the script's own
# serves 1,000 feeds (each answer held 200 ms, so a refresh lasts a while), a newsboat list names
# them, and the load benchmark times searches against the real trawlix-server during that
# refresh, then again once it is over. Prints p50/p99 of both and the most feed fetches that were
# open at once on the feed server.
# Usage: bench/server/feeds-refresh.sh [BUILD_DIR [bench options…]]   (default build/release)
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$src/build/release}"
[ $# -gt 0 ] && shift
server="$build/server/trawlix-server"
bench="$build/bench/server/bench_server_load"
work="$(mktemp -d /tmp/trawlix-feedbench.XXXXXX)"
port="${TRAWLIX_BENCH_PORT:-18481}"
feedport="${TRAWLIX_BENCH_FEED_PORT:-18482}"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
python=/usr/bin/python3

shopt -s nullglob
lists=(/var/lib/apt/lists/*_Packages /var/lib/apt/lists/*_Packages.*)
[ ${#lists[@]} -gt 0 ] || { echo "bench: no apt package lists (run apt-get update)" >&2; exit 1; }
echo "== indexing ${#lists[@]} package lists"
"$server" index --db "$work/index.sqlite" "${lists[@]}" >/dev/null 2>&1

# The feed server: 1,000 feeds of 30 items each; counts the fetches open at once.
cat >"$work/feeds.py" <<'PY'
import http.server, sys, threading, time
lock = threading.Lock(); open_now = 0; peak = 0
def feed(n):
    items = "".join(
        f"<item><title>Feed {n} story {i} about harbour weather</title><link>https://f{n}.example.org/{i}</link>"
        f"<description>Story {i} of feed {n}: ferries, tides and lighthouses.</description>"
        f"<pubDate>Mon, 07 Dec 2026 {i % 24:02d}:00:00 GMT</pubDate></item>" for i in range(30))
    return f"<?xml version='1.0'?><rss version='2.0'><channel><title>Feed {n}</title>{items}</channel></rss>".encode()
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        global open_now, peak
        with lock:
            open_now += 1; peak = max(peak, open_now)
            open(sys.argv[2], "w").write(str(peak))
        time.sleep(0.2)
        body = feed(int(self.path.strip("/").split(".")[0] or 0))
        self.send_response(200); self.send_header("Content-Length", str(len(body))); self.end_headers()
        self.wfile.write(body)
        with lock: open_now -= 1
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
PY
"$python" "$work/feeds.py" "$feedport" "$work/peak" &
pids+=($!)
mkdir -p "$work/home/.newsboat" "$work/home/.config" "$work/home/.local/share"
for n in $(seq 1000); do echo "http://127.0.0.1:$feedport/$n.rss"; done >"$work/home/.newsboat/urls"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  "$server" --db "$work/index.sqlite" --port "$port" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
sleep 1
echo "== searches during the refresh of 1,000 feeds (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
# Its two lists are taken at different moments of the refresh, between which headlines arrive:
# they may differ there; the check after the refresh stands.
start=$(date +%s)
"$bench" --db "$work/index.sqlite" --port "$port" "$@" || echo "   (result lists differ while the feeds are stored)"
echo "   timed for $(( $(date +%s) - start )) s"
echo "   feeds answered so far: $(grep -c 'feed' "$work/server.log" || true) log lines; most fetches at once: $(cat "$work/peak" 2>/dev/null || echo 0)"
# Over when the headlines stop growing for 10 s (a few feeds may fail on a loaded machine).
last=-1; still=0
for _ in $(seq 600); do
  headlines=$(sqlite3 "file:$work/index.sqlite?mode=ro" "SELECT count(*) FROM docs WHERE type = 'pc'" 2>/dev/null || echo 0)
  [ "$headlines" -ge 30000 ] && break
  if [ "$headlines" -gt 0 ] && [ "$headlines" -eq "$last" ]; then still=$((still + 1)); else still=0; fi
  [ "$still" -ge 10 ] && break
  last=$headlines
  sleep 1
done
echo "== searches after it ($headlines headlines indexed; load average: $(cut -d' ' -f1-3 /proc/loadavg))"
"$bench" --db "$work/index.sqlite" --port "$port" "$@"
echo "   most fetches at once: $(cat "$work/peak")"
