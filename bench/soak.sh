#!/usr/bin/env bash
# Holds a listening interview in the desktop app for 30 minutes (or MINUTES) and prints, every
# minute, the private memory of Velmo's processes and of velmo-assistant, the chunks received and
# the lines played, posted and held (web/bench/soak.run.ts). By hand, not in CI:
#
#   bench/soak.sh BUILD_DIR [MINUTES]
#
# BUILD_DIR's desktop app must look for the service at VELMO_SOAK_PORT (8765 unless set), e.g. a
# build configured with -DVELMO_API_ORIGIN=http://localhost:18765 (and the site and video origins)
# for VELMO_SOAK_PORT=18765, which keeps the end-to-end tests' port free for the whole run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?Give the build folder: bench/soak.sh BUILD_DIR [MINUTES]}" && pwd)
export VELMO_BINARY="$build/shell/velmo"
export VELMO_ASSISTANT="${VELMO_ASSISTANT:-$build/assistant/velmo-assistant}"
export VELMO_SOAK_MINUTES="${2:-30}"
export VELMO_SOAK_OUT="${VELMO_SOAK_OUT:-$root/bench/soak-$(date +%Y%m%d-%H%M).md}"
cd "$root"
scripts/with-xvfb.sh scripts/pulse-harness.sh bash -c \
  'cd web && npx vitest run --config bench/vitest.bench.config.ts soak'
echo "Samples written to $VELMO_SOAK_OUT"
