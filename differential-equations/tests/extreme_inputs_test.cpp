// Every capability's worked example with one number at a time set to an
// extreme of the doubles (or of the integers): whatever the answer, it is
// never the internal error, which tells the user that the engine is at fault.
// A result beyond the double range is the user's input error, said in words.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/pack.h"
#include "subject.h"

namespace vq {
namespace extreme_inputs_test {

// One input of a structured example "solve('key', a=1, f='t + y', ...)": its
// symbol and its text, quoted or not.
struct ExampleInput {
  std::string symbol;
  std::string text;
  bool quoted = false;
};

// The inputs of a structured example in order; empty when it does not read.
std::vector<ExampleInput> example_inputs(std::string_view text) {
  std::vector<ExampleInput> out;
  const size_t open = text.find("('");
  if (open == std::string_view::npos) return {};
  const size_t close = text.find('\'', open + 2);
  if (close == std::string_view::npos) return {};
  size_t i = close + 1;
  for (;;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return {};
    if (text[i] == ')') return out;
    if (text[i] != ',') return {};
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t eq = text.find('=', i);
    if (eq == std::string_view::npos || eq + 1 >= text.size()) return {};
    ExampleInput in{std::string(text.substr(i, eq - i)), {}, false};
    i = eq + 1;
    if (text[i] == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return {};
      in.text = std::string(text.substr(i + 1, end - i - 1));
      in.quoted = true;
      i = end + 1;
    } else {
      const size_t end = text.find_first_of(",)", i);
      if (end == std::string_view::npos) return {};
      in.text = std::string(text.substr(i, end - i));
      i = end;
    }
    out.push_back(std::move(in));
  }
}

// The spans of the numbers written in a vector or matrix text ("[[0, 1],
// [-2, -3]]", "1, 0"), each with its sign.
std::vector<std::pair<size_t, size_t>> number_spans(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t i = 0;
  while (i < text.size()) {
    const bool starts = (text[i] >= '0' && text[i] <= '9') ||
                        (text[i] == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9');
    if (!starts) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && std::string_view("0123456789.eE+-").find(text[end]) != std::string_view::npos) ++end;
    spans.emplace_back(i, end - i);
    i = end;
  }
  return spans;
}

constexpr double kExtremeNumbers[] = {1e300, -1e300, 1e-300, -1e-300, 5e-324, -5e-324, 1.7e308, -1.7e308,
                                      1e308, 1e30,   -1e30,  1e-30,  -1e-30,  1e-320, 0.0};
constexpr const char* kExtremeTexts[] = {"1e300", "-1e300", "1e-300", "-1e-300", "5e-324", "-5e-324", "1.7e308",
                                         "-1.7e308", "1e308", "1e30", "-1e30", "1e-30", "-1e-30", "1e-320", "0"};
constexpr int64_t kExtremeIntegers[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                        1000000000, -1000000000, 0};

struct Request {
  std::string label;
  GivenInputs inputs;
};

// The worked example with the input at `index` replaced, every other input as
// the example gives it: numbers as doubles, integers as integers, the rest as
// texts.
GivenInputs example_with(const ProcedureSpec& p, const std::vector<ExampleInput>& example, size_t index,
                         const InputValue& replacement) {
  GivenInputs given;
  for (size_t i = 0; i < example.size(); ++i) {
    if (i == index) {
      given.emplace_back(example[i].symbol, replacement);
      continue;
    }
    const ExampleInput& in = example[i];
    const InputSpec* spec = nullptr;
    for (const InputSpec& s : p.inputs)
      if (s.symbol == in.symbol) spec = &s;
    if (!in.quoted && spec != nullptr && spec->type == "integer")
      given.emplace_back(in.symbol, static_cast<int64_t>(std::stoll(in.text)));
    else if (!in.quoted)
      given.emplace_back(in.symbol, std::stod(in.text));
    else
      given.emplace_back(in.symbol, in.text);
  }
  return given;
}

std::vector<Request> extreme_requests(const ProcedureSpec& p) {
  std::vector<Request> out;
  const std::vector<ExampleInput> example = example_inputs(p.structured_example);
  for (size_t i = 0; i < example.size(); ++i) {
    const ExampleInput& in = example[i];
    const InputSpec* spec = nullptr;
    for (const InputSpec& s : p.inputs)
      if (s.symbol == in.symbol) spec = &s;
    if (spec == nullptr) continue;
    const std::string type = spec->type.empty() ? "number" : spec->type;
    if (type == "number") {
      for (size_t k = 0; k < std::size(kExtremeNumbers); ++k)
        out.push_back({in.symbol + " = " + kExtremeTexts[k], example_with(p, example, i, kExtremeNumbers[k])});
    } else if (type == "integer") {
      for (int64_t n : kExtremeIntegers)
        out.push_back({in.symbol + " = " + std::to_string(n), example_with(p, example, i, n)});
    } else if (type == "vector" || type == "matrix") {
      // Each number of the list in turn.
      for (const auto& [at, length] : number_spans(in.text)) {
        for (const char* extreme : kExtremeTexts) {
          std::string text = in.text;
          text.replace(at, length, extreme);
          out.push_back({in.symbol + " = " + text, example_with(p, example, i, text)});
        }
      }
    }
  }
  return out;
}

TEST(ExtremeInputs, NoWorkedExampleEndsInAnInternalError) {
  const Engine& engine = model_engine();
  ASSERT_EQ(engine.pack.procedures.size(), 77u);
  size_t requests = 0;
  std::map<std::string, size_t> outcomes;
  for (const ProcedureSpec& p : engine.pack.procedures) {
    ASSERT_FALSE(example_inputs(p.structured_example).empty()) << p.key << ": " << p.structured_example;
    for (const Request& r : extreme_requests(p)) {
      ++requests;
      const Outcome o = solve(engine, p.key, r.inputs, std::nullopt);
      ++outcomes[o.outcome];
      EXPECT_NE(o.outcome, "INTERNAL_ERROR") << p.key << " with " << r.label << ": " << o.message;
      // A refusal of a result beyond the range is one plain sentence.
      if (o.outcome == "INVALID_INPUT") {
        EXPECT_EQ(o.message.back(), '.') << p.key << " with " << r.label;
      }
    }
  }
  // Every number of every example, each a dozen ways: far more than the
  // examples' own count, so that a parser that stopped reading them shows.
  EXPECT_GT(requests, 4000u);
  EXPECT_GT(outcomes["SOLVED"], 1000u);
  EXPECT_GT(outcomes["INVALID_INPUT"], 1000u);
}

}  // namespace extreme_inputs_test
}  // namespace vq
