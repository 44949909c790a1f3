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
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done

Xvfb ":$display" -screen 0 "$size" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do
  DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if ! DISPLAY=":$display" xdpyinfo >/dev/null 2>&1; then
  echo "The X server for the tests (Xvfb :$display) did not start." >&2
  exit 70
fi
export DISPLAY=":$display"
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11
unset WAYLAND_DISPLAY
if command -v dbus-run-session >/dev/null; then
  dbus-run-session -- "$@"
else
  "$@"
fi
