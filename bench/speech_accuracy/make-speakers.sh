#!/usr/bin/env bash
# Two-voice recordings for the speaker split (bench/speaker_split.cpp): an interviewer (Piper's
# en_US-ljspeech-medium) asks, the user (en_US-john-medium) answers; plus the user's voice sample.
# Uses the Piper set-up that make-set.sh leaves in SET/venv.
#
#   bench/speech_accuracy/make-speakers.sh [SET] [OUT]   (defaults build/speech-eval, SET/speakers)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
set_dir=${1:-build/speech-eval}
out=${2:-$set_dir/speakers}
venv=$set_dir/venv
revision=787e2bde51f316fdd6727dbe37b765f37c766413
if [ ! -x "$venv/bin/python" ]; then
  echo "No Piper in $venv: run bench/speech_accuracy/make-set.sh $set_dir first." >&2
  exit 1
fi
mkdir -p "$out"
voice() {
  "$venv/bin/python" - "$revision" "$set_dir/voices" "$1" <<'PY'
import sys
from huggingface_hub import hf_hub_download
revision, folder, path = sys.argv[1:]
for name in (path, path + ".json"):
    hf_hub_download("rhasspy/piper-voices", name, revision=revision, local_dir=folder)
print(folder + "/" + path)
PY
}
interviewer=$(voice en/en_US/ljspeech/medium/en_US-ljspeech-medium.onnx)
user=$(voice en/en_US/john/medium/en_US-john-medium.onnx)
pairs=(
  "What was the hardest bug you ever fixed?	It was a race in our payment service that only showed under heavy load."
  "How do you keep your tests fast?	I keep most of them small and run the slow ones only before a release."
  "Why do you want to leave your current team?	I would like to work on a product with many more users."
  "Tell me about a time you disagreed with your manager.	We argued about a deadline and agreed to ship a smaller first version."
  "Which database would you choose for this service?	I would start with PostgreSQL because it covers our queries well."
)
speak() { # VOICE OUT TEXT
  printf '%s\t%s\n' "$2.raw.wav" "$3" | "$venv/bin/python" "$here/piper_say.py" "$1"
  sox -R -D -G "$2.raw.wav" -r 16000 -c 1 -b 16 "$2"
  rm -f "$2.raw.wav"
}
speak "$user" "$out/sample.wav" "My name is Alex, and I have worked as a software engineer for six years, mostly on web services."
n=0
for pair in "${pairs[@]}"; do
  n=$((n + 1))
  asked=${pair%%$'\t'*}
  answered=${pair#*$'\t'}
  speak "$interviewer" "$out/$n-interviewer.wav" "$asked"
  speak "$user" "$out/$n-user.wav" "$answered"
  printf '%s\t%s\n' "$asked" "$answered" >"$out/$n.tsv"
done
echo "Made $n two-voice pairs and a voice sample in $out"
