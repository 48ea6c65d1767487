// The words written with a number: what they make of it, the words the
// reader passes over, the number they give, the unit of time several stated
// times are brought to, and the unit of time of a result.
#include "ask/qualifiers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace ask_qualifiers_test {

// What the words after the first number of the text make of it, as
// "extent=1 time=1 unit=minutes 'written'" and whatever else they say.
std::string describe(const std::string& text, const std::unordered_set<std::string>& names = {}) {
  const QuestionTokens tokens = tokenize_question(text);
  size_t first = 0;
  while (first < tokens.size() && tokens[first].kind != TokenKind::Number) ++first;
  if (first == tokens.size()) return "no number";
  const NumberQualifier q = qualifier_after(tokens, first, names);
  std::string out = "extent=" + std::to_string(q.extent);
  if (q.percent) out += " percent";
  if (q.time_power != 0) out += " time=" + std::to_string(q.time_power);
  if (q.unit != nullptr) out += " unit=" + std::string(q.unit->plural);
  if (!q.written.empty()) out += " '" + q.written + "'";
  if (!q.thousands.empty()) out += " thousands=" + q.thousands;
  for (const TimePart& part : q.parts) out += " +" + part.number + " " + std::string(part.unit->plural);
  if (!q.amount.empty()) out += " amount=" + q.amount;
  if (q.noun == NumberNoun::Count) out += " count";
  if (q.noun == NumberNoun::Temperature) out += " temperature";
  if (q.noun == NumberNoun::Amount) out += " amount";
  if (q.unit_tokens != 0) out += " unit_tokens=" + std::to_string(q.unit_tokens);
  if (q.unread) out += " unread='" + *q.unread + "'";
  if (const std::optional<std::string> number = qualified_text(tokens[first].text, q)) {
    if (*number != tokens[first].text) out += " = " + *number;
  } else {
    out += " = none";
  }
  return out;
}

// Every word after a number up to the next given, a connector or a
// punctuation mark is read, or the number is not: units of time, several of
// them summed, rates and flows, thousands joined to the digits, nouns of what
// it counts or measures, verbs of what its quantity does, the words of the
// quantities it may be; any other word leaves it unread, named.
TEST(AskQualifiers, TheWordsWrittenWithANumber) {
  struct Case {
    const char* text;
    const char* reading;
  };
  const Case cases[] = {
      {"t = 90 minutes, k = 2", "extent=1 time=1 unit=minutes ' minutes'"},
      {"t = 18 mo.", "extent=1 time=1 unit=months ' mo'"},
      {"t = 18mos", "extent=1 time=1 unit=months 'mos'"},
      {"t = 6 mths", "extent=1 time=1 unit=months ' mths'"},
      {"T = 8d, t = 2", "extent=1 time=1 unit=days 'd'"},
      {"T = 2 wks", "extent=1 time=1 unit=weeks ' wks'"},
      {"T = 1 fortnight", "extent=1 time=1 unit=fortnights ' fortnight'"},
      // A time in several parts is one time, in its smallest unit.
      {"t1 = 1 hr 30 min.", "extent=3 time=1 unit=minutes ' hr 30 min' +30 minutes = 90"},
      {"t = 2 days 6 hours", "extent=3 time=1 unit=hours ' days 6 hours' +6 hours = 54"},
      {"t = 1 week and 2 days", "extent=4 time=1 unit=days ' week and 2 days' +2 days = 9"},
      {"t = 5 years 6 months", "extent=3 time=1 unit=months ' years 6 months' +6 months = 66"},
      {"t = 1 day 2 hours 30 minutes", "extent=5 time=1 unit=minutes ' day 2 hours 30 minutes' +2 hours +30 minutes = 1590"},
      {"t = 2.5 hours 15 min", "extent=3 time=1 unit=minutes ' hours 15 min' +15 minutes = 165"},
      {"t = 1 year 2 days", "extent=3 time=1 unit=years ' year' unread='year 2 days'"},
      {"T = 3 days and t = 2 weeks", "extent=1 time=1 unit=days ' days'"},
      {"t = 30 min 1 hr", "extent=1 time=1 unit=minutes ' min'"},
      // Rates, per a unit of time or to the power -1.
      {"k = 0.5 per month", "extent=2 time=-1 unit=months ' per month'"},
      {"k = 5% per annum", "extent=3 percent time=-1 unit=years '% per annum'"},
      {"k = 0.02 per quarter", "extent=2 time=-1 unit=quarters ' per quarter'"},
      {"k = 0.4 hr^-1", "extent=4 time=-1 unit=hours ' hr^-1'"},
      {"k = 0.4 s^(-1)", "extent=5 time=-1 unit=seconds ' s^(-1)'"},
      {"k = 0.4 h\u207b\u00b9", "extent=3 time=-1 unit=hours ' h\u207b\u00b9'"},
      {"k = 0.05 1/yr", "extent=3 time=-1 unit=years ' 1/yr'"},
      // Flows: an amount per a unit of time.
      {"r = 5 L/min", "extent=3 time=-1 unit=minutes ' L/min' amount=L"},
      {"r = 5L/min", "extent=3 time=-1 unit=minutes 'L/min' amount=L"},
      {"r = 5 litres per minute", "extent=3 time=-1 unit=minutes ' litres per minute' amount=litres"},
      {"r = 300 L/h", "extent=3 time=-1 unit=hours ' L/h' amount=L"},
      {"r = 2 kg per hour", "extent=3 time=-1 unit=hours ' kg per hour' amount=kg"},
      {"H = 50 fish a year", "extent=3 time=-1 unit=years ' fish a year' amount=fish"},
      // Thousands joined to the digits; a "k" that names the next given is none.
      {"K = 10k; find P", "extent=1 'k' thousands=k = 10e3"},
      {"P0 = 2K, r = 1", "extent=1 'K' thousands=K = 2e3"},
      {"y0 = 100k = 0.3", "extent=0"},
      // Nouns of what the number counts or measures, and verbs of what its
      // quantity does, are passed over.
      {"y0 = 500 bacteria and k = 0.3", "extent=0 count"},
      {"P0 = 20 people grow", "extent=0 count"},
      {"T0 = 90 degrees", "extent=0 temperature"},
      {"N0 = 200 grams decays", "extent=0 amount"},
      {"y0 = 500 dies off with k", "extent=0"},
      {"y0 = 500 breaks down", "extent=0"},
      {"p = 0.6 remains", "extent=0"},
      {"t = 3000 years old", "extent=1 time=1 unit=years ' years'"},
      // The verb ends the words written with the number: what follows it
      // says how the quantity does so. When or how it is so is passed over.
      {"P0 = 500 rabbits grows logistically with r", "extent=0 count"},
      {"y0 = 500 dies off exponentially", "extent=0"},
      {"a population of 100 initially grows", "extent=0"},
      // A unit the unit table reads is read whole; what follows it is read too.
      {"m = 5 kg, c = 1", "extent=0 unit_tokens=1"},
      {"m = 5 kg heavy", "extent=2 unit_tokens=1 unread='heavy'"},
      // The next given's name, with its value after it, ends the words.
      {"beta 0.3 gamma 0.1", "extent=0"},
      {"stiffness 40 mass 2", "extent=0"},
      // Any other word leaves the number unread, and is named.
      {"y0 = 500 vanishes with k", "extent=1 unread='vanishes'"},
      {"y0 = 10x", "extent=1 unread='x'"},
      {"t = 10 more years", "extent=1 unread='more'"},
      {"dt = 20 microseconds", "extent=1 unread='microseconds'"},
      {"y0 = 2 lakh", "extent=1 unread='lakh'"},
      {"r = 5 buckets per minute", "extent=1 unread='buckets'"},
      {"t = 3 decades", "extent=1 unread='decades'"},
      {"k = 0.03 per gram", "extent=2 unread='per gram'"},
      {"y0 = 500 bacteria vanish", "extent=2 count unread='vanish'"},
      {"S0 = 99.9% susceptible", "extent=2 percent '%' unread='susceptible'"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.text), c.reading) << c.text;
  // A word of the quantities the number may be names the quantity.
  EXPECT_EQ(describe("S0 = 99.9% susceptible", {"susceptible"}), "extent=1 percent '%'");
}

// The words the reader passes over after a number are few: connectors, the
// nouns of what it counts, measures or weighs, and the verbs of what its
// quantity does. Nothing else is passed over.
TEST(AskQualifiers, TheWordsPassedOver) {
  struct Case {
    const char* words;
    bool passed;
    bool connector;
    NumberNoun noun;
    size_t length;
  };
  const Case cases[] = {
      {"and", true, true, NumberNoun::None, 1},     {"with", true, true, NumberNoun::None, 1},
      {"until", true, true, NumberNoun::None, 1},   {"every", true, true, NumberNoun::None, 1},
      {"people", true, false, NumberNoun::Count, 1}, {"Cells", true, false, NumberNoun::Count, 1},
      {"bacteria", true, false, NumberNoun::Count, 1}, {"degrees", true, false, NumberNoun::Temperature, 1},
      {"grams", true, false, NumberNoun::Amount, 1}, {"grows", true, false, NumberNoun::None, 1},
      {"dies off", true, false, NumberNoun::None, 2}, {"wears off", true, false, NumberNoun::None, 2},
      {"breaks down", true, false, NumberNoun::None, 2}, {"depreciates", true, false, NumberNoun::None, 1},
      {"is", true, true, NumberNoun::None, 1},      {"doubles", true, false, NumberNoun::None, 1},
      {"remains", true, false, NumberNoun::None, 1}, {"reaches", true, false, NumberNoun::None, 1},
      {"initially", true, false, NumberNoun::None, 1}, {"exponentially", true, false, NumberNoun::None, 1},
      {"slowly", false, false, NumberNoun::None, 1},
      {"dies", false, false, NumberNoun::None, 1},  {"breaks", false, false, NumberNoun::None, 1},
      {"vanishes", false, false, NumberNoun::None, 1}, {"widgets", false, false, NumberNoun::None, 1},
      {"microseconds", false, false, NumberNoun::None, 1}, {"x", false, false, NumberNoun::None, 1},
  };
  for (const Case& c : cases) {
    const PassedWord p = passed_word(tokenize_question(c.words), 0);
    EXPECT_EQ(p.passed, c.passed) << c.words;
    EXPECT_EQ(p.connector, c.connector) << c.words;
    EXPECT_EQ(p.noun, c.noun) << c.words;
    EXPECT_EQ(p.words, c.length) << c.words;
  }
}

// The verbs that say a quantity decays, in their forms and phrases; a word
// of growth says otherwise.
TEST(AskQualifiers, WordsOfDecay) {
  for (const char* q : {"a quantity dies off", "it died out", "the car depreciates", "water evaporated",
                        "the compound breaks down", "the price drops", "the level fell", "the number declines",
                        "the drug is eliminated", "the tank leaks", "the dye degrades", "the effect wears off",
                        "the coffee cools", "the tank drains", "the herd shrinks", "the stock dwindles",
                        "heat is lost", "the signal diminishes"})
    EXPECT_TRUE(says_decay(tokenize_question(q))) << q;
  for (const char* q : {"the effect wears", "the compound breaks", "a quantity dies", "it grows and dies off",
                        "a quantity vanishes"})
    EXPECT_FALSE(says_decay(tokenize_question(q))) << q;
  EXPECT_TRUE(says_growth(tokenize_question("it grows and dies off")));
}

// Stated times and rates come to one unit: the one the capability counts in
// (seconds for mechanics), else the first rate's, else the smallest; a time
// of several parts says its sum's unit; the calendar never goes to seconds.
TEST(AskQualifiers, TimesInOneUnit) {
  const TimeUnit* minutes = time_unit_word("min");
  const TimeUnit* hours = time_unit_word("hours");
  const TimeUnit* years = time_unit_word("yr");
  ASSERT_NE(minutes, nullptr);
  ASSERT_EQ(time_unit_named("hours"), hours);
  EXPECT_EQ(time_unit_named("hour"), nullptr);
  auto timed = [](std::string symbol, std::string typed, int power, const TimeUnit* unit, std::string written,
                  bool parts = false) {
    TimedValue v;
    v.symbol = std::move(symbol);
    v.typed = std::move(typed);
    v.power = power;
    v.unit = unit;
    v.words = std::string(unit->plural);
    v.written = std::move(written);
    v.parts = parts;
    return v;
  };
  auto notes = [](const TimesInOneUnit& one) {
    std::string out = one.unit != nullptr ? std::string(one.unit->plural) : "none";
    for (size_t i = 0; i < one.values.size(); ++i)
      out += "; " + one.values[i].first + " = " + json_write(input_value_to_json(one.values[i].second)).text + " (" +
             one.notes[i].second + ")";
    if (one.doubt) out += "; " + *one.doubt;
    return out;
  };
  const TimedValue t2 = timed("t", "2", 1, minutes, "2 minutes");
  EXPECT_EQ(notes(times_in_one_unit({t2}, &seconds_unit())), "seconds; t = 120.0 (2 minutes in seconds)");
  EXPECT_EQ(notes(times_in_one_unit({t2})), "minutes; t = 2.0 (minutes)");
  EXPECT_EQ(notes(times_in_one_unit({timed("t", "2", 1, years, "2 years")}, &seconds_unit())),
            "none; t is in years, which this reader does not bring to seconds");
  EXPECT_EQ(notes(times_in_one_unit({timed("t1", "90", 1, minutes, "1 hr 30 min", true)})),
            "minutes; t1 = 90.0 (1 hr 30 min in minutes)");
  EXPECT_EQ(notes(times_in_one_unit({timed("k", "0.5", -1, hours, "0.5 per hour"), t2})),
            "hours; k = 0.5 (0.5 per hour); t = 0.03333333333333333 (2 minutes in hours)");
  // Thousands after a number written with an exponent are not read.
  NumberQualifier thousands;
  thousands.thousands = "k";
  EXPECT_EQ(qualified_text("2.5", thousands), "2.5e3");
  EXPECT_EQ(qualified_text("2e3", thousands), std::nullopt);
}

// A result that is a time or a rate is in the unit of time of the question.
TEST(AskQualifiers, ResultsInAUnitOfTime) {
  const TimeUnit& s = seconds_unit();
  EXPECT_EQ(result_time_unit("time to reach T1", s), "seconds");
  EXPECT_EQ(result_time_unit("cooling constant", s), "per second");
  EXPECT_EQ(result_time_unit("decay constant ln 2 / T", s), "per second");
  EXPECT_EQ(result_time_unit("velocity v(t)", s), std::nullopt);
}

}  // namespace ask_qualifiers_test
}  // namespace vq
