/*
 * Checks how a request to change an input ("double R1", "add 10% to R1") becomes a set action, a
 * question back, or nothing. The cases run recognize_change_value on one clause and a context, and
 * compare the text that shown() makes of the result: "set ...", "reply: ...", "close" or
 * "declines". The context holds the current values, the input named last and the enlarged figure,
 * so the same words can end differently. The last test goes through recognize_intent instead,
 * where a clause builds on what the clause before it set.
 */
#include <gtest/gtest.h>

#include "intent/cascade.h"
#include "support/intent_fixture.h"

namespace vq {
namespace intent_change_value_test {

using test::clause;
using test::form_context;
using test::json;
using test::kFormSnapshot;
using test::shown;

// The order is the one in which the reply lists the inputs. An input added to the fixture's form
// has to be added here too, or the "which input?" cases fail.
constexpr const char* kInputs = "R1, h, n, method, flag, f, y0, t0";

// The form with one input's value changed.
IntentContext form_with(std::string_view symbol, std::string value) {
  // The value is put in as raw text, so a case can hold text that a number type could not carry,
  // such as " 7 " with its spaces or "1e999".
  IntentContext c = form_context();
  // A symbol that the form lacks matches nothing, and the form comes back as it was.
  for (IntentInput& in : c.inputs)
    if (in.symbol == symbol) in.value = value;
  return c;
}

// The context is taken by value: whatever recognition records in it is lost with the copy, so one
// case cannot affect the next.
std::string change(std::string_view text, IntentContext c) { return shown(recognize_change_value(clause(text), c)); }

// The expected values follow from the fixture's form, where R1 is 120 ohm and h is 0.1: a quarter
// of h gives 0.025.
TEST(IntentChangeValue, OnTheValueShown) {
  const std::string which = std::string("reply: which input? The inputs are ").append(kInputs);
  // Plain "bigger" or "smaller" is a factor of 2, "a bit" or "slightly" is 10%, and "a lot", "way"
  // or "much" is a factor of 10: 120 becomes 240, 132 or 1200 going up, and 60, 108 or 12 going
  // down. An amount in another scale of the input's unit is converted first, so 500 mohm counts as
  // 0.5 ohm and 120 becomes 119.5.
  const std::pair<const char*, std::string> cases[] = {
      // Factors.
      {"double R1", "set R1 240 ohm"},
      {"halve R1", "set R1 60 ohm"},
      {"cut R1 in half", "set R1 60 ohm"},
      {"double twice R1", "set R1 240 ohm"},
      {"triple the load resistance", "set R1 360 ohm"},
      {"increase R1 by half", "set R1 60 ohm"},
      // A direction and a size of step.
      {"make R1 bigger", "set R1 240 ohm"},
      {"make R1 a bit bigger", "set R1 132 ohm"},
      {"make R1 a lot bigger", "set R1 1200 ohm"},
      {"make R1 way bigger", "set R1 1200 ohm"},
      {"make R1 a bit much bigger", "set R1 132 ohm"},
      {"make R1 smaller", "set R1 60 ohm"},
      {"make R1 slightly smaller", "set R1 108 ohm"},
      {"make R1 much smaller", "set R1 12 ohm"},
      {"make R1 bigger or smaller", "declines"},
      {"R1", "declines"},
      // Percentages and amounts.
      {"increase R1 by 10%", "set R1 132 ohm"},
      {"reduce R1 by 10%", "set R1 108 ohm"},
      {"R1 minus 10%", "set R1 108 ohm"},
      {"add 10% to R1", "set R1 132 ohm"},
      {"increase R1 by 5 ohm", "set R1 125 ohm"},
      {"increase R1 by 5", "set R1 125 ohm"},
      {"decrease R1 by 500 mohm", "set R1 119.5 ohm"},
      {"increase R1 by 2 V", "reply: R1 is in ohm; V is another quantity"},
      {"increase R1 by 2 kg", "reply: \"kg\" is not a unit for R1"},
      {"increase h by 2 ms", "reply: h has no unit to compare ms with"},
      {"add 5 to R1", "set R1 125 ohm"},
      {"subtract 2 from R1", "set R1 118 ohm"},
      {"take 2 from R1", "set R1 118 ohm"},
      {"R1 plus minus 2", "set R1 122 ohm"},
      {"divide h by 4", "set h 0.025"},
      {"divide h by 0", "reply: dividing by zero is not a value"},
      {"multiply R1 by 3 ohm", "set R1 360 ohm"},
      {"R1 times 2.5", "set R1 300 ohm"},
      // A value after "to" is the value itself, unless it is a percentage.
      {"increase n from 100 to 150", "set n 150"},
      {"increase R1 to 150", "set R1 150 ohm"},
      {"increase R1 to 10%", "set R1 132 ohm"},
      {"increase n to 5 ohm", "reply: n is a pure number: it takes no unit (ohm)"},
      // "to minus five" is a negative value, not five less.
      {"set h to minus five", "set h -5"},
      {"set R1 to minus 2 kohm", "set R1 -2 kohm"},
      {"set h to minus -3", "set h 3"},
      {"R1 minus 10 to 5", "set R1 5 ohm"},
      // Only numbers change; the input must be named.
      {"double method", "reply: method is \"rk4\" now: only a number can be made larger or smaller"},
      {"double f", "reply: f is \"sin t\" now: only a number can be made larger or smaller"},
      {"double it", which},
      {"make it bigger", which},
      {"double", which},
      {"increase R9 by 5", std::string("reply: the open capability has no input \"R9\": its inputs are ").append(kInputs)},
      {"increase foo by 5", "declines"},
      {"increase the initial by 5",
       "reply: \"initial\" fits more than one input: y0 (initial value), t0 (initial time); name it by its symbol"},
      {"scroll up", "declines"},
      {"add it", which},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(change(text, form_context()), expected) << text;
}

TEST(IntentChangeValue, IntegersAndValuesThatAreNoFiniteNumbers) {
  // The columns are the symbol, the text it holds, the request and the outcome. For the integer n,
  // halves round away from zero (2.5 to 3, -2.5 to -3), and a result too large for 64 bits stops
  // at the end of the signed range. 1e-320 lies where doubles have lost most of their digits, so
  // its double prints as 1.99998e-320, not 2e-320.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"n", "5", "halve n", "set n 3"},
      {"n", "-5", "halve n", "set n -3"},
      {"n", "100", "increase n by 10%", "set n 110"},
      {"n", " 7 ", "double n", "set n 14"},
      {"n", "1e300", "double n", "set n 9223372036854775807"},
      {"n", "-1e300", "double n", "set n -9223372036854775808"},
      {"method", "", "double method", "reply: method is \"\" now: only a number can be made larger or smaller"},
      // Written "0" before: a value past the range of numbers is no value.
      {"R1", "1e308", "double R1", "reply: the new value of R1 is not a finite number"},
      {"R1", "120", "increase R1 by 1e999", "reply: the new value of R1 is not a finite number"},
      {"R1", "1e999", "halve R1", "reply: R1 is \"1e999\" now: only a number can be made larger or smaller"},
      {"R1", "inf", "halve R1", "reply: R1 is \"inf\" now: only a number can be made larger or smaller"},
      {"R1", "nan", "halve R1", "reply: R1 is \"nan\" now: only a number can be made larger or smaller"},
      {"h", "1e-320", "double h", "set h 1.99998e-320"},
  };
  for (auto [symbol, value, text, expected] : cases) EXPECT_EQ(change(text, form_with(symbol, value)), expected) << text;
}

// Without a last input, "it" can mean the enlarged figure, but only for "smaller", which closes
// it.
TEST(IntentChangeValue, PronounsAndTheEnlargedFigure) {
  IntentContext c = form_context();
  c.enlarged_figure = 2;
  EXPECT_EQ(change("make it smaller", c), "close");
  EXPECT_EQ(change("make it bigger", c), std::string("reply: which input? The inputs are ").append(kInputs));
  // From here the last input wins over the enlarged figure. Both requests start from 120 ohm,
  // since change() works on a copy.
  c.last_input = "R1";
  EXPECT_EQ(change("make it smaller", c), "set R1 60 ohm");
  EXPECT_EQ(change("double that", c), "set R1 240 ohm");
  // A last input that the form does not have gives no question back; the clause is declined.
  c.last_input = "gone";
  EXPECT_EQ(change("double it", c), "declines");

  IntentContext none;
  none.view = "model";
  EXPECT_EQ(change("double it", none), "declines");
  // A change of a named input needs a capability open, and says so; one
  // without a factor or a number may be about something else ("make the
  // window bigger") unless it names a symbol.
  const std::pair<const char*, const char*> nothing_open[] = {
      {"increase R9 by 5", "reply: no capability is open, so there is no input \"R9\" (open one first)"},
      {"double k", "reply: no capability is open, so there is no input \"k\" (open one first)"},
      {"halve the step size", "reply: no capability is open, so there is no input \"step size\" (open one first)"},
      {"increase m by 10%", "reply: no capability is open, so there is no input \"m\" (open one first)"},
      {"make c smaller", "reply: no capability is open, so there is no input \"c\" (open one first)"},
      {"make R1 a bit bigger", "reply: no capability is open, so there is no input \"R1\" (open one first)"},
      {"make the window bigger", "declines"},
      {"make the figure smaller", "declines"},
  };
  for (auto [text, expected] : nothing_open) EXPECT_EQ(change(text, none), expected) << text;
  none.enlarged_figure = 1;
  EXPECT_EQ(change("make it smaller", none), "close");
}

TEST(IntentChangeValue, ThroughTheEntry) {
  // One parsed snapshot serves the whole table.
  JsonValue snapshot = json(kFormSnapshot);
  const std::pair<const char*, const char*> cases[] = {
      {"set R1 to 100 then double it", "set R1 100 ohm; set R1 200 ohm"},
      {"set R1 to 5 and increase it by 10%", "set R1 5 ohm; set R1 5.5 ohm"},
      {"set R1 to 2 kohm and double it", "set R1 2 kohm; set R1 4 kohm"},
      {"double R1 and double R1 again", "set R1 240 ohm; set R1 480 ohm"},
  };
  // The bridge is empty because these requests only set inputs. The second clause starts from the
  // value and unit just set: 2 kohm doubles to 4 kohm.
  for (auto [text, expected] : cases) EXPECT_EQ(shown(recognize_intent(text, snapshot, IntentBridge{})), expected) << text;
}

}  // namespace intent_change_value_test
}  // namespace vq
