#include "intent/recognize.h"

#include <fmt/format.h>

#include <algorithm>

#include "action/args.h"
#include "base/unicode.h"
#include "intent/cascade.h"
#include "intent/cleanup.h"
#include "intent/numbers.h"

namespace vq {
namespace {

// Whether a number with a unit other than "%" begins at the position.
bool quantity_at(const RequestWords& words, size_t i) {
  std::optional<NumberReading> r = parse_number_words(words, i);
  return r && r->unit && *r->unit != "%";
}

// The quantities written in the words, each counted once: a number that
// begins inside a number read from the word before is not another.
size_t count_quantities(const RequestWords& words) {
  size_t count = 0;
  for (size_t i = 0; i < words.size(); ++i)
    if (quantity_at(words, i) && (i == 0 || !parse_number_words(words, i - 1))) ++count;
  return count;
}

bool has_word_letter(const std::string& word) {
  for (char32_t cp : utf8_scalars(word))
    if (is_word_letter(cp)) return true;
  return false;
}

IntentResult ask_whole(std::string_view trimmed) {
  return IntentPlan{{act::Ask{std::string(trimmed)}}, std::nullopt};
}

IntentResult fallback(const RequestWords& words, std::string_view trimmed) {
  if (reads_like_question(words)) return ask_whole(trimmed);
  return IntentReply{fmt::format("Not understood: \"{}\". {}", trimmed, intent_help_text())};
}

// The clauses of the request: runs of words between ",", ";", "and", "then"
// and "after that"; "?" belongs to none.
std::vector<RequestWords> split_clauses(const RequestWords& words) {
  std::vector<RequestWords> clauses(1);
  auto end_clause = [&] {
    if (!clauses.back().empty()) clauses.emplace_back();
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i].lower;
    if (w == "," || w == ";" || w == "and" || w == "then") {
      end_clause();
    } else if (w == "after" && i + 1 < words.size() && words[i + 1].lower == "that") {
      end_clause();
      ++i;
    } else if (w != "?") {
      clauses.back().push_back(words[i]);
    }
  }
  if (clauses.back().empty()) clauses.pop_back();
  return clauses;
}

}  // namespace

std::vector<ClauseReader> intent_cascade() {
  using Later = std::span<const std::string>;
  return {
      [](const RequestWords& w, IntentContext& c, Later) { return answer_whole_phrase(w, c); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_reset(w, c.view); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_explain(w, c); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_on_screen(w, c); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_other_reading(w, c); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_change_value(w, c); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_set_input(w, c); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_figure_step(w, c); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_scroll(w, c.view); },
      [](const RequestWords& w, IntentContext&, Later) { return recognize_resize(w); },
      [](const RequestWords& w, IntentContext&, Later) { return recognize_wait(w); },
      [](const RequestWords& w, IntentContext& c, Later) { return recognize_target(w, c); },
      [](const RequestWords& w, IntentContext&, Later) { return recognize_search(w); },
      [](const RequestWords& w, IntentContext& c, Later later) { return recognize_open(w, later, c.bridge); },
  };
}

IntentResult recognize_intent(std::string_view text, const JsonValue& snapshot, const IntentBridge& bridge) {
  return recognize_intent(text, snapshot, bridge, intent_cascade());
}

IntentResult recognize_intent(std::string_view text, const JsonValue& snapshot, const IntentBridge& bridge,
                              const std::vector<ClauseReader>& readers) {
  // 1. The request as typed, trimmed, is what a reply quotes and Ask carries.
  std::string_view trimmed = trim_ws(text);
  if (trimmed.empty()) return IntentReply{fmt::format("Say what to do. {}", intent_help_text())};
  // 2-4. Words, without the polite ones around the command.
  RequestWords words = split_request(trimmed);
  strip_politeness(words);
  // 5-6. The context; a foreign action anywhere refuses the whole request.
  IntentContext context = intent_context_from_snapshot(snapshot, &bridge);
  if (std::optional<std::string> refusal = refuse_foreign_action(words)) return IntentReply{std::move(*refusal)};
  // 7. A science question goes to the question reader whole, "and" or not.
  if (count_quantities(words) >= 2 &&
      some_word_is(words, {"?", "how", "what", "find", "which", "compute", "estimate", "calculate", "determine"}) &&
      reads_like_question(words))
    return ask_whole(trimmed);
  // 8-9. Clauses, each cleaned on its own.
  std::vector<RequestWords> clauses;
  for (RequestWords& clause : split_clauses(words)) {
    strip_politeness(clause);
    if (!clause.empty()) clauses.push_back(std::move(clause));
  }
  // 10. Each clause by the first reader that claims it. The later symbols of
  // a clause are the tail of the request's symbols that follows its own, so
  // they are gathered once: a long request costs in proportion to its length.
  std::vector<std::string> symbols;
  std::vector<size_t> later_from;  // for each clause, where the symbols of the clauses after it begin
  later_from.reserve(clauses.size());
  for (const RequestWords& clause : clauses) {
    size_t first = symbols.size();
    for (std::string& symbol : symbol_like_words(clause)) symbols.push_back(std::move(symbol));
    // "set m to 4" names its input as surely as "set R1 to 4" does.
    if (std::optional<std::string> set = input_word_set(clause))
      if (std::find(symbols.begin() + static_cast<std::ptrdiff_t>(first), symbols.end(), *set) == symbols.end())
        symbols.push_back(std::move(*set));
    later_from.push_back(symbols.size());
  }
  IntentPlan plan;
  plan.actions.reserve(clauses.size());  // a clause plans one action as a rule
  for (size_t k = 0; k < clauses.size(); ++k) {
    std::span<const std::string> later_symbols = std::span<const std::string>(symbols).subspan(later_from[k]);
    RecogniserResult result = Declines{};
    for (const ClauseReader& read : readers) {
      result = read(clauses[k], context, later_symbols);
      if (!std::holds_alternative<Declines>(result)) break;
    }
    if (const auto* reply = std::get_if<Reply>(&result)) {
      if (reply->sentence) return IntentReply{*reply->sentence};
      return fallback(words, trimmed);
    }
    if (std::holds_alternative<Declines>(result)) return fallback(words, trimmed);
    PlanPiece& piece = std::get<PlanPiece>(result);
    for (Action& action : piece.actions) {
      advance_intent_context(context, action);
      plan.actions.push_back(std::move(action));
    }
    if (piece.note) plan.note = plan.note ? fmt::format("{} {}", *plan.note, *piece.note) : *piece.note;
  }
  // 11-12. A plan with something in it, or the fallback.
  if (!plan.actions.empty() || plan.note) return plan;
  return fallback(words, trimmed);
}

bool reads_like_question(const RequestWords& words) {
  if (some_word_is(words, {"tab", "app", "menu", "mode", "page", "theme", "click", "button", "window", "screen",
                           "scroll", "figure", "search", "sidebar", "screenshot", "navigation"}))
    return false;
  bool number_mark = some_word_is(words, {"="});
  for (size_t i = 0; i < words.size() && !number_mark; ++i) number_mark = quantity_at(words, i);
  bool question_start = false;
  if (!words.empty()) {
    for (std::string_view start : {"a", "is", "an", "if", "how", "why", "what", "find", "when", "does", "which",
                                   "solve", "derive", "compute", "explain", "estimate", "calculate", "determine"})
      question_start = question_start || words.front().lower == start;
  }
  size_t letter_words = 0;
  for (const RequestWord& w : words) letter_words += has_word_letter(w.typed);
  if ((question_start && letter_words >= 4) || (number_mark && letter_words >= 3)) return true;
  if (some_word_is(words, {"?"})) return letter_words >= 4;
  return false;
}

bool mentions_word(const RequestWords& words, std::string_view target) {
  std::string stem = word_stem(target);
  for (const RequestWord& w : words)
    if (word_stem(w.lower) == stem) return true;
  return false;
}

bool has_this_that_it(const RequestWords& words) { return some_word_is(words, {"this", "that", "it"}); }

}  // namespace vq
