#!/usr/bin/env bash
# Every test of the project, in the order that fails fastest. `make test` builds first and
# then runs this with the build folder.
#
#   scripts/test.sh [BUILD_DIR]
#
# The sanitizer build of the native unit tests runs in CI (CI=true) or with VELMO_SANITIZE_TESTS=1.
#
# The two checks that only burn CPU, clang-tidy and the sanitizer build, start right away behind
# the tests at idle priority (SCHED_IDLE): they get only the CPU time the tests leave over, which
# on a machine with few cores is much of it (the lint tools are single-threaded; the integration
# and end-to-end tests wait on X, the sound server and the browsers), and the tests run as fast as
# without them. Their results are shown after the end-to-end and package tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cd "$root"
jobs=$(nproc)
sanitize=false
if [ "${CI:-}" = "true" ] || [ "${VELMO_SANITIZE_TESTS:-}" = "1" ]; then sanitize=true; fi

behind=$(mktemp -d /tmp/velmo-test-behind-XXXXXX)
behind_pid=
# shellcheck disable=SC2317 # run by the EXIT trap
stop_behind() {
  if [ -n "$behind_pid" ]; then kill -- "-$behind_pid" 2>/dev/null || true; fi
  rm -rf "$behind"
}
trap stop_behind EXIT
# Runs "$@" in the background job, its output to $behind/NAME.log and its exit status to
# $behind/NAME.status; a failed part stops the job there.
behind_part() {
  local name=$1
  shift
  date +%T >"$behind/$name.started"
  local status=0
  "$@" >"$behind/$name.log" 2>&1 || status=$?
  echo "$status" >"$behind/$name.status"
  return "$status"
}
# Once the tests are done nothing is left to make way for: the background job goes back to normal
# priority (it would otherwise wait behind every other program on a shared machine).
behind_to_front() {
  local pid
  for pid in $(pgrep -g "$behind_pid"); do
    chrt --all-tasks --other -p 0 "$pid" >/dev/null 2>&1 || true
    renice -n 0 -p "$pid" >/dev/null 2>&1 || true
    ionice -c 2 -n 4 -p "$pid" >/dev/null 2>&1 || true
  done
}
# Shows a part's output once it has finished and fails as it did.
behind_result() {
  local name=$1
  while [ ! -e "$behind/$name.status" ]; do
    kill -0 "$behind_pid" 2>/dev/null || { echo "The background checks ended before $name finished." >&2; exit 1; }
    sleep 1
  done
  echo "(ran in the background from $(cat "$behind/$name.started"))"
  cat "$behind/$name.log"
  return "$(cat "$behind/$name.status")"
}
# Each step first looks whether a background check has already failed, so that a failure still
# ends the run at the next step.
step() {
  local status
  for status in "$behind"/*.status; do
    if [ -e "$status" ] && [ "$(cat "$status")" != 0 ]; then
      printf '\n== %s failed in the background (%s)\n' "$(basename "$status" .status)" "$(date +%T)"
      behind_result "$(basename "$status" .status)" || exit
    fi
  done
  printf '\n== %s (%s)\n' "$*" "$(date +%T)"
}
sanitizer_build() {
  # The sanitizer build's tests hear with the speech model the main build downloaded.
  # -O1 and line tables only (-g1): the address sanitizer's own advice for speed, and each report
  # still names file and line. Every check of both sanitizers stays; the build takes 40 % less.
  cmake -S . -B "$root/build-sanitize" -DVELMO_SANITIZE=ON -DVELMO_BUILD_WEB=OFF -DVELMO_WERROR=ON \
    "-DVELMO_MODELS_DIR=$build/models" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
  cmake --build "$root/build-sanitize" -j "$jobs" --target unit_tests
}
# Its own process group (set -m), so that the trap ends all of it; the same session, so that the
# idle priority counts against the tests' processes.
set -m
(
  chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null
  ionice -c 3 -p "$BASHPID" 2>/dev/null || true
  behind_part clang-tidy scripts/clang-tidy.sh "$build"
  if $sanitize; then behind_part sanitizer-build sanitizer_build; fi
) &
behind_pid=$!
set +m

# Every service the tests start shares one download of the speech model.
export VELMO_MODELS_DIR="$build/models"
step "The speech model (downloaded once into the build folder)"
"$build/assistant/velmo-assistant" --data-dir "$build/models-data" --download-models | tail -n 1

step "Formatting and lint"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
# The front end, the page bridge and the build's Node scripts (ESLint and Prettier).
(cd web && npm run --silent typecheck && npm run --silent lint)
git ls-files -z 'scripts/*.sh' 'bench/*.sh' .ci/run | xargs -0 shellcheck

step "Front-end tests"
# A worker on every core: Vitest keeps one core for itself by default, half of a two-core machine.
(cd web && npx vitest run --maxWorkers="$jobs")

step "Native unit tests"
ctest --test-dir "$build" -L unit --output-on-failure -j "$jobs"

step "Native integration tests (Xvfb, PulseAudio, WebKitGTK)"
scripts/with-xvfb.sh scripts/pulse-harness.sh ctest --test-dir "$build" -L integration --output-on-failure

step "The speech set: real recordings and natural voices (bench/speech_accuracy)"
python3 -m unittest discover -s bench/speech_accuracy
bench/speech_accuracy/make-set.sh "$build/speech-eval" | tail -n 1
export VELMO_SPEECH_SET="$build/speech-eval"

step "End to end (the desktop app through WebKitWebDriver, the web app through Chromium)"
export VELMO_BINARY="$build/shell/velmo"
export VELMO_ASSISTANT="$build/assistant/velmo-assistant"
# The desktop app talks to the service on its built-in port, so test runs sharing a machine take
# turns at this step.
flock /tmp/velmo-end-to-end.lock \
  scripts/with-xvfb.sh scripts/pulse-harness.sh bash -c 'cd web && npx vitest run --config vitest.e2e.config.ts'

step "The Debian package: installed, started from its desktop entry, removed"
scripts/package-test.sh "$build"

step "Static analysis of the native code (clang-tidy)"
behind_to_front
behind_result clang-tidy

if $sanitize; then
  step "Native unit tests under the address and undefined-behaviour sanitizers"
  behind_result sanitizer-build
  ctest --test-dir "$root/build-sanitize" -L unit --output-on-failure -j "$jobs"
fi

printf '\n== Every step passed (%s)\n' "$(date +%T)"
