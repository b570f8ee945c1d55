#!/usr/bin/env bash
# Start-up time and resident memory under its own X server: trawlix vs a minimal Qt window.
# Usage: bench/ui/startup.sh [BUILD_DIR (default build/release)] [RUNS (default 15)]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
cd "$TRAWLIX_SRC"
build="${1:-build/release}"
runs="${2:-15}"
cmake --build "$build" --target trawlix bench_ui_minimalwindow >/dev/null
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$DEBIAN_PYTHON" bench/ui/startup.py "$build" "$runs"
