#include "ask/qualifiers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ask/values.h"
#include "base/numtext.h"
#include "py/pyfrac.h"

namespace vq {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kWeek = 7 * kDay;

constexpr TimeUnit kSecond{"second", "seconds", TimeFamily::Clock, 1};
constexpr TimeUnit kMinuteUnit{"minute", "minutes", TimeFamily::Clock, kMinute};
constexpr TimeUnit kHourUnit{"hour", "hours", TimeFamily::Clock, kHour};
constexpr TimeUnit kDayUnit{"day", "days", TimeFamily::Clock, kDay};
constexpr TimeUnit kWeekUnit{"week", "weeks", TimeFamily::Clock, kWeek};
constexpr TimeUnit kMonth{"month", "months", TimeFamily::Calendar, 1};
constexpr TimeUnit kYear{"year", "years", TimeFamily::Calendar, 12};

struct TimeWord {
  std::string_view word;
  const TimeUnit* unit;
};

// Spelt out, in the plural and abbreviated. No single letter but s and h,
// which the unit table reads so as well: d, m and y are names of quantities.
constexpr std::array<TimeWord, 26> kTimeWords = {{
    {"second", &kSecond},     {"seconds", &kSecond},    {"sec", &kSecond},      {"secs", &kSecond},
    {"s", &kSecond},          {"minute", &kMinuteUnit}, {"minutes", &kMinuteUnit}, {"min", &kMinuteUnit},
    {"mins", &kMinuteUnit},   {"hour", &kHourUnit},     {"hours", &kHourUnit},  {"hr", &kHourUnit},
    {"hrs", &kHourUnit},      {"h", &kHourUnit},        {"day", &kDayUnit},     {"days", &kDayUnit},
    {"week", &kWeekUnit},     {"weeks", &kWeekUnit},    {"wk", &kWeekUnit},     {"wks", &kWeekUnit},
    {"month", &kMonth},       {"months", &kMonth},      {"year", &kYear},       {"years", &kYear},
    {"yr", &kYear},           {"yrs", &kYear},
}};

// Words after a number that change what it means in a way this reader does
// not read: longer spans of time, and multipliers the tokenizer could not
// join to the number (2e3 million).
constexpr std::string_view kUnreadWords[] = {
    "decade",  "decades",  "century",  "centuries", "millennium", "millennia", "fortnight", "fortnights",
    "dozen",   "dozens",   "hundred",  "hundreds",  "thousand",   "thousands", "million",   "millions",
    "billion", "billions", "trillion", "trillions"};

// Words after a number or a percent that make it a rate per the unit of time
// after them: "per hour", "a year", "each day", "every month".
constexpr std::string_view kPerWords[] = {"per", "a", "an", "each", "every"};

constexpr std::string_view kDoublingWords[] = {"doubles", "double", "doubling", "doubled"};
constexpr std::string_view kHalvingWords[] = {"halves", "halve", "halving", "halved"};
// Words between a half-life or a doubling time and its number.
constexpr std::string_view kLinkWords[] = {"of", "is", "was", "=", ":", "equals", "about", "approximately"};

constexpr std::string_view kDecayWords[] = {
    "decay",    "decays",    "decaying",  "decayed",   "decrease", "decreases", "decreasing", "decreased",
    "decline",  "declines",  "declining", "declined",  "loss",     "losses",    "lose",       "loses",
    "losing",   "lost",      "shrink",    "shrinks",   "shrinking", "diminish", "diminishes", "diminishing"};
constexpr std::string_view kGrowthWords[] = {"growth", "grow",      "grows",      "growing", "grew",
                                             "increase", "increases", "increasing", "increased"};

template <size_t N>
bool one_of(const std::string_view (&words)[N], std::string_view w) {
  return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

bool is_word(const QuestionTokens& t, size_t k) { return k < t.size() && t[k].kind == TokenKind::Word; }

// Whether the word at k names the next given rather than qualifying the
// number before it: "t = 5 h = 0.1", "r = 0.1 K: 500", "t = 5 s is 3", and
// after a short name its value ("n 10 h 0.1").
bool names_next_given(const QuestionTokens& t, size_t k) {
  if (k + 1 >= t.size()) return false;
  const QuestionToken& next = t[k + 1];
  if (next.text == "=") return true;
  const bool value_after = k + 2 < t.size() && (t[k + 2].kind == TokenKind::Number || t[k + 2].kind == TokenKind::Group);
  if ((next.text == ":" || next.lower == "is") && value_after) return true;
  return next.kind == TokenKind::Number && char_count(t[k].lower) <= 3;
}

// The unit of time of a unit the unit table reads ("h", "yr^-1", "day^-1"),
// with its power of time; absent for any other unit.
std::optional<std::pair<const TimeUnit*, int>> time_of_unit(const UnitReading& unit) {
  const Dimension& d = unit.unit.dims;
  const Exponent time = d[BaseDim::Time];
  Dimension rest = d;
  rest[BaseDim::Time] = Exponent{};
  if (!is_dimensionless(rest) || time.den != 1 || (time.num != 1 && time.num != -1) || unit.unit.offset != 0)
    return std::nullopt;
  const double seconds = time.num == 1 ? unit.unit.scale : 1 / unit.unit.scale;
  static constexpr const TimeUnit* kBySeconds[] = {&kSecond, &kMinuteUnit, &kHourUnit, &kDayUnit, &kWeekUnit};
  for (const TimeUnit* u : kBySeconds)
    if (close(seconds, static_cast<double>(u->size))) return std::make_pair(u, static_cast<int>(time.num));
  // The unit table's year is the Julian year of 365.25 days.
  if (close(seconds, 365.25 * kDay)) return std::make_pair(&kYear, static_cast<int>(time.num));
  return std::nullopt;
}

bool appears(std::string_view text, std::string_view word) { return lower_text(text).find(word) != std::string::npos; }

}  // namespace

const TimeUnit* time_unit_word(std::string_view lower) {
  if (lower == "annum") return &kYear;
  for (const TimeWord& w : kTimeWords)
    if (w.word == lower) return w.unit;
  return nullptr;
}

NumberQualifier qualifier_after(const QuestionTokens& t, size_t last) {
  NumberQualifier q;
  const size_t n = t.size();
  size_t k = last + 1;
  if (k < n && t[k].text == "%") {
    q.percent = true;
    q.extent = 1;
    q.written = "%";
    ++k;
  } else if (is_word(t, k) && t[k].lower == "percent") {
    q.percent = true;
    q.extent = 1;
    q.written = " " + t[k].text;
    ++k;
  } else if (is_word(t, k) && t[k].lower == "per" && is_word(t, k + 1) && t[k + 1].lower == "cent") {
    q.percent = true;
    q.extent = 2;
    q.written = " " + t[k].text + " " + t[k + 1].text;
    k += 2;
  }

  // "per capita" and "per unit time" say nothing of the number's unit.
  while (is_word(t, k) && t[k].lower == "per" && is_word(t, k + 1)) {
    size_t j = k + 1;
    if (t[j].lower == "unit") {
      if (is_word(t, j + 1) && t[j + 1].lower == "of") ++j;
      if (!is_word(t, j + 1) || t[j + 1].lower != "time") break;
      ++j;
    } else if (t[j].lower != "capita") {
      break;
    }
    for (; k <= j; ++k) q.written += " " + t[k].text;
    q.extent = k - last - 1;
  }

  const bool slash = k < n && t[k].kind == TokenKind::Symbol && t[k].text == "/";
  if (slash || (is_word(t, k) && one_of(kPerWords, t[k].lower))) {
    if (is_word(t, k + 1) && !names_next_given(t, k + 1)) {
      if (const TimeUnit* unit = time_unit_word(t[k + 1].lower)) {
        q.time_power = -1;
        q.unit = unit;
        q.extent += 2;
        q.written += (slash ? "/" : " " + t[k].text + " ") + t[k + 1].text;
        return q;
      }
      if (t[k].lower == "per") {
        q.extent += 2;
        q.unread = t[k].text + " " + t[k + 1].text;
        return q;
      }
    }
    if (t[k].lower == "per") {
      q.extent += 1;
      q.unread = t[k].text;
    }
    return q;
  }
  if (q.percent) return q;

  if (is_word(t, k) && !names_next_given(t, k)) {
    if (const TimeUnit* unit = time_unit_word(t[k].lower)) {
      q.time_power = 1;
      q.unit = unit;
      q.extent = 1;
      q.written = " " + t[k].text;
      return q;
    }
    if (one_of(kUnreadWords, t[k].lower)) {
      q.extent = 1;
      q.unread = t[k].text;
      return q;
    }
  }
  if (std::optional<UnitReading> unit = read_unit_after(t, last)) {
    if (std::optional<std::pair<const TimeUnit*, int>> time = time_of_unit(*unit)) {
      q.unit = time->first;
      q.time_power = time->second;
      q.extent = unit->tokens;
      q.written = " " + unit->text;
    }
  }
  return q;
}

CharacteristicTime characteristic_before(const QuestionTokens& t, size_t position) {
  CharacteristicTime c;
  if (position >= 2 && t[position - 1].kind == TokenKind::Word && t[position - 1].lower == "every") {
    // "doubles every 5", "halves in mass every 3": the verb a few words before.
    constexpr size_t kMostBetween = 3;
    for (size_t k = position - 1, seen = 0; k-- > 0 && seen <= kMostBetween; ++seen) {
      if (t[k].kind != TokenKind::Word) break;
      const Characteristic kind = one_of(kDoublingWords, t[k].lower)  ? Characteristic::Doubling
                                  : one_of(kHalvingWords, t[k].lower) ? Characteristic::Halving
                                                                      : Characteristic::None;
      if (kind == Characteristic::None) continue;
      c.kind = kind;
      c.every = true;
      c.first = k;
      for (size_t j = k; j < position; ++j) c.phrase += (j > k ? " " : "") + t[j].text;
      return c;
    }
    return c;
  }
  // "a half-life of 3", "the doubling time is 5", "half-life: 3".
  size_t k = position;
  for (size_t skipped = 0; k > 0 && skipped < 2 && one_of(kLinkWords, t[k - 1].lower); ++skipped) --k;
  if (k == 0 || t[k - 1].kind != TokenKind::Word) return c;
  const std::string& w = t[k - 1].lower;
  size_t first = k - 1;
  if (w == "half-life" || w == "halflife") {
    c.kind = Characteristic::Halving;
  } else if (w == "doubling-time") {
    c.kind = Characteristic::Doubling;
  } else if (first > 0 && t[first - 1].kind == TokenKind::Word &&
             ((w == "life" && t[first - 1].lower == "half") || (w == "time" && t[first - 1].lower == "doubling"))) {
    c.kind = w == "life" ? Characteristic::Halving : Characteristic::Doubling;
    --first;
  } else {
    return c;
  }
  c.first = first;
  for (size_t j = first; j < position; ++j) c.phrase += (j > first && t[j].after_space ? " " : "") + t[j].text;
  return c;
}

bool says_decay(const QuestionTokens& tokens) {
  bool decay = false;
  for (const std::string& w : question_words(tokens)) {
    if (one_of(kGrowthWords, w)) return false;
    decay = decay || one_of(kDecayWords, w);
  }
  return decay;
}

bool is_signed_rate(const ProcedureSpec& procedure, const InputSpec& input) {
  const std::vector<std::string> words = question_words(tokenize_question(input.meaning));
  if (std::find(words.begin(), words.end(), "rate") == words.end()) return false;
  if (std::find(words.begin(), words.end(), "negative") != words.end()) return true;
  // An assumption "k != 0" or "k < 0 decay" lets the rate be negative.
  for (const std::string& a : procedure.assumptions) {
    const QuestionTokens at = tokenize_question(a);
    for (size_t k = 0; k + 2 < at.size(); ++k) {
      if (at[k].text != input.symbol) continue;
      const bool unequal = at[k + 1].text == "!" && at[k + 2].text == "=" && k + 3 < at.size() && at[k + 3].number == 0;
      const bool below = at[k + 1].text == "<" && at[k + 2].number == 0;
      if (unequal || below) return true;
    }
  }
  return false;
}

const InputSpec* characteristic_input(const ProcedureSpec& procedure, Characteristic kind) {
  if (kind == Characteristic::None) return nullptr;
  const std::string_view words = kind == Characteristic::Halving ? "half-life" : "doubling time";
  for (const InputSpec& in : procedure.inputs)
    if ((in.type.empty() || in.type == "number") && appears(in.meaning, words)) return &in;
  return nullptr;
}

const TimeUnit* counted_time_unit(const InputSpec& input) {
  for (const std::string& w : question_words(tokenize_question(input.meaning)))
    for (const TimeWord& t : kTimeWords)
      if (t.word == w && w == t.unit->plural) return t.unit;
  return nullptr;
}

int time_power_of_meaning(std::string_view meaning) {
  const std::vector<std::string> words = question_words(tokenize_question(meaning));
  auto has = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  if (has("rate")) return -1;
  if (has("time") || has("age") || has("period") || appears(meaning, "half-life")) return 1;
  // The constant of a law in time, "cooling constant", "drain constant", is
  // a rate; a constant forcing or a volume (constant) is not.
  const QuestionTokens t = tokenize_question(meaning);
  for (size_t k = 1; k < t.size(); ++k)
    if (t[k].lower == "constant" && t[k - 1].kind == TokenKind::Word) return -1;
  return 0;
}

namespace {

// The exact value of a typed number ("0.04", "2e6", "8/3").
Rational exact_value(const std::string& typed) {
  PyResultOf<Rational> q = fraction_from_text(typed);
  if (q.ok()) return q.value();
  std::optional<double> x = parse_decimal_double(typed);
  return x && std::isfinite(*x) ? Rational::from_double(*x) : Rational(0);
}

}  // namespace

TimesInOneUnit times_in_one_unit(const std::vector<TimedValue>& timed) {
  TimesInOneUnit out;
  if (timed.empty()) return out;
  for (const TimedValue& a : timed) {
    for (const TimedValue& b : timed) {
      if (a.unit->family == b.unit->family) continue;
      out.doubt = a.symbol + " is in " + std::string(a.unit->plural) + " and " + b.symbol + " in " +
                  std::string(b.unit->plural) + ", which this reader does not bring to one unit";
      return out;
    }
  }
  // A rate keeps the unit it is stated in (k per month, so t in months);
  // times alone go to the smallest unit, which their conversion multiplies.
  const TimedValue* chosen = nullptr;
  for (const TimedValue& v : timed)
    if (v.power < 0 && v.characteristic == Characteristic::None && (!chosen || v.position < chosen->position)) chosen = &v;
  if (chosen == nullptr)
    for (const TimedValue& v : timed)
      if (!chosen || v.unit->size < chosen->unit->size) chosen = &v;
  out.unit = chosen->unit;
  const std::string in_unit = " in " + std::string(out.unit->plural);
  for (const TimedValue& v : timed) {
    const bool converted = v.unit != out.unit;
    const Rational ratio = Rational(v.unit->size) / Rational(out.unit->size);
    if (v.characteristic != Characteristic::None) {
      // The time itself, then the rate it gives.
      const double time = (exact_value(v.typed) * ratio).to_double();
      const bool halving = v.characteristic == Characteristic::Halving;
      const double rate = (halving ? -std::log(2.0) : std::log(2.0)) / time;
      out.values.emplace_back(v.symbol, InputValue(rate));
      out.notes.emplace_back(v.symbol, v.written + (converted ? in_unit : "") + ": " + (halving ? "-" : "") +
                                           "ln 2 / " + double_to_shortest(time));
      continue;
    }
    if (!converted) {
      out.values.emplace_back(v.symbol, stated_number(v.typed, exact_value(v.typed).to_double()));
      out.notes.emplace_back(v.symbol, v.written == v.typed + " " + v.words ? v.words : v.written);
      continue;
    }
    const Rational exact = v.power > 0 ? exact_value(v.typed) * ratio : exact_value(v.typed) / ratio;
    out.values.emplace_back(v.symbol, InputValue(exact.to_double()));
    out.notes.emplace_back(v.symbol, v.written + in_unit);
  }
  return out;
}

void add_read_note(ReadNotes& notes, const std::string& symbol, std::string_view note) {
  auto it = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.first == symbol; });
  if (it == notes.end()) {
    notes.emplace_back(symbol, std::string(note));
  } else {
    it->second += ", ";
    it->second += note;
  }
}

namespace {

// The value negated when it is a number above zero, its typed digits kept;
// absent for anything else.
std::optional<InputValue> negated_if_positive(const InputValue& value) {
  switch (input_tag(value)) {
    case InputTag::Float: {
      const double x = std::get<double>(value);
      if (x > 0) return InputValue(-x);
      return std::nullopt;
    }
    case InputTag::Int: {
      const int64_t x = std::get<int64_t>(value);
      if (x > 0) return InputValue(-x);
      return std::nullopt;
    }
    case InputTag::Json: {
      const JsonValue& j = std::get<JsonValue>(value);
      if (!j.is_number() || !(json_number_or_nan(j) > 0)) return std::nullopt;
      std::optional<JsonValue> negative = json_number("-" + j.number_text());
      if (!negative) return std::nullopt;
      return InputValue(std::in_place_index<3>, std::move(*negative));
    }
    case InputTag::Text: {
      const std::string& text = std::get<std::string>(value);
      PyResultOf<Rational> q = fraction_from_text(text);
      if (!q.ok() || q.value().sign() <= 0) return std::nullopt;
      return InputValue("-" + text);
    }
  }
  return std::nullopt;
}

}  // namespace

void read_decay_signs(const ProcedureSpec& procedure, const QuestionTokens& tokens, GivenInputs& inputs,
                      ReadNotes& notes) {
  if (!says_decay(tokens)) return;
  for (std::pair<std::string, InputValue>& given : inputs) {
    const std::string& symbol = given.first;
    auto input = std::find_if(procedure.inputs.begin(), procedure.inputs.end(),
                              [&](const InputSpec& in) { return in.symbol == symbol; });
    if (input == procedure.inputs.end() || !is_signed_rate(procedure, *input)) continue;
    if (std::optional<InputValue> negative = negated_if_positive(given.second)) {
      given.second = std::move(*negative);
      add_read_note(notes, symbol, "a decay");
    }
  }
}

}  // namespace vq
