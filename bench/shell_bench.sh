#!/usr/bin/env bash
# The desktop shell's benchmarks, side by side in one run under one Xvfb: start to first paint
# and idle memory of velmo beside the bare WebKitGTK window, then the bridge's command round
# trip and event broadcast. Builds nothing; build first:
#
#   cmake --build BUILD --target velmo shell_bare_window shell_first_paint shell_bridge_bench
#   bench/shell_bench.sh BUILD [RUNS] [IDLE_SECONDS]
#
# Figures go to stdout as Markdown tables, for bench/README.md.
set -euo pipefail
[ $# -ge 1 ] || { echo "Usage: bench/shell_bench.sh BUILD_FOLDER [RUNS] [IDLE_SECONDS]" >&2; exit 64; }
build=$(cd "$1" && pwd)
runs=${2:-7}
idle=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
for binary in shell/velmo bench/shell_bare_window bench/shell_first_paint bench/shell_bridge_bench; do
  [ -x "$build/$binary" ] || { echo "$build/$binary is missing: build it first (see the top of this script)." >&2; exit 66; }
done

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
# The X server gets its own session bus too; the bus daemon's chatter is not a figure.
# shellcheck disable=SC2016 # the inner script reads its arguments as $1, $2 and $3
"$root/scripts/with-xvfb.sh" bash -c '
  "$1/bench/shell_first_paint" --bare "$1/bench/shell_bare_window" --velmo "$1/shell/velmo" --runs "$2" --idle "$3"
  echo
  "$1/bench/shell_bridge_bench"
' bench "$build" "$runs" "$idle" 2> >(grep -v -E "dbus-daemon|SpiRegistry|X connection to" >&2)
