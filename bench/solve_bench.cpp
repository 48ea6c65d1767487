// solve of a small procedure that the engine computes itself: a quantity with
// a unit, a plain number and a quotient text read, a condition checked, the
// output expression evaluated, its equation checked and the answer finished;
// once from prepared inputs and once from a request line to the answer's JSON
// line, as vq-solve does it.
#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "base/json.h"
#include "engine/records.h"
#include "engine/pack.h"

namespace {

const char* kModel = R"json({
  "kinds": {"number": {"dim": ["0"], "unit": "1"}, "length": {"dim": ["0", "1"], "unit": "m"},
            "area": {"dim": ["0", "2"], "unit": "m^2"}},
  "relations": [],
  "procedures": [{
    "key": "rectangle_area", "name": "Area of a rectangle", "method": "A = a b k", "primary": "A",
    "inputs": [{"symbol": "a", "kind": "length", "meaning": "first side"},
               {"symbol": "b", "kind": "length", "meaning": "second side"},
               {"symbol": "k", "kind": "number", "meaning": "factor"}],
    "outputs": [{"symbol": "A", "kind": "area", "meaning": "the area",
                 "expr": {"*": [{"s": "a"}, {"s": "b"}, {"s": "k"}]}}],
    "conditions": [{"text": "a > 0", "diff": {"s": "a"}, "op": ">"}],
    "equations": [{"lhs": {"s": "A"}, "rhs": {"*": [{"s": "a"}, {"s": "b"}, {"s": "k"}]}}]
  }]
})json";

const char* kRequest = R"({"key": "rectangle_area", "inputs": {"a": "2 m", "b": "300 cm", "k": "3/4"}})";

const vq::Engine& engine() {
  static const vq::Engine e{vq::load_pack(kModel).value(), nullptr, nullptr};
  return e;
}

void BM_SolvePreparedInputs(benchmark::State& state) {
  vq::SolveRequest request = vq::solve_request_from_json(vq::json_parse(kRequest).value);
  for (auto _ : state) {
    vq::Outcome o = vq::solve(engine(), request.key, request.inputs, request.target);
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_SolvePreparedInputs);

void BM_SolveRequestLineToAnswerLine(benchmark::State& state) {
  for (auto _ : state) {
    vq::JsonParseResult parsed = vq::json_parse(kRequest);
    vq::SolveRequest request = vq::solve_request_from_json(parsed.value);
    vq::JsonWriteResult line =
        vq::json_write(vq::outcome_to_json(vq::solve(engine(), request.key, request.inputs, request.target)));
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_SolveRequestLineToAnswerLine);

}  // namespace

BENCHMARK_MAIN();
