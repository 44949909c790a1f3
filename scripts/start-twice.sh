#!/usr/bin/env bash
# Starts the installed desktop app twice (scripts/package-test.sh; the build's app gets the same in
# web/e2e/desktop/shell.e2e.test.ts), as a user who starts it again from the menu while it runs: the
# second start must end at once (status 0) and leave the first app with its one window. With
# --port PORT, the service the first app answers on PORT must also still answer once the second
# start has ended. Ends the first app afterwards. Run it under an X server (scripts/with-xvfb.sh);
# it takes a D-Bus session of its own, so that a Velmo running on this desktop is left alone.
#
#   scripts/start-twice.sh PROGRAM [--port PORT]
set -euo pipefail
program=${1:?Usage: scripts/start-twice.sh PROGRAM [--port PORT]}
port=
[ "${2:-}" = "--port" ] && port=${3:?--port needs a port}
fail() { echo "Starting Velmo twice: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "there is no X server (run it under scripts/with-xvfb.sh)."
for tool in dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing; install what scripts/apt-packages.txt lists with scripts/setup.sh."
done
if [ -z "${VELMO_START_TWICE_BUS:-}" ]; then
  VELMO_START_TWICE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

"$program" >/dev/null 2>&1 &
first=$!
trap 'kill "$first" 2>/dev/null; wait "$first" 2>/dev/null || true' EXIT
# Waits for the window to be mapped (xdotool follows the X server's events).
timeout 30 xdotool search --sync --onlyvisible --pid "$first" >/dev/null ||
  fail "the first start showed no window within 30 seconds."

set +e
second_output=$(timeout 15 "$program" 2>&1)
second=$?
set -e
[ "$second" = 124 ] && fail "the second start kept running beside the first one."
[ "$second" = 0 ] || fail "the second start ended with status $second: $second_output"
kill -0 "$first" 2>/dev/null || fail "the first app ended when it was started again."
windows=$(xdotool search --onlyvisible --pid "$first" | wc -l)
[ "$windows" = 1 ] || fail "the first app shows $windows windows after the second start, not its one main window."
if [ -n "$port" ]; then
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "the service on port $port no longer answers."
fi
echo "Started again, Velmo showed its running window and ended; the first app kept its one window${port:+ and its service}."
