#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing. Silent when all
# of them are there.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
while read -r package; do
  package=${package%%#*}
  package=${package// /}
  [ -n "$package" ] || continue
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done < scripts/packages.txt

[ ${#missing[@]} -eq 0 ] && exit 0

echo "retrace: installing ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
