#include "ask/qualifiers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ask/lexicon.h"
#include "ask/values.h"
#include "ask/words.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "py/pyfrac.h"

namespace vq {

namespace {

// The clock counts in microseconds, so that a millisecond is a whole number.
constexpr int64_t kMicrosecond = 1;
constexpr int64_t kMillisecond = 1000;
constexpr int64_t kSecondSize = 1000 * kMillisecond;
constexpr int64_t kMinute = 60 * kSecondSize;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kWeek = 7 * kDay;

constexpr TimeUnit kMicrosecondUnit{"microsecond", "microseconds", TimeFamily::Clock, kMicrosecond};
constexpr TimeUnit kMillisecondUnit{"millisecond", "milliseconds", TimeFamily::Clock, kMillisecond};
constexpr TimeUnit kSecond{"second", "seconds", TimeFamily::Clock, kSecondSize};
constexpr TimeUnit kMinuteUnit{"minute", "minutes", TimeFamily::Clock, kMinute};
constexpr TimeUnit kHourUnit{"hour", "hours", TimeFamily::Clock, kHour};
constexpr TimeUnit kDayUnit{"day", "days", TimeFamily::Clock, kDay};
constexpr TimeUnit kWeekUnit{"week", "weeks", TimeFamily::Clock, kWeek};
constexpr TimeUnit kFortnight{"fortnight", "fortnights", TimeFamily::Clock, 2 * kWeek};
constexpr TimeUnit kMonth{"month", "months", TimeFamily::Calendar, 1};
constexpr TimeUnit kQuarter{"quarter", "quarters", TimeFamily::Calendar, 3};
constexpr TimeUnit kYear{"year", "years", TimeFamily::Calendar, 12};

constexpr const TimeUnit* kUnits[] = {&kMicrosecondUnit, &kMillisecondUnit, &kSecond, &kMinuteUnit, &kHourUnit,
                                      &kDayUnit, &kWeekUnit, &kFortnight, &kMonth, &kQuarter, &kYear};

struct TimeWord {
  std::string_view word;
  const TimeUnit* unit;
};

// Spelt out, in the plural and abbreviated as students write them. No single
// letter but s, h and d ("8 d", "2d"): m and y are names of quantities.
constexpr std::array<TimeWord, 45> kTimeWords = {{
    {"microsecond", &kMicrosecondUnit}, {"microseconds", &kMicrosecondUnit}, {"\u03bcs", &kMicrosecondUnit},
    {"\u00b5s", &kMicrosecondUnit},     {"usec", &kMicrosecondUnit},          {"usecs", &kMicrosecondUnit},
    {"millisecond", &kMillisecondUnit}, {"milliseconds", &kMillisecondUnit}, {"ms", &kMillisecondUnit},
    {"msec", &kMillisecondUnit},        {"msecs", &kMillisecondUnit},         {"millisec", &kMillisecondUnit},
    {"second", &kSecond},     {"seconds", &kSecond},     {"sec", &kSecond},         {"secs", &kSecond},
    {"s", &kSecond},          {"minute", &kMinuteUnit},  {"minutes", &kMinuteUnit}, {"min", &kMinuteUnit},
    {"mins", &kMinuteUnit},   {"hour", &kHourUnit},      {"hours", &kHourUnit},     {"hr", &kHourUnit},
    {"hrs", &kHourUnit},      {"h", &kHourUnit},         {"day", &kDayUnit},        {"days", &kDayUnit},
    {"d", &kDayUnit},         {"week", &kWeekUnit},      {"weeks", &kWeekUnit},     {"wk", &kWeekUnit},
    {"wks", &kWeekUnit},      {"fortnight", &kFortnight}, {"fortnights", &kFortnight}, {"month", &kMonth},
    {"months", &kMonth},      {"mo", &kMonth},           {"mos", &kMonth},          {"mth", &kMonth},
    {"mths", &kMonth},        {"year", &kYear},          {"years", &kYear},         {"yr", &kYear},
    {"yrs", &kYear},
}};

// The units of time a rate may be per and a time is not written in: "per
// annum", "per quarter" ("3 quarters" may be three fourths).
const TimeUnit* rate_unit_word(std::string_view lower) {
  if (lower == "annum") return &kYear;
  if (lower == "quarter") return &kQuarter;
  return time_unit_word(lower);
}

// Words after a number that change the amount it says in a way this reader
// does not read: multipliers the tokenizer could not join to the number (2e3
// million, 2 lakh), comparisons with another amount ("10 more", "5 extra",
// "0.05 apiece"), and rates written as one word ("0.5 yearly"). The lexicon
// tells none of them from the words that leave an amount as it is.
constexpr std::string_view kUnreadWords[] = {
    "dozen",  "dozens",  "hundred",    "hundreds",   "thousand", "thousands", "million", "millions", "billion",
    "billions", "trillion", "trillions", "lakh",      "lakhs",    "crore",     "crores",  "score",    "scores",
    "gross",  "more",    "less",       "fewer",      "extra",    "additional", "further", "farther", "apiece",
    "larger", "smaller", "bigger",     "greater",    "higher",   "lower",
    "odd",    "fold",    "times",      "cubed",      "hourly",   "daily",     "nightly", "weekly",   "fortnightly",
    "monthly", "quarterly", "yearly",  "annually",   "annual"};

// Words after a number that bound it rather than state it: "500 max", "100
// tops", "10 at most", "5 or more". The first word of each phrase.
struct Phrase {
  std::array<std::string_view, 3> words;
  size_t size;
};
constexpr Phrase kBoundsAfter[] = {
    {{"max"}, 1},           {{"maximum"}, 1},     {{"min"}, 1},           {{"minimum"}, 1},
    {{"tops"}, 1},          {{"plus"}, 1},        {{"at", "most"}, 2},    {{"at", "least"}, 2},
    {{"at", "the", "most"}, 3}, {{"at", "the", "least"}, 3}, {{"or", "more"}, 2}, {{"or", "less"}, 2},
    {{"or", "fewer"}, 2},   {{"or", "over"}, 2},  {{"or", "under"}, 2},   {{"or", "above"}, 2},
    {{"or", "below"}, 2},   {{"or", "greater"}, 2}, {{"or", "higher"}, 2}, {{"or", "lower"}, 2},
    {{"and", "up"}, 2},     {{"and", "above"}, 2}, {{"and", "over"}, 2},  {{"or", "so"}, 2},
    {{"or", "thereabouts"}, 2}};
// Of these, the ones that say the amount is about so much.
bool approximates(const Phrase& p) {
  return p.size == 2 && p.words[0] == "or" && (p.words[1] == "so" || p.words[1] == "thereabouts");
}

// Words after a number that say it is about so much: "1000 approx".
constexpr std::string_view kApproximatesAfter[] = {"approx", "approximately", "roughly", "ish", "circa"};

// Words before a number that bound it rather than state it ("up to 10", "at
// least 5", "a maximum of 3"), longest first, and those that say it is about
// so much ("about 10", "~10"). "over", "under", "below", "above", "about" and
// "around" bound or approximate a number only after a name, "=" or a short
// word ("t = over 10", "for about 3 years"), not after a verb ("averaging
// over 2000 iterations", "oscillates about 0").
constexpr Phrase kBoundsBefore[] = {
    {{"no", "more", "than"}, 3}, {{"no", "less", "than"}, 3},  {{"no", "fewer", "than"}, 3},
    {{"not", "more", "than"}, 3}, {{"not", "less", "than"}, 3}, {{"a", "maximum", "of"}, 3},
    {{"a", "minimum", "of"}, 3}, {{"in", "excess", "of"}, 3},  {{"as", "much", "as"}, 3},
    {{"as", "many", "as"}, 3},   {{"as", "little", "as"}, 3},  {{"up", "to"}, 2},
    {{"at", "least"}, 2},        {{"at", "most"}, 2},          {{"more", "than"}, 2},
    {{"less", "than"}, 2},       {{"fewer", "than"}, 2},       {{"greater", "than"}, 2},
    {{"higher", "than"}, 2},     {{"lower", "than"}, 2},       {{"just", "under"}, 2},
    {{"just", "over"}, 2},       {{"just", "below"}, 2},       {{"just", "above"}, 2},
    {{"well", "under"}, 2},      {{"well", "over"}, 2},        {{"well", "below"}, 2},
    {{"well", "above"}, 2},
    {{"not", "exceeding"}, 2},   {{"maximum", "of"}, 2},       {{"minimum", "of"}, 2},
    {{"max", "of"}, 2},          {{"min", "of"}, 2},           {{"upwards", "of"}, 2},
    {{"exceeding"}, 1},          {{"max"}, 1},                 {{"maximum"}, 1},
    {{"min"}, 1},                {{"minimum"}, 1},             {{"over"}, 1},
    {{"under"}, 1},              {{"below"}, 1},               {{"above"}, 1}};
constexpr std::string_view kApproximatesBefore[] = {"about", "around", "roughly", "approximately", "approx",
                                                    "nearly", "almost", "circa", "~", "\u2248"};
// The words above whose reading hangs on the word before them.
constexpr std::string_view kAfterANameOnly[] = {"over", "under", "below", "above", "about", "around"};
// The marks of the keyboard that write a relation in place of "=" before a
// number, alone or together: "<", "<=", "= >", "!=", "~=", ":=".
constexpr std::string_view kRelationMarks[] = {"<", ">", "=", "!", "~", ":"};

// Words after a number or a percent that make it a rate per the unit of time
// after them: "per hour", "a year", "each day", "every month".
constexpr std::string_view kPerWords[] = {"per", "a", "an", "each", "every"};

// The units of a volume (in cubic metres) and of a mass (in kilograms) that
// the reader reads, as students write them: a flow's amount ("5 L/min", "4
// gal/min", "2 kg per hour"), and a volume or an amount itself ("V = 100
// gallons", "N0 = 80 grams"). The US gallon; "pounds" may be money.
constexpr AmountUnit kAmountUnits[] = {
    {"l", AmountKind::Volume, "0.001"},           {"litre", AmountKind::Volume, "0.001"},
    {"litres", AmountKind::Volume, "0.001"},      {"liter", AmountKind::Volume, "0.001"},
    {"liters", AmountKind::Volume, "0.001"},      {"ml", AmountKind::Volume, "0.000001"},
    {"millilitre", AmountKind::Volume, "0.000001"}, {"millilitres", AmountKind::Volume, "0.000001"},
    {"milliliter", AmountKind::Volume, "0.000001"}, {"milliliters", AmountKind::Volume, "0.000001"},
    {"cc", AmountKind::Volume, "0.000001"},       {"cm^3", AmountKind::Volume, "0.000001"},
    {"dm^3", AmountKind::Volume, "0.001"},        {"m^3", AmountKind::Volume, "1"},
    {"m3", AmountKind::Volume, "1"},              {"m\u00b3", AmountKind::Volume, "1"},
    {"gal", AmountKind::Volume, "0.003785411784"}, {"gallon", AmountKind::Volume, "0.003785411784"},
    {"gallons", AmountKind::Volume, "0.003785411784"}, {"g", AmountKind::Mass, "0.001"},
    {"gram", AmountKind::Mass, "0.001"},          {"grams", AmountKind::Mass, "0.001"},
    {"gramme", AmountKind::Mass, "0.001"},        {"grammes", AmountKind::Mass, "0.001"},
    {"mg", AmountKind::Mass, "0.000001"},         {"milligram", AmountKind::Mass, "0.000001"},
    {"milligrams", AmountKind::Mass, "0.000001"}, {"kg", AmountKind::Mass, "1"},
    {"kilogram", AmountKind::Mass, "1"},          {"kilograms", AmountKind::Mass, "1"},
    {"kilo", AmountKind::Mass, "1"},              {"kilos", AmountKind::Mass, "1"},
    {"tonne", AmountKind::Mass, "1000"},          {"tonnes", AmountKind::Mass, "1000"},
    {"lb", AmountKind::Mass, "0.45359237"},       {"lbs", AmountKind::Mass, "0.45359237"}};

// Units of a mass, a length and a pressure spelt out, with the symbol the
// unit table writes them with.
struct SpelledUnit {
  std::string_view word;
  std::string_view symbol;
};
constexpr SpelledUnit kSpelledUnits[] = {
    {"gram", "g"},          {"grams", "g"},          {"gramme", "g"},          {"grammes", "g"},
    {"milligram", "mg"},    {"milligrams", "mg"},    {"kilogram", "kg"},       {"kilograms", "kg"},
    {"kilogramme", "kg"},   {"kilogrammes", "kg"},   {"kilo", "kg"},           {"kilos", "kg"},
    {"tonne", "t"},         {"tonnes", "t"},         {"metre", "m"},           {"metres", "m"},
    {"meter", "m"},         {"meters", "m"},         {"centimetre", "cm"},     {"centimetres", "cm"},
    {"centimeter", "cm"},   {"centimeters", "cm"},   {"millimetre", "mm"},     {"millimetres", "mm"},
    {"millimeter", "mm"},   {"millimeters", "mm"},   {"kilometre", "km"},      {"kilometres", "km"},
    {"kilometer", "km"},    {"kilometers", "km"},    {"foot", "ft"},           {"feet", "ft"},
    {"yard", "yd"},         {"yards", "yd"},         {"mile", "mi"},           {"miles", "mi"},
    {"pascal", "Pa"},       {"pascals", "Pa"},       {"kilopascal", "kPa"},    {"kilopascals", "kPa"},
    {"atmosphere", "atm"},  {"atmospheres", "atm"},  {"bar", "bar"},           {"bars", "bar"},
    {"millibar", "mbar"},   {"millibars", "mbar"}};

// Besides the stop words, the connectors that join a number to what follows:
constexpr std::string_view kConnectors[] = {"but", "while", "until", "since", "because", "once", "whose",
                                            "within", "every", "unless", "whereas"};
// The nouns of a temperature the reader reads.
constexpr std::string_view kTemperatureNouns[] = {"degree", "degrees"};
// The words of what a quantity is or comes to ("p = 0.6 remains", "k = -0.3
// reaches y1 = 10"), which say it changes as the words of decay and growth do.
constexpr std::string_view kStateWords[] = {"remain", "remains", "remaining", "left",
                                            "reach",  "reaches", "reached"};

constexpr std::string_view kDoublingWords[] = {"doubles", "double", "doubling", "doubled"};
constexpr std::string_view kHalvingWords[] = {"halves", "halve", "halving", "halved"};
// Words between a half-life or a doubling time and its number.
constexpr std::string_view kLinkWords[] = {"of", "is", "was", "=", ":", "equals", "about", "approximately"};

// Words that say a quantity decays, in their forms.
constexpr std::string_view kDecayWords[] = {
    "decay",       "decays",      "decaying",    "decayed",     "decrease",    "decreases",  "decreasing",
    "decreased",   "decline",     "declines",    "declining",   "declined",    "loss",       "losses",
    "lose",        "loses",       "losing",      "lost",        "shrink",      "shrinks",    "shrinking",
    "shrank",      "shrunk",      "diminish",    "diminishes",  "diminishing", "diminished", "depreciate",
    "depreciates", "depreciating", "depreciated", "depreciation", "evaporate", "evaporates", "evaporating",
    "evaporated",  "drop",        "drops",       "dropping",    "dropped",     "fall",       "falls",
    "falling",     "fell",        "fallen",      "eliminate",   "eliminates",  "eliminating", "eliminated",
    "elimination", "leak",        "leaks",       "leaking",     "leaked",      "degrade",    "degrades",
    "degrading",   "degraded",    "cool",        "cools",       "cooling",     "cooled",     "drain",
    "drains",      "draining",    "drained",     "dwindle",     "dwindles",    "dwindling",  "dwindled"};
// Verbs that say it with the word after them: "dies off", "breaks down",
// "wears off".
struct DecayPhrase {
  std::string_view verb;
  std::string_view particle;
};
constexpr DecayPhrase kDecayPhrases[] = {
    {"die", "off"},      {"dies", "off"},      {"dying", "off"},      {"died", "off"},     {"die", "out"},
    {"dies", "out"},     {"dying", "out"},     {"died", "out"},       {"break", "down"},   {"breaks", "down"},
    {"breaking", "down"}, {"broke", "down"},   {"broken", "down"},    {"wear", "off"},     {"wears", "off"},
    {"wearing", "off"},  {"wore", "off"},      {"worn", "off"}};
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

// Whether the word at k ends the words written with the number before it, as
// the name of the next given: also a longer name with its value right after
// it ("beta 0.3 gamma 0.1", "stiffness 40 mass 2").
bool starts_next_given(const QuestionTokens& t, size_t k) {
  return names_next_given(t, k) ||
         (k + 1 < t.size() && (t[k + 1].kind == TokenKind::Number || t[k + 1].kind == TokenKind::Group));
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
  static constexpr const TimeUnit* kBySeconds[] = {&kMicrosecondUnit, &kMillisecondUnit, &kSecond, &kMinuteUnit,
                                                   &kHourUnit,        &kDayUnit,         &kWeekUnit};
  for (const TimeUnit* u : kBySeconds)
    if (close(seconds, static_cast<double>(u->size) / kSecondSize)) return std::make_pair(u, static_cast<int>(time.num));
  // The unit table's year is the Julian year of 365.25 days.
  if (close(seconds, 365.25 * kDay / kSecondSize)) return std::make_pair(&kYear, static_cast<int>(time.num));
  return std::nullopt;
}

bool appears(std::string_view text, std::string_view word) { return lower_text(text).find(word) != std::string::npos; }

// The tokens of a power of -1 written right after the token at k, without
// spaces: "^-1", "^(-1)", "⁻¹" ("hr^-1" is a rate per hour); 0 for none.
size_t inverse_power_after(const QuestionTokens& t, size_t k) {
  static constexpr std::string_view kForms[] = {"^-1", "^(-1)", "\u207b\u00b9"};
  std::string text;
  for (size_t j = k + 1; j < t.size() && j <= k + 4 && !t[j].after_space; ++j) {
    text += t[j].text;
    if (one_of(kForms, text) && (j + 1 >= t.size() || t[j + 1].after_space || t[j + 1].kind == TokenKind::Symbol))
      return j - k;
  }
  return 0;
}

// Whether the word is a noun of what is counted: an object, an organism, a
// person, money ("fish", "deer", "students", "dollars").
bool counted_noun(std::string_view lower) {
  const LexicalWord w = lexical_word(lower);
  return w.noun_kind == NounKind::Counted || w.noun_kind == NounKind::Money;
}

// What the word's noun names where its verb, adjective or adverb may be
// meant as well: a thing counted is no such noun when the other reading is
// the likelier ("hangs", "upper"). A unit keeps its class ("pounds", "stone").
NounKind likelier_noun_kind(const LexicalWord& w) {
  const bool other = w.verb || w.adjective || w.adverb;
  if (other && w.rarer_noun && (w.noun_kind == NounKind::Counted || w.noun_kind == NounKind::Money))
    return NounKind::None;
  return w.noun_kind;
}

// Whether the words of a flow's amount, "per" and a unit of time stand from
// k: "L/min", "litres per minute", "kg an hour", "50 fish per year".
const TimeUnit* flow_at(const QuestionTokens& t, size_t k) {
  if (!is_word(t, k) || names_next_given(t, k) || k + 2 >= t.size() ||
      !(amount_unit_word(t[k].lower) != nullptr || counted_noun(t[k].lower)))
    return nullptr;
  const bool slash = t[k + 1].text == "/";
  if (!slash && !(is_word(t, k + 1) && one_of(kPerWords, t[k + 1].lower))) return nullptr;
  if (!is_word(t, k + 2) || names_next_given(t, k + 2) || inverse_power_after(t, k + 2) != 0) return nullptr;
  return rate_unit_word(t[k + 2].lower);
}

// The tokens of "per annum" written short from k: "p.a." (its last stop,
// which may end the sentence too, left out) and, after a percent, "pa"; 0
// for none.
size_t per_annum_at(const QuestionTokens& t, size_t k, bool after_percent) {
  if (!is_word(t, k)) return 0;
  if (after_percent && t[k].lower == "pa" && !names_next_given(t, k)) return 1;
  const bool dotted = t[k].lower == "p" && k + 2 < t.size() && t[k + 1].text == "." && !t[k + 1].after_space &&
                      is_word(t, k + 2) && t[k + 2].lower == "a" && !t[k + 2].after_space;
  return dotted ? 3 : 0;
}

// Whether a further part of a time in several units starts at n: a number
// and a unit of time ("30 min" after "1 hr").
bool time_part_at(const QuestionTokens& t, size_t n) {
  if (is_word(t, n) && t[n].lower == "and") ++n;
  return n + 1 < t.size() && t[n].kind == TokenKind::Number && is_word(t, n + 1) &&
         time_unit_word(t[n + 1].lower) != nullptr && !(n + 2 < t.size() && t[n + 2].text == "^");
}

// Reads the further parts of a time written in several units after the
// time word at k, each in a smaller unit of the same family ("1 hr 30 min",
// "2 days and 6 hours", "5 years 6 months"); a part in the other family
// ("1 year 2 days") leaves the whole unread.
void time_parts_after(const QuestionTokens& t, size_t last, size_t k, NumberQualifier& q) {
  const TimeUnit* smallest = q.unit;
  for (;;) {
    size_t n = k + 1;
    if (is_word(t, n) && t[n].lower == "and") ++n;
    if (!time_part_at(t, k + 1) || (names_next_given(t, n + 1) && !time_part_at(t, n + 2))) return;
    const TimeUnit* unit = time_unit_word(t[n + 1].lower);
    if (unit == nullptr || inverse_power_after(t, n + 1) != 0) return;
    std::string written;
    for (size_t j = k + 1; j <= n + 1; ++j) written += " " + t[j].text;
    if (unit->family != smallest->family) {
      q.unread = q.written.substr(q.written.starts_with(" ") ? 1 : 0) + written;
      q.extent = n + 1 - last;
      return;
    }
    if (unit->size >= smallest->size) return;
    if (q.parts.empty()) q.first_unit = smallest;
    q.parts.push_back({t[n].text, unit});
    q.written += written;
    q.extent = n + 1 - last;
    q.unit = smallest = unit;
    k = n + 1;
  }
}

// What the words right after the number make of it, up to the first word
// that is none of its qualifiers.
void read_qualifying_words(const QuestionTokens& t, size_t last, NumberQualifier& q) {
  const size_t n = t.size();
  size_t k = last + 1;
  // "10k", "2K": thousands, the letter joined to the digits.
  if (is_word(t, k) && !t[k].after_space && (t[k].text == "k" || t[k].text == "K") && !names_next_given(t, k)) {
    q.thousands = t[k].text;
    q.extent = 1;
    q.written = t[k].text;
    ++k;
  }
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

  // "3% p.a.", "3% pa": a rate per annum.
  if (const size_t words = per_annum_at(t, k, q.percent)) {
    q.time_power = -1;
    q.unit = &kYear;
    q.written += (t[k].after_space ? " " : "");
    for (size_t j = k; j < k + words; ++j) q.written += t[j].text;
    if (words == 3 && k + 3 < n && t[k + 3].text == "." && !t[k + 3].after_space) q.written += ".";
    q.extent = k + words - 1 - last;
    return;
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

  // A flow: "5 L/min", "5 litres per minute".
  if (!q.percent) {
    if (const TimeUnit* unit = flow_at(t, k)) {
      q.time_power = -1;
      q.unit = unit;
      q.amount = t[k].text;
      q.written += (t[k].after_space ? " " : "") + t[k].text + (t[k + 1].text == "/" ? "/" : " " + t[k + 1].text + " ") +
                   t[k + 2].text;
      q.extent = k + 2 - last;
      return;
    }
  }

  // "0.05 1/yr".
  const bool one_over = k + 2 < n && t[k].kind == TokenKind::Number && t[k].text == "1" && t[k + 1].text == "/" &&
                        !t[k + 1].after_space && !t[k + 2].after_space;
  if (one_over) ++k;
  const bool slash = k < n && t[k].kind == TokenKind::Symbol && t[k].text == "/";
  if (slash || (is_word(t, k) && one_of(kPerWords, t[k].lower))) {
    if (is_word(t, k + 1) && !names_next_given(t, k + 1)) {
      if (const TimeUnit* unit = rate_unit_word(t[k + 1].lower)) {
        q.time_power = -1;
        q.unit = unit;
        q.written += (one_over ? " 1/" : slash ? "/" : " " + t[k].text + " ") + t[k + 1].text;
        q.extent = k + 1 - last;
        return;
      }
      if (t[k].lower == "per") {
        q.extent = k + 1 - last;
        q.unread = t[k].text + " " + t[k + 1].text;
        return;
      }
    }
    if (t[k].lower == "per") {
      q.extent = k - last;
      q.unread = t[k].text;
    }
    return;
  }
  if (q.percent || !q.thousands.empty()) return;

  // "1 hr 30 min": the unit of the first part names no given.
  if (is_word(t, k) && (!names_next_given(t, k) || (time_unit_word(t[k].lower) != nullptr && time_part_at(t, k + 1)))) {
    if (const TimeUnit* unit = time_unit_word(t[k].lower)) {
      q.unit = unit;
      q.written = (t[k].after_space ? " " : "") + t[k].text;
      // "0.4 hr^-1" is a rate per hour.
      if (const size_t power = inverse_power_after(t, k)) {
        q.time_power = -1;
        for (size_t j = k + 1; j <= k + power; ++j) q.written += t[j].text;
        q.extent = k + power - last;
        return;
      }
      q.time_power = 1;
      q.extent = 1;
      time_parts_after(t, last, k, q);
      return;
    }
    if (one_of(kUnreadWords, t[k].lower)) {
      q.extent = 1;
      q.unread = t[k].text;
      return;
    }
  }
  if (std::optional<UnitReading> unit = read_unit_after(t, last)) {
    if (std::optional<std::pair<const TimeUnit*, int>> time = time_of_unit(*unit)) {
      q.unit = time->first;
      q.time_power = time->second;
      q.extent = unit->tokens;
      q.written = " " + unit->text;
    } else {
      q.unit_tokens = unit->tokens;
      if (const AmountUnit* amount = amount_unit_word(lower_text(unit->text))) {
        q.noun = NumberNoun::Amount;
        q.noun_text = unit->text;
        q.amount_unit = amount;
      }
    }
  }
}

// The exact value of a typed number ("0.04", "2e6", "8/3").
Rational exact_value(const std::string& typed) {
  PyResultOf<Rational> q = fraction_from_text(typed);
  if (q.ok()) return q.value();
  std::optional<double> x = parse_decimal_double(typed);
  return x && std::isfinite(*x) ? Rational::from_double(*x) : Rational(0);
}

// An exact rational as a decimal when it has one of few digits ("63.5"),
// else as a quotient ("190/3").
std::string exact_text(const Rational& r) {
  if (r.is_integer()) return r.to_string();
  Rational scaled = r;
  for (int digits = 1; digits <= 18; ++digits) {
    scaled = scaled * Rational(10);
    if (!scaled.is_integer()) continue;
    std::string d = scaled.abs().to_string();
    if (d.size() <= static_cast<size_t>(digits)) d.insert(0, static_cast<size_t>(digits) + 1 - d.size(), '0');
    d.insert(d.size() - static_cast<size_t>(digits), ".");
    return (r.sign() < 0 ? "-" : "") + d;
  }
  return r.to_string();
}

}  // namespace

const TimeUnit* time_unit_word(std::string_view lower) {
  for (const TimeWord& w : kTimeWords)
    if (w.word == lower) return w.unit;
  return nullptr;
}

const TimeUnit* time_unit_named(std::string_view plural) {
  for (const TimeUnit* u : kUnits)
    if (u->plural == plural) return u;
  return nullptr;
}

const TimeUnit& seconds_unit() { return kSecond; }

double amount_in(const std::string& typed, const AmountUnit& from, const AmountUnit& to) {
  return (exact_value(typed) * exact_value(std::string(from.si)) / exact_value(std::string(to.si))).to_double();
}

bool below_a_second(const TimeUnit& unit) { return unit.family == TimeFamily::Clock && unit.size < kSecondSize; }

std::string_view spelled_unit_symbol(std::string_view lower) {
  for (const SpelledUnit& u : kSpelledUnits)
    if (u.word == lower) return u.symbol;
  return {};
}

const AmountUnit* amount_unit_word(std::string_view lower) {
  for (const AmountUnit& u : kAmountUnits)
    if (u.word == lower) return &u;
  return nullptr;
}

namespace {

// Whether the phrase's words stand from k, each a word of the question.
bool phrase_at(const QuestionTokens& t, size_t k, const Phrase& p) {
  for (size_t j = 0; j < p.size; ++j)
    if (!is_word(t, k + j) || remove_apostrophes(t[k + j].lower) != p.words[j]) return false;
  return true;
}

// Whether the words before a bound or an approximation at k let it bound
// the number after it: a name, "=", ":" or a stop word ("t = over 10", "for
// about 3 years"), not a verb ("averaging over 2000") or the start of a clause.
bool bounds_after(const QuestionTokens& t, size_t k) {
  if (k == 0) return false;
  const QuestionToken& before = t[k - 1];
  if (before.text == "=" || before.text == ":") return true;
  return before.kind == TokenKind::Word && is_stop_word(remove_apostrophes(before.lower));
}

// The words of the capability, normalised: "hopf" of the Brusselator, "r0"
// of an epidemic, "susceptible" of its initial susceptible fraction.
bool capability_word(const std::unordered_set<std::string>& names, const std::string& lower) {
  if (names.empty()) return false;
  const std::string w = remove_apostrophes(lower);
  return names.count(w) != 0 || names.count(normalize_word(w)) != 0;
}

// Whether the noun at k, or the same noun earlier in the question, stands
// before "of" and a noun of what is counted: "500 head of cattle", and then
// "4000 head" counts cattle too.
bool counts_with_of(const QuestionTokens& t, size_t k) {
  const std::string noun = normalize_word(remove_apostrophes(t[k].lower));
  for (size_t j = 0; j <= k; ++j) {
    if (!is_word(t, j) || !is_word(t, j + 1) || t[j + 1].lower != "of" || !is_word(t, j + 2)) continue;
    if (normalize_word(remove_apostrophes(t[j].lower)) == noun && counted_noun(t[j + 2].lower)) return true;
  }
  return false;
}

// Whether the clause of the number ends after the word at k: at a mark, the
// end of the question, "and" or "or", or the next given.
bool clause_ends_after(const QuestionTokens& t, size_t k) {
  static constexpr std::string_view kMarks[] = {",", ";", ".", "?", "!", ")"};
  if (k + 1 >= t.size()) return true;
  const QuestionToken& next = t[k + 1];
  if (next.kind == TokenKind::Symbol) return one_of(kMarks, next.text);
  return is_word(t, k + 1) && (next.lower == "and" || next.lower == "or" || names_next_given(t, k + 1));
}

// What the lexicon makes of a word after a number. A number counts or
// measures a noun, so the word right after it (`first`) in the plural is read
// as the noun ("0.5 seals", "3 laps", "t = 6 moves."), unless it is met more
// often as a verb and its clause goes on ("0.8 hangs on a spring"); a
// participle there ends the number's words ("starting", "driven"). Elsewhere,
// or in the singular, a noun of a unit, of what is counted, or money is read
// as such (a unit wins, so "stone" and "cups" are units); a verb, an
// adjective or an adverb ends the number's words, unless it compares an
// amount with another ("larger"), or it stands right after the number and
// its noun is the likelier reading; any other noun, and a word the lexicon
// does not know, leave the number unread.
WordAfterNumber lexical_reading(const QuestionTokens& t, size_t k, bool first) {
  WordAfterNumber a;
  const LexicalWord w = lexical_word(remove_apostrophes(t[k].lower));
  if (!w.known) return a;
  if (first && w.participle) {
    a.what = AfterNumber::Ends;
    a.how = true;
    return a;
  }
  // "0.8 hangs on a spring", "0.25 holds until": a word met more often as a
  // verb than as a thing counted ends the number's words as that verb where
  // its clause goes on after it; standing last in its clause ("t = 6
  // moves.") or before "of" ("3 swings of the pendulum") it names what the
  // number counts.
  const bool counted_or_none = w.noun_kind == NounKind::Counted || w.noun_kind == NounKind::Money ||
                               w.noun_kind == NounKind::None;
  const bool noun_after = clause_ends_after(t, k) || (is_word(t, k + 1) && t[k + 1].lower == "of");
  if (first && w.noun && w.plural && w.verb && w.likelier_verb && counted_or_none && !noun_after) {
    a.what = AfterNumber::Ends;
    a.how = true;
    return a;
  }
  const bool as_noun = first && w.noun && w.plural;
  switch (as_noun ? w.noun_kind : likelier_noun_kind(w)) {
    case NounKind::Unit: {
      // "500 head of cattle": a noun before "of" and what is counted counts
      // that, whatever unit it may also name.
      if (counts_with_of(t, k)) {
        a.what = AfterNumber::Passed;
        a.noun = NumberNoun::Count;
        return a;
      }
      a.what = AfterNumber::Unit;
      return a;
    }
    case NounKind::Counted:
    case NounKind::Money:
      a.what = AfterNumber::Passed;
      a.noun = NumberNoun::Count;
      return a;
    case NounKind::GeneralUnit:
      a.what = AfterNumber::Passed;
      return a;
    case NounKind::None: break;
  }
  if (w.comparative || as_noun) return a;
  if ((w.verb || w.adjective || w.adverb) && !(first && w.noun && !w.rarer_noun)) {
    a.what = AfterNumber::Ends;
    a.how = true;
  }
  return a;
}

}  // namespace

WordAfterNumber word_after_number(const QuestionTokens& t, size_t k, const std::unordered_set<std::string>& names,
                                  bool first) {
  WordAfterNumber a;
  if (!is_word(t, k)) {
    a.what = AfterNumber::Ends;
    return a;
  }
  const std::string w = remove_apostrophes(t[k].lower);
  // Bounds and approximations first: "at most" and "or so" begin with words
  // that would end the number's words.
  for (const Phrase& p : kBoundsAfter) {
    if (!phrase_at(t, k, p)) continue;
    a.what = approximates(p) ? AfterNumber::Approximate : AfterNumber::Bound;
    a.words = p.size;
    return a;
  }
  if (one_of(kApproximatesAfter, w)) {
    a.what = AfterNumber::Approximate;
    return a;
  }
  if (is_stop_word(w) || one_of(kConnectors, w) || is_question_verb(w)) {
    a.what = AfterNumber::Ends;
    return a;
  }
  // The reader's own nouns of what a number measures.
  if (one_of(kTemperatureNouns, w)) {
    a.what = AfterNumber::Passed;
    a.noun = NumberNoun::Temperature;
    return a;
  }
  if (const AmountUnit* unit = amount_unit_word(w)) {
    a.what = AfterNumber::Passed;
    a.noun = NumberNoun::Amount;
    a.amount_unit = unit;
    return a;
  }
  // What the quantity does ("grows", "dies off", "remains") ends its words:
  // what follows says how it does so ("grows logistically with").
  if (is_change_word(t, k)) {
    a.what = AfterNumber::Ends;
    for (const DecayPhrase& d : kDecayPhrases)
      if (d.verb == w && is_word(t, k + 1) && t[k + 1].lower == d.particle) a.words = 2;
    return a;
  }
  // A unit of time after the words that qualify the number is not its unit
  // ("10 deer years"), and a word that changes the amount is not read.
  if (time_unit_word(w) != nullptr || one_of(kUnreadWords, w) || is_expression_word(w)) return a;
  if (capability_word(names, w)) {
    // "h0 = 16 tanks": a thing counted, in the plural right after a whole
    // number, is what the number counts even where the capability names it
    // ("2.667 equilibria" counts nothing, and "3 cos(2t)" applies a function).
    const bool whole = k > 0 && t[k - 1].kind == TokenKind::Number && std::isfinite(t[k - 1].number) &&
                       t[k - 1].number == std::trunc(t[k - 1].number);
    const bool applied = k + 1 < t.size() && t[k + 1].text == "(";
    if (first && whole && !applied) {
      const LexicalWord lexical = lexical_word(w);
      if (lexical.noun && lexical.plural &&
          (lexical.noun_kind == NounKind::Counted || lexical.noun_kind == NounKind::Money)) {
        const WordAfterNumber counted = lexical_reading(t, k, true);
        if (counted.what == AfterNumber::Passed && counted.noun == NumberNoun::Count) return counted;
      }
    }
    a.what = AfterNumber::Ends;
    return a;
  }
  return lexical_reading(t, k, first);
}

namespace {

// Whether the character of a one-character Symbol is a mathematical symbol
// (a relation such as "⩾", "≃", "≺", an operator such as "√") or an arrow,
// which no number written after a name in place of "=" is read through.
bool math_mark(const QuestionToken& t) {
  std::optional<Utf8Scalar> c = utf8_decode(t.text, 0);
  if (!c || c->cp < 0x80 || c->len != t.text.size()) return false;
  const char32_t cp = c->cp;
  const bool arrow = (cp >= 0x2190 && cp <= 0x21FF) || (cp >= 0x27F0 && cp <= 0x27FF) ||
                     (cp >= 0x2900 && cp <= 0x297F) || (cp >= 0x2B00 && cp <= 0x2BFF);
  return arrow || uchar_general_category(cp) == "Sm";
}

// Whether the Symbol at j is a mark of a relation written before the number
// at `position`: a mark of the keyboard ("!" only as the "!=" of "not
// equal", "-" only as the "->" of an arrow), or a mathematical symbol or
// arrow of one character.
bool relation_mark_at(const QuestionTokens& t, size_t j, size_t position) {
  const QuestionToken& m = t[j];
  if (m.kind != TokenKind::Symbol) return false;
  const bool joined_next = j + 1 < position && !t[j + 1].after_space;
  if (m.text == "!") return joined_next && t[j + 1].text == "=";
  if (m.text == "-") return joined_next && t[j + 1].text == ">";
  return one_of(kRelationMarks, m.text) || math_mark(m);
}

// The relation written right before the number at `position` in place of
// "=". Only "=" and ":" state a value (and "==", a doubled "="); "<", "≤"
// (the "<" and "=" it reads as), ">=", "= >" and "=<" bound it; "≠" and "!="
// say what it is not; any other mark or run of marks ("⩾", "≃", "∼", "~=",
// ":=", "->", "→") is a relation this reader does not read. None when no
// mark stands there, or one that states the value; "~" and "≈" are read
// before this as saying the number is about so much. A minus typed apart
// from its number after "=" ("K = - 1000") is a mark too: the number alone
// is not the value it states ("k = + 0.5" states 0.5).
WordsBefore relation_before(const QuestionTokens& t, size_t position) {
  WordsBefore b;
  constexpr size_t kMostSymbols = 3;
  size_t first = position;
  if (first >= 2 && t[first - 1].kind == TokenKind::Symbol && t[first - 1].text == "-" &&
      (t[first - 2].text == "=" || t[first - 2].text == ":"))
    --first;
  while (first > 0 && position - first < kMostSymbols && relation_mark_at(t, first - 1, position)) --first;
  if (first == position) return b;
  std::string marks;  // as read, without spaces: "<=" for "≤"
  for (size_t j = first; j < position; ++j) marks += t[j].text;
  if (marks == "=" || marks == ":" || marks == "==") return b;
  const bool unequal = marks.find("\u2260") != std::string::npos || marks.find("!=") != std::string::npos;
  const bool bound = marks.find_first_not_of("<>=") == std::string::npos;
  b.kind = unequal ? WordsBefore::Unequal : bound ? WordsBefore::Bound : WordsBefore::Relation;
  b.first = first;
  for (size_t j = first; j < position; ++j) {
    b.written += (j > first && t[j].after_space ? " " : "") + typed_text(t[j]);
    // "≤" was typed for the "<" and the "=" after it.
    if (!t[j].typed.empty() && j + 1 < position && t[j + 1].text == "=") ++j;
  }
  return b;
}

}  // namespace

WordsBefore words_before_number(const QuestionTokens& t, size_t position) {
  WordsBefore b;
  if (position == 0 || position > t.size()) return b;
  const QuestionToken& just_before = t[position - 1];
  if (just_before.kind == TokenKind::Symbol) {
    if (one_of(kApproximatesBefore, just_before.text)) {
      b.kind = WordsBefore::Approximate;
      b.written = just_before.text;
      b.first = position - 1;
      return b;
    }
    return relation_before(t, position);
  }
  auto written = [&](size_t first) {
    std::string out;
    for (size_t j = first; j < position; ++j) out += (j > first ? " " : "") + t[j].text;
    return out;
  };
  for (const Phrase& p : kBoundsBefore) {
    if (position < p.size) continue;
    const size_t first = position - p.size;
    if (!phrase_at(t, first, p)) continue;
    if (p.size == 1 && one_of(kAfterANameOnly, p.words[0]) && !bounds_after(t, first)) continue;
    b.kind = WordsBefore::Bound;
    b.written = written(first);
    b.first = first;
    return b;
  }
  const std::string w = remove_apostrophes(just_before.lower);
  if (just_before.kind == TokenKind::Word && one_of(kApproximatesBefore, w) &&
      (!one_of(kAfterANameOnly, w) || bounds_after(t, position - 1))) {
    b.kind = WordsBefore::Approximate;
    b.written = just_before.text;
    b.first = position - 1;
  }
  return b;
}

namespace {

// The words that name an unread word after a number whole, as typed: with
// the tokens written onto it ("°F" of "200 °F", "p.a." of "3% p.a."), and a
// unit the unit table read before it when the word itself starts another
// ("N s/m" of "2 N s/m"). [first, end) of the tokens.
std::pair<size_t, size_t> named_span(const QuestionTokens& t, size_t last, const NumberQualifier& q, size_t k) {
  size_t first = k;
  while (first > last + 1 && !t[first].after_space) --first;
  if (first == k && q.unit_tokens != 0 && k == last + 1 + q.unit_tokens && read_unit_after(t, k - 1))
    first = last + 1;
  size_t end = k + 1;
  bool dotted = false;
  while (end < t.size() && !t[end].after_space) {
    const QuestionToken& x = t[end];
    if (x.kind == TokenKind::Word || x.kind == TokenKind::Number) {
      ++end;
      continue;
    }
    const bool joins = (x.text == "." || x.text == "/" || x.text == "^" || x.text == "-") && end + 1 < t.size() &&
                       !t[end + 1].after_space &&
                       (t[end + 1].kind == TokenKind::Word || t[end + 1].kind == TokenKind::Number);
    if (joins) {
      dotted = dotted || x.text == ".";
      end += 2;
      continue;
    }
    // The stop that ends an abbreviation written with stops ("p.a.").
    if (x.text == "." && dotted) ++end;
    break;
  }
  // A second unit the unit table reads, written after the first: "s/m".
  if (first == last + 1 && q.unit_tokens != 0)
    if (std::optional<UnitReading> more = read_unit_after(t, k - 1)) end = std::max(end, k + more->tokens - 1 + 1);
  return {first, end};
}

// The word at k, lower-cased, without apostrophes.
std::string w_lower(const QuestionTokens& t, size_t k) { return remove_apostrophes(t[k].lower); }

// Whether the word at k names a unit: of time, of a volume or a mass, one
// spelt out, or a unit the lexicon knows ("months", "litres", "metres",
// "furlongs"), and not the name of the next given.
bool unit_word_at(const QuestionTokens& t, size_t k) {
  if (!is_word(t, k) || !t[k].after_space || names_next_given(t, k)) return false;
  const std::string w = w_lower(t, k);
  if (is_stop_word(w)) return false;  // "in" is no inch here
  return time_unit_word(w) != nullptr || amount_unit_word(w) != nullptr || !spelled_unit_symbol(w).empty() ||
         lexical_word(w).noun_kind == NounKind::Unit;
}

std::string span_text(const QuestionTokens& t, std::pair<size_t, size_t> span) {
  std::string out;
  for (size_t j = span.first; j < span.second; ++j) out += (j > span.first && t[j].after_space ? " " : "") + t[j].text;
  return out;
}

}  // namespace

NumberQualifier qualifier_after(const QuestionTokens& t, size_t last, const std::unordered_set<std::string>& names) {
  NumberQualifier q;
  read_qualifying_words(t, last, q);
  if (q.unread) return q;
  // Every word after the qualifier up to the word that ends them is read, or
  // the number is not. The first, when no unit or time stands before it,
  // says what the number counts or measures.
  const size_t start = last + 1 + std::max(q.extent, q.unit_tokens);
  const bool bare = q.unit_tokens == 0 && q.time_power == 0;
  q.read_words = start - last - 1;
  for (size_t k = start; k < t.size();) {
    if (!is_word(t, k) || starts_next_given(t, k)) break;
    WordAfterNumber a = word_after_number(t, k, names, bare && k == start);
    // Letters written onto the digits that the words above did not read
    // ("10x", "2nd") are no word after the number.
    const bool joined = k == last + 1 && !t[k].after_space;
    if (joined && (a.what == AfterNumber::Ends || (a.what == AfterNumber::Passed && a.noun == NumberNoun::Count)))
      a.what = AfterNumber::Unread;
    // "6 lunar months", "2 sidereal days": a word that is no word of the
    // number's before a unit makes the unit one this reader does not know.
    if (bare && k == start && !joined &&
        ((a.what == AfterNumber::Ends && a.how) || (a.what == AfterNumber::Unread && !is_number_word(w_lower(t, k)))) &&
        unit_word_at(t, k + 1)) {
      q.unread = span_text(t, {k, k + 2});
      q.unread_why = lexical_word(w_lower(t, k)).known ? UnreadWhy::Unit : UnreadWhy::Word;
      q.extent = k + 1 - last;
      break;
    }
    if (a.what == AfterNumber::Ends) {
      if (a.how && bare && k == start && clause_ends_after(t, k)) q.how_word = k - last;
      break;
    }
    if (a.what == AfterNumber::Approximate) {
      for (size_t j = k; j < k + a.words; ++j) q.approximate += (t[j].after_space ? " " : "") + t[j].text;
      k += a.words;
      q.read_words = k - last - 1;
      continue;
    }
    if (a.what != AfterNumber::Passed) {
      const std::pair<size_t, size_t> span =
          a.what == AfterNumber::Bound ? std::make_pair(k, k + a.words) : named_span(t, last, q, k);
      q.unread = span_text(t, span);
      q.unread_why = a.what == AfterNumber::Unit ? UnreadWhy::Unit
                     : a.what == AfterNumber::Bound ? UnreadWhy::Bound
                                                    : UnreadWhy::Word;
      q.extent = span.second - 1 - last;
      break;
    }
    // "0.2 lb/gal", "0.2 lb per gallon": a mass or a volume per anything
    // but a time (a flow, read above) is a unit this reader does not
    // convert, named whole.
    const bool joined_per = k + 2 < t.size() && t[k + 1].text == "/" && !t[k + 1].after_space &&
                            is_word(t, k + 2) && !t[k + 2].after_space;
    const bool word_per = is_word(t, k + 1) && t[k + 1].lower == "per" && is_word(t, k + 2);
    if (a.noun == NumberNoun::Amount && (joined_per || word_per)) {
      q.unread = span_text(t, {k, k + 3});
      q.unread_why = UnreadWhy::Unit;
      q.extent = k + 2 - last;
      break;
    }
    if (a.noun != NumberNoun::None && q.noun == NumberNoun::None) {
      q.noun = a.noun;
      q.noun_text = t[k].text;
      q.amount_unit = a.amount_unit;
    }
    k += a.words;
    q.read_words = k - last - 1;
  }
  return q;
}

std::optional<std::string> qualified_text(const std::string& typed, const NumberQualifier& q) {
  std::string text = typed;
  if (!q.thousands.empty()) {
    if (text.find_first_of("eE/") != std::string::npos) return std::nullopt;
    text += "e3";
  }
  if (q.parts.empty() || q.first_unit == nullptr) return text;
  const auto in_smallest = [&](const std::string& number, const TimeUnit* u) {
    return exact_value(number) * Rational(u->size) / Rational(q.unit->size);
  };
  Rational total = in_smallest(text, q.first_unit);
  for (const TimePart& part : q.parts) total = total + in_smallest(part.number, part.unit);
  return exact_text(total);
}

namespace {

// The half-life or doubling time written in the words just before position
// k ("half-life", "half life", "doubling time"), with its first token.
std::optional<std::pair<Characteristic, size_t>> characteristic_ending_at(const QuestionTokens& t, size_t k) {
  if (k == 0 || t[k - 1].kind != TokenKind::Word) return std::nullopt;
  const std::string& w = t[k - 1].lower;
  const size_t first = k - 1;
  if (w == "half-life" || w == "halflife") return std::make_pair(Characteristic::Halving, first);
  if (w == "doubling-time") return std::make_pair(Characteristic::Doubling, first);
  if (first > 0 && t[first - 1].kind == TokenKind::Word &&
      ((w == "life" && t[first - 1].lower == "half") || (w == "time" && t[first - 1].lower == "doubling")))
    return std::make_pair(w == "life" ? Characteristic::Halving : Characteristic::Doubling, first - 1);
  return std::nullopt;
}

}  // namespace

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
  size_t links = 0;
  for (; k > 0 && links < 2 && one_of(kLinkWords, t[k - 1].lower); ++links) --k;
  std::optional<std::pair<Characteristic, size_t>> named = characteristic_ending_at(t, k);
  // "the half-life of carbon-14 is 5730", "the half-life of the isotope is
  // 3": the name of what has it between.
  if (!named && links > 0 && t[k].lower != "of") {
    constexpr size_t kMostNameTokens = 4;
    size_t j = k;
    for (size_t seen = 0; j > 0 && seen < kMostNameTokens && t[j - 1].lower != "of"; ++seen) {
      const QuestionToken& x = t[j - 1];
      const bool joined = !x.after_space && (x.text == "-" || x.kind == TokenKind::Number);
      if (x.kind != TokenKind::Word && !joined) break;
      --j;
    }
    if (j < k && j > 0 && t[j - 1].lower == "of") named = characteristic_ending_at(t, j - 1);
  }
  if (!named) return c;
  c.kind = named->first;
  c.first = named->second;
  for (size_t j = c.first; j < position; ++j) c.phrase += (j > c.first && t[j].after_space ? " " : "") + t[j].text;
  return c;
}

namespace {

// Whether a word that says a quantity decays, or a phrase of two ("dies
// off"), starts at i of the words.
bool decay_at(const std::vector<std::string>& words, size_t i) {
  if (one_of(kDecayWords, words[i])) return true;
  for (const DecayPhrase& d : kDecayPhrases)
    if (d.verb == words[i] && i + 1 < words.size() && words[i + 1] == d.particle) return true;
  return false;
}

}  // namespace

bool says_decay(const QuestionTokens& tokens) {
  const std::vector<std::string> words = question_words(tokens);
  bool decay = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (one_of(kGrowthWords, words[i])) return false;
    decay = decay || decay_at(words, i);
  }
  return decay;
}

bool says_growth(const QuestionTokens& tokens) {
  for (const std::string& w : question_words(tokens))
    if (one_of(kGrowthWords, w)) return true;
  return false;
}

bool is_change_word(const QuestionTokens& t, size_t k) {
  if (!is_word(t, k)) return false;
  const std::string w = remove_apostrophes(t[k].lower);
  if (one_of(kGrowthWords, w) || one_of(kDecayWords, w) || one_of(kDoublingWords, w) || one_of(kHalvingWords, w) ||
      one_of(kStateWords, w))
    return true;
  std::vector<std::string> pair{w};
  if (is_word(t, k + 1)) pair.push_back(t[k + 1].lower);
  return decay_at(pair, 0);
}

bool is_number_word(std::string_view w) {
  static constexpr std::string_view kQualifying[] = {"percent", "cent", "capita", "unit", "time", "annum", "quarter"};
  if (is_stop_word(w) || one_of(kConnectors, w) || one_of(kTemperatureNouns, w) || one_of(kPerWords, w) ||
      amount_unit_word(w) != nullptr || one_of(kUnreadWords, w) || one_of(kQualifying, w) ||
      time_unit_word(w) != nullptr)
    return true;
  // A noun of what is counted or of a unit ("rabbits", "dollars", "furlongs"),
  // not a verb whose noun is rarer ("plummets").
  return likelier_noun_kind(lexical_word(w)) != NounKind::None;
}

namespace {

// The words of a meaning, lower-cased, hyphenated words whole.
std::vector<std::string> meaning_words(std::string_view meaning) {
  std::vector<std::string> words;
  for (const QuestionToken& t : tokenize_question(meaning))
    if (t.kind == TokenKind::Word) words.push_back(t.lower);
  return words;
}

bool has_words(const std::vector<std::string>& words, std::string_view first, std::string_view second = {}) {
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == first && (second.empty() || (i + 1 < words.size() && words[i + 1] == second))) return true;
  return false;
}

}  // namespace

bool takes_si_units(const InputSpec& input) {
  const std::vector<std::string> w = meaning_words(input.meaning);
  return has_words(w, "mass") || has_words(w, "gravitational") || has_words(w, "spring", "constant") ||
         has_words(w, "drag", "coefficient") || has_words(w, "resistance") || has_words(w, "inductance") ||
         has_words(w, "capacitance");
}

bool is_fraction_input(const InputSpec& input) { return has_words(meaning_words(input.meaning), "fraction"); }

bool is_temperature_input(const InputSpec& input) { return has_words(meaning_words(input.meaning), "temperature"); }

bool counts_amount(const InputSpec& input) {
  const std::vector<std::string> w = meaning_words(input.meaning);
  if (has_words(w, "fraction")) return false;
  return has_words(w, "amount") || has_words(w, "population") || has_words(w, "capacity") || has_words(w, "volume") ||
         has_words(w, "solute") || has_words(w, "harvest") || has_words(w, "initial", "value") || has_words(w, "target", "value") ||
         has_words(w, "value", "at");
}

bool is_volume_input(const InputSpec& input) { return has_words(meaning_words(input.meaning), "volume"); }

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

TimesInOneUnit times_in_one_unit(const std::vector<TimedValue>& timed, const TimeUnit* fixed) {
  TimesInOneUnit out;
  if (timed.empty()) return out;
  // A millisecond is brought to the seconds a capability counts in, or to a
  // longer unit the question states; it is never the unit of the answer.
  const bool longer_unit = fixed != nullptr || std::any_of(timed.begin(), timed.end(), [](const TimedValue& v) {
                             return !below_a_second(*v.unit);
                           });
  if (!longer_unit) {
    out.doubt = timed[0].symbol + " is in " + std::string(timed[0].unit->plural) +
                ", and this capability does not count time in seconds";
    return out;
  }
  for (const TimedValue& a : timed) {
    if (fixed != nullptr && a.unit->family != fixed->family) {
      out.doubt = a.symbol + " is in " + std::string(a.unit->plural) + ", which this reader does not bring to " +
                  std::string(fixed->plural);
      return out;
    }
    for (const TimedValue& b : timed) {
      if (a.unit->family == b.unit->family) continue;
      out.doubt = a.symbol + " is in " + std::string(a.unit->plural) + " and " + b.symbol + " in " +
                  std::string(b.unit->plural) + ", which this reader does not bring to one unit";
      return out;
    }
  }
  // The unit the capability counts in; else a rate keeps the unit it is
  // stated in (k per month, so t in months); times alone go to the smallest
  // unit, which their conversion multiplies.
  out.unit = fixed;
  if (out.unit == nullptr) {
    const TimedValue* chosen = nullptr;
    for (const TimedValue& v : timed)
      if (v.power < 0 && v.characteristic == Characteristic::None && !below_a_second(*v.unit) &&
          (!chosen || v.position < chosen->position))
        chosen = &v;
    if (chosen == nullptr)
      for (const TimedValue& v : timed)
        if (!below_a_second(*v.unit) && (!chosen || v.unit->size < chosen->unit->size)) chosen = &v;
    out.unit = chosen->unit;
  }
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
      out.notes.emplace_back(v.symbol, v.written + (converted || v.parts ? in_unit : "") + ": " + (halving ? "-" : "") +
                                           "ln 2 / " + double_to_shortest(time));
      continue;
    }
    if (!converted) {
      out.values.emplace_back(v.symbol, stated_number(v.typed, exact_value(v.typed).to_double()));
      // A time of several parts says its sum's unit; one of one unit says
      // its words ("minutes") or how it is written ("2d").
      const std::string note = v.parts ? v.written + in_unit : v.written == v.typed + " " + v.words ? v.words : v.written;
      out.notes.emplace_back(v.symbol, note);
      continue;
    }
    const Rational exact = v.power > 0 ? exact_value(v.typed) * ratio : exact_value(v.typed) / ratio;
    out.values.emplace_back(v.symbol, InputValue(exact.to_double()));
    out.notes.emplace_back(v.symbol, v.written + in_unit);
  }
  return out;
}

std::optional<std::string> result_time_unit(std::string_view meaning, const TimeUnit& unit) {
  const int power = time_power_of_meaning(meaning);
  if (power > 0) return std::string(unit.plural);
  if (power < 0) return "per " + std::string(unit.singular);
  return std::nullopt;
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

bool is_positive_value(const InputValue& value) { return negated_if_positive(value).has_value(); }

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
