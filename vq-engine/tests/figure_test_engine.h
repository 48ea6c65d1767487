#pragma once
// Engines for the figure tests: a small model document whose native
// procedures are C++ functions registered by key, so a test decides what each
// re-solve answers, what it costs in work steps and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/pack.h"
#include "engine/records.h"
#include "py/py.h"

namespace vq::figtest {

using Procedure = std::function<NativeResult(const CoercedInputs&)>;

// The procedures of the current test by key; a key without one fails.
inline std::map<std::string, Procedure, std::less<>>& procedures() {
  static std::map<std::string, Procedure, std::less<>> table;
  return table;
}

// How many times the hook ran, over all keys.
inline size_t& hook_calls() {
  static size_t n = 0;
  return n;
}

inline NativeResult hook(std::string_view key, const CoercedInputs& inputs) {
  ++hook_calls();
  auto found = procedures().find(key);
  if (found == procedures().end()) return NativeFailure{};
  return found->second(inputs);
}

// A whole model document around the given procedure records (a JSON array's
// items, without the brackets), with kinds of length, time, mass and speed.
inline std::string model_with(std::string_view procedures_json) {
  return std::string(R"json({
  "kinds": {
    "number": {"dim": ["0"], "unit": "1"},
    "length": {"dim": ["0", "1"], "unit": "m"},
    "time": {"dim": ["0", "0", "1"], "unit": "s"},
    "mass": {"dim": ["1"], "unit": "kg"},
    "speed": {"dim": ["0", "1", "-1"], "unit": "m/s"}
  },
  "relations": [{"key": "unused_relation", "name": "Unused", "symbols": {}, "order": [], "forms": {},
                 "residual_terms": [], "residual_bounded": []}],
  "procedures": [)json") +
         std::string(procedures_json) + "]}";
}

// The engine of a model document with the registered procedures and the
// given figure hook. The document must load.
inline Engine make_engine(std::string_view model, FigureHook figures = nullptr) {
  PackResult pack = load_pack(model);
  EXPECT_TRUE(pack.ok()) << (pack.ok() ? "" : pack.error());
  if (!pack.ok()) return Engine{};
  return Engine{std::move(pack).value(), &hook, figures};
}

inline JsonValue number(double x) { return json_number_from_double(x); }
inline JsonValue integer(int64_t n) { return json_number_from_i64(n); }
inline JsonValue number_text(std::string_view text) { return *json_number(text); }

// An answer with these outputs and a residual of 0.
inline NativeResult answer(std::vector<std::pair<std::string, JsonValue>> outputs) {
  return NativeAnswered{std::move(outputs), 0.0};
}

// A coerced number input (an integer is widened); NaN when missing or of another kind.
inline double num(const CoercedInputs& inputs, const std::string& name) {
  auto found = inputs.find(name);
  if (found == inputs.end()) return std::nan("");
  if (coerced_tag(found->second) == CoercedTag::Number) return std::get<double>(found->second);
  if (coerced_tag(found->second) == CoercedTag::Integer)
    return static_cast<double>(std::get<int64_t>(found->second));
  return std::nan("");
}

// A coerced text input; empty when missing or of another kind.
inline std::string text(const CoercedInputs& inputs, const std::string& name) {
  auto found = inputs.find(name);
  if (found == inputs.end() || coerced_tag(found->second) != CoercedTag::Text) return {};
  return std::get<std::string>(found->second);
}

// Spends n work steps as a solve of that cost would; false when the thread's
// step limit stopped it.
inline bool spend_steps(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    if (!count_work_step().ok()) return false;
  return true;
}

inline InputValue in_text(std::string t) { return InputValue(std::in_place_index<0>, std::move(t)); }
inline InputValue in_int(int64_t n) { return InputValue(std::in_place_index<1>, n); }
inline InputValue in_float(double x) { return InputValue(std::in_place_index<2>, x); }
inline InputValue in_json(JsonValue v) { return InputValue(std::in_place_index<3>, std::move(v)); }

}  // namespace vq::figtest
