#!/usr/bin/env bash
# Memory soak of the real trawlix-server: indexes this machine's Debian package lists, serves them,
# sends 100,000 searches from 50 concurrent clients and prints the server's VmRSS after a warm-up
# and along the way (flat memory: a few bytes per request at most).
# Usage: bench/server/soak.sh [BUILD_DIR [bench options…]]   (default build/release)
#        e.g. soak.sh build/bench --soak 100000 --clients 50 --warmup 10000
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$src/build/release}"
[ $# -gt 0 ] && shift
server="$build/server/trawlix-server"
bench="$build/bench/server/bench_server_load"
work="$(mktemp -d /tmp/trawlix-soak.XXXXXX)"
port="${TRAWLIX_BENCH_PORT:-18479}"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

shopt -s nullglob
lists=(/var/lib/apt/lists/*_Packages /var/lib/apt/lists/*_Packages.*)
[ ${#lists[@]} -gt 0 ] || { echo "soak: no apt package lists (run apt-get update)" >&2; exit 1; }
"$server" index --db "$work/index.sqlite" "${lists[@]}" >/dev/null 2>&1

# 50 clients share one address, and a connection counts until the server has seen it close:
# let them all in.
"$server" --db "$work/index.sqlite" --port "$port" --max-per-client 1000 --max-connections 1000 2>"$work/server.log" &
pid=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "== soak (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
"$bench" --db "$work/index.sqlite" --port "$port" --server-pid "$pid" --soak 100000 --clients 50 --warmup 10000 "$@"
