#!/usr/bin/env bash
# Speech accuracy of one or more velmo-assistant binaries on the set made by make-set.sh: each is
# started on a free loopback port with a fresh data folder, signs in a new account, and gets every
# recording through the sound test, one at a time; score.py then prints word error rates per
# language and condition and the median time per request, and writes a Markdown table.
#
#   bench/speech_accuracy/run.sh [--set DIR] [--out DIR] [--cpus LIST] [LABEL=]BIN [[LABEL=]BIN ...]
#
#   --set DIR    the set's folder, made by make-set.sh (default build/speech-eval)
#   --out DIR    where results go (default SET/results); OUT/speech-accuracy.md is the table
#   --cpus LIST  CPUs each service is pinned to with taskset (default 0,1; "" leaves it unpinned)
#
# A binary whose --help mentions --models-dir gets --models-dir $VELMO_MODELS_DIR (default
# build/models). A 503 (the model is still downloading) or 429 is waited out and asked again, for
# at most $VELMO_BENCH_WAIT seconds (default 1800) in all.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
set_dir=$repo/build/speech-eval
out=
cpus=0,1
while [ $# -gt 0 ]; do
  case $1 in
    --set) set_dir=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --help | -h) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    -*) echo "Unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "Give at least one velmo-assistant binary (run.sh --help)." >&2; exit 2; }
[ -f "$set_dir/items.tsv" ] || { echo "No set in $set_dir: run bench/speech_accuracy/make-set.sh first." >&2; exit 1; }
set_dir=$(cd "$set_dir" && pwd)
out=${out:-$set_dir/results}
mkdir -p "$out"
out=$(cd "$out" && pwd)
models_dir=${VELMO_MODELS_DIR:-$repo/build/models}
wait_limit=${VELMO_BENCH_WAIT:-1800}
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

email=bench@velmo.local
password=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')

json_field() { python3 -c "import json,sys; print(json.load(sys.stdin)$1)"; }

sign_in() {
  curl -sf -X POST "$api/auth/login" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$email\",\"password\":\"$password\"}" | json_field '["tokens"]["access_token"]'
}

# measure BIN RESULTS: runs the service and posts every recording; writes RESULTS/requests.tsv
# (item, status, seconds) and RESULTS/responses/ITEM.json.
measure() {
  local bin=$1 results=$2 data extra=() port token
  data=$(mktemp -d "$work/data.XXXX")
  if "$bin" --help 2>&1 | grep -q -- --models-dir; then
    extra=(--models-dir "$models_dir")
  fi
  echo "$password" | "$bin" --data-dir "$data" --add-user "$email" >/dev/null
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  api=http://127.0.0.1:$port/api/v1
  "${pin[@]}" "$bin" --port "$port" --data-dir "$data" --access-minutes 1440 "${extra[@]}" \
    >"$results/service.log" 2>&1 &
  server=$!
  for _ in $(seq 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$api/velmo/auth/me")" = 401 ] && break
    kill -0 "$server" 2>/dev/null || { echo "$bin stopped: see $results/service.log" >&2; exit 1; }
    sleep 0.1
  done
  token=$(sign_in)
  mkdir -p "$results/responses"
  : >"$results/requests.tsv"
  local waited=0 total count=0 item language wav reply status seconds
  total=$(($(wc -l <"$set_dir/items.tsv") - 1))
  while IFS=$'\t' read -r item language _ wav _; do
    [ "$item" = item ] && continue
    while :; do
      reply=$(curl -s -o "$results/responses/$item.json" -w '%{http_code} %{time_total}' \
        -H "Authorization: Bearer $token" -F "audio=@$set_dir/$wav;type=audio/wav" -F "language=$language" \
        "$api/velmo/console/sound-test")
      status=${reply% *}
      seconds=${reply#* }
      case $status in
        503 | 429)
          [ "$waited" -lt "$wait_limit" ] || { echo "Still $status after ${wait_limit}s: giving up." >&2; exit 1; }
          [ "$waited" -gt 0 ] || echo "  $status on $item: waiting (the model may still be downloading)"
          sleep 10
          waited=$((waited + 10))
          ;;
        401) token=$(sign_in) ;;
        *) break ;;
      esac
    done
    printf '%s\t%s\t%s\n' "$item" "$status" "$seconds" >>"$results/requests.tsv"
    count=$((count + 1))
    printf '\r  %d/%d' "$count" "$total"
  done <"$set_dir/items.tsv"
  echo
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=
}

scored=()
n=0
for spec in "$@"; do
  n=$((n + 1))
  label=$spec bin=$spec
  if [[ $spec == *=* ]]; then
    label=${spec%%=*}
    bin=${spec#*=}
  fi
  [ -x "$bin" ] || { echo "$bin is not an executable." >&2; exit 1; }
  bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
  results=$out/$n-$(printf '%s' "$label" | tr -c 'A-Za-z0-9._-' '_')
  rm -rf "$results"
  mkdir -p "$results"
  echo "$label: $bin${pin[*]:+ (${pin[*]})}"
  measure "$bin" "$results"
  scored+=("$label=$results")
done

python3 "$here/score.py" "$set_dir/items.tsv" --markdown "$out/speech-accuracy.md" "${scored[@]}"
