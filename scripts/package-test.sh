#!/usr/bin/env bash
# Builds the Debian package and uses it as a user would: installs it (into a scratch root that
# knows this machine's installed packages, so dpkg checks every dependency for real), validates
# the desktop entry and the metainfo, starts the installed app from its desktop entry under its
# own X server, sees the sign-in screen and signs in through the service the app started itself,
# starts it once more through GIO as a menu does (window class, title, icon), starts it twice
# (the second start shows the first window and ends, the service stays), then removes the
# package and checks that the user's data stayed. The guide's videos and pictures are built first
# when the build folder lacks them (scripts/guide-media/build.sh --missing, a few minutes once),
# so the package carries them. Run it with the build folder:
#
#   scripts/package-test.sh [BUILD_DIR] [--screenshots DIR]
#
# --screenshots DIR also saves the sign-in screen and the dashboard there (the metainfo's
# screenshots live in packaging/screenshots/). The installed app talks to the service on its
# built-in port 8765, so this takes turns with the end-to-end tests (/tmp/velmo-end-to-end.lock).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
screenshots=()
if [ "${1:-}" = "--screenshots" ]; then
  [ -n "${2:-}" ] || { echo "Usage: scripts/package-test.sh [BUILD_DIR] [--screenshots DIR]" >&2; exit 64; }
  mkdir -p "$2"
  screenshots=(--screenshots "$(cd "$2" && pwd)")
fi
fail() { echo "Package test: $*" >&2; exit 1; }
for tool in cpack dpkg dpkg-deb desktop-file-validate appstreamcli identify curl WebKitWebDriver Xvfb gio xdotool xprop; do
  command -v "$tool" >/dev/null || fail "$tool is missing; install what scripts/apt-packages.txt lists with scripts/setup.sh."
done

scratch=$(mktemp -d /tmp/velmo-package-test-XXXXXX)
service_pid=
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# The guide's media go into the package from the build folder; the missing ones are made first.
"$root/scripts/guide-media/build.sh" --missing "$build" || fail "the guide's videos and pictures could not be built (see above)."

# The package, from the build as it is now.
(cd "$build" && cpack -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package."; }
deb=$(find "$scratch/cpack" -maxdepth 1 -name 'velmo_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no velmo_*.deb."
version=$(dpkg-deb -f "$deb" Version)
echo "Built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB), depending on: $(dpkg-deb -f "$deb" Depends)"

# A scratch root whose dpkg database is a copy of this machine's: dpkg refuses the package when
# a dependency is not installed here, as it would on a user's machine.
inst="$scratch/root"
admin="$inst/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates"
# Copies, never links: nothing done in the scratch root may reach this machine's own database,
# and a velmo installed on the machine itself is left out.
awk -v RS= -v ORS='\n\n' '!/^Package: velmo\n/' /var/lib/dpkg/status >"$admin/status"
find /var/lib/dpkg/info -maxdepth 1 -name '*.list' ! -name 'velmo.list' -exec cp -t "$admin/info" {} +
pkg() { dpkg --instdir="$inst" --admindir="$admin" --force-not-root --log=/dev/null "$@"; }
pkg --install "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "the package does not install."; }
usr="$inst/usr"

# The desktop entry, the metainfo and the icon they name.
entry="$usr/share/applications/com.korvane.velmo.desktop"
metainfo="$usr/share/metainfo/com.korvane.velmo.metainfo.xml"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry."
appstreamcli validate --no-net --pedantic "$metainfo" >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log" >&2; fail "appstreamcli rejects the metainfo."; }
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 22 24 32 48 64 128 256 512; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "the ${size}x${size} icon $icon.png is missing or of another size."
done
[ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the scalable icon $icon.svg is missing."

# One name and version everywhere: package, service, desktop entry, metainfo.
assistant_version=$("$usr/bin/velmo-assistant" --version)
[ "$assistant_version" = "velmo-assistant $version ($(sed -n 's/^Name=//p' "$entry"))" ] || fail "velmo-assistant says \"$assistant_version\", but the package is $version."
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's newest release is not $version."

# The installed service serves the installed web app, screenshots included, and the installed
# guide's media, with no source tree and no build folder.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$usr/bin/velmo-assistant" --port "$port" --data-dir "$scratch/service-data" >"$scratch/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
  curl -fso /dev/null "http://127.0.0.1:$port/" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$scratch/service.log" >&2; fail "the installed velmo-assistant ended at once."; }
  sleep 0.1
done
curl -fso "$scratch/index.html" "http://127.0.0.1:$port/" || true
grep -qs '<div id="root">' "$scratch/index.html" || fail "the installed service does not serve the web app."
shots=$(grep -o '/screenshots/[a-z-]*\.png' "$metainfo") || fail "the metainfo shows no screenshots."
for shot in $shots; do
  [ "$(curl -fs "http://127.0.0.1:$port$shot" | head -c 4 | tail -c 3)" = "PNG" ] || fail "the installed service does not serve the metainfo's screenshot $shot."
done
videos="$usr/share/velmo/guide-media/velmo/videos"
for file in welcome.mp4 welcome.vtt; do
  [ -f "$videos/$file" ] || fail "the package holds no guide video $file (share/velmo/guide-media)."
done
# The player asks for byte ranges; an MP4 starts with its "ftyp" box.
[ "$(curl -fs -r 4-7 "http://127.0.0.1:$port/velmo/videos/welcome.mp4")" = "ftyp" ] ||
  fail "the installed service does not serve the guide's video welcome.mp4."
# The installed copy, not the build folder's: the installed captions get a note of their own (the
# scratch root is thrown away afterwards).
printf '\nNOTE installed copy\n' >>"$videos/welcome.vtt"
curl -fso "$scratch/welcome.vtt" "http://127.0.0.1:$port/velmo/videos/welcome.vtt" || true
cmp -s "$scratch/welcome.vtt" "$videos/welcome.vtt" ||
  fail "the installed service does not serve the guide's media installed beside it (share/velmo/guide-media)."
kill "$service_pid"
wait "$service_pid" 2>/dev/null || true
service_pid=

# Start "Velmo" as the menu does: the desktop entry's command, found on PATH. The app starts its
# own service on its built-in port, and that service ends with the app.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=$(PATH="$usr/bin" command -v "${exec_line%% *}") || fail "the desktop entry's command \"$exec_line\" is not installed."
# Whether the service on the app's port has gone (within 10 s).
service_ended() {
  for _ in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
home="$scratch/home"
mkdir -p "$home/data" "$home/config" "$home/cache"
(
  flock 9
  if (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
    fail "another program listens on port 8765, where the installed app starts its service; end it and run this again."
  fi
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    "$root/scripts/with-xvfb.sh" node "$root/scripts/drive-app.mjs" "$program" "${screenshots[@]}" 2>"$scratch/app.log" ||
    { cat "$scratch/app.log" >&2; fail "the installed app did not reach the dashboard."; }
  service_ended || fail "the service the app started still runs after the app ended."
  # Once more through GIO, as a desktop's menu starts it: its window, title and icon.
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_DATA_DIRS="$usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" PATH="$usr/bin:$PATH" \
    "$root/scripts/with-xvfb.sh" "$root/scripts/launch-desktop-entry.sh" "$entry" 2>"$scratch/app.log" ||
    { cat "$scratch/app.log" >&2; fail "the installed app does not start from its desktop entry as a desktop expects."; }
  service_ended || fail "the service the app started still runs after the app ended."
  # Started again while it runs, it shows the running window and ends; the service stays up.
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    "$root/scripts/with-xvfb.sh" "$root/scripts/start-twice.sh" "$program" --port 8765 2>"$scratch/app.log" ||
    { cat "$scratch/app.log" >&2; fail "the installed app started twice does not behave as one app."; }
  service_ended || fail "the service the app started still runs after the app ended."
) 9>/tmp/velmo-end-to-end.lock

# Removing the package removes the programs and everything it brought, and keeps the user's data.
pkg --remove velmo >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "the package does not remove."; }
left=$(find "$inst" -path "$admin" -prune -o -type f -print | head -n 5)
[ -z "$left" ] || fail "removing the package left files behind: $left"
[ -s "$home/data/velmo-assistant/velmo-assistant.sqlite3" ] || fail "removing the package lost the user's database."
echo "The package installs, starts Velmo from its desktop entry with its own service, and removes cleanly, keeping the user's data."
