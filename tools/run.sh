#!/usr/bin/env bash
# Runs the gadget: installs the packages, builds when needed, lays out the installation folder
# and settings for the current user, then starts trawlix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TRAWLIX_SRC"

bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release

TRAWLIX_HOME="${TRAWLIX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/trawlix}"
bash tools/install-layout.sh "$TRAWLIX_HOME" build/release
# The machine-wide hive names the installation folder; it lives beside it, found through XDG_CONFIG_DIRS.
export XDG_CONFIG_DIRS="$TRAWLIX_HOME/xdg:${XDG_CONFIG_DIRS:-/etc/xdg}"
ensure_runtime_dir

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting under Xvfb" >&2
  exec xvfb-run -a build/release/app/trawlix "$@"
fi
exec build/release/app/trawlix "$@"
