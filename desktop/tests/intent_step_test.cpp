/*
 * Checks the two forms a finished plan is turned into: the JSON object that reports it and the
 * script steps that carry it out, one for each action in the plan's order.
 */
#include "automation/intent_step.h"

#include <gtest/gtest.h>

namespace vq {
namespace intent_step_test {

std::string compact(const JsonValue& v) { return json_write(v).text; }

TEST(IntentStep, ResultObjectAndQueuedSteps) {
  IntentPlan plan{{act::Open{"differential_equations", "rc"}, act::Set{"R", "5", "ohm"}}, std::nullopt};
  EXPECT_EQ(compact(intent_step_result(plan, false)),
            R"({"plan":["open differential_equations/rc","set R 5 ohm"],"runs":false})");
  // A plan may hold a note and no actions; "say" then appears beside an empty "plan" list.
  EXPECT_EQ(compact(intent_step_result(IntentPlan{{}, "This is VELQOR 1.4."}, true)),
            R"({"plan":[],"runs":true,"say":"This is VELQOR 1.4."})");

  std::vector<ScriptStep> steps = intent_plan_steps(plan);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(std::get<act::Set>(steps[1].action), (act::Set{"R", "5", "ohm"}));
  for (const ScriptStep& s : steps) {
    EXPECT_EQ(s.hold, std::nullopt);
    EXPECT_TRUE(s.wait);
  }
}

}  // namespace intent_step_test
}  // namespace vq
