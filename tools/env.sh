# Shared settings of the run and test scripts (sourced, not run).
TRAWLIX_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Port of the bundled local search server, the default mirror.
TRAWLIX_PORT="${TRAWLIX_PORT:-8479}"
# Debian's own interpreter: a pyenv python3 first on PATH lacks Debian's Python modules.
DEBIAN_PYTHON=/usr/bin/python3

ensure_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d /tmp/trawlix-runtime.XXXXXX)"
    export XDG_RUNTIME_DIR
  fi
  chmod 700 "$XDG_RUNTIME_DIR"
}
