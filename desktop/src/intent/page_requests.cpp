// Requests that act on the open capability or on what the last question left
// on screen: compute again or reset to the worked example, show a tab, choose
// another reading or a search result, and choose what to solve for.
#include <fmt/format.h>

#include <algorithm>

#include "action/args.h"
#include "intent/cascade.h"
#include "intent/inputs.h"
#include "intent/numbers.h"
#include "intent/open_search.h"

namespace vq {
namespace {

// Wraps one action as a plan piece. With no note given, recognize_intent leaves the plan's note as
// the earlier clauses made it.
RecogniserResult single(Action action, std::optional<std::string> note = std::nullopt) {
  return PlanPiece{{std::move(action)}, std::move(note)};
}

// Returned only once a phrase has matched. It carries a sentence, so recognize_intent returns it
// at once and drops the actions already planned for earlier clauses.
Reply no_capability_open() { return Reply{"no capability is open (open one first)"}; }

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? std::string(separator) : "") + texts[i];
  return out;
}

// The position a request names. Besides ordinals and markers ("the second",
// "result 3"), a bare number right after "choose", "pick" or "select" counts:
// the ambiguous-open note tells the user to say "choose 1".
std::optional<uint64_t> named_position(const RequestWords& words, uint64_t last) {
  // Ordinals and markers win over a bare number. The result is not range-checked here, so callers
  // must refuse 0 and anything above their count.
  if (std::optional<uint64_t> position = ordinal_reference(words, last)) return position;
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (is_one_of(words[i].lower, {"choose", "pick", "select"}))
      if (std::optional<uint64_t> n = read_whole_number(words[i + 1].lower)) return n;
  return std::nullopt;
}

// Whether a number written in digits follows "choose", "pick" or "select".
bool chooses_by_digits(const RequestWords& words) {
  // Writing the bound as i + 1 keeps an empty request from wrapping the unsigned size. The
  // emptiness test matters because all_of is true of an empty word.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (is_one_of(words[i].lower, {"choose", "pick", "select"}) && !words[i + 1].lower.empty() &&
        std::all_of(words[i + 1].lower.begin(), words[i + 1].lower.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  return false;
}

// A reading of the last question, by position or the next one.
RecogniserResult reading_choice(const RequestWords& words, const std::vector<std::string>& names) {
  uint64_t m = names.size();
  std::optional<uint64_t> position = named_position(words, m);
  // A position takes precedence over these words. Without one, "show the other reading" takes
  // reading 1, the first in the list.
  if (!position && some_word_is(words, {"next", "other", "another", "alternative"}))
    return single(act::Reading{ScreenRef::numbered(1)});
  if (position) {
    // Positions count from 1, so 0 is refused as well: with three names, "choose 4" answers "there
    // are 3 other readings, not 4".
    if (*position == 0 || *position > m)
      return Reply{fmt::format("there are {} other readings, not {}", m, *position)};
    return single(act::Reading{ScreenRef::numbered(*position)});
  }
  // Neither a position nor a "next" word was given, so the reply lists the names to choose from.
  return Reply{fmt::format("which reading: {}", joined(names, "; "))};
}

}  // namespace

RecogniserResult recognize_reset(const RequestWords& words, std::string_view view) {
  std::string phrase = lower_phrase(words);
  Action action;
  // The whole clause must equal a listed phrase. "compute" alone plans act::Compute, while
  // "compute R1" declines here and can still reach recognize_target later in the cascade.
  if (is_one_of(phrase, {"go", "run", "solve", "run it", "compute", "refresh", "solve it", "evaluate", "recompute",
                         "calculate", "compute it", "solve this", "recalculate", "evaluate it", "work it out",
                         "do the math", "compute now", "compute this", "calculate it", "compute again", "calculate now",
                         "calculate this", "calculate again", "update the answer", "compute the answer",
                         "run the computation", "calculate the answer"}))
    action = act::Compute{};
  else if (is_one_of(phrase, {"undo", "reset", "revert", "restore", "reset it", "undo that", "start over",
                              "default values", "undo my changes", "original values", "reset everything",
                              "reset the inputs", "reset the values", "reset to default", "the default values",
                              "restore the example", "restore the defaults", "put the example back",
                              "reset to the defaults", "use the worked example", "use the original values",
                              "restore the worked example", "back to the worked example", "reset to the worked example",
                              "go back to the worked example"}))
    action = act::Reset{};
  else
    return Declines{};
  // The view is tested only after a phrase has matched. Testing it earlier would end requests
  // meant for other recognisers with this reply.
  if (view != "capability") return no_capability_open();
  return single(std::move(action));
}

RecogniserResult recognize_explain(const RequestWords& words, IntentContext& context) {
  std::string phrase = lower_phrase(words);
  // Left unset here; each branch below either assigns it or returns before it is read.
  Panel tab;
  if (is_one_of(phrase, {"why", "explain", "explain it", "explanation", "explain this", "what this means",
                         "what does it mean", "explain the answer", "what does this mean", "show the explanation",
                         "show what this means", "show me the explanation", "what does the answer mean"}))
    tab = Panel::Explanation;
  else if (is_one_of(phrase, {"inputs", "the inputs", "inputs tab", "show inputs", "show the inputs",
                              "show me the inputs"}))
    tab = Panel::Inputs;
  else if (is_one_of(phrase, {"figures", "the figures", "figures tab", "show figures", "show the plots",
                              "show the graphs", "show the figures", "show me the figures"}))
    tab = Panel::Figures;
  else
    return Declines{};
  if (context.view != "capability") return no_capability_open();
  std::optional<std::string> note;
  // Only the explanation tab adds a note, which recognize_intent joins to the notes of other
  // clauses.
  if (tab == Panel::Explanation) note = context.explanation_text;
  return single(act::Tab{tab}, std::move(note));
}

RecogniserResult recognize_other_reading(const RequestWords& words, IntentContext& context) {
  // One of these words is enough to claim the clause, with no verb needed, and it keeps the clause
  // on readings even when search results are on screen.
  if (some_word_is(words, {"reading", "readings", "closest", "suggestion", "alternative", "interpretation"})) {
    // The closest suggestions, when there are any, hide the other readings, so a position counts
    // within one list and never across both.
    const std::vector<std::string>& names = context.closest.empty() ? context.other_readings : context.closest;
    if (names.empty()) return Reply{"no other reading is on screen (ask a question first)"};
    return reading_choice(words, names);
  }
  bool choose = some_word_is(words, {"go", "use", "try", "pick", "open", "take", "show", "click", "choose", "select"});
  bool result = some_word_is(words, {"hit", "one", "match", "entry", "result", "results", "option", "capability"});
  // "pick", "choose" and "select" suffice alone; the weaker verbs also need a result word. So "use
  // backward euler" declines here and goes on to later readers such as recognize_set_input.
  if (!(choose && result) && !some_word_is(words, {"pick", "choose", "select"})) return Declines{};

  uint64_t s = context.search_results.size();
  if (s == 0) {
    // Search results come before the closest suggestions: "choose 2" plans act::Choose when
    // results exist, and act::Reading when only suggestions do.
    if (!context.closest.empty()) return reading_choice(words, context.closest);
    // "choose 1", as the help names it, needs a search first and says so.
    if (some_word_is(words, {"result", "results"}) || chooses_by_digits(words))
      return Reply{"there are no search results (search first)"};
    // Declining matters for clauses such as "open the capability", which pass the word test above
    // but may belong to recognize_open.
    return Declines{};
  }
  std::optional<uint64_t> position = named_position(words, s);
  // With results on screen but no position named, the clause stays available to later readers
  // instead of drawing a question.
  if (!position) return Declines{};
  if (*position == 0 || *position > s) return Reply{fmt::format("there are {} search results, not {}", s, *position)};
  return single(act::Choose{*position});
}

// Plans a solve for one named input. Every doubtful case declines rather than replies, because
// recognize_search and recognize_open come later in the cascade and may still claim the clause.
RecogniserResult recognize_target(const RequestWords& words, IntentContext& context) {
  // No phrase in this table begins another, so the claim takes just its own words: "solve for R1"
  // consumes two and leaves "R1".
  std::optional<LeadingPhrase> claim =
      leading_phrase(words, {"solve for", "find", "calculate", "compute", "get", "work out"});
  if (!claim) return Declines{};
  RequestWords rest(words.begin() + static_cast<std::ptrdiff_t>(claim->consumed), words.end());
  if (rest.empty()) return Declines{};
  // A value or an equals sign means the clause says more than which input to find, so "find R1 =
  // 5" declines.
  for (const RequestWord& w : rest)
    if (looks_numeric(w.lower) || w.lower == "=") return Declines{};
  if (!context.find_offered) return Declines{};
  // An InputReply from the match is also treated as a decline, unlike in recognize_set_input,
  // where its sentence would end the request.
  InputMatch match = match_input(context.inputs, rest);
  if (const auto* in = std::get_if<const IntentInput*>(&match)) return single(act::Find{(*in)->symbol});
  return Declines{};
}

}  // namespace vq
