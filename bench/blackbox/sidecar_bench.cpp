// Reading a segment's sidecar, a file that others may have damaged, beside one pass over its bytes: each row's work
// must stay linear in the file's length.

#include "engine/blackbox/sidecar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace zv {
namespace {

const std::string kHead = R"("c0": 5, "C": -2, "frames": 9, "sessions": [)";

/// The longest sidecar that is read, its list of sessions nothing but open braces.
std::string openBraces() {
    return kHead + std::string(blackbox::kMaxSidecarBytes - kHead.size() - 1, '{') + "]";
}

void damagedSidecarRead(benchmark::State& state) {
    const std::string text = openBraces();
    for (auto _ : state) benchmark::DoNotOptimize(blackbox::parseSidecar(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(damagedSidecarRead)->Unit(benchmark::kMicrosecond);

/// The anchor: one look at every byte of the same file.
void onePassOverItsBytes(benchmark::State& state) {
    const std::string text = openBraces();
    for (auto _ : state) benchmark::DoNotOptimize(std::ranges::count(text, '{'));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(onePassOverItsBytes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zv
