#!/usr/bin/env bash
# Installs the Debian packages of a list (one a line) that are not installed yet: as root, or
# through sudo; with neither it prints the apt-get line and fails.
# Usage: tools/install-missing.sh LIST...
set -euo pipefail

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(cat "$@")
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends ${missing[*]}
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  # shellcheck disable=SC2086
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ${missing[*]}
else
  echo "Missing packages and no root or sudo to install them. As root, run:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
