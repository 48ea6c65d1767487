/*
 * Checks how typed or JSON arguments become values, and the exact sentence given when one is
 * refused. Most tests walk a table of input and expected text: a parser runs on the input, shown()
 * flattens its result to one string, and that string is compared, so accepted and refused inputs
 * can share a table. Lambdas named show, and show_ref for screen references, turn an accepted
 * value into text. JSON cases first pass through parsed_json(). The tests share no state and can
 * run in any order.
 */
#include "action/args.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json.h"

namespace vq {
namespace action_args_test {

// The value's text when a parser accepts, "error: " and the sentence when it refuses.
template <class T, class Show>
std::string shown(const BasicResult<T, std::string>& r, Show show) {
  // show runs only on an accepted value, so it may read its argument without checking for failure.
  return r.ok() ? show(r.value()) : "error: " + r.error();
}

JsonValue parsed_json(std::string_view text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.value;
}

TEST(ActionArgs, WhiteSpaceIsUnicodeWhiteSpace) {
  // NEL, no-break space, ideographic space and the line separator count; the
  // zero-width space and the Mongolian vowel separator do not.
  EXPECT_EQ(trim_ws("\u0085\u00a0 a b\u3000\u2028\t"), "a b");
  EXPECT_EQ(trim_ws("\u200ba\u180e"), "\u200ba\u180e");
  EXPECT_EQ(trim_ws(" \u2003 "), "");
  // Only the end is trimmed; the leading spaces stay.
  EXPECT_EQ(trim_ws_end("  a  "), "  a");
  EXPECT_EQ(trim_ws_end("   "), "");
  // Unlike the trims, this also drops white space between words, the no-break space included.
  EXPECT_EQ(remove_ws("top\u00a0bar  x"), "topbarx");
  // Only A to Z change: B and C are lowered, while Ä and Ω keep their case.
  EXPECT_EQ(lower_ascii("ÄBC Ωx"), "Äbc Ωx");
}

TEST(ActionArgs, FloatTextIsShortestWithoutExponent) {
  // 0.1f has no exact binary form, yet prints as 0.1, not as a long tail of digits. 1e-7f is
  // written out with its zeros.
  const std::pair<float, const char*> cases[] = {
      {1600.0f, "1600"}, {2.5f, "2.5"}, {-300.0f, "-300"}, {1e-7f, "0.0000001"}, {0.1f, "0.1"},
      {123456.7f, "123456.7"}, {639.5f, "639.5"}, {NAN, "NaN"}, {INFINITY, "inf"}, {-INFINITY, "-inf"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(float_text_plain(x), text);
}

TEST(ActionArgs, SplitFirstWord) {
  struct Case {
    const char* text;
    const char* word;
    const char* rest;
  };
  // A closing quote ends the word even with no space after it, so "a b"c splits into a b and c.
  // The rest comes back trimmed at both ends.
  const Case cases[] = {
      {"  open   the BJT ", "open", "the BJT"},
      {"\"my file.png\"  answer", "my file.png", "answer"},
      {"\"open x", "\"open", "x"},  // never closed: an ordinary word
      {"\"\"", "", ""},
      {"\"a b\"c", "a b", "c"},
      {"word", "word", ""},
      {"   ", "", ""},
      {"a\u00a0b", "a", "b"},
  };
  for (const Case& c : cases) {
    FirstWord w = split_first_word(c.text);
    EXPECT_EQ(w.word, c.word) << c.text;
    EXPECT_EQ(w.rest, c.rest) << c.text;
  }
}

TEST(ActionArgs, QuotedTextWithDuration) {
  // The brackets make empty text and inner spacing visible; the seconds follow only when a
  // duration was split off.
  auto show = [](const QuotedText& q) {
    return "[" + q.text + "]" + (q.seconds ? " " + float_text_plain(*q.seconds) : "");
  };
  // Unquoted text gives up its last word only if that is a valid duration and other text remains:
  // "Results 2" lacks a unit, "2s" would leave nothing, and 601s is past the limit, so all three
  // stay text. After a closing quote the remainder must be a duration, hence the refusal of
  // "soon".
  const std::pair<const char*, const char*> cases[] = {
      {"Results 2s", "[Results] 2"},
      {"Results 2", "[Results 2]"},
      {"2s", "[2s]"},
      {"", "[]"},
      {"  Hello   world  1500ms ", "[Hello   world] 1.5"},
      {"a 601s", "[a 601s]"},
      {"\"quoted  text\" 3s", "[quoted  text] 3"},
      {"\"quoted\"", "[quoted]"},
      {"\"\"", "[]"},
      {"\"quoted\" soon", "error: \"soon\": write the time as 3s or 1500ms"},
      {"\"open", "error: the text has no closing quote"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(parse_quoted(text), show), expected) << text;
}

TEST(ActionArgs, Durations) {
  const std::pair<const char*, float> accepted[] = {
      {"3s", 3}, {"1.5S", 1.5f}, {"1500ms", 1.5f}, {"0s", 0}, {"600s", 600}, {" 2s ", 2}, {"1e2s", 100},
  };
  for (auto [text, seconds] : accepted) {
    std::optional<float> d = parse_duration(text);
    // Fatal, so that a refused text stops the test before the empty optional is dereferenced
    // below.
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(*d, seconds) << text;
  }
  // The unit is required and must touch the number. 600001ms lies one millisecond past the 600 s
  // limit, and nans and infs are nan and inf with the unit s, which a float reader could otherwise
  // accept.
  for (const char* text : {"3", "601s", "600001ms", "3 s", "s", "ms", "-1s", "nans", "infs", "2 ms", "x3s", ""})
    EXPECT_FALSE(parse_duration(text)) << text;
}

TEST(ActionArgs, RequireText) {
  // The second argument is the noun phrase that completes the refusal, "give " plus the phrase.
  EXPECT_EQ(shown(require_text("  a question? ", "a question"), [](const ArgText& t) { return t.text; }),
            "a question?");
  EXPECT_EQ(require_text(" \t", "a sentence").error(), "give a sentence");
}

TEST(ActionArgs, FramesASecond) {
  auto show = [](uint32_t n) { return std::to_string(n); };
  // Both ends of 1 to 120 are accepted. The suffix is case-sensitive and may repeat, so 120fpsfps
  // still reads as 120, and a number too large for an integer gets the same refusal as 121.
  const std::pair<const char*, const char*> cases[] = {
      {"30", "30"}, {"30fps", "30"}, {"30 fps", "30"}, {"120fpsfps", "120"}, {"+30", "30"}, {"1", "1"},
      {"fps 30", "error: \"fps 30\": frames a second, 1 to 120"},
      {"30FPS", "error: \"30FPS\": frames a second, 1 to 120"},
      {"0", "error: \"0\": frames a second, 1 to 120"},
      {"121", "error: \"121\": frames a second, 1 to 120"},
      {"-5", "error: \"-5\": frames a second, 1 to 120"},
      {" fps", "error: \" fps\": frames a second, 1 to 120"},  // quoted unchanged
      {"", "error: \"\": frames a second, 1 to 120"},
      {"99999999999999999999", "error: \"99999999999999999999\": frames a second, 1 to 120"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(parse_fps(text), show), expected) << text;
}

TEST(ActionArgs, ChoicesOfWords) {
  EXPECT_EQ(parse_show_hide("").value(), ShowHide::Toggle);
  EXPECT_EQ(parse_show_hide(" ON ").value(), ShowHide::Show);
  EXPECT_EQ(parse_show_hide("open").value(), ShowHide::Show);
  EXPECT_EQ(parse_show_hide("False").value(), ShowHide::Hide);
  // The refusal quotes the word after trimming and lowering, not as typed.
  EXPECT_EQ(parse_show_hide(" Maybe ").error(), "\"maybe\": use show, hide or toggle");

  EXPECT_EQ(parse_theme_choice("").value(), ThemeChoice::Toggle);
  EXPECT_EQ(parse_theme_choice("DARK").value(), ThemeChoice::Dark);
  EXPECT_EQ(parse_theme_choice("light").value(), ThemeChoice::Light);
  EXPECT_EQ(parse_theme_choice("Blue").error(), "\"blue\": use dark, light or toggle");

  EXPECT_EQ(parse_panel("Input").value(), Panel::Inputs);
  EXPECT_EQ(parse_panel("figures").value(), Panel::Figures);
  EXPECT_EQ(parse_panel("What This Means").value(), Panel::Explanation);
  EXPECT_EQ(parse_panel("details").value(), Panel::Explanation);
  // Empty text is refused here, whereas the two choices above read it as toggle.
  EXPECT_EQ(parse_panel("").error(), "\"\": use inputs, figures or explanation");
  // Inner spacing must match exactly: two spaces after "what" make it unknown.
  EXPECT_EQ(parse_panel("what  this means").error(), "\"what  this means\": use inputs, figures or explanation");

  EXPECT_EQ(quote_if_spaced("my file.mp4"), "\"my file.mp4\"");
  EXPECT_EQ(quote_if_spaced("a.mp4"), "a.mp4");
  EXPECT_EQ(quote_if_spaced(""), "");
}

TEST(ActionArgs, WindowSizes) {
  auto show = [](const WindowSize& s) { return float_text_plain(s.width) + "," + float_text_plain(s.height); };
  // Unreadable sizes are quoted as typed, while readable ones out of range are printed back from
  // the parsed numbers, so nan appears as NaN. NaN compares false with both limits, so a check
  // written only as "below minimum or above maximum" would let it through.
  const std::pair<const char*, const char*> cases[] = {
      {"1600x1000", "1600,1000"},
      {" 1600 X 1000 ", "1600,1000"},
      {"800.5x600", "800.5,600"},
      {"640x480", "640,480"},
      {"7680x4320", "7680,4320"},
      {"639x480", "error: 639x480: the window is between 640x480 and 7680x4320"},
      {"639.5x5000", "error: 639.5x5000: the window is between 640x480 and 7680x4320"},
      {"nanx600", "error: NaNx600: the window is between 640x480 and 7680x4320"},
      {"800xinf", "error: 800xinf: the window is between 640x480 and 7680x4320"},
      {"1600*1000", "error: \"1600*1000\": write the size as WIDTHxHEIGHT, e.g. 1600x1000"},
      {" 1600x ", "error: \" 1600x \": write the size as WIDTHxHEIGHT, e.g. 1600x1000"},
      {"", "error: \"\": write the size as WIDTHxHEIGHT, e.g. 1600x1000"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(parse_window_size(text), show), expected) << text;
}

TEST(ActionArgs, Waits) {
  auto show = [](uint64_t ms) { return std::to_string(ms); };
  auto refusal = [](const char* arg) {
    return "error: \"" + std::string(arg) + "\": wait idle, or a time such as 500, 500ms or 2s (at most 10 minutes)";
  };
  // A bare number is milliseconds, and a space before the unit is allowed, unlike in
  // parse_duration. Fractions round to the nearest millisecond, with 2.5 going up to 3.
  const std::pair<const char*, const char*> accepted[] = {
      {"500", "500"}, {"500 ms", "500"}, {"500MS", "500"}, {"0.5s", "500"}, {"2.0004", "2"}, {"2.5", "3"},
      {"600000", "600000"}, {"600s", "600000"}, {"0", "0"}, {"2s", "2000"}, {"1e3", "1000"},
  };
  for (auto [text, expected] : accepted) EXPECT_EQ(shown(parse_wait(text), show), expected) << text;
  // "idle" is refused here although the sentence offers it, so a caller has to recognise that word
  // itself.
  for (const char* text : {"600001", "601s", "-1", "nan", "inf", "1e3x", "idle", "", "s", "5 5"})
    EXPECT_EQ(shown(parse_wait(text), show), refusal(text)) << text;
}

TEST(ActionArgs, ScrollAreasAndAmounts) {
  EXPECT_EQ(parse_scroll_area(" Answer ").value().text, "answer");
  // Quoted as typed, capital included, whereas parse_scroll_amount below quotes its argument
  // trimmed and lowered.
  EXPECT_EQ(parse_scroll_area("Figures").error(),
            "\"Figures\" does not scroll: use one of navigation, home, model, answer, inputs, explanation");
  auto show = [](const ScrollAmount& a) {
    switch (a.kind) {
      // Wrapped in std::string because all returns of a lambda with a deduced type must agree with
      // the last one.
      case ScrollAmount::Kind::Top: return std::string("top");
      case ScrollAmount::Kind::Bottom: return std::string("bottom");
      case ScrollAmount::Kind::Points: break;
    }
    return float_text_plain(a.points);
  };
  // Up is negative and down positive, 300 points each.
  const std::pair<const char*, const char*> cases[] = {
      {"UP", "-300"}, {"down", "300"}, {"Top", "top"}, {"end", "bottom"}, {"bottom", "bottom"},
      {"120", "120"}, {"-40", "-40"}, {"2.5e2", "250"}, {"+7", "7"},
      {"inf", "error: \"inf\": give points (positive scrolls down), top or bottom"},
      {"NaN", "error: \"nan\": give points (positive scrolls down), top or bottom"},
      {"", "error: \"\": give points (positive scrolls down), top or bottom"},
      {" A Lot ", "error: \"a lot\": give points (positive scrolls down), top or bottom"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(parse_scroll_amount(text), show), expected) << text;
}

TEST(ActionArgs, SecondsSuffix) {
  // The leading space belongs to the suffix, so it can be appended directly, and no duration adds
  // nothing.
  EXPECT_EQ(seconds_suffix(3.0f), " 3s");
  EXPECT_EQ(seconds_suffix(1.5f), " 1.5s");
  EXPECT_EQ(seconds_suffix(std::nullopt), "");
}

// The # and the brackets keep a number apart from words that look like one, such as #2 and [2nd].
std::string show_ref(const ScreenRef& r) {
  return r.kind == ScreenRef::Kind::Number ? "#" + std::to_string(r.number) : "[" + r.words + "]";
}

TEST(ActionArgs, ScreenReferences) {
  // 18446744073709551615 is the largest 64-bit value. Zero is refused as a number rather than
  // taken as words, while -1 counts as words.
  const std::pair<const char*, const char*> cases[] = {
      {"+2", "#2"}, {" 3 ", "#3"}, {"2nd", "[2nd]"}, {"-1", "[-1]"}, {" Phase  portrait ", "[Phase  portrait]"},
      {"18446744073709551615", "#18446744073709551615"},
      {"18446744073709551616", "[18446744073709551616]"},  // past 64 bits: words
      {"0", "error: numbers count from 1"},
      {"  ", "error: give a number (from 1) or words of a title"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(parse_screen_ref(text), show_ref), expected) << text;
}

TEST(ActionArgs, ScreenReferencesFromJson) {
  // index and number need a plain integer literal: 2.0 and 1e2 are refused though their values are
  // whole. A null number is an error, but a null title is passed over for name. Text values follow
  // the typed rules, so "3" becomes #3.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"index": 2})", "#2"},
      {R"({"number": 5, "title": "x"})", "#5"},
      {R"({"index": 2.0})", "error: \"index\" is a whole number from 1"},
      {R"({"index": 0})", "error: \"index\" is a whole number from 1"},
      {R"({"index": -1})", "error: \"index\" is a whole number from 1"},
      {R"({"index": "2"})", "error: \"index\" is a whole number from 1"},
      {R"({"index": 1e2})", "error: \"index\" is a whole number from 1"},
      {R"({"index": 18446744073709551616})", "error: \"index\" is a whole number from 1"},
      {R"({"number": null})", "error: \"number\" is a whole number from 1"},
      {R"({"title": "3"})", "#3"},
      {R"({"title": null, "name": "Bode plot"})", "[Bode plot]"},
      {R"({"text": 7})", "#7"},
      {R"({"title": "  "})", "error: give a number (from 1) or words of a title"},
      {R"({"figure": 1})", "error: give \"index\" (from 1) or \"title\""},
  };
  for (auto [text, expected] : cases)
    EXPECT_EQ(shown(screen_ref_from_json(parsed_json(text)), show_ref), expected) << text;
}

TEST(ActionArgs, TextOfKeys) {
  JsonValue o = parsed_json(R"({"a": null, "b": [1], "c": 1.50, "d": true, "e": "x", "f": {}})");
  // Null and the array are passed over, and the number keeps its written form, trailing zero
  // included.
  EXPECT_EQ(text_of_keys(o, {"a", "b", "c"}), "1.50");
  // The first usable key in the order asked for wins, so e is not reached.
  EXPECT_EQ(text_of_keys(o, {"d", "e"}), "true");
  EXPECT_EQ(text_of_keys(o, {"f", "e"}), "x");
  EXPECT_EQ(text_of_keys(o, {"a", "b", "f", "z"}), std::nullopt);
  // A value that is not an object yields nothing instead of failing.
  EXPECT_EQ(text_of_keys(JsonValue("x"), {"a"}), std::nullopt);
}

}  // namespace action_args_test
}  // namespace vq
