#pragma once
// What an intent step makes of a plan: the result object that its report
// carries, and the steps it puts at the front of the run's queue.
#include <vector>

#include "automation/step.h"
#include "base/json.h"
#include "intent/recognize.h"

namespace vq {

// {"plan": the actions' canonical texts, "runs": the run flag, "say": the
// note (only when there is one)}, keys in that order.
JsonValue intent_step_result(const IntentPlan& plan, bool runs);

// The plan's actions as steps of their own, in order, each with no hold and
// wait on.
std::vector<ScriptStep> intent_plan_steps(const IntentPlan& plan);

}  // namespace vq
