#!/usr/bin/env bash
# Runs one command beside a private PulseAudio daemon, the sound server of Velmo's tests.
#
#   scripts/pulse-harness.sh CMD [ARGS...]
#
# The daemon lives in a temporary folder of its own (runtime dir, state, socket), loads no
# system or user configuration, never exits when idle, and works when run as root (as in CI).
# It offers two feeds, so a test can play into each and watch what Velmo hears:
#
#   velmo_call       a null sink, the default output: what the computer plays. Its monitor
#                    ("velmo_call.monitor") is what Velmo records as the call's sound.
#   velmo_mic_feed   a null sink that nobody listens to, except...
#   velmo_mic        ...a real input source remapped from velmo_mic_feed's monitor: the
#                    default input, shown to Velmo as the microphone "Velmo test microphone".
#                    Whatever is played into velmo_mic_feed is what the microphone hears.
#
# The daemon's default sample spec is PulseAudio's own (s16le, 44100 Hz, two channels), so the
# microphone exercises 16-bit stereo conversion and a fractional resampling step.
#
# CMD runs with these variables set:
#   PULSE_SERVER                  address of the private daemon (libpulse and pactl use it)
#   VELMO_TEST_CALL_SINK          velmo_call
#   VELMO_TEST_MIC_FEED           velmo_mic_feed
#   VELMO_TEST_MIC_SOURCE         velmo_mic
#   VELMO_TEST_MIC_NAME           Velmo test microphone (the microphone's display name)
#   VELMO_TEST_PULSE_PID          the daemon's process id (only when this script started it)
#
# To play into a feed:
#   sox -n -t raw -r 48000 -e float -b 32 -c 1 - synth 2 sine 440 |
#     pacat --device="$VELMO_TEST_MIC_FEED" --format=float32le --rate=48000 --channels=1
#
# If PULSE_SERVER is already set (an outer harness provides the daemon), CMD just runs.
# Exit status: CMD's status, or 70 when the daemon could not be started.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "Usage: scripts/pulse-harness.sh CMD [ARGS...]" >&2
  exit 64
fi

export VELMO_TEST_CALL_SINK=velmo_call
export VELMO_TEST_MIC_FEED=velmo_mic_feed
export VELMO_TEST_MIC_SOURCE=velmo_mic
export VELMO_TEST_MIC_NAME="Velmo test microphone"

if [ -n "${PULSE_SERVER:-}" ]; then
  exec "$@"
fi

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  echo "The audio test harness needs PulseAudio: install the Debian packages pulseaudio and pulseaudio-utils (scripts/setup.sh does)." >&2
  exit 70
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/velmo-pulse.XXXXXX")
mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
chmod 700 "$dir/runtime"
socket="$dir/runtime/native"

cat >"$dir/default.pa" <<EOF
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=$VELMO_TEST_CALL_SINK sink_properties='device.description="Velmo test call"'
load-module module-null-sink sink_name=$VELMO_TEST_MIC_FEED sink_properties='device.description="Velmo test microphone feed"'
load-module module-remap-source master=$VELMO_TEST_MIC_FEED.monitor source_name=$VELMO_TEST_MIC_SOURCE source_properties='device.description="Velmo test microphone"'
set-default-sink $VELMO_TEST_CALL_SINK
set-default-source $VELMO_TEST_MIC_SOURCE
EOF

# Everything the daemon reads or writes stays in $dir; HOME too, so no cookie or config of the
# real user is touched. Root needs no special flag: PulseAudio only warns.
daemon_env=(env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config"
  PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state")
"${daemon_env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disallow-module-loading=no --log-target=file:"$dir/daemon.log" --log-level=notice \
  -F "$dir/default.pa" &
pid=$!

# shellcheck disable=SC2317 # run by the EXIT trap
stop_daemon() {
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap stop_daemon EXIT
trap 'exit 130' INT TERM

export PULSE_SERVER="unix:$socket"
# The client side gets its own scratch home too: no autospawn, no cookie from the real user.
export PULSE_CLIENTCONFIG="$dir/client.conf"
printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"

ready=0
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  if pactl info >/dev/null 2>&1 && pactl list short sources 2>/dev/null | grep -q "$VELMO_TEST_MIC_SOURCE"; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  echo "The private PulseAudio daemon did not start; its log follows." >&2
  cat "$dir/daemon.log" >&2 2>/dev/null
  exit 70
fi

export VELMO_TEST_PULSE_PID=$pid
"$@"
status=$?
exit "$status"
