#pragma once
// One request against the carried model, written and answered as one line of
// text, so that a table of cases reads as requests beside what a user sees.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/pack.h"
#include "engine/records.h"
#include "subject.h"

namespace vq::answertest {

// "SOLVED {output: value, ...}" with the outputs in the answer's order, or the
// outcome code and the message without the capability's name before it and
// the final period after it ("INVALID_INPUT needs a > 0 and b > 0").
inline std::string answer_text(std::string_view key, std::string_view inputs_json) {
  JsonParseResult inputs = json_parse(inputs_json);
  EXPECT_TRUE(inputs.ok()) << inputs_json;
  if (!inputs.ok()) return "bad test input";
  GivenInputs given;
  for (const JsonMember& m : inputs.value.members()) given.emplace_back(m.name, input_value_from_json(m.value));
  const Engine& engine = model_engine();
  const Outcome o = solve(engine, key, given, std::nullopt);
  if (o.outcome == "SOLVED") {
    JsonObject members;
    for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
    return "SOLVED " + json_write(JsonValue(std::move(members))).text;
  }
  std::string message = o.message;
  const ProcedureSpec* p = find_capability(engine.pack.procedures, key);
  if (p != nullptr && message.starts_with(p->name + ": ")) message = message.substr(p->name.size() + 2);
  if (message.ends_with(".")) message.pop_back();
  return o.outcome + " " + message;
}

struct Case {
  const char* inputs;    // the request's inputs as a JSON object
  const char* expected;  // answer_text of the request
};

// Runs every case of one capability's table.
inline void expect_answers(std::string_view key, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(answer_text(key, c.inputs), c.expected) << key << " " << c.inputs;
}

}  // namespace vq::answertest
