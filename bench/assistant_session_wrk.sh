#!/usr/bin/env bash
# shellcheck disable=SC2034,SC2154 # `build` is read, and `api` and the rest set, by assistant_service.sh
# Session fetch under wrk: a fresh velmo-assistant pinned to CPU 0 on a free loopback port, one
# session with 200 lines and 50 answers made through the API, then one poller (latency) and four
# (requests a second on one core). Usage: bench/assistant_session_wrk.sh [build-dir]
set -euo pipefail
build=${1:-build}
# shellcheck source=/dev/null
source "$(dirname "$0")/assistant_service.sh"
start_service taskset -c 0
auth="Authorization: Bearer $demo_token"
id=$(new_session "$demo_token")
for i in $(seq 200); do
  if [ $((i % 4)) -eq 0 ]; then text="Tell me about a time you improved a service, part $i?"; mode=now; else text="I led the rewrite of the tracking service, part $i."; mode=auto; fi
  say "$demo_token" "$id" "$text" "$mode"
done
url="$api/velmo/console/sessions/$id"
curl -sf "$url" -H "$auth" | python3 -c 'import json,sys; d=json.load(sys.stdin); print("session:", len(d["transcripts"]), "lines,", len(d["answers"]), "answers")'
clients=$(seq -s, 1 $(( $(nproc) > 4 ? 4 : $(nproc) - 1 )))
echo "== one poller (latency)"
taskset -c "$clients" wrk -t1 -c1 -d5s --latency -H "$auth" -H 'Accept-Encoding: gzip, deflate, br' "$url"
echo "== four pollers, server on one CPU (requests a second)"
taskset -c "$clients" wrk -t2 -c4 -d10s --latency -H "$auth" -H 'Accept-Encoding: gzip, deflate, br' "$url"
