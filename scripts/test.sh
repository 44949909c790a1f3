#!/usr/bin/env bash
# Every test of the project, in the order that fails fastest. `make test` builds first and
# then runs this with the build folder.
#
#   scripts/test.sh [BUILD_DIR]
#
# The sanitizer build of the native unit tests runs in CI (CI=true) or with VELMO_SANITIZE_TESTS=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cd "$root"
jobs=$(nproc)
step() { printf '\n== %s (%s)\n' "$*" "$(date +%T)"; }

step "Formatting and lint"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
# The front end, the page bridge and the build's Node scripts (ESLint and Prettier).
(cd web && npm run --silent typecheck && npm run --silent lint)
git ls-files -z 'scripts/*.sh' 'bench/*.sh' .ci/run | xargs -0 shellcheck

step "Front-end tests"
(cd web && npx vitest run)

step "Native unit tests"
ctest --test-dir "$build" -L unit --output-on-failure -j "$jobs"

step "Static analysis of the native code (clang-tidy)"
scripts/clang-tidy.sh "$build"

step "Native integration tests (Xvfb, PulseAudio, WebKitGTK)"
scripts/with-xvfb.sh scripts/pulse-harness.sh ctest --test-dir "$build" -L integration --output-on-failure

step "End to end (the desktop app through WebKitWebDriver, the web app through Chromium)"
export VELMO_BINARY="$build/shell/velmo"
export VELMO_ASSISTANT="$build/assistant/velmo-assistant"
# The desktop app talks to the service on its built-in port, so test runs sharing a machine take
# turns at this step.
flock /tmp/velmo-end-to-end.lock \
  scripts/with-xvfb.sh scripts/pulse-harness.sh bash -c 'cd web && npx vitest run --config vitest.e2e.config.ts'

step "The Debian package: installed, started from its desktop entry, removed"
scripts/package-test.sh "$build"

if [ "${CI:-}" = "true" ] || [ "${VELMO_SANITIZE_TESTS:-}" = "1" ]; then
  step "Native unit tests under the address and undefined-behaviour sanitizers"
  cmake -S . -B "$root/build-sanitize" -DVELMO_SANITIZE=ON -DVELMO_BUILD_WEB=OFF -DVELMO_WERROR=ON >/dev/null
  cmake --build "$root/build-sanitize" -j "$jobs" --target unit_tests
  ctest --test-dir "$root/build-sanitize" -L unit --output-on-failure -j "$jobs"
fi

printf '\n== Every step passed (%s)\n' "$(date +%T)"
