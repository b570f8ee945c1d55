#!/bin/bash
# Runs a screen-reader check of the real gadget in a desktop session of its own: a session bus,
# an X server on a free display and the accessibility bus. Exits 77 (skipped) only when the
# accessibility bus cannot be started.
# Usage: atspi_session.sh TRAWLIX_BINARY SCRIPT.py [ARGS...]
set -u

if [ -z "${TRAWLIX_ATSPI_IN_SESSION:-}" ]; then
    # A session bus of its own, so that the accessibility bus and the gadget are this run's alone.
    export TRAWLIX_ATSPI_IN_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi

trawlix=$1
script=$2
shift 2
python=${TRAWLIX_DEBIAN_PYTHON:-/usr/bin/python3}
launcher=/usr/libexec/at-spi-bus-launcher

work=$(mktemp -d)
groups=()
cleanup() {
    # Each helper runs in a process group of its own: the group goes with everything it started.
    for group in "${groups[@]}"; do
        kill -TERM -- "-$group" 2>/dev/null
    done
    for group in "${groups[@]}"; do
        for _ in $(seq 50); do
            kill -0 -- "-$group" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$group" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime

# The X server picks a free display and writes its number.
setsid Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
groups+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$(head -n 1 "$work/display")

if [ ! -x "$launcher" ]; then
    echo "SKIP: no accessibility bus launcher ($launcher)"
    exit 77
fi
setsid "$launcher" --launch-immediately 2>"$work/launcher.log" &
groups+=($!)
address=
for _ in $(seq 100); do
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ')
    [ -n "$address" ] && break
    sleep 0.1
done
if [ -z "$address" ]; then
    echo "SKIP: the accessibility bus did not start"
    cat "$work/launcher.log"
    exit 77
fi

"$python" "$script" "$trawlix" "$@"
