#!/usr/bin/env bash
# shellcheck disable=SC2034,SC2154 # `build` is read, and `api` and the rest set, by assistant_service.sh
# A session poll under attack: a fresh velmo-assistant on a free loopback port, one session of the
# demo account with 200 lines, then one poller's latency (wrk) and the service's peak memory, first
# alone, then while a second account and anonymous clients attack it. Usage:
#   [VELMO_ATTACKS="slow chunked guess documents session pictures"] bench/assistant_attack.sh [build-dir]
set -euo pipefail
build=${1:-build}
here=$(dirname "$0")
# shellcheck source=/dev/null
source "$here/assistant_service.sh"
add_account attacker@example.com "attacker password"
start_service
auth="Authorization: Bearer $demo_token"
id=$(new_session "$demo_token")
for i in $(seq 200); do say "$demo_token" "$id" "I led the rewrite of the tracking service, part $i." auto; done
url="$api/velmo/console/sessions/$id"
peak() { grep -E 'VmHWM|VmRSS' "/proc/$server/status" | tr '\n' ' '; echo; }

echo "== without attack"
wrk -t1 -c1 -d5s --latency -H "$auth" "$url" | grep -E '50%|99%|Requests/sec'
peak

attacks=${VELMO_ATTACKS:-slow chunked guess documents session pictures}
attacker=$(sign_in attacker@example.com "attacker password")
bearer="Authorization: Bearer $attacker"
# Runs its arguments in a loop in the background until the benchmark ends.
forever() {
  (while :; do "$@" >/dev/null 2>&1 || true; done) &
  attackers+=($!)
}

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
if [[ $attacks == *chunked* ]]; then
  for _ in 1 2 3 4; do
    forever sh -c "head -c 1073741824 /dev/zero | curl -s -o /dev/null -X POST '$api/auth/login' \
      -H 'Content-Type: application/json' -H 'Transfer-Encoding: chunked' -T -"
  done
fi
# Password guesses as fast as they are answered.
if [[ $attacks == *guess* ]]; then
  forever curl -s -o /dev/null -X POST "$api/auth/login" -H 'Content-Type: application/json' \
    -d '{"email":"demo@velmo.local","password":"guess guess"}'
fi
# The attacker's library filled with .docx files that expand to 3 million characters each, then
# four clients asking for answers from it without pause.
if [[ $attacks == *documents* ]]; then
  python3 - "$data/bomb.docx" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    body = "".join("<w:p><w:r><w:t>I led the rewrite of service %d and cut its latency by half.</w:t></w:r></w:p>" % i
                   for i in range(50000))
    z.writestr("word/document.xml", '<w:document xmlns:w="x"><w:body>' + body + "</w:body></w:document>")
PY
  for i in 1 2 3 4 5; do
    curl -s -o /dev/null -H "$bearer" -F "file=@$data/bomb.docx;filename=bomb$i.docx" "$api/velmo/console/documents"
  done
  theirs=$(new_session "$attacker")
  echo "attacker's documents: $(curl -s -H "$bearer" "$api/velmo/console/documents" | json_field '["documents"].__len__()')," \
    "an answer from them: $(curl -s -o /dev/null -w '%{http_code} in %{time_total} s' -X POST \
    "$api/velmo/console/sessions/$theirs/transcript" -H "$bearer" -H 'Content-Type: application/json' \
    -d '{"speaker":"interviewer","text":"Tell me about a time you improved a service?","answer":"now"}')"
  for _ in 1 2 3 4; do
    forever say "$attacker" "$theirs" "Tell me about a time you improved a service?" now
  done
fi
# The attacker's session filled to what a session keeps (2,000,000 characters), polled by four
# clients without pause.
if [[ $attacks == *session* ]]; then
  big=$(new_session "$attacker")
  line=$(head -c 9990 /dev/zero | tr '\0' a)
  for _ in $(seq 200); do say "$attacker" "$big" "$line" auto || break; done
  echo "attacker's session: $(curl -s -H "$bearer" "$api/velmo/console/sessions/$big" | wc -c) bytes a poll"
  for _ in 1 2 3 4; do forever curl -s -o /dev/null -H "$bearer" "$api/velmo/console/sessions/$big"; done
fi
# Two clients sending screenshots of 24 million pixels (blank, under 100 kB each) without pause.
if [[ $attacks == *pictures* ]]; then
  python3 - "$data/large.png" <<'PY'
import struct, sys, zlib
w, h = 6000, 4000
row = b"\0" + b"\xff" * ((w + 7) // 8)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 1, 0, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(row * h, 9)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
  shots=$(new_session "$attacker")
  echo "a large screenshot: $(curl -s -o /dev/null -w '%{http_code} in %{time_total} s' -H "$bearer" \
    -F "image=@$data/large.png;type=image/png" "$api/velmo/console/sessions/$shots/screenshot")"
  for _ in 1 2; do
    forever curl -s -o /dev/null -H "$bearer" -F "image=@$data/large.png;type=image/png" \
      "$api/velmo/console/sessions/$shots/screenshot"
  done
fi
sleep 2
echo "== under attack: $attacks"
wrk -t1 -c1 -d10s --latency -H "$auth" "$url" | grep -E '50%|99%|Requests/sec'
peak
