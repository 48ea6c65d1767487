// The bridge services that intent recognition reads through, over this
// program's model.
#include "automation/intent_bridge.h"

#include <gtest/gtest.h>

namespace vq {
namespace intent_bridge_test {

TEST(IntentBridge, SearchFormsAndFigureTitles) {
  const IntentBridge& bridge = window_intent_bridge();
  std::vector<IntentSearchHit> hits = bridge.search("logistic", 5);
  ASSERT_FALSE(hits.empty());
  EXPECT_LE(hits.size(), 5u);
  EXPECT_EQ(hits[0].model_id, "differential_equations");
  EXPECT_EQ(hits[0].model_name, "Differential Equations");
  EXPECT_TRUE(bridge.search("   ", 5).empty());

  std::optional<PlannedCapability> form = bridge.find_capability("damped_oscillator_parameters");
  ASSERT_TRUE(form);
  std::vector<std::string> values;
  for (const PlannedInput& input : form->inputs) values.push_back(input.symbol + "=" + input.value);
  EXPECT_EQ(values, (std::vector<std::string>{"m=2", "c=1", "k=8"}));
  EXPECT_FALSE(bridge.find_capability("nope"));

  // A solved answer gives its figures' titles (as many as the figure
  // planner draws for it).
  EXPECT_TRUE(bridge.figure_titles("damped_oscillator_parameters", *form));
  // Values that cannot be computed give no titles.
  form->inputs[0].value = "-5";
  EXPECT_FALSE(bridge.figure_titles("damped_oscillator_parameters", *form));
}

}  // namespace intent_bridge_test
}  // namespace vq
