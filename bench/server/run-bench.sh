#!/usr/bin/env bash
# Times indexing this machine's whole Debian package list with the real trawlix-server, then runs
# the load benchmark against a server started on that index.
# Usage: bench/server/run-bench.sh [BUILD_DIR [bench options…]]   (default build/release)
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$src/build/release}"
[ $# -gt 0 ] && shift
server="$build/server/trawlix-server"
bench="$build/bench/server/bench_server_load"
work="$(mktemp -d /tmp/trawlix-bench.XXXXXX)"
port="${TRAWLIX_BENCH_PORT:-18479}"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

shopt -s nullglob
lists=(/var/lib/apt/lists/*_Packages /var/lib/apt/lists/*_Packages.*)
[ ${#lists[@]} -gt 0 ] || { echo "bench: no apt package lists (run apt-get update)" >&2; exit 1; }

echo "== indexing ${#lists[@]} package lists (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
/usr/bin/time -f "index: %e s wall, %U s user, %S s system, %M KB peak" \
  "$server" index --db "$work/index.sqlite" "${lists[@]}" 2>&1 | grep -v '^\s*$'

"$server" --db "$work/index.sqlite" --port "$port" 2>"$work/server.log" &
pid=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "== queries (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
"$bench" --db "$work/index.sqlite" --port "$port" "$@"
