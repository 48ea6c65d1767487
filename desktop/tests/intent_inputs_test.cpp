/*
 * Checks how a spoken phrase is matched to one of a form's inputs, and how spoken words become a
 * value and unit that the input accepts. The helpers flatten variant results to one string, with
 * "reply: " in front of a sentence meant for the user, so that tables of phrase and expected text
 * can be compared directly. Text passes through split_request first, and the unit tests then read
 * the number with parse_number_words before the input is consulted. The tests share no state;
 * those that need a whole form take a fresh one from form_context.
 */
#include "intent/inputs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/intent_fixture.h"

namespace vq {
namespace intent_inputs_test {

using test::form_context;

// The match holds a pointer to an input, not an input. The symbol is copied into the returned
// string, so a caller may pass a temporary vector that is gone after the call.
std::string matched(const std::vector<IntentInput>& inputs, std::string_view phrase) {
  InputMatch m = match_input(inputs, split_request(phrase));
  if (const auto* in = std::get_if<const IntentInput*>(&m)) return (*in)->symbol;
  if (const auto* reply = std::get_if<InputReply>(&m)) return "reply: " + reply->sentence;
  return "none";
}

IntentInput input(std::string symbol, std::string meaning, std::string unit = "", std::string type = "number") {
  // Read before the braces below: their initializers run from left to right, so unit has already
  // been moved from when the last member is set.
  bool has_unit = !unit.empty();
  return IntentInput{std::move(symbol), std::move(meaning), "1", std::move(unit), std::move(type), {}, has_unit};
}

TEST(IntentInputs, MatchInput) {
  IntentContext c = form_context();
  // Filler such as "the" and "value" does not count, and a phrase of nothing else matches no
  // input. Every word that does count has to fit: "R1 load" is R1, "R1 foo" is none. The reply
  // quotes the phrase as typed, with its "the" and its capital.
  const std::pair<const char*, const char*> cases[] = {
      {"the R1 value", "R1"},
      {"input R1", "R1"},
      {"r1", "R1"},
      {"R1 load", "R1"},
      {"R1 foo", "none"},
      {"the value", "none"},
      {"", "none"},
      {"load", "R1"},
      {"the step size", "h"},
      {"initial", "reply: \"initial\" fits more than one input: y0 (initial value), t0 (initial time); name it by its symbol"},
      {"the Initial", "reply: \"the Initial\" fits more than one input: y0 (initial value), t0 (initial time); name it by its symbol"},
      {"initial time", "t0"},
      {"time initial", "t0"},
      {"right-hand side", "f"},
      {"F", "none"},  // a one-letter symbol keeps its case
  };
  for (auto [phrase, expected] : cases) EXPECT_EQ(matched(c.inputs, phrase), expected) << phrase;

  // C and c stand side by side, so ignoring case would confuse capacitance with the speed of
  // light. The two-letter Vs has no such rival and is found in any case.
  std::vector<IntentInput> cases_of_c = {input("C", "capacitance"), input("c", "speed of light"), input("Vs", "supply")};
  EXPECT_EQ(matched(cases_of_c, "c"), "c");
  EXPECT_EQ(matched(cases_of_c, "C"), "C");
  for (const char* vs : {"vs", "VS", "Vs"}) EXPECT_EQ(matched(cases_of_c, vs), "Vs") << vs;
  // A longer symbol typed exactly is that input; without case only the one
  // input that matches so (t1 is the time beside the temperature T1).
  std::vector<IntentInput> cooling = {input("T1", "temperature reached"), input("t1", "time of the reading"),
                                      input("Ta", "ambient temperature")};
  EXPECT_EQ(matched(cooling, "t1"), "t1");
  EXPECT_EQ(matched(cooling, "T1"), "T1");
  EXPECT_EQ(matched(cooling, "ta"), "Ta");
  EXPECT_EQ(matched({input("T1", "temperature reached"), input("Ta", "ambient temperature")}, "t1"), "T1");
  // "ab" is exactly neither symbol and fits both without case, so no input is picked. Unlike a
  // word shared by two meanings, this gives no reply either.
  EXPECT_EQ(matched({input("Ab", "first"), input("aB", "second")}, "ab"), "none");
  // Plurals meet singulars through the stem; one exact meaning among several wins.
  std::vector<IntentInput> rates = {input("r", "growth rate"), input("k", "rate"), input("a", "decay rate constant")};
  // The stem of "rates" is the whole meaning of k but only a part of the other two meanings, so k
  // wins without a question.
  EXPECT_EQ(matched(rates, "rates"), "k");
  EXPECT_EQ(matched(rates, "growth rates"), "r");
  EXPECT_EQ(matched({input("r", "growth rate"), input("d", "decay rate")}, "rate"),
            "reply: \"rate\" fits more than one input: r (growth rate), d (decay rate); name it by its symbol");
  EXPECT_EQ(matched({}, "R1"), "none");
}

TEST(IntentInputs, ValuesOfBooleanAndChoiceInputs) {
  IntentInput flag = input("flag", "", "", "boolean");
  IntentInput method = input("method", "", "", "choice");
  // "Euler" is also a word of "Backward Euler", so the longer choice has to win when both of its
  // words are spoken.
  method.choices = {"Euler", "Backward Euler", "rk4"};
  IntentInput spaces = input("s", "", "", "choice");
  spaces.choices = {" -_"};
  // The word that decides may stand among others, as in "turn it off". A choice comes back in its
  // own spelling, not the speaker's: "use RK4 please" gives "rk4".
  const std::tuple<const IntentInput*, const char*, const char*> cases[] = {
      {&flag, "yes", "true"},
      {&flag, "turn it off", "false"},
      {&flag, "on or off", "true"},
      {&flag, "maybe", "none"},
      {&method, "backward euler", "Backward Euler"},
      {&method, "Euler", "Euler"},
      {&method, "backward-euler", "Euler"},
      {&method, "use RK4 please", "rk4"},
      {&method, "heun", "none"},
      {&spaces, "anything", " -_"},
  };
  for (auto [in, words, expected] : cases)
    EXPECT_EQ(parse_input_value(*in, split_request(words)).value_or("none"), expected) << words;
  EXPECT_EQ(parse_input_value(input("x", ""), split_request("euler")), std::nullopt);
}

TEST(IntentInputs, CheckValueUnit) {
  IntentContext c = form_context();
  // Returns a reference into c.inputs, and the table below keeps its address, so c must not change
  // while the cases run. A missing symbol throws, because there is no input to refer to.
  auto by_symbol = [&](std::string_view s) -> const IntentInput& {
    for (const IntentInput& in : c.inputs)
      if (in.symbol == s) return in;
    throw std::logic_error("no input");
  };
  // The reading is dereferenced unchecked, so each spoken text must begin with a number that can
  // be read.
  auto checked = [](const IntentInput& in, std::string_view spoken) -> std::string {
    std::optional<NumberReading> r = parse_number_words(split_request(spoken), 0);
    CheckedValue v = check_value_unit(in, *r);
    if (const auto* reply = std::get_if<InputReply>(&v)) return "reply: " + reply->sentence;
    const SetValueAndUnit& vu = std::get<SetValueAndUnit>(v);
    return vu.value + (vu.unit ? " [" + *vu.unit + "]" : "");
  };
  IntentInput amps = input("I", "current", "A"), hertz = input("f0", "frequency", "Hz"), volts = input("V", "", "mV");
  // A bare number takes the input's own unit: 120 for R1 becomes 120 ohm. A lone prefix goes in
  // front of the base unit, replacing a prefix already there: "5 k" for an input in mV gives kV,
  // not kmV. The result must still be a known unit, which is why "2 k" for amperes is refused as
  // kA.
  const std::tuple<const IntentInput*, const char*, const char*> cases[] = {
      {&by_symbol("R1"), "120", "120 [ohm]"},
      {&by_symbol("R1"), "1E3", "1E3 [ohm]"},
      {&by_symbol("R1"), "5 k", "5 [kohm]"},
      {&by_symbol("R1"), "2 kilohms", "2 [kohm]"},
      {&by_symbol("n"), "5 k", "reply: n has no unit to put \"k\" in front of"},
      {&by_symbol("n"), "5 M", "reply: n has no unit to put \"k\" in front of"},
      {&by_symbol("h"), "10 %", "reply: h takes a value, not a percentage (say \"increase h by 10%\")"},
      {&by_symbol("R1"), "10 percent", "reply: R1 takes a value, not a percentage (say \"increase R1 by 10%\")"},
      {&by_symbol("R1"), "3 V", "reply: R1 (load resistance) is in ohm; 3 V is another quantity"},
      {&by_symbol("n"), "2 ohm", "reply: n is a pure number: it takes no unit (ohm)"},
      {&by_symbol("f"), "2 ohm", "2 [ohm]"},
      {&by_symbol("h"), "3", "3"},
      {&by_symbol("R1"), "3 kg", "3 [kg]"},  // a unit without a base is passed on
      {&amps, "2 k", "reply: kA is not a unit"},
      {&hertz, "2 M", "2 [MHz]"},
      {&volts, "5 k", "5 [kV]"},
  };
  for (auto [in, spoken, expected] : cases) EXPECT_EQ(checked(*in, spoken), expected) << spoken;
}

TEST(IntentInputs, ToInputUnits) {
  auto converted = [](const IntentInput& in, std::string_view spoken) -> std::string {
    std::optional<NumberReading> r = parse_number_words(split_request(spoken), 0);
    InputUnitsValue v = to_input_units(in, *r);
    if (const auto* reply = std::get_if<InputReply>(&v)) return "reply: " + reply->sentence;
    return format_number(std::get<double>(v));
  };
  IntentInput volts = input("V", "", "V"), plain = input("x", "");
  // The value is scaled through the base unit: 5 mV is 5 * 0.001 = 0.005 V. A number without a
  // unit is taken to be in the input's unit already.
  EXPECT_EQ(converted(volts, "5 mV"), "0.005");
  EXPECT_EQ(converted(volts, "5"), "5");
  EXPECT_EQ(converted(plain, "5"), "5");
  EXPECT_EQ(converted(volts, "5 kg"), "reply: \"kg\" is not a unit for V");
  EXPECT_EQ(converted(plain, "5 mV"), "reply: x has no unit to compare mV with");
  // The input has a unit here, but kg has no base to convert through, so the reply is the same as
  // for an input without one.
  EXPECT_EQ(converted(input("y", "", "kg"), "5 mV"), "reply: y has no unit to compare mV with");
  EXPECT_EQ(converted(volts, "5 mA"), "reply: V is in V; mA is another quantity");
}

TEST(IntentInputs, WordsAndTexts) {
  // Lower case reaches beyond ASCII (É would not survive a plain byte-wise tolower), and lone
  // punctuation is dropped along with the filler words.
  EXPECT_EQ(content_words(split_request("the R1 value , of Résumé ?")), (std::vector<std::string>{"r1", "résumé"}));
  // Letters with a digit or a short run of capitals pass. A single letter, an ordinary word, two
  // words, or seven characters do not, even where the seven include a digit.
  const std::pair<const char*, bool> symbols[] = {{"R1", true},  {"x0", true},  {"VCC", true}, {"r", false},
                                                  {"x", false},  {"volt", false}, {"Vout", false}, {"R1 R2", false},
                                                  {"ABCDEFG", false}, {"abcdef1", false}};
  for (auto [text, expected] : symbols) EXPECT_EQ(looks_like_symbol(split_request(text)), expected) << text;
  IntentContext c = form_context();
  EXPECT_EQ(input_symbols_text(c.inputs), "R1, h, n, method, flag, f, y0, t0");
  // Unlike content_words, this keeps case and "the"; only the spacing is reduced to single blanks.
  EXPECT_EQ(typed_phrase(split_request("the Step  size")), "the Step size");
  EXPECT_EQ(set_action("R1", "5", "kohm"), Action(act::Set{"R1", "5", "kohm"}));
}

}  // namespace intent_inputs_test
}  // namespace vq
