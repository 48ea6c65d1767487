// Questions about what the window shows: where the user is, which theme is
// on, what the answer is, and the value of a named output or input. Every
// answer is a sentence shown with an empty plan; what cannot be answered
// from the screen is left to the later recognisers and the question reader.
#include <fmt/format.h>

#include <algorithm>

#include "base/unicode.h"
#include "data/model_data.h"
#include "intent/cascade.h"
#include "intent/inputs.h"
#include "intent/open_search.h"

namespace vq {
namespace {

RecogniserResult note(std::string text) { return PlanPiece{{}, std::move(text)}; }

RecogniserResult screen_answer(const IntentContext& c) {
  std::string path;
  for (const std::string& name : c.path_names) path += (path.empty() ? "" : " / ") + name;
  return note(fmt::format("On screen: {}.", path.empty() ? "the home page" : path));
}

std::string unit_part(const std::string& unit) { return unit.empty() ? std::string() : " " + unit; }

// "Period T is 2.5 s.": the meaning with its first letter upper-cased, then
// the symbol; the symbol alone when there is no meaning.
std::string value_sentence(const IntentAnswerValue& v) {
  std::string name = v.symbol;
  if (!v.meaning.empty()) {
    std::optional<Utf8Scalar> first = utf8_decode(v.meaning, 0);
    size_t len = first ? first->len : 1;
    std::string head = first ? uchar_upper_full(first->cp) : v.meaning.substr(0, 1);
    name = head + v.meaning.substr(len) + " " + v.symbol;
  }
  return fmt::format("{} is {}{}.", name, v.value, unit_part(v.unit));
}

bool contains_all(const std::vector<std::string>& list, const std::vector<std::string>& items) {
  return std::all_of(items.begin(), items.end(),
                     [&](const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); });
}

bool is_left_out(std::string_view w) {
  return is_one_of(w, {"?", "to", "be", "on", "at", "now", "out", "set", "here", "come", "used", "equal", "shown",
                       "right", "given", "typed", "equals", "screen", "entered", "currently"});
}

RecogniserResult input_sentence(const IntentInput& in) {
  return note(fmt::format("{} ({}) is set to {}{}.", in.symbol, in.meaning, in.value, unit_part(in.unit)));
}

}  // namespace

RecogniserResult recognize_on_screen(const RequestWords& words, IntentContext& c) {
  // Whole questions.
  RequestWords asked;
  for (const RequestWord& w : words)
    if (w.lower != "?") asked.push_back(w);
  if (is_one_of(lower_phrase(asked), {"where am i", "what's open", "what is open", "what is this", "what's on screen",
                                      "what is on screen", "what page is this", "what am i looking at",
                                      "which capability is this"}))
    return screen_answer(c);

  // 1-3. A question phrase, then what it asks about: no number, no "=".
  std::optional<LeadingPhrase> claim = leading_phrase(
      words, {"what is", "what's", "whats", "what are", "how much is", "how big is", "how large is", "how high is",
              "tell me", "show me", "give me", "read me", "say", "what does", "what value is", "what was", "how much",
              "what", "value of"});
  if (!claim) return Declines{};
  RequestWords rest;
  for (size_t i = claim->consumed; i < words.size(); ++i)
    if (!is_left_out(words[i].lower)) rest.push_back(words[i]);
  if (rest.empty()) return Declines{};
  for (const RequestWord& w : rest)
    if (looks_numeric(w.lower) || w.lower == "=") return Declines{};
  std::vector<std::string> content = content_words(rest);
  if (content.size() > 6) return Declines{};

  // 4-7. The page and the theme need no capability.
  std::string subject = lower_phrase(rest);
  while (subject.rfind("the ", 0) == 0) subject.erase(0, 4);
  while (subject.rfind("a ", 0) == 0) subject.erase(0, 2);
  if (is_one_of(subject, {"open", "this", "this page", "where am i"})) return screen_answer(c);
  if (is_one_of(subject, {"theme", "mode"})) return note(fmt::format("The {} theme.", c.dark ? "dark" : "light"));
  if (c.view != "capability") return Declines{};
  bool refused = c.answer_state == "refused";

  // 8. The answer as a whole.
  if (is_one_of(subject, {"it", "answer", "result", "output"})) {
    if (refused) return note(fmt::format("There is no number: {}", c.answer_message));
    if (!c.answer_values.empty()) return note(value_sentence(c.answer_values.front()));
    return Declines{};
  }

  // 9. One quantity, by its symbol or the words of its meaning.
  std::vector<std::string> query;
  for (const std::string& word : content)
    for (std::string& stem : hyphen_stems(word))
      if (!stem.empty()) query.push_back(std::move(stem));
  const IntentAnswerValue* symbol_match = nullptr;
  for (const IntentAnswerValue& v : c.answer_values) {
    std::string symbol = utf8_lower(v.symbol);
    if (std::any_of(rest.begin(), rest.end(), [&](const RequestWord& w) { return w.lower == symbol; })) {
      symbol_match = &v;
      break;
    }
  }
  // An input named by its one-letter symbol is not to be found in the
  // one-letter stems of the outputs' meanings ("k" in "sqrt(k/m)").
  if (!symbol_match && content.size() == 1) {
    bool symbol_named = std::any_of(rest.begin(), rest.end(),
                                    [&](const RequestWord& w) { return input_with_symbol(c.inputs, w) != nullptr; });
    InputMatch match = match_input(c.inputs, rest);
    if (const auto* in = std::get_if<const IntentInput*>(&match); in && symbol_named) return input_sentence(**in);
  }

  std::vector<const IntentAnswerValue*> candidates, exact;
  if (!query.empty()) {
    for (const IntentAnswerValue& v : c.answer_values) {
      std::vector<std::string> meaning = text_stems(v.meaning);
      if (!contains_all(meaning, query)) continue;
      candidates.push_back(&v);
      if (meaning == query) exact.push_back(&v);
    }
  }
  const IntentAnswerValue* chosen = nullptr;
  if (candidates.size() == 1 || exact.size() == 1) {
    // A symbol beats the meanings only when it is the whole question: in
    // "the damping ratio" the output "damping" is one word of the meaning.
    if (symbol_match && content.size() == 1)
      chosen = symbol_match;
    else
      chosen = candidates.size() == 1 ? candidates.front() : exact.front();
  } else if (candidates.empty()) {
    chosen = symbol_match;
    if (!chosen) {
      if (refused && !query.empty() && c.open_path) {
        if (auto parts = split_path(*c.open_path)) {
          if (const CapData* data = capability_data_of_path(parts->first, parts->second)) {
            for (const Output& out : data->outputs) {
              std::string symbol = utf8_lower(out.symbol);
              bool named = contains_all(text_stems(out.meaning), query) ||
                           std::any_of(rest.begin(), rest.end(), [&](const RequestWord& w) { return w.lower == symbol; });
              if (named) return note(fmt::format("There is no {} for these inputs: {}", out.meaning, c.answer_message));
            }
          }
        }
      }
      InputMatch match = match_input(c.inputs, rest);
      if (const auto* in = std::get_if<const IntentInput*>(&match)) return input_sentence(**in);
      return Declines{};
    }
  } else {
    std::string listed;
    for (const IntentAnswerValue* v : candidates) listed += fmt::format("{}{} ({})", listed.empty() ? "" : ", ", v->meaning, v->symbol);
    return note(fmt::format("Which one: {}?", listed));
  }
  if (refused) return note(fmt::format("There is no {} now: {}", chosen->meaning, c.answer_message));
  return note(value_sentence(*chosen));
}

}  // namespace vq
