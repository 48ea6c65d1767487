/*
 * Checks how an automation step written as JSON becomes an action with its options, or an error
 * sentence. JSON text goes through the parser and then parse_action_json, and the tests look at
 * the result in two ways. One turns the whole step back into a single line of canonical text, so
 * that a table of input and expected line can cover successes and errors alike. The other takes
 * the typed action out of the variant, for fields that this line leaves out or cannot tell apart.
 * The tests share no state, so they can run in any order.
 */
#include "automation/step.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace vq {
namespace step_test {

// Parses in two stages, so a failure has two forms: text that is not JSON is recorded as a test
// failure here, while valid JSON that is no step comes back as the error of the result, which the
// caller may well expect.
BasicResult<ScriptStep, std::string> step_of(std::string_view json) {
  JsonParseResult r = json_parse(json);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns one. After a syntax error the function therefore goes on with r.value as
  // the parser left it, and the caller may report a second mismatch for the same input.
  EXPECT_TRUE(r.ok()) << json << ": " << r.error();
  return parse_action_json(r.value);
}

// The canonical text with the step options ("| wait", "| hold 2"), or
// "error: " and the sentence.
std::string shown(std::string_view json) {
  BasicResult<ScriptStep, std::string> r = step_of(json);
  // Leaves before any use of r->, which needs a result that holds a step.
  if (!r.ok()) return "error: " + r.error();
  std::string text = format_action(r->action);
  // This suffix is the step's option and not part of the action: {"action": "wait", "ms": 0,
  // "wait": false} gives "wait 0", and without the false it would end in " | wait". The order of
  // the two suffixes is part of the expected strings.
  if (r->wait) text += " | wait";
  // Tests whether a hold is present, not its amount, so a hold of 0 is still shown as " | hold 0"
  // and stays distinct from no hold.
  if (r->hold) text += " | hold " + float_text_plain(*r->hold);
  return text;
}

// Gives the action as a T, for checks on single fields. T must be one of the action's alternatives
// and default-constructible, since a failure still has to return something.
template <class T>
T built_as(std::string_view json) {
  BasicResult<ScriptStep, std::string> r = step_of(json);
  // The order matters: the variant is looked at only once the result is known to hold a step.
  if (!r.ok() || !std::holds_alternative<T>(r->action)) {
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller's own comparison
    // still runs, against an empty T, and may add a second message. The input printed here tells
    // which call was the cause.
    ADD_FAILURE() << json << (r.ok() ? " gives another kind" : ": " + r.error());
    return T{};
  }
  return std::get<T>(r->action);
}

// Besides plain conversions, the rows pin down which check or key wins. A highlight with 700
// seconds and no region reports the seconds, so that check comes first. A "seconds" of null is an
// error even beside a valid "secs", so a key that is present hides its alias. Width and height
// together win over "size", but a width alone gives way to it. A change to the order of checks in
// the parser shows up here as a different sentence.
TEST(StepJson, StepsAndTheirOptions) {
  // Each row is the JSON and the exact line shown() must return. Limits are tested on both sides:
  // a wait of 600000 passes and 600001 fails. Numbers of the wrong form differ from numbers too
  // large: 2.5, -1 and 1e3 fall back to "wait idle", while 18446744073709551616, which is 2^64 and
  // does not fit 64 bits, must still give the range error. For "set", 1.50 keeps its final zero,
  // so the number's own spelling is carried through; "resize" turns 6e2 into 600.
  const std::pair<const char*, const char*> cases[] = {
      // Strings are lines of the text form, with wait on and no hold.
      {R"("home")", "home | wait"},
      {R"("fly")", "error: unknown action \"fly\" (docs/DESKTOP_AUTOMATION.md lists them)"},
      // Names outside the table go to the text form with "text" or "args".
      {R"({"action": "Home"})", "home | wait"},
      {R"({"action": "HOME", "wait": false})", "home"},
      {R"({"action": "record", "text": "stop"})", "record stop | wait"},
      {R"({"action": "record start", "args": "a.mp4 30"})", "record start a.mp4 30 | wait"},
      {R"({"action": "record start"})", "error: record start <file.mp4> [fps]"},
      {R"({"action": "compute", "wait": "no"})", "compute | wait"},
      // The name is not trimmed: a spaced table name goes to the text form.
      {R"({"action": " zoom", "args": "answer 2s"})", "zoom answer 2s | wait"},
      // "text" and "args" are read only for names outside the table.
      {R"({"action": "zoom", "args": "answer 2s"})", "zoom out | wait"},
      {R"({"action": "zoom", "region": "out", "seconds": 1})", "zoom out 1s | wait"},
      {R"({"action": "zoom", "region": "Answer Panel", "secs": 2})", "zoom Answer Panel 2s | wait"},
      // Intent.
      {R"({"action": "plan", "text": "open x", "run": true})", "plan open x | wait"},
      {R"({"action": "do", "sentence": "open x", "run": false})", "plan open x | wait"},
      {R"({"action": "intent", "text": "open x", "run": "no"})", "do open x | wait"},
      {R"({"action": "plan", "text": "  "})", "error: intent needs \"text\""},
      {R"({"action": "do"})", "error: intent needs \"text\""},
      // Waits.
      {R"({"action": "wait"})", "wait idle | wait"},
      {R"({"action": "wait", "ms": 2.5})", "wait idle | wait"},
      {R"({"action": "wait", "ms": -1})", "wait idle | wait"},
      {R"({"action": "wait", "ms": 1e3})", "wait idle | wait"},
      {R"({"action": "wait", "ms": "500"})", "wait idle | wait"},
      {R"({"action": "wait", "ms": 0, "wait": false})", "wait 0"},
      {R"({"action": "wait", "ms": 600000})", "wait 600000 | wait"},
      {R"({"action": "wait", "ms": 600001})", "error: wait at most 600000 ms"},
      {R"({"action": "wait", "ms": 18446744073709551616})", "error: wait at most 600000 ms"},
      {R"({"action": "wait", "ms": 100000000000000000000000000})", "error: wait at most 600000 ms"},
      {R"({"action": "wait", "wait": false})", "wait idle | wait"},
      // Screenshots.
      {R"({"action": "screenshot", "file": "a.png", "wait": false})", "screenshot a.png | wait"},
      {R"({"action": "screenshot", "path": "a.png", "region": ""})", "screenshot a.png | wait"},
      {R"({"action": "screenshot", "file": "a.png", "region": "answer"})", "screenshot a.png answer | wait"},
      {R"({"action": "screenshot", "file": ""})", "error: screenshot needs \"file\""},
      {R"({"action": "screenshot"})", "error: screenshot needs \"file\""},
      // Overlays: the seconds come first.
      {R"({"action": "highlight", "seconds": 700})", "error: \"seconds\" is 0 to 600"},
      {R"({"action": "highlight", "seconds": "2", "region": "answer"})", "error: \"seconds\" is 0 to 600"},
      {R"({"action": "highlight", "seconds": null, "secs": 2, "region": "a"})", "error: \"seconds\" is 0 to 600"},
      {R"({"action": "highlight"})", "error: highlight needs \"region\""},
      {R"({"action": "highlight", "region": "answer", "secs": 600})", "highlight answer 600s | wait"},
      {R"({"action": "caption"})", "caption \"\" | wait"},
      {R"({"action": "caption", "text": "Hi", "seconds": 1e400})", "error: \"seconds\" is 0 to 600"},
      {R"({"action": "title", "seconds": 3, "title": "Results", "subtitle": "x"})", "title \"Results | x\" 3s | wait"},
      {R"({"action": "title", "text": "Results", "sub": "y"})", "title \"Results | y\" | wait"},
      {R"({"action": "title", "title": " "})", "error: title needs \"title\""},
      {R"({"action": "title", "title": "R", "chapter": 3})", "error: \"chapter\" is a title, or false"},
      {R"({"action": "chapter", "text": "Intro"})", "chapter Intro | wait"},
      {R"({"action": "chapter", "title": ""})", "error: chapter needs \"title\""},
      {R"({"action": "say", "text": "Hello", "caption": 3})", "error: \"caption\" is true, false or a text"},
      {R"({"action": "narrate"})", "error: narrate needs \"text\""},
      // Record with a file.
      {R"({"action": "record", "file": "a.mp4", "fps": 30})", "record start a.mp4 30 | wait"},
      {R"({"action": "Record Start", "file": "b c.mp4"})", "record start \"b c.mp4\" | wait"},
      {R"({"action": "record", "file": "a.mp4", "fps": "30"})", "error: \"\"30\"\": frames a second, 1 to 120"},
      {R"({"action": "record", "file": "a.mp4", "fps": 121})", "error: \"121\": frames a second, 1 to 120"},
      // Navigation and theme.
      {R"({"action": "nav"})", "nav toggle | wait"},
      {R"({"action": "toggle nav", "show": false})", "nav hide | wait"},
      {R"({"action": "navigation", "value": "on"})", "nav show | wait"},
      {R"({"action": "nav", "value": "up"})", "error: \"up\": use show, hide or toggle"},
      {R"({"action": "theme"})", "theme toggle | wait"},
      {R"({"action": "theme", "value": "Dark"})", "theme dark | wait"},
      // Open.
      {R"({"action": "open", "model": "m", "capability": "c", "path": "x/y"})", "open m/c | wait"},
      {R"({"action": "open", "model": "m", "capability": ""})", "open m | wait"},
      {R"({"action": "open", "path": "a/b/c"})", "open a/b/c | wait"},
      {R"({"action": "open", "path": " "})", "error: give a model, or model/capability"},
      {R"({"action": "open", "capability": "c"})", "error: open needs \"model\" (and \"capability\") or \"path\""},
      // Figures.
      {R"({"action": "figure", "index": 2})", "figure 2 | wait"},
      {R"({"action": "enlarge", "title": "Bode plot"})", "enlarge Bode plot | wait"},
      {R"({"action": "reading", "index": 2.0})", "error: \"index\" is a whole number from 1"},
      // Ask, search, find, set, state, tab.
      {R"({"action": "ask", "text": "What is y?"})", "ask What is y? | wait"},
      {R"({"action": "ask", "question": " "})", "error: ask needs \"question\""},
      {R"({"action": "search"})", "search | wait"},
      {R"({"action": "search", "query": "Bode"})", "search Bode | wait"},
      {R"({"action": "find", "input": "x"})", "find x | wait"},
      {R"({"action": "find"})", "error: find needs \"symbol\""},
      {R"({"action": "set", "symbol": "R1", "value": 1.50})", "set R1 1.50 | wait"},
      {R"({"action": "set", "input": "flag", "value": true, "unit": "1"})", "set flag true 1 | wait"},
      {R"({"action": "set", "value": 1})", "error: set needs \"input\""},
      {R"({"action": "set", "input": "x", "value": null})", "error: set needs \"value\""},
      {R"({"action": "state", "file": ""})", "state | wait"},
      {R"({"action": "state", "file": "s.json"})", "state s.json | wait"},
      {R"({"action": "tab", "name": "figure"})", "tab figures | wait"},
      {R"({"action": "tab"})", "error: \"\": use inputs, figures or explanation"},
      // Choose.
      {R"({"action": "choose", "index": 3})", "choose 3 | wait"},
      {R"({"action": "choose", "index": "2"})", "error: choose needs \"index\" (from 1)"},
      {R"({"action": "choose", "index": 0})", "error: choose needs \"index\" (from 1)"},
      {R"({"action": "choose", "index": 18446744073709551616})", "error: choose needs \"index\" (from 1)"},
      {R"({"action": "choose"})", "error: choose needs \"index\" (from 1)"},
      // Scroll.
      {R"({"action": "scroll", "region": "answer", "by": -40})", "scroll answer -40 | wait"},
      {R"({"action": "scroll", "amount": 3})", "error: scroll needs \"region\""},
      {R"({"action": "scroll", "region": "figures"})",
       "error: \"figures\" does not scroll: use one of navigation, home, model, answer, inputs, explanation"},
      {R"({"action": "scroll", "region": "home"})", "error: scroll needs \"amount\""},
      {R"({"action": "scroll", "region": "home", "amount": "far"})",
       "error: \"far\": give points (positive scrolls down), top or bottom"},
      // Resize.
      {R"({"action": "resize", "width": 1600, "height": 1000, "size": "nonsense"})", "resize 1600x1000 | wait"},
      {R"({"action": "resize", "width": 800.5e0, "height": 6e2})", "resize 800.5x600 | wait"},
      {R"({"action": "resize", "width": 1600})", "error: resize needs \"width\" and \"height\" or \"size\""},
      {R"({"action": "resize", "width": 1600, "size": "800x600"})", "resize 800x600 | wait"},
      {R"({"action": "resize", "width": 600, "height": 400})",
       "error: 600x400: the window is between 640x480 and 7680x4320"},
      {R"({"action": "resize", "width": 1e400, "height": 600})",
       "error: resize needs \"width\" and \"height\" or \"size\""},
      // Hold.
      {R"({"action": "home", "hold": 600})", "home | wait | hold 600"},
      {R"({"action": "home", "hold": 0})", "home | wait | hold 0"},
      {R"({"action": "home", "hold": 600.01})", "error: \"hold\" is seconds of video, 0 to 600"},
      {R"({"action": "home", "hold": "2"})", "error: \"hold\" is seconds of video, 0 to 600"},
      {R"({"action": "home", "hold": null})", "error: \"hold\" is seconds of video, 0 to 600"},
      {R"({"action": "home", "hold": -0.5})", "error: \"hold\" is seconds of video, 0 to 600"},
      // Values that are no step.
      {R"(42)", "error: an action is a string or an object {\"action\": ...}"},
      {R"(null)", "error: an action is a string or an object {\"action\": ...}"},
      {R"(["home"])", "error: an action is a string or an object {\"action\": ...}"},
      {R"({"action": null})", "error: the object has no \"action\""},
      {R"({"text": "home"})", "error: the object has no \"action\""},
  };
  // A mismatch does not end the loop, so one run lists every failing row, and the JSON in the
  // message tells them apart.
  for (auto [json, expected] : cases) EXPECT_EQ(shown(json), expected) << json;
}

// Covers values that are absent, null, false, blank or empty, which the parser treats differently
// from field to field.
TEST(StepJson, FieldsThatTheCanonicalTextDoesNotShow) {
  // The value is compared as the text "1.50", not as a number. The parentheses around the expected
  // action keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(built_as<act::Set>(R"({"action": "set", "input": "R1", "value": 1.50, "unit": "ohm"})"),
            (act::Set{"R1", "1.50", "ohm"}));
  // Texts reach the action untrimmed.
  EXPECT_EQ(built_as<act::Ask>(R"({"action": "ask", "question": " What? "})").question, " What? ");

  act::Title title = built_as<act::Title>(R"({"action": "title", "title": "Results"})");
  // With no "chapter" key the chapter takes the title's text. The key has to be present, as false
  // or null, to turn it off, so absent and null are not the same here.
  EXPECT_EQ(title.chapter, "Results");
  EXPECT_EQ(title.narrate, std::nullopt);
  EXPECT_EQ(built_as<act::Title>(R"({"action": "title", "title": "R", "chapter": false})").chapter, std::nullopt);
  EXPECT_EQ(built_as<act::Title>(R"({"action": "title", "title": "R", "chapter": null})").chapter, std::nullopt);
  EXPECT_EQ(built_as<act::Title>(R"({"action": "title", "title": "R", "chapter": "Part 1"})").chapter, "Part 1");
  // A blank narration counts as none, unlike an empty "caption" on a narrate action, which is kept
  // as an empty text.
  EXPECT_EQ(built_as<act::Title>(R"({"action": "title", "title": "R", "say": " "})").narrate, std::nullopt);
  EXPECT_EQ(built_as<act::Title>(R"({"action": "title", "title": "R", "narrate": "Hi"})").narrate, "Hi");

  // The expected values are the spoken text, the caption and the block flag, in that order. A
  // caption of true copies the spoken text, so "Hi" appears twice; false, null and no key leave it
  // unset. The flag is set by a JSON true, and the string "yes" leaves it false.
  const std::pair<const char*, act::Narrate> narrations[] = {
      {R"({"action": "say", "text": "Hi"})", {"Hi", std::nullopt, false}},
      {R"({"action": "narrate", "say": "Hi", "caption": true, "block": true})", {"Hi", "Hi", true}},
      {R"({"action": "say", "text": "Hi", "caption": false, "block": "yes"})", {"Hi", std::nullopt, false}},
      {R"({"action": "say", "text": "Hi", "caption": null})", {"Hi", std::nullopt, false}},
      {R"({"action": "say", "text": "Hi", "caption": ""})", {"Hi", "", false}},
  };
  for (const auto& [json, expected] : narrations) EXPECT_EQ(built_as<act::Narrate>(json), expected) << json;

  // An empty model still builds an action, whereas the table expects an error when the key is
  // missing: what counts is that the key is there.
  EXPECT_EQ(built_as<act::Open>(R"({"action": "open", "model": "", "capability": "c"})"), (act::Open{"", "c"}));
  EXPECT_EQ(built_as<act::Zoom>(R"({"action": "zoom", "region": ""})").region, std::nullopt);
  // The capital letter must survive. A zoom without a region is written "zoom out", so the text
  // alone could hardly tell it from a region called Out.
  EXPECT_EQ(built_as<act::Zoom>(R"({"action": "zoom", "region": "Out"})").region, "Out");

  // Uses step_of directly because hold and wait belong to the step, and built_as returns just the
  // action.
  BasicResult<ScriptStep, std::string> home = step_of(R"("home")");
  // ASSERT stops the test here, since the lines below read through the result and need it to hold
  // a step.
  ASSERT_TRUE(home.ok());
  EXPECT_EQ(home->hold, std::nullopt);
  EXPECT_TRUE(home->wait);
}

}  // namespace step_test
}  // namespace vq
