#!/usr/bin/env bash
# Runs the gadget: installs the packages, builds when needed, lays out the installation folder
# and settings for the current user, then starts trawlix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TRAWLIX_SRC"

bash tools/setup.sh
cmake --preset release >/dev/null
# Only what runs: the gadget (with its sounds), the search server and the downloader, not the tests
# and benchmarks.
cmake --build --preset release --target trawlix trawlix-server trawlix-downloader

bash tools/install-layout.sh "$TRAWLIX_HOME" build/release
# The machine-wide hive names the installation folder; it lives beside it, found through XDG_CONFIG_DIRS.
export XDG_CONFIG_DIRS="$TRAWLIX_HOME/xdg:${XDG_CONFIG_DIRS:-/etc/xdg}"
ensure_runtime_dir

# The user's own search server (default mirror, on the port of the user's mirror list): indexed
# on first run, stopped when the gadget exits.
if bash tools/start-server.sh status >/dev/null 2>&1; then
  echo "run: the search server already runs; leaving it running" >&2
else
  bash tools/start-server.sh start build/release
  trap 'bash tools/start-server.sh stop' EXIT
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting under Xvfb" >&2
  xvfb-run -a build/release/app/trawlix "$@"
  exit $?
fi
build/release/app/trawlix "$@"
