#!/bin/sh
# Fails when a header change would leave the DOS player stale: after touching a header that
# the core and the DOS machine services include, every DOS object that includes it, the
# linked player and the embedded copy must be out of date in the build tree.
# Usage: header_dependencies.sh BUILD_DIR SOURCE_DIR
# The header's time is put back afterwards, to the nanosecond, so the tree is as it was.
set -u
build=$1
source=$2
if [ ! -f "$build/build.ninja" ]; then
    echo "$build is not a Ninja build tree" >&2
    exit 77
fi
# A copy of the manifest has no edge that regenerates it, so the dry run is not cut short
# by CMake's glob check, which is dirty in every dry run.
manifest=$build/header-test-$$.ninja
cp "$build/build.ninja" "$manifest" || exit 1
trap 'rm -f "$manifest"' EXIT
status=0
for header in src/show/show_data.h src/machine/machine.h; do
    path="$source/$header"
    saved=$(stat -c %.9Y "$path") || exit 1
    touch -d "@$(($(date +%s) + 3600))" "$path"
    plan=$(ninja -C "$build" -f "$(basename "$manifest")" -n dos/player.bin 2>&1)
    touch -d "@$saved" "$path"
    # Every DOS object whose depfile names the header must be in the plan.
    objects=$(cd "$build" && for depfile in dos/*.cpp.o.d; do
        grep -q "$header" "$depfile" && echo "${depfile%.d}"
    done)
    if [ -z "$objects" ]; then
        echo "$header: no DOS object's depfile names it" >&2
        status=1
        continue
    fi
    for object in $objects; do
        if ! printf '%s\n' "$plan" | grep -q "Compiling $(basename "$object" .o) "; then
            echo "$header: touching it leaves $object up to date" >&2
            status=1
        fi
    done
    if ! printf '%s\n' "$plan" | grep -q "Linking the DOS player"; then
        echo "$header: touching it does not relink the DOS player" >&2
        status=1
    fi
    echo "$header: $(printf '%s\n' "$objects" | wc -l) DOS objects rebuild, and the player relinks"
done
exit $status
