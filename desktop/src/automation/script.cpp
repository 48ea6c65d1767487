/*
 * Turns script text into a Script in two stages: load_script checks the encoding and parses the
 * JSON, and script_from_json reads the parsed value, which may be a bare list of steps or an
 * object with options and "steps". Options are read before steps, so a bad option is reported
 * ahead of a bad step. The first error ends the load and comes back as a sentence in place of the
 * Script.
 */
#include "automation/script.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "action/args.h"
#include "base/numtext.h"
#include "shell/files.h"

namespace vq {
namespace {

using Loaded = BasicResult<Script, std::string>;

const char* kRecordShape = "\"record\" is a file name or {\"file\": ..., \"fps\": ...}";
const char* kScaleRange = "\"scale\" is a number from 0.5 to 4 (1.5 draws the interface half as large again)";

// A JSON number that reads as a finite double.
std::optional<double> finite_number(const JsonValue& value) {
  // Infinity is refused as well as unreadable text, so a number too large for a double, such as
  // 1e999, counts as no number.
  if (!value.is_number()) return std::nullopt;
  std::optional<double> d = parse_decimal_double(value.number_text());
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// A plain string sets only the file and keeps the other defaults. In an object only "fps" can
// fail; a "hold", "pointer", "frames" or "file" of the wrong type leaves its default in place, and
// without "file" the name stays empty.
BasicResult<RecordOptions, std::string> record_settings(const JsonValue& value) {
  RecordOptions record;
  if (value.is_string()) {
    record.file = value.as_string();
    return record;
  }
  if (!value.is_object()) return std::string(kRecordShape);
  if (const JsonValue* fps = value.find("fps")) {
    // The number's own text, so that a string "30" is refused as text.
    JsonWriteResult text = json_write(*fps);
    record.fps = VQ_TRY(parse_fps(text.text));
  }
  if (const JsonValue* hold = value.find("hold")) {
    // Out-of-range seconds are clamped rather than refused: -3 becomes 0 and 1000 becomes 600.
    if (std::optional<double> seconds = finite_number(*hold))
      record.hold = static_cast<float>(std::clamp(*seconds, 0.0, 600.0));
  }
  if (const JsonValue* pointer = value.find("pointer"); pointer && pointer->is_bool())
    record.pointer = pointer->as_bool();
  if (const JsonValue* frames = value.find("frames"); frames && frames->is_bool()) record.frames = frames->as_bool();
  if (const JsonValue* file = value.find("file"); file && file->is_string()) record.file = file->as_string();
  return record;
}

// The options of a script object, read in a fixed order so that the first
// fault is always the same one.
BasicResult<Unit, std::string> read_options(const JsonValue& object, Script& script) {
  if (const JsonValue* size = object.find("size"); size && size->is_string())
    script.size = VQ_TRY(parse_window_size(size->as_string()));
  if (const JsonValue* theme = object.find("theme"); theme && theme->is_string()) {
    // Parsed only to refuse an unknown word; the script keeps the text itself.
    VQ_TRY(parse_theme_choice(theme->as_string()));
    script.theme = theme->as_string();
  }
  if (const JsonValue* renderer = object.find("renderer"); renderer && renderer->is_string())
    script.renderer = renderer->as_string();
  // Kept as raw JSON and not checked here, so a fault in it does not fail this load.
  if (const JsonValue* narration = object.find("narration")) script.narration_raw = *narration;
  if (const JsonValue* record = object.find("record")) script.record = VQ_TRY(record_settings(*record));
  if (const JsonValue* scale = object.find("scale")) {
    std::optional<double> s = finite_number(*scale);
    // Written so that NaN fails.
    if (!s || !(*s >= 0.5 && *s <= 4)) return std::string(kScaleRange);
    script.scale = static_cast<float>(*s);
  }
  return Unit{};
}

}  // namespace

bool is_comment_step(const JsonValue& step) {
  if (!step.is_string()) return false;
  // An empty or blank text is not a comment, so it goes on to the action parser.
  std::string_view text = trim_ws(step.as_string());
  return !text.empty() && text.front() == '#';
}

BasicResult<Script, std::string> load_script(std::string_view text) {
  // A script saved as UTF-16 would otherwise be "expected value at line 1
  // column 1", which says nothing of why.
  if (!is_utf8_text(text)) return std::string(kNotUtf8Script);
  JsonParseResult parsed = json_parse(text);
  if (!parsed.ok()) return "the script is not valid JSON: " + parsed.error();
  return script_from_json(parsed.value);
}

BasicResult<Script, std::string> script_from_json(const JsonValue& value) {
  Script script;
  const JsonValue* steps = nullptr;
  if (value.is_array()) {
    steps = &value;
  } else if (value.is_object()) {
    VQ_TRY(read_options(value, script));
    steps = value.find("steps");
    if (steps == nullptr || !steps->is_array()) return std::string("the script has no \"steps\" list");
  } else {
    return std::string("a script is a list of actions or an object with \"steps\"");
  }
  size_t position = 0;
  for (const JsonValue& step : steps->items()) {
    // With a comment first and a bad action second, the error names step 2, matching the place in
    // the list rather than in script.steps.
    ++position;  // comments have their positions too
    if (is_comment_step(step)) continue;
    BasicResult<ScriptStep, std::string> parsed_step = parse_action_json(step);
    if (!parsed_step.ok()) return fmt::format("step {}: {}", position, parsed_step.error());
    script.steps.push_back(std::move(parsed_step).value());
  }
  return script;
}

}  // namespace vq
