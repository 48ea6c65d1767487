/*
 * Ties the words of a request to the inputs of the open capability and turns spoken values into
 * Set actions. match_input tries symbols first, through input_with_symbol, then compares the stems
 * of the phrase with those of each input's meaning. For a number, set_spoken_number runs
 * check_value_unit and hands the value and unit to set_action; to_input_units instead converts a
 * quantity to a double in the input's unit. Nothing is kept between calls, and the input pointers
 * returned point into the caller's list, so they last only while it is unchanged.
 */
#include "intent/inputs.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/unicode.h"
#include "intent/units.h"

namespace vq {
namespace {

bool has_letter_or_digit(std::string_view text) {
  for (char32_t cp : utf8_scalars(text))
    if (uchar_is_alphabetic(cp) || uchar_is_numeric(cp)) return true;
  return false;
}

// The stems a phrase is compared by: its content words split at hyphens.
std::vector<std::string> keywords_of(const RequestWords& words) {
  std::vector<std::string> keywords;
  for (const std::string& word : content_words(words))
    for (std::string& stem : hyphen_stems(word))
      if (!stem.empty()) keywords.push_back(std::move(stem));
  return keywords;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool includes_all(const std::vector<std::string>& list, const std::vector<std::string>& items) {
  return std::all_of(items.begin(), items.end(), [&](const std::string& s) { return contains(list, s); });
}

}  // namespace

const IntentInput* input_with_symbol(const std::vector<IntentInput>& inputs, const RequestWord& word) {
  for (const IntentInput& in : inputs)
    if (word.typed == in.symbol) return &in;
  // A one-letter symbol keeps its case ("C" and "c" are two inputs); a
  // longer one is named in any case ("vcc" for VCC) where it alone matches so
  // (t1 never names T1 beside t1).
  const IntentInput* named = nullptr;
  for (const IntentInput& in : inputs) {
    if (utf8_count(in.symbol) == 1 || word.lower != utf8_lower(in.symbol)) continue;
    // A second symbol that matches without case makes the word ambiguous: with inputs VCC and vcc,
    // "Vcc" names neither.
    if (named != nullptr) return nullptr;
    named = &in;
  }
  return named;
}

InputMatch match_input(const std::vector<IntentInput>& inputs, const RequestWords& words) {
  if (inputs.empty() || words.empty()) return NoInput{};
  std::vector<std::string> keywords = keywords_of(words);
  // The first word that is a symbol settles the result either way, so the comparison by meaning
  // runs only for phrases without a symbol.
  for (const RequestWord& word : words) {
    const IntentInput* in = input_with_symbol(inputs, word);
    if (!in) continue;
    // "R1 load" names R1 when load is a word of its meaning; "R1 foo" names nothing.
    std::string symbol_stem = word_stem(in->symbol);
    std::vector<std::string> meaning = text_stems(in->meaning);
    // Each keyword must be accounted for. An empty keyword list passes, so a symbol that is itself
    // a stop word still names its input.
    bool belongs = std::all_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
      return k == symbol_stem || contains(meaning, k) || k == "input" || k == "value";
    });
    if (belongs) return in;
    return NoInput{};
  }
  // A phrase of stop words alone would fit every meaning that has stems, since includes_all is
  // true for no items, so it must stop here.
  if (keywords.empty()) return NoInput{};
  std::vector<const IntentInput*> candidates;
  std::vector<const IntentInput*> exact;
  for (const IntentInput& in : inputs) {
    std::vector<std::string> meaning = text_stems(in.meaning);
    if (meaning.empty() || !includes_all(meaning, keywords)) continue;
    candidates.push_back(&in);
    // Exact means the same stems in the same order. For "resistance" with the meanings
    // "resistance" and "load resistance", both inputs are candidates but the first alone is exact,
    // so it wins.
    if (meaning == keywords) exact.push_back(&in);
  }
  if (candidates.empty()) return NoInput{};
  if (candidates.size() == 1) return candidates.front();
  if (exact.size() == 1) return exact.front();
  std::string listed;
  for (const IntentInput* in : candidates) listed += fmt::format("{}{} ({})", listed.empty() ? "" : ", ", in->symbol, in->meaning);
  return InputReply{fmt::format("\"{}\" fits more than one input: {}; name it by its symbol", typed_phrase(words), listed)};
}

std::optional<std::string> parse_input_value(const IntentInput& input, const RequestWords& words) {
  if (input.type == "boolean") {
    if (some_word_is(words, {"on", "true", "yes"})) return "true";
    if (some_word_is(words, {"false", "off", "no"})) return "false";
    return std::nullopt;
  }
  if (input.choices.empty()) return std::nullopt;
  std::string joined;
  for (const RequestWord& w : words) joined += w.lower;
  // Longest first, so that "backward euler" is not read as "euler".
  std::vector<const std::string*> options;
  for (const std::string& c : input.choices) options.push_back(&c);
  std::stable_sort(options.begin(), options.end(),
                   [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  for (const std::string* option : options) {
    // Options and words are compared without case or separators: "Backward-Euler" becomes
    // "backwardeuler", which is found in the joined words of "use backward euler". The option is
    // returned as the input spells it.
    std::string bare;
    for (char c : utf8_lower(*option))
      if (c != ' ' && c != '-' && c != '_') bare += c;
    if (joined.find(bare) != std::string::npos) return *option;
  }
  return std::nullopt;
}

CheckedValue check_value_unit(const IntentInput& input, const NumberReading& reading) {
  if (!reading.unit) {
    if (input.unit.empty()) return SetValueAndUnit{reading.text, std::nullopt};
    return SetValueAndUnit{reading.text, input.unit};
  }
  std::string unit = *reading.unit;
  if (unit == "%")
    return InputReply{fmt::format("{} takes a value, not a percentage (say \"increase {} by 10%\")", input.symbol,
                                  input.symbol)};
  // A bare prefix goes before the input's base unit, not before its prefixed one: "5 k" for an
  // input in mV becomes 5 kV. This must come before the checks below, which need a whole unit.
  if (unit == "k" || unit == "M") {
    std::optional<UnitBase> base = unit_base(input.unit);
    if (!base) return InputReply{fmt::format("{} has no unit to put \"k\" in front of", input.symbol)};
    std::string prefixed = unit + base->base;
    if (!unit_base(prefixed)) return InputReply{fmt::format("{} is not a unit", prefixed)};
    unit = std::move(prefixed);
  }
  bool takes_unit = input.has_unit || !is_one_of(input.type, {"number", "integer", ""});
  if (!takes_unit) return InputReply{fmt::format("{} is a pure number: it takes no unit ({})", input.symbol, unit)};
  // Quantities are compared only when both units have a known base; otherwise the unit goes on as
  // spoken. The number itself is not scaled here.
  std::optional<UnitBase> spoken = unit_base(unit), own = unit_base(input.unit);
  if (spoken && own && spoken->base != own->base)
    return InputReply{fmt::format("{} ({}) is in {}; {} {} is another quantity", input.symbol, input.meaning,
                                  input.unit, reading.text, unit)};
  return SetValueAndUnit{reading.text, std::move(unit)};
}

InputUnitsValue to_input_units(const IntentInput& input, const NumberReading& reading) {
  // A number without a unit counts as already in the input's unit.
  if (!reading.unit) return reading.value;
  std::optional<UnitBase> spoken = unit_base(*reading.unit);
  // Unlike check_value_unit, this cannot let an unknown unit through, because the conversion needs
  // its factor.
  if (!spoken) return InputReply{fmt::format("\"{}\" is not a unit for {}", *reading.unit, input.symbol)};
  std::optional<UnitBase> own = input.unit.empty() ? std::nullopt : unit_base(input.unit);
  if (!own) return InputReply{fmt::format("{} has no unit to compare {} with", input.symbol, *reading.unit)};
  if (spoken->base != own->base)
    return InputReply{fmt::format("{} is in {}; {} is another quantity", input.symbol, input.unit, *reading.unit)};
  // Goes through the shared base unit: 2 kV for an input in mV is 2 * 1000 / 0.001 = 2000000.
  return reading.value * spoken->factor / own->factor;
}

std::vector<std::string> content_words(const RequestWords& words) {
  std::vector<std::string> out;
  for (const RequestWord& w : words)
    if (!is_request_stop_word(w.lower) && has_letter_or_digit(w.lower)) out.push_back(w.lower);
  return out;
}

bool looks_like_symbol(const RequestWords& words) {
  if (words.size() != 1) return false;
  const std::string& t = words[0].typed;
  // The length counts bytes. One digit is enough below, so "x0" passes and so does "42"; without a
  // digit it takes two or more ASCII capitals, so "VCC" passes but "R" and "Vcc" do not.
  if (t.size() > 6) return false;
  bool digit = std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  bool capitals = t.size() >= 2 && std::all_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return digit || capitals;
}

std::string typed_phrase(const RequestWords& words) {
  std::string out;
  for (const RequestWord& w : words) {
    if (!out.empty()) out += ' ';
    out += w.typed;
  }
  return out;
}

std::string input_symbols_text(const std::vector<IntentInput>& inputs) {
  std::string out;
  for (const IntentInput& in : inputs) out += (out.empty() ? "" : ", ") + in.symbol;
  return out;
}

Action set_action(std::string_view symbol, std::string value, std::optional<std::string> unit) {
  return act::Set{std::string(symbol), std::move(value), std::move(unit)};
}

RecogniserResult set_spoken_number(const IntentInput& input, const NumberReading& reading) {
  CheckedValue checked = check_value_unit(input, reading);
  // The reply has to be handled first, since std::get throws when the variant holds the other
  // type.
  if (const auto* reply = std::get_if<InputReply>(&checked)) return Reply{reply->sentence};
  SetValueAndUnit& v = std::get<SetValueAndUnit>(checked);
  return PlanPiece{{set_action(input.symbol, std::move(v.value), std::move(v.unit))}, std::nullopt};
}

Reply no_capability_open(const RequestWords& phrase) {
  return Reply{fmt::format("no capability is open, so there is no input \"{}\" (open one first)", typed_phrase(phrase))};
}

}  // namespace vq
