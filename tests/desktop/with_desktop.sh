#!/usr/bin/env bash
# Runs a command on a private X display with a window manager (openbox) and a
# tray host (tint2), then takes them all down. Exits 77 (skipped) when one of
# the programs is missing.
#   with_desktop.sh [--display[=DISPLAY]] COMMAND...
# By default the display is a new Xvfb of its own (Xvfb -displayfd picks a
# free number, so suites can run side by side). --display=:5 runs on display
# :5 instead, and a bare --display on $DISPLAY: that desktop is used as it is,
# with its own window manager and tray, and nothing is started or ended.
set -u
given=
case "${1:-}" in
--display) given=${DISPLAY:-}; shift
    [ -n "$given" ] || { echo "--display: DISPLAY is not set"; exit 2; } ;;
--display=*) given=${1#--display=}; shift ;;
esac
if [ -n "$given" ]; then
    command -v xdotool >/dev/null 2>&1 || { echo "SKIP: xdotool is not installed"; exit 77; }
    export DISPLAY="$given"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    exec "$@"
fi
for tool in Xvfb openbox tint2 xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/test installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
cleanup() {
    [ -n "${tray:-}" ] && kill "$tray" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export XDG_RUNTIME_DIR="$work"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export HOME="$work"

openbox >"$work/openbox.log" 2>&1 &
wm=$!
tint2 >"$work/tint2.log" 2>&1 &
tray=$!
sleep 1

"$@"
