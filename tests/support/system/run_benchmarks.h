#pragma once

/// The end of a benchmark program's `main`, once its benchmarks are registered.

#include <benchmark/benchmark.h>

namespace zv::test {

/// Runs the benchmarks that the command line picks; 1 when it holds an option that the library does not know.
inline int runRegisteredBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zv::test
