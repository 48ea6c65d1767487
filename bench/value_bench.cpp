// Copying and dropping values: scalar kinds must not allocate, shared kinds
// cost one count increment.
#include <benchmark/benchmark.h>

#include "py/py.h"

namespace {

using vq::PyValue;

// The value is built once, before the loop, and v keeps it alive throughout, so an iteration times
// one copy and one drop and never the release of the last reference. DoNotOptimize keeps the
// compiler from removing the unused copy.
void copy_drop(benchmark::State& state, PyValue v) {
  for (auto _ : state) {
    PyValue copy = v;
    benchmark::DoNotOptimize(copy);
  }
}

void BM_CopyDropInt(benchmark::State& s) { copy_drop(s, vq::make_int(42)); }
void BM_CopyDropFloat(benchmark::State& s) { copy_drop(s, vq::make_float(1.5)); }
void BM_CopyDropBool(benchmark::State& s) { copy_drop(s, vq::make_bool(true)); }
void BM_CopyDropNone(benchmark::State& s) { copy_drop(s, vq::make_none()); }
void BM_CopyDropStr(benchmark::State& s) { copy_drop(s, vq::make_str("shared text")); }
void BM_CopyDropList(benchmark::State& s) { copy_drop(s, vq::make_list({vq::make_int(1)})); }

// Here construction is timed as well: the vector, its 1000 ints, the list and their destruction
// all fall inside the loop. The reserve keeps regrowth of the vector out of the figure.
void BM_BuildListOf1000Ints(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<PyValue> items;
    items.reserve(1000);
    for (int64_t i = 0; i < 1000; ++i) items.push_back(vq::make_int(i));
    PyValue list = vq::make_list(std::move(items));
    benchmark::DoNotOptimize(list);
  }
}

BENCHMARK(BM_CopyDropInt);
BENCHMARK(BM_CopyDropFloat);
BENCHMARK(BM_CopyDropBool);
BENCHMARK(BM_CopyDropNone);
BENCHMARK(BM_CopyDropStr);
BENCHMARK(BM_CopyDropList);
BENCHMARK(BM_BuildListOf1000Ints);

}  // namespace

BENCHMARK_MAIN();
