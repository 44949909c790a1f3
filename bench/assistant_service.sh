# shellcheck shell=bash disable=SC2154,SC2034 # `build` is the caller's, and what this sets is for it
# Shared by the velmo-assistant benchmarks (sourced, not run): a fresh service on a free loopback
# port with its own data folder, signing in, and sessions filled through the API. The caller
# sets `build`, then calls start_service, optionally with a command to start it under (taskset).
# Everything started is stopped, and the folder removed, when the caller exits.
bin="$build/assistant/velmo-assistant"
[ -x "$bin" ] || { echo "Build velmo-assistant first: $bin is missing." >&2; exit 1; }
command -v wrk >/dev/null || { echo "Install wrk (apt-get install wrk) to run this benchmark." >&2; exit 1; }
data=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
api="http://127.0.0.1:$port/api/v1"
server=
attackers=()
trap 'kill $server "${attackers[@]}" 2>/dev/null; rm -rf "$data"' EXIT

# add_account EMAIL PASSWORD, before start_service.
add_account() { echo "$2" | "$bin" --data-dir "$data/service" --add-user "$1" >/dev/null; }

# start_service [COMMAND...]: starts it (under COMMAND) and signs the demo account in: demo_token.
start_service() {
  "$@" "$bin" --port "$port" --data-dir "$data/service" >"$data/log" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$api/velmo/auth/me")" = 401 ] && break
    sleep 0.1
  done
  demo_token=$(sign_in demo@velmo.local "$(cat "$data/service/demo-password.txt")")
}

json_field() { python3 -c "import json,sys; print(json.load(sys.stdin)$1)"; }

# sign_in EMAIL PASSWORD: prints an access token.
sign_in() {
  curl -sf -X POST "$api/auth/login" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\",\"password\":\"$2\"}" | json_field '["tokens"]["access_token"]'
}

# new_session TOKEN: prints the id of a new session.
new_session() {
  curl -sf -X POST "$api/velmo/console/sessions" -H "Authorization: Bearer $1" -H 'Content-Type: application/json' \
    -d '{"title":"Benchmark","mode":"non-coding","language":"en","client":"web"}' | json_field '["session"]["id"]'
}

# say TOKEN SESSION TEXT MODE: posts one interviewer line, answered when MODE is "now" (or "auto"
# and the line is a question).
say() {
  curl -sf -X POST "$api/velmo/console/sessions/$2/transcript" -H "Authorization: Bearer $1" \
    -H 'Content-Type: application/json' \
    -d "{\"speaker\":\"interviewer\",\"text\":\"$3\",\"answer\":\"$4\"}" -o /dev/null
}
