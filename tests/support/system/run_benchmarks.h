#pragma once

/// The end of a benchmark program's `main`, once its benchmarks are registered.

#include <benchmark/benchmark.h>

#include <exception>
#include <string>
#include <utility>

namespace zv::test {

/// Registers a benchmark that runs once, in seconds, and whose failure is a row of the table that says why, rather
/// than the end of the table: a peer that is not installed, or a namespace that cannot be made.
template <typename Run>
benchmark::internal::Benchmark* registerRunOnce(const std::string& name, Run run) {
    return benchmark::RegisterBenchmark(name.c_str(),
                                        [run = std::move(run)](benchmark::State& state) {
                                            try {
                                                run(state);
                                            } catch (const std::exception& error) {
                                                state.SkipWithError(error.what());
                                            }
                                        })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

/// Runs the benchmarks that the command line picks; 1 when it holds an option that the library does not know.
inline int runRegisteredBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zv::test
