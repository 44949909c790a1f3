#!/usr/bin/env bash
# Session fetch under wrk: a fresh velmo-assistant pinned to CPU 0 on a free loopback port, one
# session with 200 lines and 50 answers made through the API, then one poller (latency) and four
# (requests a second on one core). Usage: bench/assistant_session_wrk.sh [build-dir]
set -euo pipefail
build=${1:-build}
bin="$build/assistant/velmo-assistant"
[ -x "$bin" ] || { echo "Build velmo-assistant first: $bin is missing." >&2; exit 1; }
command -v wrk >/dev/null || { echo "Install wrk (apt-get install wrk) to run this benchmark." >&2; exit 1; }
data=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
XDG_DATA_HOME="$data" taskset -c 0 "$bin" --port "$port" >"$data/log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$data"' EXIT
api="http://127.0.0.1:$port/api/v1"
for _ in $(seq 100); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$api/velmo/auth/me")" = 401 ] && break
  sleep 0.1
done
password=$(cat "$data/velmo-assistant/demo-password.txt")
token=$(curl -sf -X POST "$api/auth/login" -H 'Content-Type: application/json' \
  -d "{\"email\":\"demo@velmo.local\",\"password\":\"$password\"}" | python3 -c 'import json,sys; print(json.load(sys.stdin)["tokens"]["access_token"])')
auth="Authorization: Bearer $token"
id=$(curl -sf -X POST "$api/velmo/console/sessions" -H "$auth" -H 'Content-Type: application/json' \
  -d '{"title":"Benchmark","mode":"non-coding","language":"en","client":"web"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["session"]["id"])')
for i in $(seq 200); do
  if [ $((i % 4)) -eq 0 ]; then text="Tell me about a time you improved a service, part $i?"; mode=now; else text="I led the rewrite of the tracking service, part $i."; mode=auto; fi
  curl -sf -X POST "$api/velmo/console/sessions/$id/transcript" -H "$auth" -H 'Content-Type: application/json' \
    -d "{\"speaker\":\"interviewer\",\"text\":\"$text\",\"answer\":\"$mode\"}" -o /dev/null
done
url="$api/velmo/console/sessions/$id"
curl -sf "$url" -H "$auth" | python3 -c 'import json,sys; d=json.load(sys.stdin); print("session:", len(d["transcripts"]), "lines,", len(d["answers"]), "answers")'
clients=$(seq -s, 1 $(( $(nproc) > 4 ? 4 : $(nproc) - 1 )))
echo "== one poller (latency)"
taskset -c "$clients" wrk -t1 -c1 -d5s --latency -H "$auth" -H 'Accept-Encoding: gzip, deflate, br' "$url"
echo "== four pollers, server on one CPU (requests a second)"
taskset -c "$clients" wrk -t2 -c4 -d10s --latency -H "$auth" -H 'Accept-Encoding: gzip, deflate, br' "$url"
