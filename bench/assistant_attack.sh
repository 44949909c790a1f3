#!/usr/bin/env bash
# A session poll under attack: a fresh velmo-assistant on a free loopback port, one session with
# 200 lines, then one poller's latency (wrk) and the service's peak memory, first alone, then while
# slow clients dribble headers, chunked bodies stream past the size limit and passwords are
# guessed. Usage: [VELMO_ATTACKS="slow chunked guess"] bench/assistant_attack.sh [build-dir]
set -euo pipefail
build=${1:-build}
bin="$build/assistant/velmo-assistant"
[ -x "$bin" ] || { echo "Build velmo-assistant first: $bin is missing." >&2; exit 1; }
command -v wrk >/dev/null || { echo "Install wrk (apt-get install wrk) to run this benchmark." >&2; exit 1; }
data=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$bin" --port "$port" --data-dir "$data/service" >"$data/log" 2>&1 &
server=$!
attackers=()
trap 'kill $server "${attackers[@]}" 2>/dev/null; rm -rf "$data"' EXIT
api="http://127.0.0.1:$port/api/v1"
for _ in $(seq 100); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$api/velmo/auth/me")" = 401 ] && break
  sleep 0.1
done
password=$(cat "$data/service/demo-password.txt")
token=$(curl -sf -X POST "$api/auth/login" -H 'Content-Type: application/json' \
  -d "{\"email\":\"demo@velmo.local\",\"password\":\"$password\"}" | python3 -c 'import json,sys; print(json.load(sys.stdin)["tokens"]["access_token"])')
auth="Authorization: Bearer $token"
id=$(curl -sf -X POST "$api/velmo/console/sessions" -H "$auth" -H 'Content-Type: application/json' \
  -d '{"title":"Benchmark","mode":"non-coding","language":"en","client":"web"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["session"]["id"])')
for i in $(seq 200); do
  curl -sf -X POST "$api/velmo/console/sessions/$id/transcript" -H "$auth" -H 'Content-Type: application/json' \
    -d "{\"speaker\":\"interviewer\",\"text\":\"I led the rewrite of the tracking service, part $i.\",\"answer\":\"off\"}" -o /dev/null || true
done
url="$api/velmo/console/sessions/$id"
peak() { grep -E 'VmHWM|VmRSS' "/proc/$server/status" | tr '\n' ' '; echo; }

echo "== without attack"
wrk -t1 -c1 -d5s --latency -H "$auth" "$url" | grep -E '50%|99%|Requests/sec'
peak

attacks=${VELMO_ATTACKS:-slow chunked guess}
# 40 clients that send a header line every 2 s, for ever.
if [[ $attacks == *slow* ]]; then
python3 - "$port" <<'PY' &
import socket, sys, time
socks = []
for _ in range(40):
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    s.sendall(b"GET /api/v1/velmo/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n")
    socks.append(s)
for _ in range(600):
    for s in socks:
        try: s.sendall(b"X-Slow: 1\r\n")
        except OSError: pass
    time.sleep(2)
PY
attackers+=($!)
fi
# Four streams of 1 GiB chunked bodies to the sign-in route, one after another.
for _ in 1 2 3 4; do
  [[ $attacks == *chunked* ]] || break
  (while :; do head -c 1073741824 /dev/zero | curl -s -o /dev/null -X POST "$api/auth/login" \
     -H 'Content-Type: application/json' -H 'Transfer-Encoding: chunked' -T - 2>/dev/null || true; done) &
  attackers+=($!)
done
# Password guesses as fast as they are answered.
if [[ $attacks == *guess* ]]; then
  (while :; do curl -s -o /dev/null -X POST "$api/auth/login" -H 'Content-Type: application/json' \
     -d '{"email":"demo@velmo.local","password":"guess guess"}'; done) &
  attackers+=($!)
fi
sleep 2
echo "== under attack"
wrk -t1 -c1 -d10s --latency -H "$auth" "$url" | grep -E '50%|99%|Requests/sec'
peak
