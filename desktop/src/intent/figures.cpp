// Requests about the window itself: the answer's figures (stepping through
// them, showing and enlarging one), scrolling, resizing and waiting.
#include "intent/figures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "action/args.h"
#include "base/ascii.h"
#include "intent/cascade.h"
#include "intent/numbers.h"

namespace vq {
namespace {

// Words that never belong to a figure's title: they ask for the figure.
bool is_figure_request_word(std::string_view lower) {
  // figure_reference drops these words before it compares titles, so "show the phase plot" is
  // matched on "phase" at most. A word added here can no longer pick out a title.
  return is_one_of(lower, {"figure",  "figures",  "graph",      "plot",    "chart",    "diagram", "picture", "image",
                           "drawing", "show",     "me",         "bigger",  "larger",   "enlarge", "zoom",    "into",
                           "full",    "screen",   "fullscreen", "make",    "view",     "open",    "see",     "blow",
                           "up",      "expand",   "maximize",   "magnify", "take",     "screenshot", "big",  "large",
                           "please",  "let",      "look",       "closer",  "close",    "at",      "the",     "a",
                           "of",      "on",       "in",         "enlarged", "display", "versus",  "vs"});
}

// Figures count from 1: of 3 figures, 3 is accepted, while 0 and 4 give the reply. With no
// figures, no number is accepted.
FigureReference figure_in_range(uint64_t n, size_t count) {
  if (n >= 1 && n <= count) return FigureNumber{n};
  return FigureReply{fmt::format("there are {} figures, not {}", count, n)};
}

RecogniserResult actions(std::vector<Action> list) { return PlanPiece{std::move(list), std::nullopt}; }

}  // namespace

// Kept apart from the singular words because a plural names no single figure: "show the figures"
// leads recognize_figure_step to the Figures tab, not to an enlarged figure.
bool plural_figure_word(const RequestWords& words) { return some_word_is(words, {"plots", "graphs", "figures"}); }

// Tries an ordinal, then a number right after a figure word, then words of a title; the first that
// applies decides. It may refresh the context's titles on the way.
FigureReference figure_reference(const RequestWords& words, IntentContext& context) {
  if (some_word_is(words, {"plot", "graph", "chart", "image", "figure", "figures", "diagram", "picture", "drawing"})) {
    // The titles must be current before they are counted, as both the ordinal and the range check
    // depend on the count.
    figure_titles_for_intent(context);
    size_t count = context.figure_titles.size();
    if (std::optional<uint64_t> k = ordinal_reference(words, count)) return figure_in_range(*k, count);
    for (size_t i = 0; i < words.size(); ++i) {
      // Only the first of these words is examined, and only the word right after it: "figure 2"
      // gives 2, while "figure of 2" goes on to the title match.
      if (!is_one_of(words[i].lower, {"plot", "graph", "chart", "figure"})) continue;
      if (i + 1 < words.size()) {
        const std::string& next = words[i + 1].lower;
        if (std::optional<uint64_t> n = read_whole_number(next)) return figure_in_range(*n, count);
        // A number too large to count with is still a number, not words of a title.
        std::string_view digits = std::string_view(next).substr(next.starts_with('+') ? 1 : 0);
        // One leading "+" is skipped and at least one digit is required, so "+" alone is not taken
        // for a number. The reply quotes the typed text, because no numeric value exists to print.
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), is_ascii_digit))
          return FigureReply{fmt::format("there are {} figures, not {}", count, words[i + 1].typed)};
      }
      break;
    }
  } else if (!context.figure_titles.empty() || context.figure_titles_stale) {
    // A title can be meant without any figure word, so stale titles are refreshed here too.
    figure_titles_for_intent(context);
  }
  // Title words: what is left once the words that ask for a figure are gone.
  std::vector<std::string> content;
  for (const RequestWord& w : words) {
    if (is_figure_request_word(w.lower) || is_request_stop_word(w.lower)) continue;
    // Stems are compared instead of whole words; a word whose stem is empty takes no part in the
    // match.
    std::string stem = word_stem(w.lower);
    if (!stem.empty()) content.push_back(std::move(stem));
  }
  // Needed before the loop below, since all_of is true for an empty list and each title would then
  // fit.
  if (content.empty()) return NoFigureReference{};
  struct Fit {
    uint64_t number;
    size_t stems;
  };
  std::vector<Fit> fits;
  for (size_t t = 0; t < context.figure_titles.size(); ++t) {
    std::vector<std::string> title = text_stems(context.figure_titles[t]);
    // Each remaining stem of the request must occur in the title, which may hold more words, in
    // any order.
    bool fits_all = std::all_of(content.begin(), content.end(), [&](const std::string& s) {
      return std::find(title.begin(), title.end(), s) != title.end();
    });
    // Titles are indexed from 0 and figures from 1; the stem count is kept to rank the fits.
    if (fits_all) fits.push_back({t + 1, title.size()});
  }
  if (fits.empty()) return NoFigureReference{};
  if (fits.size() == 1) return FigureNumber{fits.front().number};
  // The title with the fewest words beyond the request's is the one meant,
  // when it is the only one that short.
  std::stable_sort(fits.begin(), fits.end(), [](const Fit& a, const Fit& b) { return a.stems < b.stems; });
  // At least two fits are left here, sorted by length, so comparing the first two finds a tie for
  // the shortest: counts 2, 3, 3 choose the first, counts 2, 2, 3 are ambiguous.
  if (fits[0].stems < fits[1].stems) return FigureNumber{fits[0].number};
  std::string all;
  for (const std::string& title : context.figure_titles) all += (all.empty() ? "" : "; ") + title;
  return FigureReply{fmt::format("more than one figure fits: {}", all)};
}

RecogniserResult recognize_figure_step(const RequestWords& words, IntentContext& context) {
  bool next = some_word_is(words, {"next", "forward", "following"});
  bool previous = some_word_is(words, {"prev", "back", "before", "earlier", "previous", "preceding"});
  bool figure = some_word_is(words, {"one", "plot", "graph", "chart", "image", "figure", "picture", "diagram"});
  // Exactly one direction must be named. Without a figure word only a request of one or two words
  // counts, so "next" is a step but a longer sentence that happens to contain "before" is not. The
  // listed words point to something other than a figure.
  if (next != previous && (figure || words.size() < 3) && !some_word_is(words, {"reading", "result", "home", "page"})) {
    figure_titles_for_intent(context);
    if (context.figure_titles.empty()) return Reply{"there is no figure on screen"};
    if (next) return actions({act::NextFigure{}});
    return actions({act::PreviousFigure{}});
  }
  bool enlarge = some_word_is(words, {"big", "zoom", "large", "bigger", "larger", "expand", "closer", "enlarge",
                                      "magnify", "maximize", "fullscreen"}) ||
                 find_phrase(words, "full screen") || find_phrase(words, "blow up") || find_phrase(words, "close up");
  bool view_word = some_word_is(words, {"go", "see", "show", "open", "view", "look", "display"});
  // The count 99 only serves to see whether an ordinal is present. figure_reference applies the
  // real count, so no titles are computed for a request that is declined here.
  bool claimed = enlarge || (view_word && (figure || plural_figure_word(words))) ||
                 (figure && ordinal_reference(words, 99).has_value());
  if (!claimed) return Declines{};
  // "make the window bigger", "bigger text": the window or its text size.
  if (some_word_is(words, {"window", "font", "text"})) return Declines{};

  // Must come before the checks below, because it refreshes the stale titles that they read.
  FigureReference reference = figure_reference(words, context);
  if (const auto* reply = std::get_if<FigureReply>(&reference)) return Reply{reply->sentence};
  const auto* number = std::get_if<FigureNumber>(&reference);
  if (context.view != "capability") {
    // A reply is given only when a figure was clearly meant; otherwise the request is declined.
    if (figure || number) return Reply{"there is no figure on screen (open a capability first)"};
    return Declines{};
  }
  if (context.figure_titles.empty()) {
    if (figure || enlarge) return Reply{"there is no figure on screen now (the answer has none)"};
    return Declines{};
  }
  uint64_t k = 0;
  if (number) {
    k = number->number;
  } else if (figure || (enlarge && (has_this_that_it(words) || words.size() < 4))) {
    // With no figure named, the enlarged one is meant, then the current one, then figure 1. An
    // enlarging word without a figure word gets here only with a pointing word or in fewer than
    // four words.
    k = context.enlarged_figure.value_or(context.current_figure.value_or(1));
  } else if (plural_figure_word(words)) {
    return actions({act::Tab{Panel::Figures}});
  } else {
    return Declines{};
  }
  // One figure at a time and only a name: bring it into view rather than
  // enlarging it.
  if (enlarge || !context.figures_one_at_a_time) {
    // The same value that advance_intent_context takes from the Enlarge action, so that a
    // following "it" means figure k.
    context.enlarged_figure = k;
    return actions({act::Enlarge{ScreenRef::numbered(k)}});
  }
  return actions({act::Figure{ScreenRef::numbered(k)}});
}

RecogniserResult recognize_scroll(const RequestWords& words, std::string_view view) {
  // The phrase must open the request: the position found has to be 0, not merely present.
  bool page_phrase = find_phrase(words, "page down") == size_t{0} || find_phrase(words, "page up") == size_t{0};
  if (!some_word_is(words, {"scroll"}) && !page_phrase) return Declines{};
  // The first match wins, so "scroll up to the top" goes to the top instead of moving by -300.
  // Down is the default when no direction is named.
  ScrollAmount amount = some_word_is(words, {"beginning", "start", "top"}) ? ScrollAmount::top()
                        : some_word_is(words, {"end", "bottom"})          ? ScrollAmount::bottom()
                        : some_word_is(words, {"up"})                     ? ScrollAmount::by(-300)
                                                                          : ScrollAmount::by(300);
  std::string area;
  // The groups are tested in order, so "scroll the answer list" moves the navigation. With no area
  // word the current view decides, and a view other than home or model gives the inputs.
  if (some_word_is(words, {"navigation", "sidebar", "menu", "list"}))
    area = "navigation";
  else if (some_word_is(words, {"inputs", "form"}))
    area = "inputs";
  else if (some_word_is(words, {"answer", "result"}))
    area = "answer";
  else if (some_word_is(words, {"explanation", "meaning"}))
    area = "explanation";
  else if (some_word_is(words, {"home", "models", "cards"}))
    area = "home";
  else if (some_word_is(words, {"model", "capabilities", "topics"}))
    area = "model";
  else
    area = view == "home" ? "home" : view == "model" ? "model" : "inputs";
  return actions({act::Scroll{std::move(area), amount}});
}

RecogniserResult recognize_resize(const RequestWords& words) {
  if (!some_word_is(words, {"size", "resize", "window"})) return Declines{};
  std::vector<uint64_t> numbers;
  for (const RequestWord& w : words) {
    std::optional<uint64_t> n = read_whole_number(w.lower);
    // A number beyond 32 bits is left out and so does not count towards the two that are required.
    if (n && *n <= std::numeric_limits<uint32_t>::max()) numbers.push_back(*n);
  }
  // Takes exactly two numbers and a separate "by" or "x": "resize to 800 by 600" is handed on as
  // "800x600", width first.
  if (numbers.size() != 2 || !some_word_is(words, {"by", "x"})) return Declines{};
  // Going through the text form applies the limits and the error sentence of parse_window_size
  // here as well.
  BasicResult<WindowSize, std::string> size = parse_window_size(fmt::format("{}x{}", numbers[0], numbers[1]));
  if (!size.ok()) return Reply{size.error()};
  return actions({act::Resize{size.value().width, size.value().height}});
}

RecogniserResult recognize_wait(const RequestWords& words) {
  if (!some_word_is(words, {"wait", "hold", "pause"})) return Declines{};
  // With no duration given, the wait lasts until the program is idle.
  if (words.size() == 1 || find_phrase(words, "until done") || find_phrase(words, "until it is done"))
    return actions({act::WaitIdle{}});
  for (size_t i = 0; i < words.size(); ++i) {
    // Tried from each word in turn; the first position that reads as a number decides, and later
    // numbers are ignored.
    std::optional<NumberReading> r = parse_number_words(words, i);
    if (!r) continue;
    // The unit words know no minutes; a number followed by a minute word is
    // read here, or "wait 2 minutes" would wait two seconds.
    std::string unit = r->unit.value_or("");
    // Index of the word after the whole reading, which may span several words.
    size_t after = i + r->words;
    if (!r->unit && after < words.size() && is_one_of(words[after].lower, {"min", "mins", "minute", "minutes"}))
      unit = "min";
    double ms;
    if (unit.empty() || unit == "s")
      ms = r->value * 1000;
    else if (unit == "ms")
      ms = r->value;
    else if (unit == "min")
      ms = r->value * 60000;
    else
      return Declines{};
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bound also keeps the cast below in range: 10 minutes are 600000 ms and pass, 11 minutes are
    // 660000 ms and do not.
    if (!(ms >= 0 && ms <= 600000)) return Reply{"a wait is at most 10 minutes"};
    // Rounded to whole milliseconds, so 1.5 seconds become 1500 and 0.4 ms becomes 0.
    return actions({act::Wait{static_cast<uint64_t>(std::round(ms))}});
  }
  return Declines{};
}

}  // namespace vq
