/*
 * Turns one typed line into an Action, and an Action back into one canonical line. For parsing,
 * the line is trimmed, its first word is checked against a keyword list, and a chain of
 * comparisons hands the rest to the matching argument parser; the first step that fails ends the
 * parse with its sentence as the error. For writing, a visitor picks the overload for the action's
 * kind. The two directions share no state, so a new kind needs work in both: an overload in the
 * visitor, without which the visit does not compile, and a keyword in the list as well as a branch
 * in the chain.
 */
#include "automation/action.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/unicode.h"

namespace vq {
namespace {

using Parsed = BasicResult<Action, std::string>;

// Only one of the two members counts, depending on kind, so kind has to be looked at first.
std::string screen_ref_text(const ScreenRef& ref) {
  return ref.kind == ScreenRef::Kind::Number ? std::to_string(ref.number) : ref.words;
}

// Where the parser takes synonyms, one spelling is written: "exit" parses to act::Quit, which
// comes out as "quit". The switches name each enumerator and have no default, and the toggle or
// points case breaks out to the return below, so every path yields a text.
struct Formatter {
  std::string operator()(const act::Home&) const { return "home"; }
  std::string operator()(const act::Search& a) const {
    // An empty search gives "search " and the trim drops the blank, leaving "search", which parses
    // back to an empty search.
    return std::string(trim_ws_end("search " + a.text));
  }
  std::string operator()(const act::Choose& a) const { return fmt::format("choose {}", a.index); }
  std::string operator()(const act::Open& a) const {
    return a.capability ? fmt::format("open {}/{}", a.model, *a.capability) : "open " + a.model;
  }
  std::string operator()(const act::Ask& a) const { return "ask " + a.question; }
  std::string operator()(const act::Set& a) const {
    return a.unit ? fmt::format("set {} {} {}", a.input, a.value, *a.unit) : fmt::format("set {} {}", a.input, a.value);
  }
  std::string operator()(const act::Find& a) const { return "find " + a.symbol; }
  std::string operator()(const act::Compute&) const { return "compute"; }
  std::string operator()(const act::Reset&) const { return "reset"; }
  std::string operator()(const act::Tab& a) const { return fmt::format("tab {}", panel_word(a.tab)); }
  std::string operator()(const act::Figure& a) const { return "figure " + screen_ref_text(a.reference); }
  std::string operator()(const act::Enlarge& a) const { return "enlarge " + screen_ref_text(a.reference); }
  std::string operator()(const act::NextFigure&) const { return "next figure"; }
  std::string operator()(const act::PreviousFigure&) const { return "previous figure"; }
  std::string operator()(const act::Reading& a) const { return "reading " + screen_ref_text(a.reference); }
  std::string operator()(const act::CloseReading&) const { return "close reading"; }
  std::string operator()(const act::Close&) const { return "close"; }
  std::string operator()(const act::About&) const { return "about"; }
  std::string operator()(const act::Theme& a) const {
    switch (a.theme) {
      case ThemeChoice::Light: return "theme light";
      case ThemeChoice::Dark: return "theme dark";
      case ThemeChoice::Toggle: break;
    }
    return "theme toggle";
  }
  std::string operator()(const act::Nav& a) const {
    switch (a.show) {
      case ShowHide::Hide: return "nav hide";
      case ShowHide::Show: return "nav show";
      case ShowHide::Toggle: break;
    }
    return "nav toggle";
  }
  std::string operator()(const act::Scroll& a) const {
    switch (a.amount.kind) {
      case ScrollAmount::Kind::Top: return fmt::format("scroll {} top", a.region);
      case ScrollAmount::Kind::Bottom: return fmt::format("scroll {} bottom", a.region);
      case ScrollAmount::Kind::Points: break;
    }
    return fmt::format("scroll {} {}", a.region, float_text_plain(a.amount.points));
  }
  std::string operator()(const act::Resize& a) const {
    return fmt::format("resize {}x{}", float_text_plain(a.width), float_text_plain(a.height));
  }
  std::string operator()(const act::Wait& a) const { return fmt::format("wait {}", a.ms); }
  std::string operator()(const act::WaitIdle&) const { return "wait idle"; }
  std::string operator()(const act::Screenshot& a) const {
    return a.region ? fmt::format("screenshot {} {}", a.file, *a.region) : "screenshot " + a.file;
  }
  std::string operator()(const act::CopyAnswer&) const { return "copy answer"; }
  std::string operator()(const act::State& a) const { return a.file ? "state " + *a.file : "state"; }
  std::string operator()(const act::Quit&) const { return "quit"; }
  std::string operator()(const act::Intent& a) const { return (a.run ? "do " : "plan ") + a.text; }
  std::string operator()(const act::RecordStart& a) const {
    std::string text = "record start " + quote_if_spaced(a.file);
    if (a.fps) text += fmt::format(" {}", *a.fps);
    return text;
  }
  std::string operator()(const act::RecordStop&) const { return "record stop"; }
  std::string operator()(const act::Caption& a) const {
    return fmt::format("caption \"{}\"{}", a.text, seconds_suffix(a.seconds));
  }
  std::string operator()(const act::Title& a) const {
    if (a.subtitle.empty()) return fmt::format("title \"{}\"{}", a.title, seconds_suffix(a.seconds));
    // The bar is the separator parse_title splits on, so the title and the line under it come back
    // as two parts.
    return fmt::format("title \"{} | {}\"{}", a.title, a.subtitle, seconds_suffix(a.seconds));
  }
  std::string operator()(const act::Narrate& a) const { return "narrate " + a.text; }
  std::string operator()(const act::Chapter& a) const { return "chapter " + a.title; }
  std::string operator()(const act::Zoom& a) const {
    // A missing region is written as "out", one of the words parse_zoom reads back as no region.
    return fmt::format("zoom {}{}", a.region ? *a.region : "out", seconds_suffix(a.seconds));
  }
  std::string operator()(const act::Highlight& a) const {
    return fmt::format("highlight {}{}", a.region, seconds_suffix(a.seconds));
  }
};

// The string converts to the error side of the result, as an Action converts to the value side.
// The parse functions below rely on this when they return a bare string for a usage sentence.
Parsed unknown_action(std::string_view line) {
  return fmt::format("unknown action \"{}\" (docs/DESKTOP_AUTOMATION.md lists them)", line);
}

// Splits at the first slash, so later ones stay in the capability: "m/a/b" gives model "m" and
// capability "a/b". Blanks around both parts are trimmed.
Parsed parse_open(std::string_view args) {
  std::string text = VQ_TRY(require_text(args, "a model, or model/capability")).text;
  size_t slash = text.find('/');
  if (slash == std::string::npos) return Action(act::Open{text, std::nullopt});
  std::string capability(trim_ws(std::string_view(text).substr(slash + 1)));
  act::Open open{std::string(trim_ws(std::string_view(text).substr(0, slash))), std::nullopt};
  // "m/" has nothing after the slash and means the same as "m": the capability stays unset instead
  // of becoming an empty name.
  if (!capability.empty()) open.capability = std::move(capability);
  return Action(std::move(open));
}

// Reads "R1 120 ohm" and "R1 = 120 ohm" alike: the first word is the input, and the rest without
// its equals sign is the value, "120 ohm". The unit is not split off, so the unit field stays
// unset.
Parsed parse_set(std::string_view args) {
  FirstWord first = split_first_word(args);
  std::string_view value = first.rest;
  // Drops one leading sign only, and before the empty check, so "R1 =" is refused for having no
  // value.
  if (!value.empty() && value.front() == '=') value = trim_ws(value.substr(1));
  if (first.word.empty() || value.empty()) return std::string("set <input> <value> [unit]");
  return Action(act::Set{std::move(first.word), std::string(value), std::nullopt});
}

// The area is parsed before the amount, so when both are wrong the error is about the area.
Parsed parse_scroll(std::string_view args) {
  FirstWord first = split_first_word(args);
  std::string area = VQ_TRY(parse_scroll_area(first.word)).text;
  ScrollAmount amount = VQ_TRY(parse_scroll_amount(first.rest));
  return Action(act::Scroll{std::move(area), amount});
}

Parsed parse_screenshot(std::string_view args) {
  FirstWord first = split_first_word(args);
  if (first.word.empty()) return std::string("screenshot <file.png> [region]");
  act::Screenshot shot{std::move(first.word), std::nullopt};
  // Everything after the file name becomes the region, kept as typed and not checked here.
  if (!first.rest.empty()) shot.region = std::move(first.rest);
  return Action(std::move(shot));
}

Parsed parse_record(std::string_view args) {
  FirstWord sub = split_first_word(args);
  // The sub-word is lowered in full, as the user may write it in any script.
  std::string word = utf8_lower(sub.word);
  // Whatever follows the sub-word is not looked at: "record stop now" still stops.
  if (word == "stop" || word == "end") return Action(act::RecordStop{});
  if (word != "start") return std::string("record start <file.mp4> [fps], or record stop");
  FirstWord file = split_first_word(sub.rest);
  if (file.word.empty()) return std::string("record start <file.mp4> [fps]");
  act::RecordStart start{std::move(file.word), std::nullopt};
  // The rate is optional, but if anything follows the file name it has to parse as one, or the
  // whole line fails.
  if (!file.rest.empty()) start.fps = VQ_TRY(parse_fps(file.rest));
  return Action(std::move(start));
}

Parsed parse_title(std::string_view args) {
  QuotedText q = VQ_TRY(parse_quoted(args));
  // A view into q, so q has to outlive it; the parts are copied into strings before they are
  // stored.
  std::string_view text = q.text;
  act::Title title;
  // Only the first bar separates: "A | B | C" gives the title "A" and the subtitle "B | C".
  size_t bar = text.find('|');
  if (bar == std::string_view::npos) {
    title.title = std::string(text);
  } else {
    title.title = std::string(trim_ws(text.substr(0, bar)));
    title.subtitle = std::string(trim_ws(text.substr(bar + 1)));
  }
  // Checked after the split, so "| B", a subtitle with no title, is refused as well as an empty
  // text.
  if (title.title.empty()) return std::string("title <text> [| <line under it>] [seconds, e.g. 3s]");
  // The text form has no place for a chapter name of its own, so the title's text serves; narrate
  // stays unset.
  title.chapter = title.title;
  title.seconds = q.seconds;
  return Action(std::move(title));
}

// "out", "reset" and "window", in any letter case, all mean no region. Any other text is taken as
// a region name without checking that such a region exists.
Parsed parse_zoom(std::string_view args) {
  QuotedText q = VQ_TRY(parse_quoted(args));
  if (q.text.empty()) return std::string("zoom <region> [seconds], or zoom out [seconds]");
  std::string word = utf8_lower(q.text);
  if (word == "out" || word == "reset" || word == "window") return Action(act::Zoom{std::nullopt, q.seconds});
  // Built from q.text and not from the lowered word, which serves only the comparison above.
  return Action(act::Zoom{remove_ws(q.text), q.seconds});
}

// Differs from parse_zoom in having no special words: "out" is an ordinary region name here.
Parsed parse_highlight(std::string_view args) {
  QuotedText q = VQ_TRY(parse_quoted(args));
  if (q.text.empty()) return std::string("highlight <region> [seconds]");
  return Action(act::Highlight{remove_ws(q.text), q.seconds});
}

// A keyword whose only argument may be one given word ("next figure").
bool bare_or(std::string_view lowered, std::string_view word) { return lowered.empty() || lowered == word; }

// The gate of parse_action_text: a word missing here is refused before its branch is reached.
// Synonyms need their own entries, and action_keywords hands the list out in this order.
constexpr std::string_view kKeywords[] = {
    "home", "compute", "reset", "about", "quit", "exit", "search", "ask", "find", "do", "intent", "plan", "say",
    "narrate", "chapter", "open", "choose", "set", "tab", "nav", "navigation", "theme", "toggle", "figure",
    "enlarge", "reading", "next", "prev", "previous", "copy", "close", "wait", "scroll", "resize", "screenshot",
    "state", "record", "caption", "title", "zoom", "highlight",
};

// Follows the list by itself. The longest entries now are "navigation" and "screenshot", so the
// limit is 10.
constexpr size_t longest_keyword() {
  size_t longest = 0;
  for (std::string_view k : kKeywords) longest = std::max(longest, k.size());
  return longest;
}

}  // namespace

// The span points at an array with static storage, so callers may keep it for the whole run.
std::span<const std::string_view> action_keywords() { return kKeywords; }

// The keyword matches in any ASCII letter case, while the arguments are passed on as typed. The
// views point into the caller's line, and what an action keeps as text is copied into its own
// strings.
BasicResult<Action, std::string> parse_action_text(std::string_view line) {
  line = trim_ws(line);
  FirstWordView first = split_first_word_view(line);
  const std::string_view args = first.rest;
  if (first.word.empty()) return std::string("empty action");
  // A first word longer than every keyword (a whole long line, say) is not
  // copied to be looked up.
  if (first.word.size() > longest_keyword()) return unknown_action(line);
  std::string keyword = lower_ascii(first.word);
  if (std::find(std::begin(kKeywords), std::end(kKeywords), keyword) == std::end(kKeywords))
    return unknown_action(line);
  // The arguments lowered, for the keywords that compare them with words.
  std::string lowered;
  // Stays empty for other keywords. A new branch that reads lowered must have its keyword here, or
  // bare_or would see no argument and accept anything typed after it.
  for (std::string_view k : {"toggle", "next", "prev", "previous", "copy", "close", "wait"})
    if (keyword == k) lowered = lower_ascii(args);

  if (keyword == "home") return Action(act::Home{});
  if (keyword == "compute") return Action(act::Compute{});
  if (keyword == "reset") return Action(act::Reset{});
  if (keyword == "about") return Action(act::About{});
  if (keyword == "quit" || keyword == "exit") return Action(act::Quit{});
  // Takes empty text, unlike ask and find below, which go through require_text.
  if (keyword == "search") return Action(act::Search{std::string(args)});
  if (keyword == "ask") return Action(act::Ask{VQ_TRY(require_text(args, "a question")).text});
  if (keyword == "find") return Action(act::Find{VQ_TRY(require_text(args, "the symbol to find")).text});
  // The flag is the only difference between do and plan: true runs the sentence, false only plans
  // it.
  if (keyword == "do" || keyword == "intent") return Action(act::Intent{VQ_TRY(require_text(args, "a sentence")).text, true});
  if (keyword == "plan") return Action(act::Intent{VQ_TRY(require_text(args, "a sentence")).text, false});
  if (keyword == "say" || keyword == "narrate")
    return Action(act::Narrate{VQ_TRY(require_text(args, "the text to narrate")).text, std::nullopt, false});
  if (keyword == "chapter") return Action(act::Chapter{VQ_TRY(require_text(args, "the chapter's title")).text});
  if (keyword == "open") return parse_open(args);
  if (keyword == "choose") {
    std::optional<uint64_t> n = read_whole_number(args);
    // Refuses 0 along with text that is no whole number, since results count from 1.
    if (!n || *n == 0) return std::string("choose <n>: the number of a search result, from 1");
    return Action(act::Choose{*n});
  }
  if (keyword == "set") return parse_set(args);
  if (keyword == "tab") return Action(act::Tab{VQ_TRY(parse_panel(args))});
  if (keyword == "nav" || keyword == "navigation") return Action(act::Nav{VQ_TRY(parse_show_hide(args))});
  if (keyword == "theme") return Action(act::Theme{VQ_TRY(parse_theme_choice(args))});
  // Another spelling of the nav and theme actions with their Toggle value; a bare "toggle" is an
  // error, as there is no default target.
  if (keyword == "toggle") {
    if (lowered == "nav" || lowered == "navigation") return Action(act::Nav{ShowHide::Toggle});
    if (lowered == "theme") return Action(act::Theme{ThemeChoice::Toggle});
    return fmt::format("toggle \"{}\": use toggle nav or toggle theme", lowered);
  }
  if (keyword == "figure") return Action(act::Figure{VQ_TRY(parse_screen_ref(args))});
  if (keyword == "enlarge") return Action(act::Enlarge{VQ_TRY(parse_screen_ref(args))});
  if (keyword == "reading") return Action(act::Reading{VQ_TRY(parse_screen_ref(args))});
  // Both "next" and "next figure" pass; "next page" is reported as an unknown action with the
  // whole line. Parsed(...) gives the two arms of the conditional one type.
  if (keyword == "next") return bare_or(lowered, "figure") ? Parsed(act::NextFigure{}) : unknown_action(line);
  if (keyword == "prev" || keyword == "previous")
    return bare_or(lowered, "figure") ? Parsed(act::PreviousFigure{}) : unknown_action(line);
  if (keyword == "copy") return bare_or(lowered, "answer") ? Parsed(act::CopyAnswer{}) : unknown_action(line);
  if (keyword == "close") {
    if (lowered.empty()) return Action(act::Close{});
    // Three words for the same action; a bare "close" is a different one, handled above.
    if (lowered == "reading" || lowered == "banner" || lowered == "question") return Action(act::CloseReading{});
    return fmt::format("close \"{}\": use close, or close reading", lowered);
  }
  if (keyword == "wait") {
    // A bare "wait" means wait idle, so this test comes before parse_wait, which gets the argument
    // as typed.
    if (bare_or(lowered, "idle")) return Action(act::WaitIdle{});
    return Action(act::Wait{VQ_TRY(parse_wait(args))});
  }
  if (keyword == "scroll") return parse_scroll(args);
  if (keyword == "resize") {
    WindowSize size = VQ_TRY(parse_window_size(args));
    return Action(act::Resize{size.width, size.height});
  }
  if (keyword == "screenshot") return parse_screenshot(args);
  // Without an argument the file stays unset instead of becoming an empty name, and the two mean
  // different things to act::State.
  if (keyword == "state") return Action(args.empty() ? act::State{} : act::State{std::string(args)});
  if (keyword == "record") return parse_record(args);
  if (keyword == "caption") {
    QuotedText q = VQ_TRY(parse_quoted(args));
    // Empty text is let through here, unlike in title, zoom and highlight.
    return Action(act::Caption{std::move(q.text), q.seconds});
  }
  if (keyword == "title") return parse_title(args);
  if (keyword == "zoom") return parse_zoom(args);
  if (keyword == "highlight") return parse_highlight(args);
  // Each keyword in the list has a branch above, so this is reached only if one is added to
  // kKeywords without its branch.
  return unknown_action(line);
}

std::string format_action(const Action& action) { return std::visit(Formatter{}, action); }

std::vector<std::string> actions_to_texts(const std::vector<Action>& actions) {
  std::vector<std::string> texts;
  texts.reserve(actions.size());
  for (const Action& a : actions) texts.push_back(format_action(a));
  return texts;
}

}  // namespace vq
