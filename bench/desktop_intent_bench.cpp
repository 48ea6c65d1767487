// The intent entry over long typed requests, as a plan line of the control
// channel may carry them, read with the whole cascade against the home
// snapshot. Each request is a piece repeated 4,000 and 40,000 times, then an
// ending:
// - "go_home": "go home and " repeated, 40,000 clauses of one plan;
// - "please": "please " repeated before "go home", polite words for the
//   clean-up to take away one by one;
// - "commas": ", " repeated, clause separators and no clause.
// The time per piece stays about the same from the shorter request to the
// longer: a long request costs in proportion to its length.
#include <benchmark/benchmark.h>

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
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(recognize_repeated, go_home, "go home and ", "")->Arg(400)->Arg(1000)->Arg(2000)->Arg(10000)->Arg(20000)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(recognize_repeated, please, "please ", "go home")
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(recognize_repeated, commas, ", ", "")->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
