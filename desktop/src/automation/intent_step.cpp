/*
 * Turns an intent plan into the object that reports it and into script steps, one for each action
 * in the plan's order; the plan is only read, so both can be made from the same one.
 */
#include "automation/intent_step.h"

namespace vq {

JsonValue intent_step_result(const IntentPlan& plan, bool runs) {
  JsonArray texts;
  for (std::string& t : actions_to_texts(plan.actions)) texts.emplace_back(std::move(t));
  JsonObject result{{"plan", std::move(texts)}, {"runs", runs}};
  if (plan.note) result.push_back({"say", *plan.note});
  return result;
}

std::vector<ScriptStep> intent_plan_steps(const IntentPlan& plan) {
  std::vector<ScriptStep> steps;
  steps.reserve(plan.actions.size());
  for (const Action& a : plan.actions) steps.push_back(ScriptStep{a, std::nullopt, true});
  return steps;
}

}  // namespace vq
