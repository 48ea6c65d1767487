// Every capability's worked example through the figures entry: the subject
// figures that the dispatcher table promises, each document rendering.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pack.h"
#include "figure_harness.h"

namespace vq {
namespace figures_examples_test {

using namespace figharness;

// The request of a structured example "solve('key', a=1, f='t + y', ...)":
// {"key": ..., "inputs": {...}, "clock": false}, numbers as written, texts as
// JSON strings. Empty when the example does not read.
std::string example_request(std::string_view text) {
  const size_t open = text.find("('");
  if (open == std::string_view::npos) return {};
  const size_t close = text.find('\'', open + 2);
  if (close == std::string_view::npos) return {};
  JsonObject inputs;
  size_t i = close + 1;
  for (;;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return {};
    if (text[i] == ')') break;
    if (text[i] != ',') return {};
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t eq = text.find('=', i);
    if (eq == std::string_view::npos || eq + 1 >= text.size()) return {};
    const std::string name(text.substr(i, eq - i));
    i = eq + 1;
    if (text[i] == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return {};
      inputs.push_back({name, JsonValue(std::string(text.substr(i + 1, end - i - 1)))});
      i = end + 1;
    } else {
      const size_t end = text.find_first_of(",)", i);
      if (end == std::string_view::npos) return {};
      inputs.push_back({name, JsonValue(JsonNumber{std::string(text.substr(i, end - i))})});
      i = end;
    }
  }
  JsonObject request;
  request.push_back({"key", JsonValue(std::string(text.substr(open + 2, close - open - 2)))});
  request.push_back({"inputs", JsonValue(std::move(inputs))});
  request.push_back({"clock", JsonValue(false)});
  JsonWriteResult written = json_write(JsonValue(std::move(request)));
  return written.ok() ? written.text : std::string();
}

TEST(SubjectFigureExamples, EveryWorkedExampleDrawsItsTable) {
  // Subject records per key: one for each key of the dispatcher table, more
  // where the table lists more builders, none for every other capability.
  std::map<std::string, size_t, std::less<>> expected;
  for (const FigureCall& call : figure_calls()) ++expected[std::string(call.key)];
  ASSERT_EQ(expected.size(), 36u);
  EXPECT_EQ(expected["logistic_map_two_cycle"], 2u);
  EXPECT_EQ(expected["phase_portrait_2x2"], 2u);
  EXPECT_EQ(expected["heat_ftcs_steps"], 3u);

  const std::vector<ProcedureSpec>& procedures = model_engine().pack.procedures;
  ASSERT_EQ(procedures.size(), 77u);
  size_t drawn_keys = 0;
  for (const ProcedureSpec& p : procedures) {
    const std::string request = example_request(p.structured_example);
    ASSERT_FALSE(request.empty()) << p.key << ": " << p.structured_example;
    const std::vector<FigureRecord> records = subject_figures(request);
    const auto found = expected.find(p.key);
    const size_t want = found == expected.end() ? 0 : found->second;
    EXPECT_EQ(records.size(), want) << p.key << ": " << p.structured_example;
    for (const FigureRecord& r : records) {
      EXPECT_EQ(r.slug.rfind(dashed_key(p.key) + "-", 0), 0u) << r.slug;
      EXPECT_FALSE(r.title.empty()) << r.slug;
      EXPECT_NE(r.caption.find(" Your inputs: "), std::string::npos) << r.slug;
    }
    if (!records.empty()) ++drawn_keys;
  }
  EXPECT_EQ(drawn_keys, 36u);
}

}  // namespace figures_examples_test
}  // namespace vq
