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
  if (q.amount_unit != nullptr) out += " in=" + std::string(q.amount_unit->word);
  if (q.unit_tokens != 0) out += " unit_tokens=" + std::to_string(q.unit_tokens);
  if (!q.approximate.empty()) out += " approximate='" + q.approximate + "'";
  if (q.unread) {
    out += " unread='" + *q.unread + "'";
    if (q.unread_why == UnreadWhy::Unit) out += " unit";
    if (q.unread_why == UnreadWhy::Bound) out += " bound";
  }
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
      // Nouns of what the number counts or measures are passed over, and
      // verbs of what its quantity does end its words.
      {"y0 = 500 bacteria and k = 0.3", "extent=0 count"},
      {"P0 = 20 people grow", "extent=0 count"},
      {"T0 = 90 degrees", "extent=0 temperature"},
      {"N0 = 200 grams decays", "extent=0 amount in=grams"},
      {"P0 = 10 deer, r = 0.5", "extent=0 count"},
      {"P0 = 500 head of cattle", "extent=0 count"},
      {"V = 100 gallons, r = 5 gal/min", "extent=0 amount in=gallons"},
      {"V = 1 m3, r = 5 L/min", "extent=0 amount in=m3"},
      {"y0 = 500 dies off with k", "extent=0"},
      {"y0 = 500 breaks down", "extent=0"},
      {"p = 0.6 remains", "extent=0"},
      {"t = 3000 years old", "extent=1 time=1 unit=years ' years'"},
      // The verb ends the words written with the number: what follows it
      // says how the quantity does so. When or how it is so is passed over.
      {"P0 = 500 rabbits grows logistically with r", "extent=0 count"},
      {"y0 = 500 dies off exponentially", "extent=0"},
      {"a population of 100 initially grows", "extent=0"},
      // A unit the unit table reads is read whole; what follows it is read
      // too, and a mass or a volume in it is one.
      {"m = 5 kg, c = 1", "extent=0 amount in=kg unit_tokens=1"},
      {"V = 100 L, r = 5 L/min", "extent=0 amount in=l unit_tokens=1"},
      {"x = 5 m long", "extent=0 unit_tokens=1"},
      {"x = 5 m furlongs", "extent=2 unit_tokens=1 unread='furlongs' unit"},
      // The next given's name, with its value after it, ends the words.
      {"beta 0.3 gamma 0.1", "extent=0"},
      {"stiffness 40 mass 2", "extent=0"},
      // A verb, an adjective or an adverb ends the number's words.
      {"y0 = 500 vanishes with k", "extent=0"},
      {"y0 = 500 bacteria vanish", "extent=0 count"},
      {"x0 = 0.2 averaging over 2000", "extent=0"},
      {"k = 50 driven with amplitude", "extent=0"},
      {"y0 = 100 exactly", "extent=0"},
      {"t = 10 later", "extent=0"},
      {"t = 9 days later", "extent=1 time=1 unit=days ' days'"},
      {"S0 = 99.9% susceptible", "extent=1 percent '%'"},
      // Short forms of rates and of times below a second.
      {"k = 3% p.a.", "extent=4 percent time=-1 unit=years '% p.a.'"},
      {"k = 3% pa, t = 10", "extent=2 percent time=-1 unit=years '% pa'"},
      {"k = 0.03 p.a. and t = 10", "extent=3 time=-1 unit=years ' p.a.'"},
      {"t = 250 ms", "extent=1 time=1 unit=milliseconds ' ms'"},
      {"dt = 20 microseconds", "extent=1 time=1 unit=microseconds ' microseconds'"},
      // About so much, read; a bound, not.
      {"K = 1000 approx; find P", "extent=0 approximate=' approx'"},
      {"t = 10 or so.", "extent=0 approximate=' or so'"},
      {"y0 = 100ish", "extent=0 approximate='ish'"},
      {"K = 500 max", "extent=1 unread='max' bound"},
      {"y1 = 100 tops", "extent=1 unread='tops' bound"},
      {"P0 = 10 or more", "extent=2 unread='or more' bound"},
      // A unit the reader does not convert, named whole as typed.
      {"t = 3 decades", "extent=1 unread='decades' unit"},
      {"t = 3 furlongs", "extent=1 unread='furlongs' unit"},
      {"T0 = 200 \u00b0F, Ta = 70", "extent=2 unit_tokens=1 unread='\u00b0F' unit"},
      {"c = 2 N s/m, g = 9.8", "extent=4 unit_tokens=1 unread='N s/m'"},
      // Any other word leaves the number unread, and is named.
      {"y0 = 10x", "extent=1 unread='x'"},
      {"t = 10 more years", "extent=1 unread='more'"},
      {"y0 = 2 lakh", "extent=1 unread='lakh'"},
      {"d = 0.05 apiece", "extent=1 unread='apiece'"},
      {"r = 0.5 yearly", "extent=1 unread='yearly'"},
      {"t = 10 mintues", "extent=1 unread='mintues'"},
      {"k = 0.03 per gram", "extent=2 unread='per gram'"},
      // A flow of things counted is a flow; whether its input takes one is
      // the reading's to say.
      {"r = 5 buckets per minute", "extent=3 time=-1 unit=minutes ' buckets per minute' amount=buckets"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.text), c.reading) << c.text;
  // A word of the capability ends the words: "b=2 hopf" of the Brusselator,
  // "I0=0.02 R0" of an epidemic; elsewhere "hopf" is no word the reader knows.
  EXPECT_EQ(describe("b=2 hopf", {"hopf"}), "extent=0");
  EXPECT_EQ(describe("b=2 hopf"), "extent=1 unread='hopf'");
  EXPECT_EQ(describe("I0=0.02 R0", {"r0"}), "extent=0");
}

// What each word after a number is to it: a connector, a word of the
// capability, an asking word, a verb, an adjective or an adverb ends the
// number's words; what it counts or measures is passed over; a bound, a unit
// not converted, a word that changes the amount, a noun of another kind and a
// word no lexicon knows are not read.
TEST(AskQualifiers, TheWordsAfterANumber) {
  struct Case {
    const char* words;
    AfterNumber what;
    NumberNoun noun;
    size_t length;
  };
  using A = AfterNumber;
  using N = NumberNoun;
  const Case cases[] = {
      // Connectors, asking words, the verbs of what the quantity does.
      {"and", A::Ends, N::None, 1},        {"with", A::Ends, N::None, 1},       {"until", A::Ends, N::None, 1},
      {"every", A::Ends, N::None, 1},      {"is", A::Ends, N::None, 1},         {"find", A::Ends, N::None, 1},
      {"how", A::Ends, N::None, 1},        {"grows", A::Ends, N::None, 1},      {"dies off", A::Ends, N::None, 2},
      {"wears off", A::Ends, N::None, 2},  {"breaks down", A::Ends, N::None, 2}, {"remains", A::Ends, N::None, 1},
      // Verbs, participles, adjectives and adverbs, by the lexicon.
      {"starting", A::Ends, N::None, 1},   {"averaging", A::Ends, N::None, 1},  {"driven", A::Ends, N::None, 1},
      {"hangs", A::Ends, N::None, 1},      {"applies", A::Ends, N::None, 1},    {"vanishes", A::Ends, N::None, 1},
      {"plummets", A::Ends, N::None, 1},   {"exactly", A::Ends, N::None, 1},    {"now", A::Ends, N::None, 1},
      {"later", A::Ends, N::None, 1},      {"largest", A::Ends, N::None, 1},    {"upper", A::Ends, N::None, 1},
      {"initially", A::Ends, N::None, 1},  {"exponentially", A::Ends, N::None, 1}, {"old", A::Ends, N::None, 1},
      // What the number counts or measures.
      {"people", A::Passed, N::Count, 1},  {"Cells", A::Passed, N::Count, 1},   {"bacteria", A::Passed, N::Count, 1},
      {"deer", A::Passed, N::Count, 1},    {"trees", A::Passed, N::Count, 1},   {"students", A::Passed, N::Count, 1},
      {"cattle", A::Passed, N::Count, 1},  {"balloons", A::Passed, N::Count, 1}, {"widgets", A::Passed, N::Count, 1},
      {"head of cattle", A::Passed, N::Count, 1}, {"dollars", A::Passed, N::Count, 1}, {"units", A::Passed, N::None, 1},
      {"degrees", A::Passed, N::Temperature, 1}, {"grams", A::Passed, N::Amount, 1}, {"gallons", A::Passed, N::Amount, 1},
      {"m3", A::Passed, N::Amount, 1},
      // Approximations and bounds.
      {"approx", A::Approximate, N::None, 1}, {"roughly", A::Approximate, N::None, 1},
      {"or so", A::Approximate, N::None, 2}, {"or thereabouts", A::Approximate, N::None, 2},
      {"max", A::Bound, N::None, 1}, {"tops", A::Bound, N::None, 1},
      {"at most", A::Bound, N::None, 2},   {"or more", A::Bound, N::None, 2},
      // Units not converted.
      {"furlongs", A::Unit, N::None, 1},   {"hectares", A::Unit, N::None, 1},   {"cups", A::Unit, N::None, 1},
      {"moons", A::Unit, N::None, 1},      {"aeons", A::Unit, N::None, 1},      {"decades", A::Unit, N::None, 1},
      {"stone", A::Unit, N::None, 1},      {"head", A::Unit, N::None, 1},
      // Words that change the amount, nouns of another kind, unknown words.
      {"more", A::Unread, N::None, 1},     {"apiece", A::Unread, N::None, 1},   {"larger", A::Unread, N::None, 1},
      {"yearly", A::Unread, N::None, 1},   {"times", A::Unread, N::None, 1},    {"lakh", A::Unread, N::None, 1},
      {"hours", A::Unread, N::None, 1},    {"gravity", A::Unread, N::None, 1},  {"mintues", A::Unread, N::None, 1},
      {"yeras", A::Unread, N::None, 1},    {"hopf", A::Unread, N::None, 1},
  };
  for (const Case& c : cases) {
    const WordAfterNumber a = word_after_number(tokenize_question(c.words), 0);
    EXPECT_EQ(a.what, c.what) << c.words;
    EXPECT_EQ(a.noun, c.noun) << c.words;
    EXPECT_EQ(a.words, c.length) << c.words;
  }
  // A word of the capability ends the number's words.
  EXPECT_EQ(word_after_number(tokenize_question("hopf"), 0, {"hopf"}).what, AfterNumber::Ends);
  EXPECT_EQ(word_after_number(tokenize_question("R0"), 0, {"r0"}).what, AfterNumber::Ends);
}

// The word right after a number names what it counts or measures: a noun in
// the plural is read as that noun whatever else it may be ("0.5 seals", "3
// laps", "3 moves"), a participle ends the number's words ("starting",
// "measured"), and a word in its base form whose noun is the rarer reading
// is read by its other reading ("100 now", "3.4 upper", "100 young rabbits").
// After a unit the same word ends the number's words, as a verb ("2 kg hangs").
TEST(AskQualifiers, TheWordRightAfterANumber) {
  struct Case {
    const char* words;
    AfterNumber first;
    AfterNumber later;
    NumberNoun noun;  // of the word right after the number
  };
  using A = AfterNumber;
  using N = NumberNoun;
  const Case cases[] = {
      // Nouns in the plural that are verbs too: what is counted, or a noun
      // of another kind, which leaves the number unread.
      {"seals", A::Passed, A::Ends, N::Count},     {"laps", A::Passed, A::Ends, N::Count},
      {"plants", A::Passed, A::Ends, N::Count},    {"bears", A::Passed, A::Ends, N::Count},
      {"trains", A::Passed, A::Ends, N::Count},    {"feeds", A::Passed, A::Ends, N::Count},
      {"plummets", A::Passed, A::Ends, N::Count},  {"moves", A::Unread, A::Ends, N::None},
      {"spins", A::Unread, A::Ends, N::None},      {"hangs", A::Unread, A::Ends, N::None},
      {"heartbeats", A::Unread, A::Unread, N::None}, {"turns", A::Unread, A::Ends, N::None},
      // Nouns of what is counted that are nothing else, read wherever they stand.
      {"individuals", A::Passed, A::Passed, N::Count}, {"geese", A::Passed, A::Passed, N::Count},
      // Units keep their class.
      {"cups", A::Unit, A::Unit, N::None},         {"moons", A::Unit, A::Unit, N::None},
      // Participles, adverbs and adjectives with no noun, and a base form
      // whose noun is rarer, end the number's words.
      {"starting", A::Ends, A::Ends, N::None},     {"averaging", A::Ends, A::Ends, N::None},
      {"measured", A::Ends, A::Ends, N::None},     {"driven", A::Ends, A::Ends, N::None},
      {"exactly", A::Ends, A::Ends, N::None},      {"now", A::Ends, A::Ends, N::None},
      {"upper", A::Ends, A::Ends, N::None},        {"later", A::Ends, A::Ends, N::None},
      {"old", A::Ends, A::Ends, N::None},         {"young", A::Ends, A::Ends, N::None},
  };
  for (const Case& c : cases) {
    const QuestionTokens tokens = tokenize_question(c.words);
    const WordAfterNumber first = word_after_number(tokens, 0, {}, true);
    EXPECT_EQ(first.what, c.first) << c.words;
    EXPECT_EQ(first.noun, c.noun) << c.words;
    EXPECT_EQ(word_after_number(tokens, 0).what, c.later) << c.words;
  }
  // The words of the capability end the number's words there too.
  EXPECT_EQ(word_after_number(tokenize_question("steps"), 0, {"step"}, true).what, AfterNumber::Ends);
}

// A word right after a number that is a noun and a verb is read as the one
// it most often is: a verb met more often than the thing counted ends the
// number's words where its clause goes on ("0.8 hangs on a spring"); last in
// its clause, or before "of", it names what the number counts ("t = 6
// moves.", "3 swings of the pendulum"); an animal, a plant or a thing met
// more often than its verb is counted wherever it stands ("10 seals on the
// rocks").
TEST(AskQualifiers, TheVerbOrTheNounRightAfterANumber) {
  struct Case {
    const char* words;
    AfterNumber what;
    NumberNoun noun;
  };
  using A = AfterNumber;
  using N = NumberNoun;
  const Case cases[] = {
      {"hangs on a spring", A::Ends, N::None},   {"hangs still", A::Ends, N::None},
      {"holds until K = 540", A::Ends, N::None}, {"rests on a table", A::Ends, N::None},
      {"swings freely", A::Ends, N::None},       {"bounces on a spring", A::Ends, N::None},
      {"moves with x0 = 2", A::Ends, N::None},   {"counts down", A::Ends, N::None},
      {"fades away", A::Ends, N::None},          {"wanes slowly", A::Ends, N::None},
      {"bobs up and down", A::Ends, N::None},    {"sways in the wind", A::Ends, N::None},
      // Last in the clause, or before "of": what the number counts.
      {"moves.", A::Unread, N::None},            {"hangs, k = 20", A::Unread, N::None},
      {"swings of the pendulum", A::Passed, N::Count}, {"swings and", A::Passed, N::Count},
      // Counted wherever they stand.
      {"seals on the rocks", A::Passed, N::Count}, {"bears in the forest", A::Passed, N::Count},
      {"ducks on the pond", A::Passed, N::Count}, {"laps around the track", A::Passed, N::Count},
      {"plants in the field", A::Passed, N::Count}, {"tanks with k = 0.4", A::Passed, N::Count},
  };
  for (const Case& c : cases) {
    const WordAfterNumber a = word_after_number(tokenize_question(c.words), 0, {}, true);
    EXPECT_EQ(a.what, c.what) << c.words;
    EXPECT_EQ(a.noun, c.noun) << c.words;
  }

  // A thing counted in the plural after a whole number counts even where the
  // capability names it ("h0 = 16 tanks" of a draining tank); a word of the
  // capability otherwise ends the number's words: a fraction counts nothing
  // ("2.667 equilibria"), a function is applied ("3 cos(2t)"), and a word
  // that is no thing counted says what is asked ("b = 2 hopf").
  struct Named {
    const char* text;
    std::unordered_set<std::string> names;
    const char* reading;
  };
  const Named named[] = {
      {"h0 = 16 tanks with k = 0.4", {"tank", "draining"}, "extent=0 count"},
      {"n = 10 steps.", {"step"}, "extent=0 count"},
      {"beta = 2.667 equilibria", {"equilibria"}, "extent=0"},
      {"F0 = 3 cos(2t)", {"cos"}, "extent=0"},
      {"b = 2 hopf", {"hopf"}, "extent=0"},
  };
  for (const Named& c : named) EXPECT_EQ(describe(c.text, c.names), c.reading) << c.text;
}

// What the words after a number make of it where a noun comes first: a
// unit-sense noun that counts what an earlier "of" says ("500 head of cattle",
// then "4000 head"), letters written onto the digits ("4th"), a mass per
// anything but a time ("lb/gal"), and the word that says how a number holds
// where its clause ends ("80 exactly,"), which is no word of what is asked.
TEST(AskQualifiers, NounsFirstAfterANumber) {
  struct Case {
    const char* text;
    const char* reading;
  };
  const Case cases[] = {
      {"r = 0.5 seals, K = 1000", "extent=0 count"},
      {"t = 3 laps", "extent=0 count"},
      {"t = 6 moves", "extent=1 unread='moves'"},
      {"y0 = 100 individuals", "extent=0 count"},
      {"P0 = 10 adult individuals", "extent=0 count"},
      {"P0 = 500 head of cattle and K = 4000 head", "extent=0 count"},
      {"K = 4000 head", "extent=1 unread='head' unit"},
      {"t = 4th", "extent=1 unread='th'"},
      {"c_in = 0.2 lb/gal", "extent=3 unread='lb/gal' unit"},
      {"c_in = 0.2 lb per gallon", "extent=3 unread='lb per gallon' unit"},
      {"c_in = 0.2 L/min", "extent=3 time=-1 unit=minutes ' L/min' amount=L"},
      {"m = 2 kg hangs", "extent=0 amount in=kg unit_tokens=1"},
      {"t = 3000 years old", "extent=1 time=1 unit=years ' years'"},
      // A word that is no word of the number's before a unit makes a unit
      // this reader does not know, named whole; a word it reads is named alone.
      {"t = 6 lunar months", "extent=2 unread='lunar months' unit"},
      {"t = 2 sidereal days, k = 1", "extent=2 unread='sidereal days' unit"},
      {"t = 3 blorpish weeks", "extent=2 unread='blorpish weeks'"},
      {"m = 2 heavy kilograms", "extent=2 unread='heavy kilograms' unit"},
      {"t = 10 more years", "extent=1 unread='more'"},
      {"T0 = 90 rests in a room", "extent=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.text), c.reading) << c.text;
  // The second 4000 head counts the cattle that the first says.
  const QuestionTokens herd = tokenize_question("P0 = 500 head of cattle and K = 4000 head");
  EXPECT_EQ(qualifier_after(herd, 9).noun, NumberNoun::Count);
  EXPECT_EQ(qualifier_after(herd, 9).unread, std::nullopt);

  struct How {
    const char* text;
    size_t how_word;
  };
  const How hows[] = {
      {"N0 = 80 exactly, T = 3", 1}, {"N0 = 80 measured; T = 3", 1}, {"y0 = 100 exactly", 1},
      {"y0 = 100 now and k = 0.05", 1}, {"k = 50 driven with amplitude", 0}, {"x0 = 0.2 averaging over 2000", 0},
      {"t = 10 starting now", 0}, {"y0 = 100 individuals", 0}, {"y0 = 100 grows", 0},
  };
  for (const How& h : hows) {
    const QuestionTokens tokens = tokenize_question(h.text);
    size_t number = 0;
    while (tokens[number].kind != TokenKind::Number) ++number;
    EXPECT_EQ(qualifier_after(tokens, number).how_word, h.how_word) << h.text;
  }
}

// The words before a number that bound it, and those that say it is about so
// much; "over", "under" and "about" only after a name, "=" or a short word.
TEST(AskQualifiers, TheWordsBeforeANumber) {
  struct Case {
    const char* text;
    WordsBefore::Kind kind;
    const char* written;
  };
  using B = WordsBefore;
  const Case cases[] = {
      {"t = up to 10", B::Bound, "up to"},         {"t = at least 10", B::Bound, "at least"},
      {"t = at most 10", B::Bound, "at most"},     {"after more than 10 years", B::Bound, "more than"},
      {"after less than 10 years", B::Bound, "less than"}, {"t = over 10", B::Bound, "over"},
      {"for under 10 years", B::Bound, "under"},   {"t = below 10", B::Bound, "below"},
      {"t = above 10", B::Bound, "above"},         {"t exceeding 10", B::Bound, "exceeding"},
      {"t = no more than 10", B::Bound, "no more than"}, {"and a maximum of 1000", B::Bound, "a maximum of"},
      {"K = a minimum of 1000", B::Bound, "a minimum of"}, {"after just under 10 years", B::Bound, "just under"},
      {"t = about 10", B::Approximate, "about"},   {"y0 = roughly 100", B::Approximate, "roughly"},
      {"y0 = approximately 100", B::Approximate, "approximately"}, {"after around 10 years", B::Approximate, "around"},
      {"after nearly 10 years", B::Approximate, "nearly"}, {"after almost 10 years", B::Approximate, "almost"},
      {"y0 = ~100", B::Approximate, "~"},
      {"y0 = well over 100", B::Bound, "well over"}, {"t = well under 10", B::Bound, "well under"},
      // A relation in place of "=", named as typed.
      {"K \u2264 1000", B::Bound, "\u2264"},      {"K <= 1000", B::Bound, "<="},
      {"y0 \u2265 100", B::Bound, "\u2265"},      {"t >= 9", B::Bound, ">="},
      {"t < 10", B::Bound, "<"},                  {"V > 100", B::Bound, ">"},
      {"t = >10", B::Bound, "= >"},               {"t =< 10", B::Bound, "=<"},
      {"K \u2260 1000", B::Unequal, "\u2260"},    {"K != 1000", B::Unequal, "!="},
      // Any other relation, arrow or mark of mathematics, and a sign typed
      // apart from its number after "=", is read as none of these.
      {"r \u2a7e 2.6", B::Relation, "\u2a7e"},    {"rho \u2a7d 35", B::Relation, "\u2a7d"},
      {"K \u2266 1000", B::Relation, "\u2266"},   {"K \u2267 1000", B::Relation, "\u2267"},
      {"k \u2272 0.05", B::Relation, "\u2272"},   {"t \u2273 10", B::Relation, "\u2273"},
      {"P0 \u226a 40", B::Relation, "\u226a"},    {"K \u226b 1000", B::Relation, "\u226b"},
      {"r \u227a 0.3", B::Relation, "\u227a"},    {"r \u227b 0.3", B::Relation, "\u227b"},
      {"K \u2aaf 1000", B::Relation, "\u2aaf"},   {"K \u2192 1000", B::Relation, "\u2192"},
      {"K \u21d2 1000", B::Relation, "\u21d2"},   {"K \u223c 1000", B::Relation, "\u223c"},
      {"K \u2243 1000", B::Relation, "\u2243"},   {"K \u2245 1000", B::Relation, "\u2245"},
      {"K \u2252 1000", B::Relation, "\u2252"},   {"K \u2250 1000", B::Relation, "\u2250"},
      {"K \u224d 1000", B::Relation, "\u224d"},   {"x = \u221a2", B::Relation, "= \u221a"},
      {"K ~= 1000", B::Relation, "~="},            {"K := 1000", B::Relation, ":="},
      {"t -> 5", B::Relation, "->"},               {"K = - 1000", B::Relation, "= -"},
      // "≈", "~" and "=~" say it is about so much; ":" and a "+" typed apart
      // state it.
      {"K \u2248 1000", B::Approximate, "\u2248"}, {"K ~ 1000", B::Approximate, "~"},
      {"K =~ 1000", B::Approximate, "~"},          {"K: 1000", B::None, ""},
      {"k = + 0.5", B::None, ""},
      // Not after a verb, nor at the start of a clause; "=" alone, or "!"
      // that ends a sentence, relates nothing.
      {"averaging over 2000 iterations", B::None, ""}, {"oscillates about 0", B::None, ""},
      {"Over 10 years, it grows", B::None, ""},    {"t = 10", B::None, ""},
      {"t == 10", B::None, ""},                    {"Solve it! 5 deer", B::None, ""},
  };
  for (const Case& c : cases) {
    const QuestionTokens tokens = tokenize_question(c.text);
    size_t number = 0;
    while (tokens[number].kind != TokenKind::Number) ++number;
    const WordsBefore b = words_before_number(tokens, number);
    EXPECT_EQ(b.kind, c.kind) << c.text;
    EXPECT_EQ(b.written, c.written) << c.text;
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
