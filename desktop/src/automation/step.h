#pragma once
// A step of an automation run: an action with the two options that only the
// JSON form can carry, and the reader of that form. A JSON string is a line of
// the text form; an object names its action under "action" and gives the
// arguments as keys of their own.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "automation/action.h"
#include "base/result.h"

namespace vq {

class JsonValue;

// An action with its step options.
struct ScriptStep {
  Action action;
  std::optional<float> hold;  // seconds of video after the step, 0 to 600; the run's default when none
  bool wait = true;           // report only once the window has settled
};

// The "action" names whose keys the JSON form reads itself, in the order the
// reference of the automation language (docs/DESKTOP_AUTOMATION.md) gives
// them; any other name is a line of the text form, with the object's "text"
// or "args" after it.
std::span<const std::string_view> json_action_names();

// The step of one JSON value (a script's step or a control line), or one
// error sentence: "an action is a string or an object {\"action\": ...}",
// "the object has no \"action\"", "\"hold\" is seconds of video, 0 to 600",
// a key's sentence ("set needs \"input\"", "\"seconds\" is 0 to 600", ...),
// or a sentence of the text form or of an argument parser, unchanged.
BasicResult<ScriptStep, std::string> parse_action_json(const JsonValue& step);

}  // namespace vq
