#!/usr/bin/env bash
# Runs the results page fuzzer for SECONDS (default 60), seeded with the test pages.
# Uses $TRAWLIX_FUZZER when set (ctest sets it), otherwise builds the fuzzer with the asan preset.
# A crash, leak or hang fails the run; the input that caused it is kept and its path printed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

seconds="${1:-60}"
fuzzer="${TRAWLIX_FUZZER:-}"
if [ -z "$fuzzer" ]; then
  (cd "$TRAWLIX_SRC" && cmake --preset asan >/dev/null && cmake --build --preset asan --target fuzz_results_page)
  fuzzer="$TRAWLIX_SRC/build/asan/tests/results/fuzz_results_page"
fi

work="$(mktemp -d /tmp/trawlix-fuzz.XXXXXX)"
mkdir "$work/corpus" "$work/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$TRAWLIX_SRC/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Pages up to 1 MB; any single input that takes 10 s counts as a hang (1 MB parses in milliseconds).
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=1048576 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/crashes/" -dict="$TRAWLIX_SRC/tests/results/results_page.dict" \
  "$work/corpus" "$TRAWLIX_SRC/tests/data/results" || status=$?

if [ "$status" -ne 0 ]; then
  echo "fuzz: failed (status $status); failing inputs in $work/crashes" >&2
  exit "$status"
fi
rm -rf "$work"
