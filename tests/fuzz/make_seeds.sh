#!/usr/bin/env bash
# Writes the show-run seeds from the example project: the example show as a file, and the
# configuration fields of variants of it with every opening and closing. Usage:
#   tests/fuzz/make_seeds.sh build/default/retrace
set -euo pipefail
retrace=$(realpath "$1")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seeds=seeds/show_run
mkdir -p "$seeds"
variant() {  # name, pre, open, close
    cp -r ../../examples/harbour "$work/$1"
    sed -i -e "s/^pre = .*/pre = \"$2\"/" -e "s/^open = .*/open = \"$3\"/" -e "s/^close = .*/close = \"$4\"/" \
        "$work/$1/show.toml"
    "$retrace" build "$work/$1" -o "$work/$1.exe" >/dev/null 2>&1
}
variant tiles fade tiles tiles
variant slide none slide slide
variant fade fade fade fade
variant cut none cut none
# No keys but Esc at retrace 200 in the example show file itself.
{ printf '\310\000'; head -c 14 /dev/zero; cat "$work/tiles.exe"; } >"$seeds/harbour.exe"
python3 - "$work" "$seeds" <<'PY'
import struct, sys
work, seeds = sys.argv[1], sys.argv[2]
show_data = 512 + 0x10170
for name, keys in (("tiles", b""), ("slide", b"\x64\x81"), ("fade", b"\x50\x01"), ("cut", b"\x20\x03")):
    data = open(f"{work}/{name}.exe", "rb").read()
    path_width = struct.unpack_from("<H", data, show_data + 0xAB9C)[0]
    fields = data[show_data + 0x87AB: show_data + 0xAB9E + 2 * path_width]
    open(f"{seeds}/{name}-fields", "wb").write(keys.ljust(16, b"\0") + fields)
PY
