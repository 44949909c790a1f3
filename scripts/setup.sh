#!/usr/bin/env bash
# Installs everything Velmo needs on Debian 12: the Debian packages of scripts/apt-packages.txt
# and the front end's npm packages from the committed lock file. Safe to run again: it only
# installs what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/scripts/apt-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Velmo needs these Debian packages: ${missing[*]}. Run this script as root or install sudo." >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a==20&&b>=19)?0:1)'; then
  echo "Velmo's front end needs Node.js 20.19 or later with npm; install it and run this again." >&2
  exit 1
fi

stamp="$here/web/node_modules/.velmo-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$here/web/package-lock.json" "$stamp"; then
  echo "Installing the front end's npm packages"
  (cd "$here/web" && npm ci --no-audit --no-fund)
  cp "$here/web/package-lock.json" "$stamp"
fi
