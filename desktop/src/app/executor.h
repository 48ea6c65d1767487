#pragma once
// The action executor: carries out one window action on the window's state.
// Buttons and keys queue actions that the update runs through it at the end
// of the frame; the automation driver runs its window steps through it.
#include <string>

#include "automation/action.h"
#include "base/json.h"
#include "base/result.h"

namespace vq {

struct AppState;
struct FrameContext;

// A result object (or null) on success, the error sentence otherwise. The
// driver's own kinds (screenshot, quit, intent, record) change nothing here.
BasicResult<JsonValue, std::string> apply_action(AppState& state, FrameContext& ctx, const Action& action);

}  // namespace vq
