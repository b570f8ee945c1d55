#!/usr/bin/env bash
# Start-up of the real downloader with a long hand-off: time to its window and to its first fetch.
# Usage: bench/downloader/longlist.sh [BUILD_DIR (default build/release)] [N ...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
cd "$TRAWLIX_SRC"
build="${1:-build/release}"
[ $# -gt 0 ] && shift
cmake --build "$build" --target trawlix-downloader >/dev/null
exec dbus-run-session -- "$DEBIAN_PYTHON" bench/downloader/longlist.py "$build" "$@"
