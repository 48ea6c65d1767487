// The intent entry over long typed requests, as a plan line of the control
// channel may carry them, read with the whole cascade against a snapshot of
// the model page. Each request is a piece repeated 4,000 and 40,000 times, then an
// ending:
// - "go_home": "go home and " repeated, 40,000 clauses of one plan;
// - "please": "please " repeated before "go home", polite words for the
//   clean-up to take away one by one;
// - "commas": ", " repeated, clause separators and no clause.
// The time per piece ("per_piece") stays about the same from the shorter
// request to the longer (a few percent more, as the longer one's memory
// outgrows the processor's caches): a long request costs in proportion to
// its length.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "intent/recognize.h"

namespace {

void recognize_repeated(benchmark::State& state, std::string_view piece, std::string_view ending) {
  const size_t pieces = static_cast<size_t>(state.range(0));
  std::string text;
  for (size_t i = 0; i < pieces; ++i) text += piece;
  text += ending;
  vq::JsonValue snapshot =
      vq::json_parse(R"({"app": {"version": "1.4.0"}, "view": "model", "model": {"id": "differential_equations"}})")
          .value;
  vq::IntentBridge bridge;
  std::vector<vq::ClauseReader> readers = vq::intent_cascade();
  for (auto _ : state) benchmark::DoNotOptimize(vq::recognize_intent(text, snapshot, bridge, readers));
  // Seconds per repeated piece: the same for both lengths when the cost grows
  // in proportion.
  state.counters["per_piece"] =
      benchmark::Counter(static_cast<double>(pieces), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(recognize_repeated, go_home, "go home and ", "")->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recognize_repeated, please, "please ", "go home")->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recognize_repeated, commas, ", ", "")->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The C library hands large freed blocks back to the system and takes them
  // again, page by page, on the next iteration; it does so for the longer
  // request's blocks and not for the shorter one's, which would time the
  // allocator's thresholds rather than the reading. Kept blocks put both
  // lengths on the same footing.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
