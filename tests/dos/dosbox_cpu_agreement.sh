#!/usr/bin/env bash
# dosbox_cpu_agreement.sh BUILD_DIR [--with-music]: what DOSBox 0.74 shows at cycles=fixed 3000, DOSBox's
# own pace for a real-mode program (and 6000 for one), against retrace's runs of the same show files
# (scripts/compare-dosbox.sh), a table of comparisons, each on every captured frame:
#   - the built-in show under --cpu 3000, a frame every retrace on both sides;
#   - a show whose band of 48 rows outlasts a frame at 3000 instructions a millisecond, so
#     that each frame misses a retrace, under --cpu 3000, with a closing fade;
#   - the built-in show closing with a fade, run on the host machine without --cpu, whose
#     fade must last as long as DOSBox's and agree with it step for step;
#   - the built-in show from its opening on, on the host: the opening's last picture stands
#     as long as in DOSBox while the band is set up;
#   - slides under --cpu 3000: an opening of 5 scan lines a step and a closing of 1, so
#     that the split falls at odd and even line compare values, the area above it showing
#     the window from start address 0x7FFF, wrapped;
#   - a slide closing of one step larger than the screen, on the host: from the picture
#     straight to text mode;
#   - the fading show at cycles=fixed 6000 under --cpu 6000;
#   - a band of 50 rows along a path of 610 columns at cycles=fixed 6000 under --cpu 6000, a
#     new frame every second retrace, the frames between drawn in part;
#   - the built-in show with its band at the top of the screen under --cpu 3000, where
#     DOSBox takes the first part of the screen while the band is being drawn.
# With a closing, the model runs again with Esc where DOSBox's show frames ended, and every
# fade frame's steps are compared with the model's at the same retrace.
# The derived shows are the example without its tune; --with-music keeps it, for the same table
# with the player's timer interrupt taking its share of each frame, on the host as its charge
# for the driver's work (host::musicInterruptNanoseconds, musicOplWriteNanoseconds) has it.
# Exit 77 (skipped) where DOSBox or its helpers are missing.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
withMusic=${2:-}
for program in dosbox Xvfb xdotool ffmpeg ffprobe; do
    command -v "$program" >/dev/null 2>&1 || { echo "$program is not installed: no comparison with DOSBox"; exit 77; }
done
work=$(mktemp -d /tmp/retrace-cpu-agreement.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The example without its tune: with music, the player's timer interrupt takes its share
# of each frame, and these cases hold the frame loop's own pace.
silentExample() {
    cp -r "$root/examples/harbour" "$1"
    [ "$withMusic" = --with-music ] && return
    awk '/^\[/ { skip = $0 == "[music]" } !skip' "$root/examples/harbour/show.toml" >"$1/show.toml"
}

# Both shows are the example project, silent, with a closing fade. The heavy one draws its text in
# capitals of a TrueType face 48 rows high, as many as the sheet holds, along a path raised
# to leave the band room, with a script of its own in those capitals. The face is the
# system's, outside the project folder: --allow-outside, as for a project of one's own.
silentExample "$work/fading"
sed -i 's/^close = .*/close = "fade"/' "$work/fading/show.toml"
cp -r "$work/fading" "$work/heavy"
awk '
    /^\[font\]/ {
        print "[font]\nfile = \"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf\"\nsize = 40\nglyph_height = 48"
        print "first = 200\ncolour = \"#FFF4A0\"\ngradient = \"#FF4000\"\ncharacters = \" ABCDEFGHIJKLMNOPQRSTUVWXYZ-\"\n"
        skip = 1
        next
    }
    /^\[/ { skip = 0 }
    /^points = / { print "points = [[0, 120], [70, 108], [140, 124], [210, 110], [270, 122], [319, 108]]"; next }
    !skip { print }
' "$work/fading/show.toml" >"$work/heavy/show.toml"
{
    head -n 1 "$work/fading/script.txt"  # the example's palette cycles
    echo "  A BAND OF FORTY EIGHT ROWS - MORE WORK THAN A FRAME HOLDS AT THREE THOUSAND CYCLES -  {pop}{pop}{pop}{pop}{restart}"
} >"$work/heavy/script.txt"
# The heavier band: 50 rows along a path that runs across the screen and back, 610 columns.
cp -r "$work/heavy" "$work/heavier"
sed -i 's/^glyph_height = 48/glyph_height = 50/; s/^points = .*/points = [[0, 100], [319, 90], [0, 80]]\ncolumns = 610/; s/^smooth = true/smooth = false/' \
    "$work/heavier/show.toml"
silentExample "$work/slides"
sed -i 's/^pre = .*/pre = "none"/; s/^open = .*/open = "slide"/; s/^close = .*/close = "slide"\nslide_in_step = 5\nslide_out_step = 1/' \
    "$work/slides/show.toml"
# The band at the top of the screen, its path across rows 28 to 44: DOSBox takes the first
# part of the screen while the band is being drawn, so most of its frames are torn.
silentExample "$work/top"
sed -i 's/^points = .*/points = [[0, 40], [70, 28], [140, 44], [210, 30], [270, 42], [319, 28]]/' "$work/top/show.toml"
silentExample "$work/one-step"
sed -i 's/^pre = .*/pre = "none"/; s/^open = .*/open = "cut"/; s/^close = .*/close = "slide"\nslide_out_step = 500/' \
    "$work/one-step/show.toml"
for project in fading heavy heavier slides one-step top; do
    "$build/retrace" build --allow-outside "$work/$project" -o "$work/$project.exe" >"$work/$project-build.log" 2>&1 || {
        cat "$work/$project-build.log"
        exit 1
    }
done

compare() {
    local name=$1
    shift
    RETRACE_BUILD=$build "$root/scripts/compare-dosbox.sh" --cycles 3000 "$@" >"$work/$name.log" 2>&1
    echo $? >"$work/$name.status"
}
# Two at a time beside the test's own work, so that DOSBox keeps its pace on two cores.
compare built-in "$root/examples/harbour" &
compare heavy "$work/heavy.exe" --esc-after 3 &
wait
compare host-fade "$work/fading.exe" --model host --esc-after 2 &
compare slides "$work/slides.exe" --wait 1 --seconds 8 --esc-after 2 &
wait
compare one-step "$work/one-step.exe" --model host --wait 3 --seconds 4 --esc-after 2 &
compare fade-6000 "$work/fading.exe" --cycles 6000 --esc-after 2 &
wait
compare host-opening "$root/examples/harbour" --model host --wait 1 --seconds 6 &
compare heavier-6000 "$work/heavier.exe" --cycles 6000 &
wait
compare top "$work/top.exe" &
wait

status=0
for name in built-in heavy host-fade slides one-step fade-6000 host-opening heavier-6000 top; do
    echo "== $name"
    cat "$work/$name.log"
    [ "$(cat "$work/$name.status")" = 0 ] || status=1
done
exit $status
