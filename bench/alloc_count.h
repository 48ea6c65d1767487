#pragma once
// Allocations counted for the benchmarks that report them. Linking
// alloc_count.cpp into a benchmark replaces the C library's malloc family in
// that program, so that every allocation is counted whoever makes it:
// operator new, GMP, ICU and PCRE2 all allocate through malloc.
#include <benchmark/benchmark.h>

#include <cstdint>

namespace vq_bench {

// The allocations made so far by the whole program.
uint64_t allocations_so_far();

// Sets the benchmark's "allocs" counter to the allocations per iteration made
// since `before` (a figure of allocations_so_far() taken before the loop).
void report_allocations(benchmark::State& state, uint64_t before);

}  // namespace vq_bench
