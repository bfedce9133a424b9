#!/bin/sh
# dosbox_program.sh PROGRAM.COM CYCLES: runs one of our timing programs in DOSBox at CYCLES
# (a [cpu] cycles value such as "fixed 3000") in a fresh folder as drive C, and prints the
# folder, where the program has left its results; the caller removes it.
set -eu
dir=$(mktemp -d)
cp "$1" "$dir/"
basename "$1" >"$dir/commands"
"$(dirname "$0")/dosbox_run.sh" "$dir" "$2" >&2
echo "$dir"
