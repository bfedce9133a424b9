#!/usr/bin/env bash
# Draws docs/images/pacing.png: for a few screens, what each refresh shows of the scroll text
# under the window's pacing (tools/pacing_strip), from the show's own rendered frames, one
# refresh per tile. Needs ImageMagick.
#   scripts/pacing-picture.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/images/pacing.png}
bin=build/default
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start_ms=6000 tiles=14
"$bin/retrace" render -o "$work/frames" --frames 460 >/dev/null
"$bin/pacing_strip" "$start_ms" "$tiles" 60 auto 70 auto 140 auto 140 auto bfi 144 auto bfi >"$work/rows"
# A caption under each tile names its retrace, so a drop (60 Hz) or a hold shows as a number.
labels=("60 Hz: the newest retrace due" "70 Hz: each retrace once" "140 Hz: each retrace twice"
        "140 Hz --bfi: once, then black" "144 Hz --bfi: once, then black")
# A tile: part of the scroll text's band, twice as wide as the scan-out's 320 dots.
tile() {
    if [ "$1" = black ]; then convert -size 120x100 xc:black "$2"
    else convert "$work/frames/frame-$(printf %06d "$1").png" -crop 60x80+40+300 +repage -scale 200%x100% \
        -background '#202020' -gravity south -splice 0x20 -fill '#c0c0c0' -font DejaVu-Sans -pointsize 13 \
        -annotate +0+2 "retrace $1" "$2"; fi
}
row=0
while read -r hertz shown; do
    n=0 files=()
    for retrace in $shown; do
        tile "$retrace" "$work/t-$row-$n.png"
        files+=("$work/t-$row-$n.png")
        n=$((n + 1))
    done
    convert "${files[@]}" -bordercolor '#202020' -border 2 +append "$work/strip-$row.png"
    convert -size 300x104 xc:'#202020' -fill white -font DejaVu-Sans -pointsize 16 -gravity west \
        -annotate +10+0 "${labels[$row]}" "$work/label-$row.png"
    convert "$work/label-$row.png" "$work/strip-$row.png" +append "$work/row-$row.png"
    row=$((row + 1))
done <"$work/rows"
convert "$work"/row-*.png -append "$work/pacing.png"
mv "$work/pacing.png" "$out"
echo "wrote $out"
