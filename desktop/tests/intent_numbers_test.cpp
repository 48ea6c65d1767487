/*
 * Checks the reading of numbers in digits and words, of the units behind them and of references
 * such as "the second figure", and the printing of numbers as text. A reading carries the number
 * as text, its value, an optional unit and the count of words it used; the tables pin that count
 * too, since it tells where the rest of the request begins. The number and unit tables go through
 * split_request and parse_number_words, while read_unit_word and unit_base are also called
 * directly.
 */
#include "intent/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "intent/units.h"

namespace vq {
namespace intent_numbers_test {

// "text value unit/words" of the number at the start position (the position
// of the word marked with a leading ">" in the request), or "none".
std::string reading_at(std::string_view marked) {
  std::string text(marked);
  // The start position is the count of words before the mark: three for "set x to >0.5 please".
  // Each text needs its ">", because without one mark + 1 wraps to 0 and the text would be joined
  // to itself.
  size_t mark = text.find('>');
  RequestWords words = split_request(std::string(text.substr(0, mark)) + text.substr(mark + 1));
  RequestWords before = split_request(text.substr(0, mark));
  std::optional<NumberReading> r = parse_number_words(words, before.size());
  if (!r) return "none";
  return r->text + " " + format_number(r->value) + " " + r->unit.value_or("-") + "/" + std::to_string(r->words);
}

TEST(IntentNumbers, NumbersInDigitsAndWords) {
  // A reading ends at the last word that fits and leaves the rest. After "point" single digits are
  // expected, so "three point one four" is 3.14 in four words, while "three point twelve" stops at
  // 3 after one. "two hundred and fifty" stops before "and". Scales add up: 2 * 1000000 + 3 * 100
  // * 1000 = 2300000. An article counts as one only before a scale word, so "a minute" is no
  // number.
  const std::pair<const char*, const char*> cases[] = {
      {">2 ms", "2 2 ms/2"},
      {">+5", "5 5 -/1"},
      {">-3", "-3 -3 -/1"},
      {">1E3", "1E3 1000 -/1"},
      {"set x to >0.5 please", "0.5 0.5 -/1"},
      {">a thousand", "1000 1000 -/2"},
      {">a hundred ohms", "100 100 ohm/3"},
      {">a minute", "none"},
      {">one half second", "0.5 0.5 s/3"},
      {">half time", "none"},
      {">half a minute", "0.5 0.5 -/2"},
      {">half an hour", "0.5 0.5 -/2"},
      {"a >half second", "0.5 0.5 s/2"},
      {"two and a >half", "0.5 0.5 -/1"},
      {">two and a half", "2 2 -/1"},
      {">three point", "3 3 -/1"},
      {">point five", "none"},
      {">three point one four", "3.14 3.14 -/4"},
      {">two point zero five", "2.05 2.05 -/4"},
      {">three point twelve", "3 3 -/1"},
      {">one hundred twenty three", "123 123 -/4"},
      {">two million three hundred thousand", "2300000 2300000 -/5"},
      {">one two", "3 3 -/2"},
      {">two hundred and fifty", "200 200 -/2"},
      {">twenty one kilo ohms", "21 21 kohm/4"},
      {">zero", "0 0 -/1"},
      {">hundred", "none"},
      {">twenty-one", "none"},
      {">a dozen", "none"},
      {">three", "3 3 -/1"},
      {">ten per cent", "10 10 %/3"},
  };
  for (auto [marked, expected] : cases) EXPECT_EQ(reading_at(marked), expected) << marked;
  EXPECT_EQ(parse_number_words({}, 0), std::nullopt);
  EXPECT_EQ(number_word_value("ninety"), 90);
  // "hundred" only multiplies a number before it, so it has no value of its own.
  EXPECT_EQ(number_word_value("hundred"), std::nullopt);
  EXPECT_TRUE(is_article("an"));
  EXPECT_FALSE(is_article("the"));
}

TEST(IntentNumbers, OrdinalReferences) {
  // last is the number of the newest figure, 0 when there is none; "the last figure" then has no
  // position.
  struct Case {
    const char* request;
    uint64_t last;
    std::optional<uint64_t> position;
  };
  // A reference that cannot be read is passed over: "figure x" gives way to "figure 2", and
  // 18446744073709551616, one more than a uint64_t holds, gives way to "2nd". "last" without a
  // figure is different: it ends the search, so "last then third" gives nothing. The ending must
  // suit the digit, which is why "3rd" is read and "3nd" is not.
  const Case cases[] = {
      {"the last figure", 0, std::nullopt}, {"the last figure", 4, 4},  {"the bottom one", 3, 3},
      {"figure x then figure 2", 0, 2},     {"#3", 0, 3},               {"no 4", 0, 4},
      {"#0", 0, 0},                         {"result ##7", 0, 7},       {"the second figure", 0, 2},
      {"top", 0, 1},                        {"figure +2", 0, 2},        {"figure -2", 0, std::nullopt},
      {"option #", 0, std::nullopt},        {"third then last", 9, 3},  {"last then third", 0, std::nullopt},
      {"figure 18446744073709551616 then 2nd", 0, 2},  // "2nd" is split in two words, and still read
      {"the 3rd figure", 0, 3},             {"the 10th", 0, 10},        {"the 11th", 0, std::nullopt},
      {"the 3nd", 0, std::nullopt},         {"1 st", 0, 1},
      {"the tenth", 0, 10},                 {"nothing here", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ordinal_reference(split_request(c.request), c.last), c.position) << c.request;
}

TEST(IntentNumbers, NumberTexts) {
  // Fractions are cut to six significant digits, so 123.45678 becomes 123.457, while whole numbers
  // below 1e9 keep all of theirs. The exponent form is chosen before rounding: 999999999.9 is
  // still under 1e9 and prints as 1000000000, but 1e9 itself prints as 1e9. At the small end
  // 0.0001 is the last plain one. NaN, infinity and minus zero all print as 0.
  const std::pair<double, const char*> cases[] = {
      {3.14159265, "3.14159"},     {123.45678, "123.457"},  {0.001234, "0.001234"}, {123456789, "123456789"},
      {1e9, "1e9"},                {0.0000123, "1.23e-5"},  {6.02214076e23, "6.02214e23"},
      {0.0001, "0.0001"},          {0.00009999, "9.999e-5"}, {999999999.9, "1000000000"},
      {-0.0, "0"},                 {-1e-10, "-1e-10"},      {NAN, "0"},           {INFINITY, "0"},
      {-2.5, "-2.5"},              {1000, "1000"},          {0.5, "0.5"},         {1e300, "1e300"},
      {-123456.789, "-123457"},    {5e-324, "4.94066e-324"}, {100, "100"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(format_number(x), text) << x;
}

TEST(IntentUnits, UnitWordsAfterANumber) {
  // "-/1" means that the number was read and the next word left alone. Case decides where it
  // changes the meaning, as with Mohm and mohm, or A and a. A prefix may be a word of its own, so
  // "2 k ohms" uses three words.
  const std::pair<const char*, const char*> cases[] = {
      {"120 ohm", "ohm/2"},   {"2.2 kΩ", "kohm/2"},     {"4.7 MΩ", "Mohm/2"},  {"4.7 mΩ", "-/1"},
      {"4.7 mω", "Mohm/2"},   {"1 Mohm", "Mohm/2"},     {"1 mohm", "mohm/2"},  {"1 M ohm", "Mohm/3"},
      {"1 m", "m/2"},         {"1 M", "M/2"},           {"1 mm", "mm/2"},      {"2 k ohms", "kohm/3"},
      {"2 kilo ohms", "kohm/3"}, {"2 K Ω", "kohm/3"},   {"2 k", "k/2"},        {"2 kilo", "k/2"},
      {"5 A", "A/2"},         {"5 a", "-/1"},           {"5 F", "F/2"},        {"5 f", "-/1"},
      {"5 H", "H/2"},         {"5 h", "-/1"},           {"5 nA", "nA/2"},      {"5 NA", "-/1"},
      {"5 mF", "mF/2"},       {"5 MF", "-/1"},          {"3 per cent", "%/3"}, {"3 percent", "%/2"},
      {"3 per second", "-/1"}, {"10 MV", "mV/2"},       {"10 MA", "mA/2"},     {"10 MW", "-/1"},
      {"10 mW", "mW/2"},      {"60 km/h", "km/h/2"},    {"9.81 m/s^2", "m/s^2/2"}, {"5 kPa", "kPa/2"},
      {"5 KPA", "KPA/2"},     {"20 °C", "°C/2"},        {"90 °", "deg/2"},     {"3 µs", "us/2"},
      {"1 Seconds", "s/2"},   {"5 rad/s", "rad/s/2"},   {"1 MEG", "Mohm/2"},   {"2 furlongs", "-/1"},
  };
  for (auto [request, expected] : cases) {
    std::optional<NumberReading> r = parse_number_words(split_request(request), 0);
    ASSERT_TRUE(r) << request;
    EXPECT_EQ(r->unit.value_or("-") + "/" + std::to_string(r->words), expected) << request;
  }
  // A position just past the last word is allowed and gives no unit.
  EXPECT_EQ(read_unit_word(split_request("ohm"), 1), std::nullopt);
  EXPECT_EQ(read_unit_word(split_request("MJ"), 0), (UnitWord{"MJ", 1}));
}

TEST(IntentUnits, BasesAndFactors) {
  EXPECT_EQ(unit_base("kohm"), (UnitBase{"ohm", 1000}));
  EXPECT_EQ(unit_base("ms"), (UnitBase{"s", 0.001}));
  EXPECT_EQ(unit_base("pF"), (UnitBase{"F", 1e-12}));
  EXPECT_EQ(unit_base("Hz"), (UnitBase{"Hz", 1}));
  EXPECT_EQ(unit_base("GHz"), (UnitBase{"Hz", 1e9}));
  // The lookup minds case, so KOHM has no base although kohm has one; a lone prefix has none
  // either.
  for (const char* none : {"kg", "%", "k", "m", "M", "rad/s", "KOHM", "mv"}) EXPECT_EQ(unit_base(none), std::nullopt) << none;
}

}  // namespace intent_numbers_test
}  // namespace vq
