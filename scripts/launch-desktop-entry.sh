#!/usr/bin/env bash
# Starts an app as a desktop's menu does, through GIO and its desktop entry, and checks what the
# desktop then sees: a window of the entry's StartupWMClass with the entry's Name as its title,
# carrying an icon. Ends the app afterwards. Run it under an X server (scripts/with-xvfb.sh),
# with XDG_DATA_DIRS reaching the entry's icons and PATH its program.
#
#   scripts/launch-desktop-entry.sh ENTRY.desktop
set -euo pipefail
entry=${1:?Usage: scripts/launch-desktop-entry.sh ENTRY.desktop}
fail() { echo "Desktop entry $(basename "$entry"): $*" >&2; exit 1; }
name=$(sed -n 's/^Name=//p' "$entry")
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
if [ -z "$name" ] || [ -z "$class" ]; then fail "it names no Name or no StartupWMClass."; fi

gio launch "$entry" >/dev/null 2>&1 || fail "GIO could not start it."
# Waits for the window to be mapped (xdotool follows the X server's events).
window=$(timeout 30 xdotool search --sync --onlyvisible --class "^$class\$" | head -n 1) ||
  fail "no window of class $class appeared within 30 seconds."
pid=$(xdotool getwindowpid "$window")
trap 'kill "$pid" 2>/dev/null' EXIT
title=$(xdotool getwindowname "$window")
[ "$title" = "$name" ] || fail "its window of class $class is titled \"$title\", not \"$name\"."
# The icon's first two numbers, its width and height.
xprop -id "$window" -len 16 -f _NET_WM_ICON 32c _NET_WM_ICON | grep -Eq '= [1-9][0-9]*, [1-9]' ||
  fail "its window shows no icon: the icon theme has none by the name in Icon=."
echo "Started from its desktop entry: the window \"$name\" of class $class, with its icon."
