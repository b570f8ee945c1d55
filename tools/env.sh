# Shared settings of the run and test scripts (sourced, not run).
TRAWLIX_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The user's installation folder, as the gadget finds it without a machine-wide setting.
TRAWLIX_HOME="${TRAWLIX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/trawlix}"

# Port of the user's own search server (the default mirror): TRAWLIX_PORT when set, else the one
# the user's mirror list names, else a new one as the gadget's first start picks it: derived from
# the uid, so that each user of the machine has a port of their own, and free.
own_server_port() {
  if [ -n "${TRAWLIX_PORT:-}" ]; then
    echo "$TRAWLIX_PORT"
    return
  fi
  local listed
  listed="$(sed -n 's|^San Francisco=http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$TRAWLIX_HOME/Channels/mirrors.ini" 2>/dev/null | head -n 1)"
  if [ -n "$listed" ]; then
    echo "$listed"
    return
  fi
  local first=$(( $(id -u) % 20000 )) i port
  for i in $(seq 0 63); do
    port=$(( 10000 + (first + i) % 20000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo 8479
}
# Debian's own interpreter: a pyenv python3 first on PATH lacks Debian's Python modules.
DEBIAN_PYTHON=/usr/bin/python3

ensure_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d /tmp/trawlix-runtime.XXXXXX)"
    export XDG_RUNTIME_DIR
  fi
  chmod 700 "$XDG_RUNTIME_DIR"
}
