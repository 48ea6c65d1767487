/*
 * Checks how recognize_set_input turns a clause into a "set" action on an input of the open form,
 * and when it replies or declines instead. A reply is for a clause that clearly means to set
 * something but cannot be carried out; declining leaves the clause to other readers. The first two
 * tests call the reader directly through a small helper, and the last sends whole requests through
 * recognize_intent, where one clause can refer to the input set by the one before.
 */
#include <gtest/gtest.h>

#include "intent/cascade.h"
#include "support/intent_fixture.h"

namespace vq {
namespace intent_set_input_test {

using test::clause;
using test::form_context;
using test::json;
using test::kFormSnapshot;
using test::shown;

// The form's symbols in the order the replies list them. The expected replies are built from this
// text, so it must change together with the inputs of the fixture's form.
constexpr const char* kInputs = "R1, h, n, method, flag, f, y0, t0";

// The context is taken by value, so whatever the reader does to it is lost after the call. One
// call cannot prepare the next, and a test that needs last_input must set it itself.
std::string set_input(std::string_view text, IntentContext c) { return shown(recognize_set_input(clause(text), c)); }

// A number without a unit takes the input's own: "R1 = 120" gives "120 ohm", and a lone prefix
// goes in front of it, so "5 k" gives "5 kohm". A unit of another quantity, such as 3 V for R1,
// gets a reply. An unknown name gets a reply if it looks like a symbol (R9) and declines if it is
// an ordinary word (foo), unless the clause starts with "use", as for frobnication.
TEST(IntentSetInput, OnAFormWithEveryKindOfInput) {
  const std::string no_frob = std::string("reply: the open capability has no input \"frobnication\": its inputs are ").append(kInputs);
  const std::string no_r9 = std::string("reply: the open capability has no input \"R9\": its inputs are ").append(kInputs);
  const std::pair<const char*, std::string> cases[] = {
      // Questions and other requests that name an input.
      {"how do I set R1", "declines"},
      {"what is R1", "declines"},
      {"find R1", "declines"},
      {"compute it", "declines"},
      {"a = 5", "declines"},
      {"set foo to 5", "declines"},
      {"R9 5", "declines"},
      // The number form.
      {"set R1 to 120 ohm", "set R1 120 ohm"},
      {"R1 = 120", "set R1 120 ohm"},
      {"set R1 to 120 ohm please", "set R1 120 ohm"},
      {"set R1 to 120 ohm now", "set R1 120 ohm"},
      {"set R1 to 120 ohm exactly", "declines"},
      {"set R1 to 2.2 kΩ", "set R1 2.2 kohm"},
      {"make the load resistance 5 k", "set R1 5 kohm"},
      {"set R1 to 3 V", "reply: R1 (load resistance) is in ohm; 3 V is another quantity"},
      {"set h to 10 %", "reply: h takes a value, not a percentage (say \"increase h by 10%\")"},
      {"set n to two hundred", "set n 200"},
      {"t0 = -1e-3", "set t0 -1e-3"},
      {"set R9 to 5", no_r9},
      {"R9 = 5", no_r9},
      {"set initial to 5", "reply: \"initial\" fits more than one input: y0 (initial value), t0 (initial time); name it by "
                           "its symbol"},
      {"set the number of steps to 100", "reply: \"number steps\" fits more than one input: h (step size), n (number of "
                                         "steps); name it by its symbol"},
      {"set it to 5", std::string("reply: which input? The inputs are ").append(kInputs)},
      {"set 5", "declines"},
      {"5", "declines"},
      {"set method to 3", "reply: method is one of: euler, backward euler, rk4"},
      {"set flag to 1", "reply: flag is one of: yes, no"},
      // The "for" form.
      {"use 0.1 for h", "set h 0.1"},
      {"use 0.1 for the step size", "set h 0.1"},
      {"5 k for R1", "set R1 5 kohm"},
      {"use 5 k for n", "reply: n has no unit to put \"k\" in front of"},
      {"use 5 M for n", "reply: n has no unit to put \"k\" in front of"},
      {"use 2 ohm for n", "reply: n is a pure number: it takes no unit (ohm)"},
      {"use 2 ohm for f", "set f 2 ohm"},
      {"use 0.1 for frobnication", no_frob},
      {"0.1 for frobnication", "declines"},
      {"use 3 for method", "set method 3"},  // the type is not looked at in this form
      // Words as the value.
      {"set method to rk4", "set method rk4"},
      {"set method to banana", "reply: method is one of: euler, backward euler, rk4"},
      {"set the method to backward-euler", "set method euler"},
      {"set flag to maybe", "reply: flag is one of: true, false"},
      {"set flag to off", "set flag false"},
      {"set f to sin t", "set f sin t"},
      // A formula may hold numbers: the typed words after the connector are still its value.
      {"set f to y*(1 - y)", "set f y* ( 1 - y )"},
      {"set f to 2 sin t", "set f 2 sin t"},
      {"set f to 3", "set f 3"},
      {"set R1 to 120 ohm exactly", "declines"},
      {"set method to rk4 2", "declines"},
      {"set f to", "declines"},
      {"set n to many", "declines"},
      {"use backward euler", "set method backward euler"},
      {"backward euler", "declines"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(set_input(text, form_context()), expected) << text;

  // Two choice inputs with the same option: which is meant is unclear.
  IntentContext two = form_context();
  // The new input shares only "rk4" with method; "midpoint" belongs to it alone. "use" followed by
  // an option names no input, so the option itself has to single one out: "use the midpoint" can,
  // "use rk4" cannot.
  two.inputs.push_back(IntentInput{"scheme", "scheme", "rk4", "", "choice", {"rk4", "midpoint"}, false});
  EXPECT_EQ(set_input("use rk4", two), "declines");
  EXPECT_EQ(set_input("use the midpoint", two), "set scheme midpoint");
}

// last_input gives "it" its meaning and also fills in a missing name, so "set 5" becomes "set R1 5
// ohm". A bare "5" still declines, because nothing in it says that a value is being set.
TEST(IntentSetInput, LastInputAndNoCapability) {
  IntentContext c = form_context();
  c.last_input = "R1";
  EXPECT_EQ(set_input("set it to 5", c), "set R1 5 ohm");
  EXPECT_EQ(set_input("set 5", c), "set R1 5 ohm");
  EXPECT_EQ(set_input("5", c), "declines");
  // A remembered symbol that the form does not have counts as none, and the reader asks which
  // input is meant.
  c.last_input = "gone";
  EXPECT_EQ(set_input("set it to 5", c), std::string("reply: which input? The inputs are ").append(kInputs));

  IntentContext none;
  none.view = "model";
  EXPECT_EQ(set_input("set R1 to 5", none), "reply: no capability is open, so there is no input \"R1\" (open one first)");
  EXPECT_EQ(set_input("set 5 for R1", none), "reply: no capability is open, so there is no input \"R1\" (open one first)");
  // "it" gives the reply no input to name, so this declines where "set R1 to 5" is answered.
  EXPECT_EQ(set_input("set it to 5", none), "declines");
  // With nothing open, any one word set to a number names an input that is
  // not there ("set m to 3", as the help names it); a longer phrase may be
  // about something else.
  EXPECT_EQ(set_input("set m to 3", none), "reply: no capability is open, so there is no input \"m\" (open one first)");
  EXPECT_EQ(set_input("k = 16", none), "reply: no capability is open, so there is no input \"k\" (open one first)");
  EXPECT_EQ(set_input("set the window size to 3", none), "declines");
  EXPECT_EQ(set_input("m 3", none), "declines");
}

// The first row works only if the first clause records R1 as the last input before the second is
// read; alone, "set it to 5" has to ask. The comma in "1,000" groups thousands and is dropped,
// while "1,5" is no such group, and the reply quotes the whole request.
TEST(IntentSetInput, ThroughTheEntry) {
  JsonValue snapshot = json(kFormSnapshot);
  const std::pair<const char*, std::string> cases[] = {
      {"set R1 to 100 and set it to 5", "set R1 100 ohm; set R1 5 ohm"},
      {"set R1 to 1,000 ohm", "set R1 1000 ohm"},
      {"set it to 5", std::string("reply: which input? The inputs are ").append(kInputs)},
      {"please set h to 0.05 thanks", "set h 0.05"},
      {"set x to 1,5", std::string("reply: Not understood: \"set x to 1,5\". ").append(std::string(intent_help_text()))},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(shown(recognize_intent(text, snapshot, IntentBridge{})), expected) << text;
}

}  // namespace intent_set_input_test
}  // namespace vq
