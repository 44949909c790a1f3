#!/usr/bin/env bash
# Makes the audio of the speech accuracy set (set.tsv beside this script) in OUT (default
# build/speech-eval of the source tree): OUT/audio/clean/ID.wav for every row, OUT/audio/call/ID.wav
# for the real recordings made call-like, and OUT/items.tsv, the list that run.sh posts and
# score.py scores. Every step is deterministic: the same tools give the same samples.
#
#   bench/speech_accuracy/make-set.sh [OUT]
#
# Needs Debian's pocketsphinx-testdata, sox, ffmpeg, espeak-ng and python3-venv (installed with
# apt-get when missing), and reaches PyPI for piper-tts and the Hugging Face hub for its voices.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${1:-$repo/build/speech-eval}
mkdir -p "$out"
out=$(cd "$out" && pwd)
testdata=/usr/share/pocketsphinx/test/data

# The voices' repository at the revision the set was made with; a newer one may change the samples.
voices_repo=rhasspy/piper-voices
voices_revision=787e2bde51f316fdd6727dbe37b765f37c766413
piper_packages=(piper-tts==1.8.0 onnxruntime==1.32.0 huggingface_hub)
# Speech to noise ratio of the call-like copies, in dB.
snr_db=15

missing=()
for package in pocketsphinx-testdata sox ffmpeg espeak-ng python3-venv; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "Install these first: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}"
  apt-get install -y "${missing[@]}" >/dev/null || { apt-get update >/dev/null && apt-get install -y "${missing[@]}" >/dev/null; }
fi

# Piper in its own environment: Debian's python refuses packages installed system-wide.
venv=$out/venv
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import piper, huggingface_hub' 2>/dev/null; then
  echo "Installing Piper in $venv"
  /usr/bin/python3 -m venv "$venv"
  "$venv/bin/pip" install -q "${piper_packages[@]}"
fi

# voice NAME: downloads the voice (model and its settings) and prints the model's path.
voice() {
  local name=$1 lang region speaker quality
  IFS=_- read -r lang region speaker quality <<<"$name"
  local dir="$lang/${lang}_$region/$speaker/$quality"
  "$venv/bin/python" - "$voices_repo" "$voices_revision" "$out/voices" "$dir/$name.onnx" "$dir/$name.onnx.json" <<'EOF'
import sys
from huggingface_hub import hf_hub_download
repo, revision, folder, *files = sys.argv[1:]
for name in files:
    path = hf_hub_download(repo, name, revision=revision, local_dir=folder)
print(folder + "/" + files[0])
EOF
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# to_16k IN OUT: mono 16-bit 16 kHz WAV, without dither.
to_16k() { sox -R -D -G "$1" -r 16000 -c 1 -b 16 -e signed-integer "$2"; }

rms() { sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ {print $3}'; }

# call_like IN OUT: room noise at $snr_db dB below the recording's RMS (pink noise with sox's fixed
# seed), then a telephone's 8 kHz sample rate, then Opus at 24 kbit/s and back to 16 kHz WAV.
call_like() {
  local in=$1 target=$2 samples speech noise gain
  samples=$(soxi -s "$in")
  sox -R -D -n -r 16000 -c 1 -b 16 "$tmp/noise.wav" synth "${samples}s" pinknoise
  speech=$(rms "$in")
  noise=$(rms "$tmp/noise.wav")
  # Both at half, so that loud recordings do not clip when the noise is added.
  gain=$(awk -v s="$speech" -v n="$noise" -v db="$snr_db" 'BEGIN {printf "%.6f", 0.5 * s / n / 10 ^ (db / 20)}')
  sox -R -D -m -v 0.5 "$in" -v "$gain" "$tmp/noise.wav" -b 16 "$tmp/mixed.wav"
  sox -R -D -G "$tmp/mixed.wav" -r 8000 "$tmp/narrow.wav"
  ffmpeg -nostdin -loglevel error -y -i "$tmp/narrow.wav" -c:a libopus -b:a 24k -application voip \
    -fflags +bitexact -flags:a +bitexact "$tmp/call.ogg"
  ffmpeg -nostdin -loglevel error -y -i "$tmp/call.ogg" -ar 16000 -ac 1 -c:a pcm_s16le \
    -fflags +bitexact -flags:a +bitexact "$target"
}

mkdir -p "$out/audio/clean" "$out/audio/call"
items=$tmp/items.tsv
printf 'item\tlanguage\tcondition\twav\ttext\n' >"$items"
declare -A piper_lines=()
while IFS=$'\t' read -r id language source text spoken; do
  case $id in '#'* | id | '') continue ;; esac
  clean=audio/clean/$id.wav
  case $source in
    pocketsphinx-testdata:*)
      file=$testdata/${source#pocketsphinx-testdata:}
      [ -f "$file" ] || { echo "$file is missing: is pocketsphinx-testdata installed?" >&2; exit 1; }
      if [[ $file == *.raw ]]; then
        sox -R -D -G -t raw -r 16000 -e signed-integer -b 16 -c 1 "$file" "$out/$clean"
      else
        to_16k "$file" "$out/$clean"
      fi
      call_like "$out/$clean" "$out/audio/call/$id.wav"
      printf '%s\t%s\t%s\t%s\t%s\n' "$id" "$language" real-clean "$clean" "$text" >>"$items"
      printf '%s\t%s\t%s\t%s\t%s\n' "$id~call" "$language" real-call "audio/call/$id.wav" "$text" >>"$items"
      ;;
    piper:*)
      piper_lines[${source#piper:}]+="$tmp/$id.wav"$'\t'"${spoken:-$text}"$'\n'
      printf '%s\t%s\t%s\t%s\t%s\n' "$id" "$language" "$source" "$clean" "$text" >>"$items"
      ;;
    synthetic-espeak:*)
      espeak-ng -v "${source#synthetic-espeak:}" -w "$tmp/$id.wav" -- "${spoken:-$text}"
      to_16k "$tmp/$id.wav" "$out/$clean"
      printf '%s\t%s\t%s\t%s\t%s\n' "$id" "$language" "$source" "$clean" "$text" >>"$items"
      ;;
    *)
      echo "Row $id: unknown source $source" >&2
      exit 1
      ;;
  esac
done <"$here/set.tsv"

for name in "${!piper_lines[@]}"; do
  model=$(voice "$name")
  printf '%s' "${piper_lines[$name]}" | "$venv/bin/python" "$here/piper_say.py" "$model"
  while IFS=$'\t' read -r wav _; do
    [ -n "$wav" ] && to_16k "$wav" "$out/audio/clean/$(basename "$wav")"
  done <<<"${piper_lines[$name]}"
done

mv "$items" "$out/items.tsv"
echo "Made $(($(wc -l <"$out/items.tsv") - 1)) recordings in $out (list: $out/items.tsv)"
