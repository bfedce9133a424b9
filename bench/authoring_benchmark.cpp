// How long building, checking and taking apart a show project takes: the example show,
// from its files in memory (PNG decoding, markup, glyph map, path, checks), and a project
// with a JPEG photo and a TrueType font (decoding, scaling, quantising, drawing the glyphs).
#include <benchmark/benchmark.h>

#include "authoring/extract.h"
#include "authoring/project.h"
#include "authoring/show_check.h"
#include "builtin/builtin_show.h"
#include "common/atomic_file.h"

namespace {

void buildExampleProject(benchmark::State& state) {
    const authoring::MemoryFiles files = builtin::builtinProject();
    for (auto _ : state) benchmark::DoNotOptimize(authoring::buildProject(files));
}
BENCHMARK(buildExampleProject)->Unit(benchmark::kMillisecond);

// The photo of the tests and DejaVu Sans from Debian's fonts-dejavu-core.
void buildPhotoAndTrueTypeProject(benchmark::State& state) {
    authoring::MemoryFiles files("bench");
    files.put("show.toml", R"(
[picture]
file = "photo.jpg"
[font]
file = "font.ttf"
size = 16
gradient = "#FF8000"
outline = "#000000"
[script]
file = "script.txt"
)");
    files.put("script.txt", "{cycle 1 9 2}Hello from a photo and a TrueType font.   {pop restore}");
    files.files["photo.jpg"] = readWholeFile(RETRACE_SOURCE_DIR "/tests/fixtures/authoring/photo.jpg");
    files.files["font.ttf"] = readWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    for (auto _ : state) benchmark::DoNotOptimize(authoring::buildProject(files));
}
BENCHMARK(buildPhotoAndTrueTypeProject)->Unit(benchmark::kMillisecond);

void checkExampleShow(benchmark::State& state) {
    const showfile::ShowImage show = builtin::builtinShow();
    for (auto _ : state) benchmark::DoNotOptimize(authoring::checkShow(show));
}
BENCHMARK(checkExampleShow)->Unit(benchmark::kMillisecond);

void extractExampleShow(benchmark::State& state) {
    const showfile::ShowImage show = builtin::builtinShow();
    for (auto _ : state) benchmark::DoNotOptimize(authoring::extractProject(show, "bench"));
}
BENCHMARK(extractExampleShow)->Unit(benchmark::kMillisecond);

}  // namespace
