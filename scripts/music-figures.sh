#!/usr/bin/env bash
# The music block against the MIDI file it comes from, for the General MIDI tunes of Debian's
# freedoom package (the D_ lumps of its WADs are MIDI files), with the time `build` takes.
#   scripts/music-figures.sh [RETRACE] [LUMP...]    e.g. scripts/music-figures.sh build/default/retrace D_OPENIN
set -euo pipefail
retrace=$(realpath "${1:-build/default/retrace}")
shift || true
lumps=("$@")
[ ${#lumps[@]} -gt 0 ] || lumps=(D_OPENIN D_RUNNIN D_E3M1 D_E1M8)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "${lumps[@]}" <<'PY'
import struct, sys
work, wanted = sys.argv[1], set(sys.argv[2:])
for wad in ("freedoom1.wad", "freedoom2.wad"):
    data = open("/usr/share/games/doom/" + wad, "rb").read()
    _, count, directory = struct.unpack_from("<4sii", data, 0)
    for i in range(count):
        offset, size, name = struct.unpack_from("<ii8s", data, directory + 16 * i)
        name = name.rstrip(b"\0").decode()
        if name in wanted:
            open(f"{work}/{name}.mid", "wb").write(data[offset:offset + size])
PY
# The same project without its tune, for the build time the tune adds.
"$retrace" new "$work/silent" >/dev/null
start=$(date +%s%N)
"$retrace" build "$work/silent" -o "$work/silent.exe" >/dev/null 2>&1
echo "build ms of the project without music: $((($(date +%s%N) - start) / 1000000))"
printf '%-9s %10s %10s %11s %7s %8s %9s\n' tune "MIDI bytes" length "block bytes" notes dropped "build ms"
for lump in "${lumps[@]}"; do
    [ -f "$work/$lump.mid" ] || { echo "$lump: not in the freedoom WADs" >&2; continue; }
    "$retrace" new "$work/$lump" --music "$work/$lump.mid" >/dev/null
    info=$("$retrace" info "$work/$lump" 2>/dev/null)
    start=$(date +%s%N)
    "$retrace" build "$work/$lump" -o "$work/$lump.exe" >/dev/null 2>&1
    milliseconds=$((($(date +%s%N) - start) / 1000000))
    length=$(sed -n 's/^  length: *\([0-9:.]*\).*/\1/p' <<<"$info")
    block=$(sed -n 's/^  bytes: *\([0-9]*\):.*/\1/p' <<<"$info")
    notes=$(sed -n 's/.*(\([0-9]*\) notes,.*/\1/p' <<<"$info")
    dropped=$(sed -n 's/.*keyed on; \([0-9]*\) notes dropped.*/\1/p' <<<"$info")
    printf '%-9s %10s %10s %11s %7s %8s %9s\n' "$lump" "$(stat -c %s "$work/$lump.mid")" "$length" "$block" \
        "$notes" "$dropped" "$milliseconds"
done
