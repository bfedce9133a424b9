#!/usr/bin/env bash
# How long `retrace info SHOW` takes from exec to exit, against a hello-world program linked
# to libpng, zlib and the C++ runtime alone, the least a command of retrace can load.
#
#   bench/startup_time.sh [RUNS] [RETRACE]
#
# RUNS pairs (default 200), each the hello-world and then retrace, one after the other, so
# that both meet the machine in the same state; the medians of each and their ratio are
# printed. RETRACE defaults to build/default/retrace. The show is the built-in project,
# built once into a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
retrace=${2:-build/default/retrace}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/hello.cpp" <<'CPP'
#include <png.h>
#include <zlib.h>

#include <iostream>
#include <string>

int main() {
    std::string text = "hello, libpng " + std::to_string(png_access_version_number()) + ", zlib " + zlibVersion();
    std::cout << text << '\n';
}
CPP
c++ -O2 -o "$work/hello" "$work/hello.cpp" -lpng -lz
"$retrace" new "$work/project" > /dev/null
"$retrace" build "$work/project" -o "$work/show.exe" > /dev/null

python3 - "$runs" "$work/hello" "$retrace" "$work/show.exe" <<'PY'
import statistics, subprocess, sys, time
runs, hello, retrace, show = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
pairs = [(timed([hello]), timed([retrace, "info", show])) for _ in range(runs)]
h = statistics.median(p[0] for p in pairs) * 1000
r = statistics.median(p[1] for p in pairs) * 1000
ratio = statistics.median(p[1] / p[0] for p in pairs)
print(f"hello-world (libpng, zlib, C++ runtime): {h:.2f} ms median of {runs}")
print(f"retrace info SHOW:                        {r:.2f} ms median of {runs}")
print(f"ratio, median of the pairs:               {ratio:.2f} x")
PY
