#pragma once
// Scripts: the steps of an automation run with their window and recording
// options.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/step.h"
#include "base/json.h"
#include "base/result.h"
#include "narrate/narration_settings.h"

namespace vq {

// The recording options of a run.
struct RecordOptions {
  std::string file;
  uint32_t fps = 30;  // 1 to 120
  float hold = 1.2f;  // seconds of video after each step
  bool pointer = true;
  bool frames = false;  // keep the frame pictures
};

struct Script {
  std::vector<ScriptStep> steps;
  std::optional<WindowSize> size;
  std::optional<std::string> theme;
  std::optional<std::string> renderer;
  std::optional<float> scale;  // 0.5 to 4
  std::optional<JsonValue> narration_raw;
  NarrationSettings narration;
  std::optional<RecordOptions> record;
};

// What a script that is not UTF-8 text (one saved as UTF-16, say) is told.
inline constexpr const char* kNotUtf8Script = "the script is not UTF-8 text (save it as UTF-8)";

// Parses a script file's text; an error sentence when it is not a valid
// script (kNotUtf8Script when it is not UTF-8 text).
BasicResult<Script, std::string> load_script(std::string_view text);
// The same for a script already read as JSON (a list of steps or an object
// with "steps"); the same sentences but for the JSON reader's.
BasicResult<Script, std::string> script_from_json(const JsonValue& value);

// Whether a step of a "steps" list is a comment: a text whose first character
// after white space is "#".
bool is_comment_step(const JsonValue& step);

}  // namespace vq
