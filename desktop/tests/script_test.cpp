// Script files: a list of steps or an object with "steps" and the options of
// the window and the recording, each refusal one sentence naming the step.
#include "automation/script.h"

#include <gtest/gtest.h>

namespace vq {
namespace script_test {

// Success comes back as "ok", so the table of refusals can also hold the accepted values at the
// edge of a range.
std::string error_of(std::string_view text) {
  BasicResult<Script, std::string> s = load_script(text);
  return s.ok() ? "ok" : s.error();
}

// A GoogleTest ASSERT cannot be used in a function that returns a value, so a failed load is
// recorded with EXPECT and an empty Script is returned.
Script loaded(std::string_view text) {
  BasicResult<Script, std::string> s = load_script(text);
  EXPECT_TRUE(s.ok()) << text << ": " << (s.ok() ? "" : s.error());
  return s.ok() ? std::move(s).value() : Script{};
}

TEST(Script, ListsAndObjects) {
  // A bare list and an object with an empty list load alike, and options that were not given stay
  // unset instead of taking a default here.
  for (const char* text : {"[]", "{\"steps\": []}", " [ ] \n"}) {
    Script s = loaded(text);
    EXPECT_TRUE(s.steps.empty());
    EXPECT_FALSE(s.size || s.theme || s.renderer || s.scale || s.narration_raw || s.record) << text;
  }
  // Five entries leave three steps, because strings that start with #, even after spaces, are
  // comments. The number 3 becomes the text of the set action, and "wait 2s" is held as 2000
  // milliseconds.
  Script s = loaded(R"(["# a comment", "  #indented", "home", {"action": "set", "input": "m", "value": 3, "hold": 2},
                        "wait 2s"])");
  // The count is asserted because the lines below index into the steps.
  ASSERT_EQ(s.steps.size(), 3u);
  EXPECT_EQ(format_action(s.steps[0].action), "home");
  EXPECT_EQ(format_action(s.steps[1].action), "set m 3");
  EXPECT_EQ(s.steps[1].hold, 2.0f);
  EXPECT_EQ(format_action(s.steps[2].action), "wait 2000");

  Script options = loaded(R"({"size": "1600x1000", "theme": "Light", "renderer": "gl", "scale": 1.5,
                              "narration": {"voice": "x"}, "steps": ["home"]})");
  ASSERT_TRUE(options.size);
  EXPECT_EQ(options.size->width, 1600.0f);
  EXPECT_EQ(options.theme, "Light");  // as written
  EXPECT_EQ(options.renderer, "gl");
  EXPECT_EQ(options.scale, 1.5f);
  // The narration stays as raw JSON, so loading the script checks nothing inside it here.
  ASSERT_TRUE(options.narration_raw);
  EXPECT_TRUE(options.narration_raw->is_object());
  // Options of other kinds than text are passed over.
  Script ignored = loaded(R"({"size": 1600, "theme": 1, "renderer": null, "steps": []})");
  // A wrong kind counts as absent for these three options. The scale and the record differ:
  // "scale": "2" and "record": true are refused.
  EXPECT_FALSE(ignored.size || ignored.theme || ignored.renderer);
}

TEST(Script, RecordSettings) {
  // A plain string is short for an object with just a file, and the other settings take their
  // defaults.
  Script plain = loaded(R"({"record": "v.mp4", "steps": []})");
  ASSERT_TRUE(plain.record);
  EXPECT_EQ(plain.record->file, "v.mp4");
  EXPECT_EQ(plain.record->fps, 30u);
  EXPECT_EQ(plain.record->hold, 1.2f);
  EXPECT_TRUE(plain.record->pointer);
  EXPECT_FALSE(plain.record->frames);

  // An empty object still asks for a recording: the record is set, with an empty file name.
  Script empty = loaded(R"({"record": {}, "steps": []})");
  EXPECT_EQ(empty.record->file, "");
  EXPECT_EQ(empty.record->fps, 30u);

  Script full = loaded(R"({"record": {"file": "a.mp4", "fps": 24, "hold": 0.5, "pointer": false, "frames": true},
                           "steps": []})");
  EXPECT_EQ(full.record->fps, 24u);
  EXPECT_EQ(full.record->hold, 0.5f);
  EXPECT_FALSE(full.record->pointer);
  EXPECT_TRUE(full.record->frames);

  // A numeric hold is brought into 0 to 600 instead of being refused, so 1000 becomes 600 and -3
  // becomes 0. Text and null leave the default of 1.2.
  const std::pair<const char*, float> holds[] = {{"1000", 600}, {"-3", 0}, {"\"x\"", 1.2f}, {"null", 1.2f}};
  for (auto [hold, expected] : holds)
    EXPECT_EQ(loaded(std::string(R"({"record": {"hold": )") + hold + R"(}, "steps": []})").record->hold, expected)
        << hold;
  // Wrong kinds fall back to the defaults one by one, and the number 1 is not taken for true. The
  // frame rate is stricter: as text it is refused.
  Script wrong_kinds = loaded(R"({"record": {"pointer": "no", "frames": 1, "file": 3}, "steps": []})");
  EXPECT_TRUE(wrong_kinds.record->pointer);
  EXPECT_FALSE(wrong_kinds.record->frames);
  EXPECT_EQ(wrong_kinds.record->file, "");
}

TEST(Script, Refusals) {
  // Steps are numbered by their place in the file with comments counted, so 42 after "# c" and
  // "home" is step 3. Options are checked before steps, which is why "blue" is reported and the
  // bad step after it is not. The limits themselves are allowed: a scale of 4 and a size of
  // 7680x4320 load, while 4.01 and a height of 4321 do not. A resize step keeps the same window
  // limits and puts its step number in front.
  const std::pair<const char*, const char*> cases[] = {
      {R"(["# c", "home", 42])", "step 3: an action is a string or an object {\"action\": ...}"},
      {R"(["home", "fly away"])", "step 2: unknown action \"fly away\" (docs/DESKTOP_AUTOMATION.md lists them)"},
      {R"([{"action": "set"}])", "step 1: set needs \"input\""},
      {R"({"record": {"fps": "30"}, "steps": []})", "\"\"30\"\": frames a second, 1 to 120"},
      {R"({"record": true, "steps": []})", "\"record\" is a file name or {\"file\": ..., \"fps\": ...}"},
      {R"({"record": null, "steps": []})", "\"record\" is a file name or {\"file\": ..., \"fps\": ...}"},
      {R"({"scale": 4.01, "steps": []})",
       "\"scale\" is a number from 0.5 to 4 (1.5 draws the interface half as large again)"},
      {R"({"scale": 0.49, "steps": []})",
       "\"scale\" is a number from 0.5 to 4 (1.5 draws the interface half as large again)"},
      {R"({"scale": "2", "steps": []})",
       "\"scale\" is a number from 0.5 to 4 (1.5 draws the interface half as large again)"},
      {R"({"scale": 4, "steps": []})", "ok"},
      {R"({"size": "1600*1000", "steps": []})", "\"1600*1000\": write the size as WIDTHxHEIGHT, e.g. 1600x1000"},
      {R"({"size": "100000x100000", "steps": []})", "100000x100000: the window is between 640x480 and 7680x4320"},
      {R"({"size": "7680x4321", "steps": []})", "7680x4321: the window is between 640x480 and 7680x4320"},
      {R"({"size": "7680x4320", "steps": []})", "ok"},
      {R"(["resize 100000x100000"])", "step 1: 100000x100000: the window is between 640x480 and 7680x4320"},
      {R"([{"action": "resize", "width": 7681, "height": 600}])",
       "step 1: 7681x600: the window is between 640x480 and 7680x4320"},
      {R"({"theme": "blue", "steps": ["home", 42]})", "\"blue\": use dark, light or toggle"},
      {R"({"steps": {}})", "the script has no \"steps\" list"},
      {R"({"size": "1600x1000"})", "the script has no \"steps\" list"},
      {"42", "a script is a list of actions or an object with \"steps\""},
      {"\"home\"", "a script is a list of actions or an object with \"steps\""},
      {"[\"home\",]", "the script is not valid JSON: "},
  };
  for (auto [text, expected] : cases) {
    std::string error = error_of(text);
    // An expected text that ends in a colon and a space is compared as a prefix, because the rest
    // of the message comes from the JSON reader. rfind from position 0 can match at the very start
    // and nowhere else.
    if (std::string_view(expected).ends_with(": "))
      EXPECT_EQ(error.rfind(expected, 0), 0u) << text << " gave " << error;
    else
      EXPECT_EQ(error, expected) << text;
  }
  // The JSON reader names the place of the fault.
  EXPECT_NE(error_of("[\n\"home\",]").find("line 2 column"), std::string::npos) << error_of("[\n\"home\",]");
}

}  // namespace script_test
}  // namespace vq
