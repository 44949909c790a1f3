#!/usr/bin/env bash
# Runs one command inside a Wayland desktop of its own: a headless sway compositor showing a known
# picture, PipeWire, and the desktop portal with its wlroots and GTK back ends, all on a private
# D-Bus session bus and in a private XDG_RUNTIME_DIR.
#
#   scripts/with-sway.sh [--no-portal] CMD [ARGS...]
#
# sway will not run as root, so when started by root the whole desktop and CMD run as the
# unprivileged user velmo-wayland, created on first use. CMD gets only a small environment:
# WAYLAND_DISPLAY, XDG_RUNTIME_DIR, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP, HOME (a
# scratch folder), DBUS_SESSION_BUS_ADDRESS, CI, and:
#
#   VELMO_TEST_PORTAL        "running", or "absent" with --no-portal: then the bus can start no
#                            service at all, so nothing answers for org.freedesktop.portal.Desktop
#   VELMO_TEST_SCREEN        1280x800, the size of the one output
#
# The picture on screen is four quadrants: red (#e01010) top left, green (#10c020) top right,
# blue (#1040e0) bottom left, white bottom right. Every window floats at 800 x 600 in the top-left
# corner, without a border.
#
# Exit status: CMD's; 70 when a part of the desktop could not start (its log is printed); 77 when
# sway or the portals are not installed, unless CI=true, where that is a failure (70) as well.
set -uo pipefail

no_portal=0
if [ "${1:-}" = "--no-portal" ]; then
  no_portal=1
  shift
fi
[ $# -gt 0 ] || { echo "Usage: scripts/with-sway.sh [--no-portal] CMD [ARGS...]" >&2; exit 64; }

here=$(cd "$(dirname "$0")" && pwd)
user=velmo-wayland
portal_lock=/tmp/velmo-sway-portal.lock
wanted=(sway swaybg grim pipewire dbus-run-session gdbus convert)
[ -x /usr/libexec/xdg-desktop-portal ] || wanted+=(/usr/libexec/xdg-desktop-portal)
for portal in xdg-desktop-portal-wlr xdg-desktop-portal-gtk; do
  [ -x "/usr/libexec/$portal" ] || wanted+=("/usr/libexec/$portal")
done
missing=()
for tool in "${wanted[@]}"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "The Wayland tests need ${missing[*]}: install the Debian packages sway, swaybg, grim, pipewire, xdg-desktop-portal, xdg-desktop-portal-wlr, xdg-desktop-portal-gtk, libglib2.0-bin and imagemagick (scripts/setup.sh does)." >&2
  [ "${CI:-}" = "true" ] && exit 70
  exit 77
fi

# As root: hand everything to the unprivileged user, with copies of this script and of CMD where
# that user cannot reach the originals (a checkout inside a private home, say).
if [ "$(id -u)" -eq 0 ]; then
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      { echo "Could not create the user $user for the Wayland tests." >&2; exit 70; }
  fi
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmo-sway.XXXXXX")
  chmod 755 "$scratch"
  trap 'rm -rf "$scratch"' EXIT
  cmd=$(command -v "$1") || { echo "No such command: $1" >&2; exit 64; }
  shift
  if ! runuser -u "$user" -- test -x "$cmd"; then
    cp "$cmd" "$scratch/" && cmd="$scratch/$(basename "$cmd")"
  fi
  cp "$here/with-sway.sh" "$scratch/with-sway.sh" || exit 70
  # xdg-desktop-portal-wlr has grim write to this fixed file; one left by another user would
  # make every screenshot fail.
  [ -e /tmp/out.png ] && [ "$(stat -c %U /tmp/out.png)" != "$user" ] && rm -f /tmp/out.png
  # Made by root, readable by the user, who takes it without writing.
  [ -e "$portal_lock" ] || : >"$portal_lock"
  chmod 644 "$portal_lock"
  portal_flag=()
  [ $no_portal -eq 1 ] && portal_flag=(--no-portal)
  runuser -u "$user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin CI="${CI:-}" TMPDIR=/tmp \
    "$scratch/with-sway.sh" "${portal_flag[@]}" "$cmd" "$@"
  exit $?
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/velmo-wayland.XXXXXX")
chmod 700 "$dir"
mkdir -p "$dir/runtime" "$dir/home"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime"
export XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share" XDG_CACHE_HOME="$dir/home/.cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GDK_BACKEND

convert -size 640x400 xc:'#e01010' xc:'#10c020' +append \( -size 640x400 xc:'#1040e0' xc:white +append \) \
  -append "$dir/screen.png" || { echo "Could not draw the test picture." >&2; exit 70; }
cat >"$dir/sway.conf" <<EOF
output HEADLESS-1 resolution 1280x800 position 0 0 bg $dir/screen.png stretch
default_border none
default_floating_border none
xwayland disable
for_window [app_id=".*"] floating enable, resize set 800 600, move position 0 0
EOF

# The bus of the session: the real one, where the portals are started on demand, or one that
# knows no services at all.
bus_config=()
if [ $no_portal -eq 1 ]; then
  cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  bus_config=(--config-file="$dir/bus.conf")
fi

# Everything below runs inside the private bus; its processes end with it.
# shellcheck disable=SC2016 # expanded by the inner shell
inner='
set -uo pipefail
dir=$1 no_portal=$2
shift 2
pids=()
# shellcheck disable=SC2317 # run by the EXIT trap
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_all EXIT
fail() {
  echo "$1" >&2
  for log in "$dir"/*.log; do echo "== $log" >&2; tail -n 20 "$log" >&2; done
  exit 70
}
# Waits up to 10 s for a condition, giving up early when the process it waits for has died.
wait_for() {
  local pid=$1
  shift
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway --config "$dir/sway.conf" >"$dir/sway.log" 2>&1 &
pids+=($!)
wayland_socket() { compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]"; }
wait_for "${pids[0]}" wayland_socket || fail "The headless sway compositor did not start."
socket=$(compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" | head -n 1)
export WAYLAND_DISPLAY=${socket##*/}
# sway for the wlroots portal; GNOME for the GTK Access portal, without which
# xdg-desktop-portal 1.16 offers no Screenshot portal at all.
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway:GNOME NO_AT_BRIDGE=1
# The background is drawn by swaybg a moment after the output appears: wait until the white
# quadrant is on screen.
screen_drawn() {
  [ "$(grim -t ppm -g "1000,600 1x1" - | tail -c 3 | od -An -tx1 | tr -d " \n")" = ffffff ]
}
wait_for "${pids[0]}" screen_drawn || fail "sway did not show the test picture."

if [ "$no_portal" -eq 0 ]; then
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR HOME
  pipewire >"$dir/pipewire.log" 2>&1 &
  pids+=($!)
  wait_for "${pids[-1]}" test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start."
  /usr/libexec/xdg-desktop-portal-wlr >"$dir/portal-wlr.log" 2>&1 &
  pids+=($!)
  wait_for "${pids[-1]}" gdbus wait --session --timeout 1 org.freedesktop.impl.portal.desktop.wlr ||
    fail "xdg-desktop-portal-wlr did not start."
  /usr/libexec/xdg-desktop-portal >"$dir/portal.log" 2>&1 &
  pids+=($!)
  wait_for "${pids[-1]}" gdbus wait --session --timeout 1 org.freedesktop.portal.Desktop ||
    fail "xdg-desktop-portal did not start."
  export VELMO_TEST_PORTAL=running
else
  export VELMO_TEST_PORTAL=absent
fi
export VELMO_TEST_SCREEN=1280x800
"$@"
'
# xdg-desktop-portal-wlr writes every screenshot to the one file /tmp/out.png, which the reader
# then removes: desktops of two runs at once would take each other's pictures away. The lock is
# held by this shell alone, so no process of the desktop can keep it past the run.
if [ $no_portal -eq 0 ]; then
  [ -e "$portal_lock" ] || : >"$portal_lock"
  exec 9<"$portal_lock"
  flock 9
fi
dbus-run-session ${bus_config[@]+"${bus_config[@]}"} -- bash -c "$inner" with-sway "$dir" "$no_portal" "$@" 9<&-
status=$?
rm -rf "$dir"
exit "$status"
