#!/usr/bin/env bash
# Builds the guide's narrated videos (MP4, JPEG poster, WebVTT captions) and the written guide's
# pictures from the app itself, into the folder velmo-assistant serves them from. `make
# guide-media` runs it; `make run` runs it with --missing.
#
#   scripts/guide-media/build.sh [--missing] [BUILD_DIR] [CHAPTER...]
#
# --missing builds only when a chapter's files or a picture are absent. The media land in
# BUILD_DIR/guide-media (velmo-assistant's default --guide-media). Needs ffmpeg, espeak-ng,
# Chromium, Xvfb and PulseAudio (scripts/setup.sh installs them) and a built velmo-assistant.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
missing_only=
if [ "${1:-}" = "--missing" ]; then
  missing_only=1
  shift
fi
build=$(cd "${1:-$root/build}" && pwd)
shift || true
out="$build/guide-media"

chapters=(welcome set-up live documents after phone browser)
pictures=(signin home session small panel history browser)
if [ -n "$missing_only" ]; then
  absent=0
  for id in "${chapters[@]}"; do
    for ext in mp4 jpg vtt; do [ -f "$out/velmo/videos/$id.$ext" ] || absent=1; done
  done
  for name in "${pictures[@]}"; do [ -f "$out/guide/$name.webp" ] || absent=1; done
  [ "$absent" = 1 ] || exit 0
  echo "Building the guide's videos and pictures from the app (once; a few minutes)."
fi

for tool in ffmpeg ffprobe espeak-ng chromium Xvfb pulseaudio xdotool; do
  command -v "$tool" >/dev/null || { echo "Building the guide's media needs $tool; install it with scripts/setup.sh." >&2; exit 1; }
done
export VELMO_ASSISTANT="${VELMO_ASSISTANT:-$build/assistant/velmo-assistant}"
[ -x "$VELMO_ASSISTANT" ] || { echo "velmo-assistant is not built in $build; build Velmo first (make build)." >&2; exit 1; }

# The app is recorded on a screen of its own (1280×800), with a sound server of its own.
VELMO_XVFB_SIZE=1280x800x24 exec "$root/scripts/with-xvfb.sh" "$root/scripts/pulse-harness.sh" \
  node "$root/scripts/guide-media/run.mjs" "$out" "$@"
