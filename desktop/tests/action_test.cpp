/*
 * Holds the text form of automation actions to its rules from both directions: lines are parsed
 * and written back in canonical form, built actions are formatted without the parser, and the
 * reference document is checked against the parsers. The large table sees only what format_action
 * prints, so a separate test reads the parsed structs for the fields that text leaves out. The
 * reference tests take the fenced examples of docs/DESKTOP_AUTOMATION.md, parse them, and compare
 * the keywords, JSON names and variant indexes gathered with the lists the program exports. The
 * tests share no mutable state, so their order does not matter.
 */
#include "automation/action.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>

#include "automation/step.h"
#include "base/json.h"
#include "support/process.h"

namespace vq {
namespace action_test {

// The canonical text of the parsed action, or "error: " and the sentence.
std::string reparsed(std::string_view line) {
  BasicResult<Action, std::string> r = parse_action_text(line);
  // Both outcomes become one string, so a single table can hold accepted and refused lines.
  // value() and error() are each asked only on the branch where they exist.
  return r.ok() ? format_action(r.value()) : "error: " + r.error();
}

// Gives the struct inside a parsed action, for checks on its fields. T must occur exactly once
// among the alternatives of Action and be default constructible: after a failure is recorded a
// blank T is returned, so the caller carries on and its own field checks may fail as well.
template <class T>
T parsed_as(std::string_view line) {
  BasicResult<Action, std::string> r = parse_action_text(line);
  EXPECT_TRUE(r.ok()) << line << ": " << (r.ok() ? "" : r.error());
  // The order matters: value() is reached only once ok() has held. A refused line also enters this
  // branch and so records two failures, the parser's sentence and this one.
  if (!r.ok() || !std::holds_alternative<T>(r.value())) {
    ADD_FAILURE() << line << " gives another kind";
    return T{};
  }
  return std::get<T>(r.value());
}

// The index is an alternative's place in the variant's type list, so inserting, removing or
// reordering kinds shifts those behind the change. Five positions and the total are pinned here; a
// deliberate change to the list has to update them together.
TEST(ActionText, KindsAreNumberedInOrder) {
  EXPECT_EQ(std::variant_size_v<Action>, 37u);
  EXPECT_EQ(Action(act::Home{}).index(), 0u);
  EXPECT_EQ(Action(act::Scroll{}).index(), 20u);
  EXPECT_EQ(Action(act::CopyAnswer{}).index(), 25u);
  EXPECT_EQ(Action(act::Intent{}).index(), 28u);
  // The last place, 37 - 1: a kind appended after Highlight changes the total above but leaves
  // this line true.
  EXPECT_EQ(Action(act::Highlight{}).index(), 36u);
}

// Canonical text is not promised to read back as the same action. The line set x == 5 drops one
// equals sign and prints set x = 5, which on another reading would lose the second one too; a
// quoted input name or screenshot file with a space is printed without its quotes.
TEST(ActionText, LinesAndTheirCanonicalTexts) {
  // Some rows turn on a conversion or a limit. In wait, 2s becomes 2000 because the canonical unit
  // is the millisecond; in scroll, up becomes -300. For choose, 18446744073709551616 is 2^64, one
  // past the largest 64-bit unsigned value, and gets the same sentence as 0 or a word. In captions
  // a trailing 2s is a duration only outside the quotes: inside them it stays part of the text.
  const std::pair<const char*, const char*> cases[] = {
      // Keywords in any case; words after the bare ones are ignored.
      {"HOME", "home"},
      {"home now", "home"},
      {"Compute it", "compute"},
      {"reset all", "reset"},
      {"about this", "about"},
      {"exit now", "quit"},
      {"\"home\" x", "home"},
      {"   ", "error: empty action"},
      {"\"\" home", "error: empty action"},
      {"fly away", "error: unknown action \"fly away\" (docs/DESKTOP_AUTOMATION.md lists them)"},
      {"  next figures ", "error: unknown action \"next figures\" (docs/DESKTOP_AUTOMATION.md lists them)"},
      {"copy the answer", "error: unknown action \"copy the answer\" (docs/DESKTOP_AUTOMATION.md lists them)"},
      {"previous figure please",
       "error: unknown action \"previous figure please\" (docs/DESKTOP_AUTOMATION.md lists them)"},
      {"next", "next figure"},
      {"next Figure", "next figure"},
      {"prev", "previous figure"},
      {"previous figure", "previous figure"},
      {"copy ANSWER", "copy answer"},
      {"copy", "copy answer"},
      // Texts.
      {"search", "search"},
      {"search   Bode plots  ", "search Bode plots"},
      {"ask  What is y? ", "ask What is y?"},
      {"ask", "error: give a question"},
      {"find x", "find x"},
      {"find ", "error: give the symbol to find"},
      {"do open the BJT", "do open the BJT"},
      {"intent open", "do open"},
      {"plan open the BJT", "plan open the BJT"},
      {"plan", "error: give a sentence"},
      {"say Hello there", "narrate Hello there"},
      {"narrate", "error: give the text to narrate"},
      {"chapter Results", "chapter Results"},
      {"chapter", "error: give the chapter's title"},
      // Choose.
      {"choose +3", "choose 3"},
      {"choose 0", "error: choose <n>: the number of a search result, from 1"},
      {"choose -1", "error: choose <n>: the number of a search result, from 1"},
      {"choose two", "error: choose <n>: the number of a search result, from 1"},
      {"choose", "error: choose <n>: the number of a search result, from 1"},
      {"choose 18446744073709551616", "error: choose <n>: the number of a search result, from 1"},
      // Open.
      {"open heat/", "open heat"},
      {"open a/b/c", "open a/b/c"},
      {"open  a / b ", "open a/b"},
      {"open /x", "open /x"},
      {"open", "error: give a model, or model/capability"},
      // Set.
      {"set x = 5 m", "set x 5 m"},
      {"set x =5", "set x 5"},
      {"set x == 5", "set x = 5"},
      {"set x=5", "error: set <input> <value> [unit]"},
      {"set x =", "error: set <input> <value> [unit]"},
      {"set", "error: set <input> <value> [unit]"},
      {"set \"load resistance\" 5", "set load resistance 5"},
      // Tabs, navigation, theme, toggles.
      {"tab Figures", "tab figures"},
      {"tab what this means", "tab explanation"},
      {"tab", "error: \"\": use inputs, figures or explanation"},
      {"nav", "nav toggle"},
      {"navigation off", "nav hide"},
      {"nav sideways", "error: \"sideways\": use show, hide or toggle"},
      {"theme", "theme toggle"},
      {"theme Dark", "theme dark"},
      {"toggle Navigation", "nav toggle"},
      {"toggle theme", "theme toggle"},
      {"toggle X", "error: toggle \"x\": use toggle nav or toggle theme"},
      {"toggle", "error: toggle \"\": use toggle nav or toggle theme"},
      // Figures and readings.
      {"figure 2", "figure 2"},
      {"figure  Phase portrait ", "figure Phase portrait"},
      {"enlarge +1", "enlarge 1"},
      {"reading 0", "error: numbers count from 1"},
      {"reading", "error: give a number (from 1) or words of a title"},
      // Close.
      {"close", "close"},
      {"close Reading", "close reading"},
      {"close banner", "close reading"},
      {"close question", "close reading"},
      {"close figure", "error: close \"figure\": use close, or close reading"},
      // Waits.
      {"wait", "wait idle"},
      {"wait IDLE", "wait idle"},
      {"wait 2s", "wait 2000"},
      {"wait 0", "wait 0"},
      {"wait 500 ms", "wait 500"},
      {"wait soon", "error: \"soon\": wait idle, or a time such as 500, 500ms or 2s (at most 10 minutes)"},
      // Scroll and resize.
      {"scroll Answer up", "scroll answer -300"},
      {"scroll inputs 2.5e2", "scroll inputs 250"},
      {"scroll home top", "scroll home top"},
      {"scroll navigation end", "scroll navigation bottom"},
      {"scroll figures 3", "error: \"figures\" does not scroll: use one of navigation, home, model, answer, inputs, explanation"},
      {"scroll answer", "error: \"\": give points (positive scrolls down), top or bottom"},
      {"resize 1600 X 1000", "resize 1600x1000"},
      {"resize 800.5x600", "resize 800.5x600"},
      {"resize 1600*1000", "error: \"1600*1000\": write the size as WIDTHxHEIGHT, e.g. 1600x1000"},
      // Screenshots and state.
      {"screenshot shot.png answer panel", "screenshot shot.png answer panel"},
      {"screenshot \"my shot.png\"", "screenshot my shot.png"},
      {"screenshot", "error: screenshot <file.png> [region]"},
      {"state", "state"},
      {"state out/state one.json", "state out/state one.json"},
      // Recording.
      {"record START a.mp4 60", "record start a.mp4 60"},
      {"record start \"my video.mp4\" 30fps", "record start \"my video.mp4\" 30"},
      {"record start a.mp4", "record start a.mp4"},
      {"record start a.mp4 fps", "error: \"fps\": frames a second, 1 to 120"},
      {"record start", "error: record start <file.mp4> [fps]"},
      {"record end now", "record stop"},
      {"record Stop", "record stop"},
      {"record", "error: record start <file.mp4> [fps], or record stop"},
      {"record pause", "error: record start <file.mp4> [fps], or record stop"},
      // Overlays.
      {"caption", "caption \"\""},
      {"caption Hello 2s", "caption \"Hello\" 2s"},
      {"caption \"Hello 2s\"", "caption \"Hello 2s\""},
      {"caption \"Hello", "error: the text has no closing quote"},
      {"title Results | the answer 3s", "title \"Results | the answer\" 3s"},
      {"title Results", "title \"Results\""},
      {"title | x", "error: title <text> [| <line under it>] [seconds, e.g. 3s]"},
      {"title", "error: title <text> [| <line under it>] [seconds, e.g. 3s]"},
      {"zoom Out 1.5s", "zoom out 1.5s"},
      {"zoom WINDOW", "zoom out"},
      {"zoom answer 2s", "zoom answer 2s"},
      {"zoom top bar", "zoom topbar"},
      {"zoom", "error: zoom <region> [seconds], or zoom out [seconds]"},
      {"zoom 2s", "zoom 2s"},
      {"highlight input:R1 1s", "highlight input:R1 1s"},
      {"highlight", "error: highlight <region> [seconds]"},
      {"highlight \"answer\" later", "error: \"later\": write the time as 3s or 1500ms"},
  };
  // A failing row does not stop the loop, so one run shows every broken row, each named by its
  // input line.
  for (auto [line, expected] : cases) EXPECT_EQ(reparsed(line), expected) << line;
}

// Different structs can print alike, so these checks look at the fields themselves.
TEST(ActionText, FieldsThatTheCanonicalTextDoesNotShow) {
  act::Open open = parsed_as<act::Open>("open heat/");
  EXPECT_EQ(open.model, "heat");
  // The trailing slash leaves the capability absent, not present and empty.
  EXPECT_EQ(open.capability, std::nullopt);

  act::Set set = parsed_as<act::Set>("set x = 5 m");
  EXPECT_EQ(set.input, "x");
  // The text form keeps the unit inside the value and leaves unit unset. A Set built with R1, 120
  // and ohm in separate fields prints in the same shape, so the canonical text cannot tell the two
  // apart.
  EXPECT_EQ(set.value, "5 m");
  EXPECT_EQ(set.unit, std::nullopt);

  act::Title title = parsed_as<act::Title>("title Results | the answer 3s");
  EXPECT_EQ(title.title, "Results");
  EXPECT_EQ(title.subtitle, "the answer");
  // Without a chapter of its own, a title line uses the part before the bar as the chapter name.
  // Neither chapter nor narrate appears in the canonical text.
  EXPECT_EQ(title.chapter, "Results");
  EXPECT_EQ(title.narrate, std::nullopt);
  EXPECT_EQ(title.seconds, 3.0f);

  act::Narrate say = parsed_as<act::Narrate>("say Hello");
  EXPECT_EQ(say.caption, std::nullopt);
  EXPECT_FALSE(say.block);

  // The words do and plan give the same struct; only this flag separates them.
  EXPECT_EQ(parsed_as<act::Intent>("plan x").run, false);
  // A bare search is accepted with an empty text, whereas ask and find refuse to stand alone.
  EXPECT_EQ(parsed_as<act::Search>("search").text, "");
  EXPECT_EQ(parsed_as<act::Zoom>("zoom Out 1.5s"), (act::Zoom{std::nullopt, 1.5f}));
  // An empty caption is a real value, while the missing time stays unset instead of becoming 0.
  EXPECT_EQ(parsed_as<act::Caption>("caption"), (act::Caption{"", std::nullopt}));
  EXPECT_EQ(parsed_as<act::Scroll>("scroll ANSWER down"), (act::Scroll{"answer", ScrollAmount::by(300)}));
  EXPECT_EQ(parsed_as<act::RecordStart>("record start a.mp4 60"), (act::RecordStart{"a.mp4", 60u}));
  EXPECT_EQ(parsed_as<act::Screenshot>("screenshot a.png").region, std::nullopt);
  // A reference that starts with a digit but is not wholly a number counts as a title. Its printed
  // form would be the same either way, so the field is compared.
  EXPECT_EQ(parsed_as<act::Figure>("figure 2nd").reference, ScreenRef::titled("2nd"));
}

// Actions built in code can hold values that a typed line does not produce, such as a search of
// blanks, so the formatter is tested here without the parser.
TEST(ActionText, CanonicalTextsOfBuiltActions) {
  // The rows fix what is printed and what is dropped. Trailing blanks of a search go, and a blank
  // search prints as the bare keyword. The float 0.1f prints as 0.1, without the digits of its
  // binary value. An unset time prints nothing, but a time of zero prints 0s. Narration and
  // chapter of a title are left out, and a recording's file name with a space is quoted.
  const std::pair<Action, const char*> cases[] = {
      {act::Set{"R1", "120", "ohm"}, "set R1 120 ohm"},
      {act::Resize{1600, 1000}, "resize 1600x1000"},
      {act::Scroll{"answer", ScrollAmount::by(-300)}, "scroll answer -300"},
      {act::Scroll{"home", ScrollAmount::by(0.1f)}, "scroll home 0.1"},
      {act::Search{"  "}, "search"},
      {act::Search{"x  "}, "search x"},
      {act::Title{"Results", "", "Narrated", "Chapter", 2.5f}, "title \"Results\" 2.5s"},
      {act::Narrate{"Hello", "Caption", true}, "narrate Hello"},
      {act::Zoom{"answer", std::nullopt}, "zoom answer"},
      {act::Highlight{"answer", 0.0f}, "highlight answer 0s"},
      {act::State{"s.json"}, "state s.json"},
      {act::Intent{"open x", false}, "plan open x"},
      {act::Wait{600000}, "wait 600000"},
      {act::Choose{18446744073709551615u}, "choose 18446744073709551615"},
      {act::Enlarge{ScreenRef::titled("Phase portrait")}, "enlarge Phase portrait"},
      {act::Tab{Panel::Explanation}, "tab explanation"},
      {act::Theme{ThemeChoice::Light}, "theme light"},
      {act::Nav{ShowHide::Show}, "nav show"},
      {act::RecordStart{"my video.mp4", std::nullopt}, "record start \"my video.mp4\""},
      {act::Screenshot{"a b.png", "answer"}, "screenshot a b.png answer"},
  };
  std::vector<Action> actions;
  std::vector<std::string> texts;
  for (const auto& [action, text] : cases) {
    EXPECT_EQ(format_action(action), text);
    actions.push_back(action);
    texts.push_back(text);
  }
  // The list form must agree with format_action item by item; comparing whole vectors also checks
  // length and order.
  EXPECT_EQ(actions_to_texts(actions), texts);
}

// The reference of the automation language, docs/DESKTOP_AUTOMATION.md, the
// document that the unknown-action sentence sends the user to: every word
// the parsers know has an example there, and every example reads as the
// parsers read it.
const std::filesystem::path kReference =
    std::filesystem::path(VQ_TEST_DIR).parent_path().parent_path() / "docs" / "DESKTOP_AUTOMATION.md";

// The lines of the fenced blocks opened with ``` and the tag, blank ones left out.
std::vector<std::string> block_lines(const std::string& text, const std::string& tag) {
  std::vector<std::string> lines;
  // inside says that a fence is open, wanted that the open block carries the requested tag. Both
  // are needed, because the closing fence of an unwanted block must not be taken for an opening
  // one.
  bool inside = false, wanted = false;
  size_t start = 0;
  for (size_t nl; start < text.size(); start = nl + 1) {
    nl = text.find('\n', start);
    // A last line without a newline ends at the end of the text. For the text "a", nl becomes 1
    // and start then 2, which ends the loop.
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (line.starts_with("```")) {
      // wanted is worked out before inside flips: at an opening fence it depends on the tag, at a
      // closing one it is false. The whole line must equal the fence and tag, so a trailing space
      // or a longer tag does not match.
      wanted = !inside && line == "```" + tag;
      inside = !inside;
      continue;
    }
    if (inside && wanted && !line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST(AutomationReference, TheUnknownActionSentenceNamesIt) {
  BasicResult<Action, std::string> unknown = parse_action_text("fly away");
  // Fatal, because the next line asks for error(), which exists only after a refusal.
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown action \"fly away\" (docs/DESKTOP_AUTOMATION.md lists them)");
  // The sentence is only useful if the document it names is really in the source tree.
  EXPECT_TRUE(std::filesystem::is_regular_file(kReference)) << kReference;
}

TEST(AutomationReference, EveryActionHasExamplesThatRead) {
  const std::string reference = testing::read_text(kReference);
  // Stops here with the path; with an empty text, each keyword, name and kind would be reported
  // missing in turn.
  ASSERT_FALSE(reference.empty()) << kReference;
  std::set<std::string> keywords, names;
  std::set<size_t> kinds;

  std::vector<std::string> text_examples = block_lines(reference, "text");
  for (const std::string& line : text_examples) {
    BasicResult<Action, std::string> action = parse_action_text(line);
    ASSERT_TRUE(action.ok()) << line << ": " << action.error();
    kinds.insert(action->index());
    // Keywords are read in any case, so the word is lowered before it is matched with
    // action_keywords().
    keywords.insert(lower_ascii(split_first_word(line).word));
  }
  // Each line is parsed as a JSON value by itself, so an example in a json block has to fit on one
  // line.
  for (const std::string& line : block_lines(reference, "json")) {
    JsonParseResult json = json_parse(line);
    ASSERT_TRUE(json.ok()) << line << ": " << json.error();
    BasicResult<ScriptStep, std::string> step = parse_action_json(json.value);
    ASSERT_TRUE(step.ok()) << line << ": " << step.error();
    kinds.insert(step->action.index());
    // An example without an action member still counts for its kind but adds no name.
    if (const JsonValue* name = json.value.find("action")) names.insert(lower_ascii(name->as_string()));
  }

  // Covering the kinds would not cover the words, since several words can give one kind: say and
  // narrate both make a Narrate.
  for (std::string_view keyword : action_keywords())
    EXPECT_TRUE(keywords.count(std::string(keyword))) << "no example of the keyword " << keyword;
  for (std::string_view name : json_action_names())
    EXPECT_TRUE(names.count(std::string(name))) << "no JSON example of the action " << name;
  // kinds was filled from text and JSON examples alike, so one example in either form is enough
  // for a kind.
  for (size_t kind = 0; kind < std::variant_size_v<Action>; ++kind)
    EXPECT_TRUE(kinds.count(kind)) << "no example of the action kind " << kind;
  // The examples show every keyword the text form knows, and no other.
  for (const std::string& keyword : keywords)
    EXPECT_NE(std::find(action_keywords().begin(), action_keywords().end(), keyword), action_keywords().end())
        << keyword;
}

// The keywords listed are those the text form takes: each is known alone
// (any refusal is of its arguments), and a word that is none of them is an
// unknown action, also one that only begins like a keyword.
TEST(AutomationReference, TheKeywordsAreThoseOfTheTextForm) {
  for (std::string_view keyword : action_keywords()) {
    BasicResult<Action, std::string> alone = parse_action_text(keyword);
    if (!alone.ok()) {
      EXPECT_FALSE(alone.error().starts_with("unknown action")) << keyword << ": " << alone.error();
    }
    std::string upper(keyword);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, and char may be signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    BasicResult<Action, std::string> shouted = parse_action_text(upper);
    // Only acceptance is compared, not the sentence of a refusal.
    EXPECT_EQ(shouted.ok(), alone.ok()) << upper;
  }
  // The word hom tests the other side of matching: a keyword cut short is not completed to home.
  for (const char* word : {"homes", "hom", "navigations", "screenshots", "highlighted", "records", "sayings"}) {
    BasicResult<Action, std::string> action = parse_action_text(word);
    ASSERT_FALSE(action.ok()) << word;
    EXPECT_EQ(action.error(), "unknown action \"" + std::string(word) + "\" (docs/DESKTOP_AUTOMATION.md lists them)");
  }
}

}  // namespace action_test
}  // namespace vq
