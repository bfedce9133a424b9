// How long building, checking and taking apart a show project takes: the example show,
// from its files in memory (PNG decoding, markup, glyph map, path, checks).
#include <benchmark/benchmark.h>

#include "authoring/extract.h"
#include "authoring/project.h"
#include "authoring/show_check.h"
#include "builtin/builtin_show.h"

namespace {

void buildExampleProject(benchmark::State& state) {
    const authoring::MemoryFiles files = builtin::builtinProject();
    for (auto _ : state) benchmark::DoNotOptimize(authoring::buildProject(files));
}
BENCHMARK(buildExampleProject)->Unit(benchmark::kMillisecond);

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
