/*
 * Turns one parsed JSON value into an action plus its step options, or stops at the first error
 * sentence. A string goes straight to the text form's parser; an object's lowercased action name
 * picks a builder that reads its own keys, and a name outside the list is rewritten as a line of
 * text and parsed there. Builders hand words such as sizes, areas and themes to the same argument
 * parsers, whose errors pass through unchanged by way of VQ_TRY. Nothing here runs an action or
 * keeps state between calls.
 */
#include "automation/step.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/json.h"
#include "base/numtext.h"

namespace vq {
namespace {

using Built = BasicResult<Action, std::string>;

// The text of the first of the keys that gives one, when it holds more than
// white space; the text is kept as written.
std::optional<std::string> non_blank(const JsonValue& object, std::initializer_list<std::string_view> keys) {
  // One key is picked before the blank test, so a blank first text is refused and not replaced by
  // the next key's.
  std::optional<std::string> text = text_of_keys(object, keys);
  if (text && trim_ws(*text).empty()) return std::nullopt;
  return text;
}

// A JSON number that reads as a finite double within [low, high], as a float.
std::optional<float> number_within(const JsonValue& value, double low, double high) {
  // A number in quotes is refused here, so "seconds": "5" is an error while "seconds": 5 reads.
  if (!value.is_number()) return std::nullopt;
  std::optional<double> d = parse_decimal_double(value.number_text());
  // Written so that NaN fails.
  if (!d || !(std::isfinite(*d) && *d >= low && *d <= high)) return std::nullopt;
  // The range is tested on the double, before narrowing: 600.00000001 is refused although it would
  // round to 600 as a float.
  return static_cast<float>(*d);
}

// A JSON number written with digits only (no sign, point or exponent).
bool digits_only(const JsonValue& value) {
  // The test looks at the number as it was written, so 3 passes while 3.0, 3e0 and -3 do not,
  // whatever their value.
  if (!value.is_number()) return false;
  const std::string& t = value.number_text();
  return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
}

// The duration of an overlay, from "seconds", else "secs"; a present key that
// is not a number of 0 to 600 is an error even when the other would do.
BasicResult<std::optional<float>, std::string> overlay_seconds(const JsonValue& object) {
  const JsonValue* v = object.find("seconds");
  if (!v) v = object.find("secs");
  // No key at all is a success that holds no duration, which callers store as it is; only a bad
  // value takes the error side.
  if (!v) return std::optional<float>();
  std::optional<float> seconds = number_within(*v, 0, 600);
  if (!seconds) return std::string("\"seconds\" is 0 to 600");
  return seconds;
}

// The shortest decimal text of a finite double, without an exponent, so the
// size parser reads back the same number.
std::string plain_double_text(double d) {
  // Fixed notation of a double can need over 300 characters, for the largest as for the smallest
  // values; 400 holds them all, which is why the result's error code is not looked at. A smaller
  // buffer would need that check.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// "plan" never runs, even with "run": true beside it. The other names run unless "run" is the
// boolean false; a "run" of another type is ignored.
Built build_intent(const JsonValue& o, std::string_view name) {
  std::optional<std::string> text = non_blank(o, {"text", "sentence"});
  if (!text) return std::string("intent needs \"text\"");
  bool run = true;
  if (name == "plan") {
    run = false;
  } else if (const JsonValue* r = o.find("run"); r && r->is_bool()) {
    run = r->as_bool();
  }
  return Action(act::Intent{std::move(*text), run});
}

// The caption has three outcomes: a string is used as written, true repeats the spoken text, and
// false, null or no key leaves none. Any other type is an error, while a "block" that is not a
// boolean just counts as false.
Built build_narrate(const JsonValue& o) {
  std::optional<std::string> text = non_blank(o, {"text", "say"});
  if (!text) return std::string("narrate needs \"text\"");
  act::Narrate n{std::move(*text), std::nullopt, false};
  if (const JsonValue* c = o.find("caption")) {
    if (c->is_string()) {
      n.caption = c->as_string();
    } else if (c->is_bool()) {
      // Copies from the action, since the local text has already been moved into it.
      if (c->as_bool()) n.caption = n.text;
    } else if (!c->is_null()) {
      return std::string("\"caption\" is true, false or a text");
    }
  }
  const JsonValue* b = o.find("block");
  n.block = b && b->is_bool() && b->as_bool();
  return Action(std::move(n));
}

Built build_screenshot(const JsonValue& o) {
  std::optional<std::string> file = text_of_keys(o, {"file", "path"});
  if (!file || file->empty()) return std::string("screenshot needs \"file\"");
  act::Screenshot shot{std::move(*file), text_of_keys(o, {"region"})};
  // An empty region counts as no region, whereas an empty file name is an error.
  if (shot.region && shot.region->empty()) shot.region.reset();
  return Action(std::move(shot));
}

Built build_title(const JsonValue& o) {
  // Read first, so a bad duration is reported ahead of a missing title.
  std::optional<float> seconds = VQ_TRY(overlay_seconds(o));
  std::optional<std::string> title = non_blank(o, {"title", "text"});
  if (!title) return std::string("title needs \"title\"");
  act::Title t;
  t.title = std::move(*title);
  t.seconds = seconds;
  const JsonValue* chapter = o.find("chapter");
  // A title also names a chapter unless told otherwise: no key or true takes the title, a string
  // gives the chapter its own name, and false or null leaves the field as the struct starts it.
  if (!chapter || (chapter->is_bool() && chapter->as_bool())) {
    t.chapter = t.title;
  } else if (chapter->is_string()) {
    t.chapter = chapter->as_string();
  } else if (!chapter->is_null() && !chapter->is_bool()) {
    return std::string("\"chapter\" is a title, or false");
  }
  t.subtitle = text_of_keys(o, {"subtitle", "sub"}).value_or("");
  t.narrate = non_blank(o, {"narrate", "say"});
  return Action(std::move(t));
}

Built build_zoom(const JsonValue& o) {
  std::optional<float> seconds = VQ_TRY(overlay_seconds(o));
  std::optional<std::string> region = text_of_keys(o, {"region"});
  // "out", an empty text and a missing key all come to the same action, a zoom without a region.
  if (region && (region->empty() || *region == "out")) region.reset();
  return Action(act::Zoom{std::move(region), seconds});
}

Built build_highlight(const JsonValue& o) {
  std::optional<float> seconds = VQ_TRY(overlay_seconds(o));
  std::optional<std::string> region = text_of_keys(o, {"region"});
  if (!region) return std::string("highlight needs \"region\"");
  return Action(act::Highlight{std::move(*region), seconds});
}

Built build_record(const JsonValue& o, std::string_view name);

Built build_open(const JsonValue& o) {
  std::optional<std::string> model = text_of_keys(o, {"model"});
  std::optional<std::string> capability = text_of_keys(o, {"capability"});
  std::optional<std::string> path = text_of_keys(o, {"path"});
  // A model wins over a path when both are given, and the path is then ignored. An empty
  // capability counts as none.
  if (model) {
    if (capability && capability->empty()) capability.reset();
    return Action(act::Open{std::move(*model), std::move(capability)});
  }
  // The path becomes a line of the text form, so that parser decides which paths are accepted and
  // words the errors.
  if (path) return parse_action_text("open " + *path);
  return std::string("open needs \"model\" (and \"capability\") or \"path\"");
}

Built build_nav(const JsonValue& o) {
  if (const JsonValue* show = o.find("show"); show && show->is_bool())
    return Action(act::Nav{show->as_bool() ? ShowHide::Show : ShowHide::Hide});
  // Reached when "show" is missing or not a boolean. A missing "value" is passed as empty text,
  // leaving the parser to decide what that means.
  return Action(act::Nav{VQ_TRY(parse_show_hide(text_of_keys(o, {"value"}).value_or("")))});
}

Built build_choose(const JsonValue& o) {
  const JsonValue* index = o.find("index");
  std::optional<uint64_t> n;
  // Digits beyond 64 bits do not read, so they fail rather than wrap.
  if (index && digits_only(*index)) n = read_whole_number(index->number_text());
  // Counting starts at 1, so 0 is refused together with a missing, quoted, signed or fractional
  // index.
  if (!n || *n == 0) return std::string("choose needs \"index\" (from 1)");
  return Action(act::Choose{*n});
}

Built build_wait(const JsonValue& o) {
  const JsonValue* ms = o.find("ms");
  // Without a plain whole "ms" this is a wait for idleness, not an error: 250 waits that many
  // milliseconds, while 250.0 or "250" gives the idle wait.
  if (!ms || !digits_only(*ms)) return Action(act::WaitIdle{});
  std::optional<uint64_t> n = read_whole_number(ms->number_text());
  // Covers both a count above ten minutes and one too long for 64 bits, which gives no number.
  if (!n || *n > 600000) return std::string("wait at most 600000 ms");
  return Action(act::Wait{*n});
}

Built build_scroll(const JsonValue& o) {
  std::optional<std::string> region = text_of_keys(o, {"region"});
  if (!region) return std::string("scroll needs \"region\"");
  // The area is checked before the amount is looked for, so an unknown region is the error
  // reported when both are wrong.
  std::string area = VQ_TRY(parse_scroll_area(*region)).text;
  std::optional<std::string> amount = text_of_keys(o, {"amount", "by"});
  if (!amount) return std::string("scroll needs \"amount\"");
  return Action(act::Scroll{std::move(area), VQ_TRY(parse_scroll_amount(*amount))});
}

Built build_resize(const JsonValue& o) {
  std::optional<double> width, height;
  // A side that is not a finite number is skipped without an error; the pair counts only when both
  // are set, and otherwise "size" is used.
  for (auto [key, slot] : {std::pair{"width", &width}, std::pair{"height", &height}}) {
    const JsonValue* v = o.find(key);
    if (!v || !v->is_number()) continue;
    std::optional<double> d = parse_decimal_double(v->number_text());
    if (d && std::isfinite(*d)) *slot = d;
  }
  std::optional<std::string> size;
  if (width && height) {
    // The two numbers are joined into the text that "size" would hold, so one parser applies the
    // same limits to both forms: 1280 and 7.2e2 become "1280x720".
    size = plain_double_text(*width) + "x" + plain_double_text(*height);
  } else {
    size = text_of_keys(o, {"size"});
  }
  if (!size) return std::string("resize needs \"width\" and \"height\" or \"size\"");
  WindowSize s = VQ_TRY(parse_window_size(*size));
  return Action(act::Resize{s.width, s.height});
}

// An action name that this form does not build itself: the name and the
// object's "text" or "args" as a line of the text form.
Built from_text_form(const JsonValue& o, std::string_view name) {
  // Only these keys reach the text line; other arguments of the object are not looked at. An
  // action "foo" with "text": "bar" is parsed as "foo bar".
  std::optional<std::string> extra = text_of_keys(o, {"text", "args"});
  std::string line(name);
  if (extra) line += " " + *extra;
  return parse_action_text(line);
}

Built build_record(const JsonValue& o, std::string_view name) {
  std::optional<std::string> file = text_of_keys(o, {"file"});
  // Without a file the name and its "text" or "args" are left to the text form, and "fps" is not
  // read.
  if (!file) return from_text_form(o, name);
  act::RecordStart start{std::move(*file), std::nullopt};
  if (const JsonValue* fps = o.find("fps")) {
    // The value's JSON text, so that a string "30" is refused as written.
    JsonWriteResult text = json_write(*fps);
    start.fps = VQ_TRY(parse_fps(text.text));
  }
  return Action(std::move(start));
}

// This list is the gate to the builders: a name missing here goes to the text form even if
// build_action has a branch for it, and a listed name without a branch ends there too. Add or
// remove a name in both places.
constexpr std::string_view kJsonNames[] = {
    "do", "intent", "plan", "say", "narrate", "screenshot", "caption", "title", "zoom", "highlight", "record",
    "record start", "nav", "navigation", "toggle nav", "open", "figure", "enlarge", "reading", "ask", "theme",
    "search", "find", "set", "state", "choose", "wait", "tab", "chapter", "scroll", "resize",
};

Built build_action(const JsonValue& o, const std::string& name) {
  if (std::find(std::begin(kJsonNames), std::end(kJsonNames), name) == std::end(kJsonNames))
    return from_text_form(o, name);
  if (name == "do" || name == "intent" || name == "plan") return build_intent(o, name);
  if (name == "say" || name == "narrate") return build_narrate(o);
  if (name == "screenshot") return build_screenshot(o);
  if (name == "caption") {
    std::optional<float> seconds = VQ_TRY(overlay_seconds(o));
    // A missing text gives an empty caption rather than an error, unlike narrate and title.
    return Action(act::Caption{text_of_keys(o, {"text"}).value_or(""), seconds});
  }
  if (name == "title") return build_title(o);
  if (name == "zoom") return build_zoom(o);
  if (name == "highlight") return build_highlight(o);
  if (name == "record" || name == "record start") return build_record(o, name);
  if (name == "nav" || name == "navigation" || name == "toggle nav") return build_nav(o);
  if (name == "open") return build_open(o);
  if (name == "figure") return Action(act::Figure{VQ_TRY(screen_ref_from_json(o))});
  if (name == "enlarge") return Action(act::Enlarge{VQ_TRY(screen_ref_from_json(o))});
  if (name == "reading") return Action(act::Reading{VQ_TRY(screen_ref_from_json(o))});
  if (name == "ask") {
    std::optional<std::string> question = non_blank(o, {"question", "text"});
    if (!question) return std::string("ask needs \"question\"");
    return Action(act::Ask{std::move(*question)});
  }
  if (name == "theme") return Action(act::Theme{VQ_TRY(parse_theme_choice(text_of_keys(o, {"theme", "value"}).value_or("")))});
  if (name == "search") return Action(act::Search{text_of_keys(o, {"text", "query"}).value_or("")});
  if (name == "find") {
    std::optional<std::string> symbol = text_of_keys(o, {"symbol", "input"});
    if (!symbol) return std::string("find needs \"symbol\"");
    return Action(act::Find{std::move(*symbol)});
  }
  if (name == "set") {
    std::optional<std::string> input = text_of_keys(o, {"input", "symbol"});
    if (!input) return std::string("set needs \"input\"");
    std::optional<std::string> value = text_of_keys(o, {"value"});
    if (!value) return std::string("set needs \"value\"");
    // An empty input or value is passed on, since only a missing key is refused here; the unit
    // stays optional.
    return Action(act::Set{std::move(*input), std::move(*value), text_of_keys(o, {"unit"})});
  }
  if (name == "state") {
    std::optional<std::string> file = text_of_keys(o, {"file"});
    if (file && file->empty()) file.reset();
    return Action(act::State{std::move(file)});
  }
  if (name == "choose") return build_choose(o);
  if (name == "wait") return build_wait(o);
  if (name == "tab") return Action(act::Tab{VQ_TRY(parse_panel(text_of_keys(o, {"tab", "name"}).value_or("")))});
  if (name == "chapter") {
    std::optional<std::string> title = non_blank(o, {"title", "text"});
    if (!title) return std::string("chapter needs \"title\"");
    return Action(act::Chapter{std::move(*title)});
  }
  if (name == "scroll") return build_scroll(o);
  if (name == "resize") return build_resize(o);
  return from_text_form(o, name);
}

}  // namespace

// The span views a constant array that lasts as long as the program, so callers may keep it.
std::span<const std::string_view> json_action_names() { return kJsonNames; }

BasicResult<ScriptStep, std::string> parse_action_json(const JsonValue& step) {
  bool wait = true;
  // A "wait" that is not a boolean is ignored and the default of true stands.
  if (const JsonValue* w = step.find("wait"); w && w->is_bool()) wait = w->as_bool();
  // A string has no keys, so it carries no hold and always waits.
  if (step.is_string()) return ScriptStep{VQ_TRY(parse_action_text(step.as_string())), std::nullopt, true};
  if (!step.is_object()) return std::string("an action is a string or an object {\"action\": ...}");
  std::optional<std::string> name = text_of_keys(step, {"action"});
  if (!name) return std::string("the object has no \"action\"");
  // Only the name is lowercased, so "Screenshot" finds its builder while the arguments keep their
  // case.
  ScriptStep built{VQ_TRY(build_action(step, lower_ascii(*name))), std::nullopt, wait};
  // Waiting for the picture and for idleness is the point of these steps.
  if (std::holds_alternative<act::WaitIdle>(built.action) || std::holds_alternative<act::Screenshot>(built.action))
    built.wait = true;
  // Stricter than "wait": a "hold" that is present must be a number in range, so null or "2" fails
  // the whole step instead of falling back to the run's default.
  if (const JsonValue* hold = step.find("hold")) {
    built.hold = number_within(*hold, 0, 600);
    if (!built.hold) return std::string("\"hold\" is seconds of video, 0 to 600");
  }
  return built;
}

}  // namespace vq
