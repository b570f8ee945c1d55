#!/usr/bin/env bash
# Runs every test: installs the packages, builds with sanitizers and the Debian package, runs ctest
# with a per-test timeout.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TRAWLIX_SRC"

bash tools/setup.sh
cmake --preset asan
cmake --build --preset asan
# The Debian package (a release build of what it installs), for the tests of the package.
TRAWLIX_DEB="$(bash tools/package.sh)"
export TRAWLIX_DEB

ensure_runtime_dir
export ASAN_OPTIONS="detect_leaks=1:detect_odr_violation=0:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$TRAWLIX_SRC/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TRAWLIX_DEBIAN_PYTHON="$DEBIAN_PYTHON"

# A private session bus, so that no Qt program autolaunches one that outlives the run.
dbus-run-session -- ctest --test-dir build/asan --output-on-failure --timeout 300 -j2 "$@"
