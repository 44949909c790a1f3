#!/usr/bin/env bash
# Starts Velmo: the local assistant service in the background, then the desktop app pointed at
# it. The service stops when the app ends. `make run` builds first and then runs this.
#
#   scripts/run.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Velmo needs a desktop session to show its windows, and none was found (DISPLAY is not set). Run it from your desktop, or under Xvfb: scripts/with-xvfb.sh make run" >&2
  exit 1
fi

# The guide's videos and pictures, made from the app the first time (on a screen of their own).
if [ -z "${VELMO_SKIP_GUIDE_MEDIA:-}" ] && ! "$root/scripts/guide-media/build.sh" --missing "$build"; then
  echo "The guide's videos could not be built (see above); Velmo starts without them. Build them later with: make guide-media" >&2
fi

assistant="$build/assistant/velmo-assistant"
service_pid=
if [ -x "$assistant" ]; then
  port=${VELMO_ASSISTANT_PORT:-8765}
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Something already listens on port $port; Velmo will use it as its assistant service."
  else
    # Started here for the app, so the app's pairing dialog may restart it with or without --lan.
    "$assistant" --web-root "$root/web/dist" --lan-switch &
    service_pid=$!
    trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null' EXIT
    for _ in $(seq 100); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      kill -0 "$service_pid" 2>/dev/null || { echo "The local assistant service did not start; see its message above." >&2; exit 1; }
      sleep 0.1
    done
    echo "The web app is at http://localhost:$port/ as well."
  fi
fi

"$build/shell/velmo"
