// The item editor's derived data: its cases are registered by the sources
// that the build adds to this program (bench/support/ItemUnitChangeBench.cpp).

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
