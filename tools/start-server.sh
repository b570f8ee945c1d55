#!/usr/bin/env bash
# Starts and stops the bundled search server (the default mirror) for the current user.
# Usage: start-server.sh start [BUILD_DIR]   index when the package lists changed, then serve in the background
#        start-server.sh stop                stop the server started by "start"
#        start-server.sh status              say whether it runs
#        start-server.sh reindex [BUILD_DIR] import the package list and the sample again
# BUILD_DIR defaults to build/release. The index, pid file and log live in
# ${XDG_DATA_HOME:-~/.local/share}/trawlix/server/. The port is the one the user's mirror list
# names (TRAWLIX_PORT overrides it); the server answers this user only.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

TRAWLIX_PORT="$(own_server_port)"
umask 077

command="${1:-start}"
build="${2:-$TRAWLIX_SRC/build/release}"
data="${TRAWLIX_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/trawlix/server}"
db="$data/index.sqlite"
pidfile="$data/trawlix-server.pid"
log="$data/trawlix-server.log"
bin="$build/server/trawlix-server"
sample="$TRAWLIX_SRC/server/sample/trawlix-sample.csv"

running_pid() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid="$(cat "$pidfile" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  # Only our server counts: a pid left from before a reboot may belong to anything now.
  [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q "trawlix-server" || return 1
  echo "$pid"
}

port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$TRAWLIX_PORT") 2>/dev/null
}

# The server imports the package lists (or the installed packages) and the sample itself, and
# only when the index does not match them; the user service runs the same command.
index_sources() {
  if ! "$bin" refresh --db "$db" --sample "$sample" "$@"; then
    # Keep serving what did import; the next start tries the rest again.
    echo "start-server: some sources could not be indexed" >&2
  fi
}

case "$command" in
  start)
    [ -x "$bin" ] || { echo "start-server: $bin is not built" >&2; exit 1; }
    mkdir -p "$data"
    if pid="$(running_pid)"; then
      echo "start-server: already running (pid $pid)" >&2
      exit 0
    fi
    if port_open; then
      echo "start-server: port $TRAWLIX_PORT is taken by another program; not starting" >&2
      exit 1
    fi
    index_sources
    nohup "$bin" --db "$db" --port "$TRAWLIX_PORT" >>"$log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" > "$pidfile"
    for _ in $(seq 100); do
      port_open && { echo "start-server: serving on 127.0.0.1:$TRAWLIX_PORT (pid $pid)" >&2; exit 0; }
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "start-server: the server did not start; see $log" >&2
    tail -n 5 "$log" >&2 || true
    rm -f "$pidfile"
    exit 1
    ;;
  stop)
    if pid="$(running_pid)"; then
      kill "$pid"
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
      echo "start-server: stopped (pid $pid)" >&2
    fi
    rm -f "$pidfile"
    ;;
  status)
    if pid="$(running_pid)"; then
      echo "running (pid $pid) on 127.0.0.1:$TRAWLIX_PORT, index $db"
    else
      echo "not running"
      exit 3
    fi
    ;;
  reindex)
    [ -x "$bin" ] || { echo "start-server: $bin is not built" >&2; exit 1; }
    mkdir -p "$data"
    index_sources --force
    ;;
  *)
    echo "usage: start-server.sh start|stop|status|reindex [BUILD_DIR]" >&2
    exit 2
    ;;
esac
