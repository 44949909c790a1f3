#!/usr/bin/env bash
# Runs one command with its own X server (Xvfb) and D-Bus session, as the desktop tests need.
#
#   scripts/with-xvfb.sh CMD [ARGS...]
#
# VELMO_XVFB_SIZE sets the screen (default 1280x800x24). DISPLAY is set for CMD; the server
# and the bus end with it. Exit status: CMD's, or 70 when the X server could not start.
set -uo pipefail
[ $# -gt 0 ] || { echo "Usage: scripts/with-xvfb.sh CMD [ARGS...]" >&2; exit 64; }

size=${VELMO_XVFB_SIZE:-1280x800x24}
# Xvfb picks a free display itself and writes its number once it accepts connections, so two
# test runs on one machine never race for the same display.
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$fifo_dir"' EXIT
display=$(timeout 20 head -n 1 "$fifo_dir/display")
if [ -z "$display" ] || ! DISPLAY=":$display" xdpyinfo >/dev/null 2>&1; then
  echo "The X server for the tests (Xvfb) did not start." >&2
  exit 70
fi
export DISPLAY=":$display"
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11 XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY
if command -v dbus-run-session >/dev/null; then
  dbus-run-session -- "$@"
else
  "$@"
fi
