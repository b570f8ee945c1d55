#!/usr/bin/env bash
# Indexes this machine's Debian package lists with the real trawlix-server (timed), serves them and
# runs the load benchmark against the server; with --soak, sends 100,000 searches from 50
# concurrent clients after a warm-up and prints the server's VmRSS along the way instead; with
# --relevance, checks the software relevance table (tests/data/server/relevance.tsv) on the index
# of the full lists instead (both orders, both ranking plans).
# Usage: bench/server/run-bench.sh [BUILD_DIR [--soak|--relevance] [bench options…]]   (default build/release)
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$src/build/release}"
[ $# -gt 0 ] && shift
soak=""
relevance=""
if [ "${1:-}" = "--soak" ]; then
  soak=1
  shift
elif [ "${1:-}" = "--relevance" ]; then
  relevance=1
  shift
fi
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

if [ -n "$relevance" ]; then
  echo "== relevance table"
  "$bench" --db "$work/index.sqlite" --relevance "$src/tests/data/server/relevance.tsv" "$@"
  exit
fi

limits=()
# The soak's 50 clients share one address and are all open at once: let them all in.
[ -n "$soak" ] && limits=(--max-per-client 1000 --max-connections 1000)
"$server" --db "$work/index.sqlite" --port "$port" "${limits[@]}" 2>"$work/server.log" &
pid=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "== $([ -n "$soak" ] && echo soak || echo queries) (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
if [ -n "$soak" ]; then
  "$bench" --db "$work/index.sqlite" --port "$port" --server-pid "$pid" --soak 100000 --clients 50 --warmup 10000 "$@"
else
  "$bench" --db "$work/index.sqlite" --port "$port" "$@"
fi
