#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and runs each for SECONDS, starting from the seeds in
# tests/fuzz/seeds and the corpus earlier runs grew in build/fuzz/corpus. Any finding fails
# the run, and its reproducer is printed with the command that replays it.
#   scripts/fuzz.sh SECONDS [TARGET...]      e.g. scripts/fuzz.sh 30, scripts/fuzz.sh 600 markup
# FUZZ_JOBS runs that many targets at once (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(show_run image project markup end_screen press music)
jobs=${FUZZ_JOBS:-1}

scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

declare -A dictionaries=([project]=toml.dict [markup]=markup.dict [press]=press.dict)
mkdir -p build/fuzz/findings build/fuzz/logs

run_target() {
    local name=$1 corpus=build/fuzz/corpus/$1 log=build/fuzz/logs/$1.log
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
    local options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1
        -artifact_prefix="build/fuzz/findings/$name-")
    [ -n "${dictionaries[$name]:-}" ] && options+=(-dict="tests/fuzz/${dictionaries[$name]}")
    mkdir -p "$corpus"
    if build/fuzz/fuzz_"$name" "${options[@]}" "$corpus" "tests/fuzz/seeds/$name" >"$log" 2>&1; then
        echo "fuzz $name: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs in ${seconds} s, nothing found"
        return 0
    fi
    echo "fuzz $name: FOUND A FAULT"
    grep -vE '^(#[0-9]+|INFO:|MS:)' "$log" | tail -60
    local reproducer
    for reproducer in build/fuzz/findings/"$name"-*; do
        [ -e "$reproducer" ] || continue
        echo "reproducer $reproducer ($(stat -c %s "$reproducer") bytes), base64:"
        head -c 65536 "$reproducer" | base64
        echo "replay: build/fuzz/fuzz_$name $reproducer"
    done
    return 1
}

failed=0
running=0
for name in "${targets[@]}"; do
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed
