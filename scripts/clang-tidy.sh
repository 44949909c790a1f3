#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the project's own C++ sources, in parallel, using
# the compile commands of a configured build.
#
#   scripts/clang-tidy.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang-tidy needs $build/compile_commands.json: configure the build with CMake first." >&2
  exit 1
fi
command -v clang-tidy >/dev/null || {
  echo "clang-tidy is missing: run scripts/setup.sh (it installs scripts/apt-packages.txt)." >&2
  exit 1
}
cd "$root"
# The files this build compiles, from the source tree only (not the generated front end).
node -e '
  const [file, root, build] = process.argv.slice(1);
  const files = new Set(require(file).map((c) => require("path").resolve(c.directory, c.file)));
  for (const f of [...files].sort()) if (f.startsWith(root + "/") && !f.startsWith(build + "/")) process.stdout.write(f + "\0");
' "$build/compile_commands.json" "$root" "$build" |
  xargs -0 -P "$(nproc)" -n 2 clang-tidy -p "$build" --quiet 2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' >&2)
