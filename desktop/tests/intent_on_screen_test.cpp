/*
 * Checks the answers to questions about what is on screen: the open page, the theme, the computed
 * outputs and the inputs as set. A snapshot in JSON becomes an IntentContext, and
 * recognize_on_screen answers one clause from it. In the expected texts, actions stand before the
 * bar and the spoken sentence after it, so a plain question has nothing in front; "declines" means
 * that the clause was not answered here. The last test sends whole requests through
 * recognize_intent, where clauses are joined and an earlier action affects a later answer.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "data/model_data.h"
#include "intent/cascade.h"
#include "support/intent_fixture.h"

namespace vq {
namespace intent_on_screen_test {

using test::clause;
using test::json;
using test::shown;

// Used both to look up the model data and to build the "open" path of the snapshot, so that the
// two name the same capability.
constexpr std::string_view kKey = "damped_oscillator_parameters";

// The page of the damped oscillator at its worked example (m = 2, c = 1,
// k = 8), its answer's rows named as the model data names the outputs.
std::string oscillator_snapshot(bool refused) {
  // The meanings of the outputs are taken from the model data, while the expected sentences below
  // spell them out; rewording an output there means changing those sentences too.
  const CapData* data = capability_data_of_path("differential_equations", kKey);
  EXPECT_NE(data, nullptr);
  // EXPECT_NE records the failure but does not stop the function, so the null pointer must be
  // caught before the lines below use it.
  if (!data) return "{}";
  EXPECT_EQ(data->example.at("m").value, "2");
  EXPECT_EQ(data->example.at("c").value, "1");
  EXPECT_EQ(data->example.at("k").value, "8");
  // These belong to the example checked above: omega0 = sqrt(8 / 2) = 2, zeta = 1 / (2 * sqrt(2 *
  // 8)) = 0.125, and omega_d = 2 * sqrt(1 - 0.125^2) = 1.98431. If the example changes, they must
  // be worked out again.
  const std::pair<const char*, const char*> shown_values[] = {
      {"omega0", "2"}, {"zeta", "0.125"}, {"damping", "underdamped"}, {"omega_d", "1.98431"}, {"period_d", "3.16641"}};
  std::string values;
  for (auto [symbol, value] : shown_values) {
    // Named in the capture: clang 14 cannot capture a structured binding.
    auto out = std::find_if(data->outputs.begin(), data->outputs.end(),
                            [symbol = symbol](const Output& o) { return o.symbol == symbol; });
    EXPECT_NE(out, data->outputs.end()) << symbol;
    // A missing output has already failed the test; skipping it keeps the line below from
    // dereferencing end().
    if (out == data->outputs.end()) continue;
    values += fmt::format(R"({}{{"symbol": "{}", "meaning": "{}", "value": "{}", "unit": "", "digits": "{}"}})",
                          values.empty() ? "" : ", ", symbol, out->meaning, value, value);
  }
  // A refused answer has a message and no "values" at all. The message comes back word for word in
  // the replies to questions about outputs.
  std::string answer = refused ? R"({"state": "refused", "title": "An input cannot be used", "outcome": "INVALID_INPUT",
                                    "worked_example": false, "message": "m must be positive"})"
                               : fmt::format(R"({{"state": "answer", "title": "Answer", "outcome": "SOLVED",
                                    "worked_example": true, "values": [{}]}})",
                                             values);
  // The raw string needs the delimiter j because meanings such as "mass (> 0)" contain a bracket
  // followed by a quote, which would end a plain one. Doubled braces are literal for fmt. When
  // refused, m is set to -2, in keeping with the message that m must be positive.
  return fmt::format(R"j({{"app": {{"version": "1.5.0"}}, "window": {{"theme": "light"}}, "view": "capability",
    "model": {{"id": "differential_equations"}},
    "capability": {{"name": "{0}", "open": "differential_equations/{1}"}},
    "path": [{{"name": "Differential Equations"}}, {{"name": "{0}"}}],
    "answer": {2},
    "inputs": {{"find": null, "fields": [
      {{"symbol": "m", "meaning": "mass (> 0)", "value": "{3}", "unit": "", "unit_default": "", "type": "number"}},
      {{"symbol": "c", "meaning": "damping coefficient (>= 0)", "value": "1", "unit": "", "unit_default": "", "type": "number"}},
      {{"symbol": "k", "meaning": "spring constant (> 0)", "value": "8", "unit": "", "unit_default": "", "type": "number"}}]}}}})j",
                     data->name, kKey, answer, refused ? "-2" : "2");
}

std::string on_screen(std::string_view text, IntentContext c) { return shown(recognize_on_screen(clause(text), c)); }

TEST(IntentOnScreen, ThePageAndTheTheme) {
  IntentContext home = intent_context_from_snapshot(json(R"({"view": "model", "window": {"theme": "dark"}})"), nullptr);
  // Has a path but neither an answer nor input fields, so the page can be named while a question
  // about the answer has nothing to draw on.
  IntentContext light_page = intent_context_from_snapshot(
      json(R"({"view": "capability", "window": {"theme": "light"},
               "path": [{"name": "Differential Equations"}, {"name": "Logistic growth"}]})"),
      nullptr);
  // Asking for the place names the path, joined by " / ", or the home page where there is none. A
  // question about a quantity or an equation, such as "what is 5 kg", is not about the screen and
  // must be declined.
  const std::tuple<const char*, const IntentContext*, const char*> cases[] = {
      {"where am i", &home, " | On screen: the home page."},
      {"what is this?", &home, " | On screen: the home page."},
      {"what is this", &light_page, " | On screen: Differential Equations / Logistic growth."},
      {"what's open", &light_page, " | On screen: Differential Equations / Logistic growth."},
      {"tell me where am i", &light_page, " | On screen: Differential Equations / Logistic growth."},
      {"what is this page", &home, " | On screen: the home page."},
      {"what is the theme", &home, " | The dark theme."},
      {"what is the theme", &light_page, " | The light theme."},
      {"what mode", &light_page, " | The light theme."},
      {"what's on screen now", &home, "declines"},
      {"what is shown", &home, "declines"},
      {"what is 5 kg", &light_page, "declines"},
      {"what is x = 3", &light_page, "declines"},
      {"what is x", &home, "declines"},
      {"what is the answer", &light_page, "declines"},  // no values
      {"what is b c d e f g h", &light_page, "declines"},  // more than six words
      {"where is the answer", &light_page, "declines"},
  };
  for (const auto& [text, c, expected] : cases) EXPECT_EQ(on_screen(text, *c), expected) << text;
}

TEST(IntentOnScreen, ValuesOfTheOscillator) {
  IntentContext solved = intent_context_from_snapshot(json(oscillator_snapshot(false)), nullptr);
  IntentContext refused = intent_context_from_snapshot(json(oscillator_snapshot(true)), nullptr);
  // A symbol is found in any case. Words are compared with the meanings: "damped frequency" fits
  // one output, but "frequency" alone fits two and is answered with a question. "The answer"
  // stands for the first row, omega0.
  const std::pair<const char*, const char*> cases[] = {
      {"what is zeta", " | Damping ratio c/(2 sqrt(mk)) zeta is 0.125."},
      {"what is the damped frequency", " | Damped frequency (underdamped) omega_d is 1.98431."},
      {"what is the frequency",
       " | Which one: natural frequency sqrt(k/m) (omega0), damped frequency (underdamped) (omega_d)?"},
      {"what is the answer", " | Natural frequency sqrt(k/m) omega0 is 2."},
      {"say the result", " | Natural frequency sqrt(k/m) omega0 is 2."},
      {"what is the damping case", " | Damping case damping is underdamped."},
      {"how much is OMEGA_D", " | Damped frequency (underdamped) omega_d is 1.98431."},
      // The output "damping" is one word of the meaning of zeta.
      {"what is the damping ratio", " | Damping ratio c/(2 sqrt(mk)) zeta is 0.125."},
      // A symbol still answers alone, and does not settle two meanings.
      {"what is damping", " | Which one: damping ratio c/(2 sqrt(mk)) (zeta), damping case (damping)?"},
      // Inputs by their one-letter symbols, not by the letters of the outputs' formulas.
      {"how big is m", " | m (mass (> 0)) is set to 2."},
      {"what is k", " | k (spring constant (> 0)) is set to 8."},
      {"what is c", " | c (damping coefficient (>= 0)) is set to 1."},
      {"what is the spring constant", " | k (spring constant (> 0)) is set to 8."},
      {"what is the mass", " | m (mass (> 0)) is set to 2."},
      {"what is the colour", "declines"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(on_screen(text, solved), expected) << text;

  // The refused page shows no output rows, yet "damped period" is still recognised and named, so
  // the names cannot depend on the values shown. Inputs are answered as usual, with the rejected
  // -2.
  const std::pair<const char*, const char*> refusals[] = {
      {"what is the answer", " | There is no number: m must be positive"},
      {"what is it", " | There is no number: m must be positive"},
      {"what is the damped period", " | There is no damped period (underdamped) for these inputs: m must be positive"},
      {"what is zeta", " | There is no damping ratio c/(2 sqrt(mk)) for these inputs: m must be positive"},
      {"how big is m", " | m (mass (> 0)) is set to -2."},
      {"what is the colour", "declines"},
  };
  for (auto [text, expected] : refusals) EXPECT_EQ(on_screen(text, refused), expected) << text;

  // A value shown while the answer is refused (a computation that failed
  // after an answer): the value is no longer there.
  refused.answer_values = solved.answer_values;
  EXPECT_EQ(on_screen("what is zeta", refused), " | There is no damping ratio c/(2 sqrt(mk)) now: m must be positive");
  // Which output is meant is settled first; the refusal is mentioned only once a single one is
  // known.
  EXPECT_EQ(on_screen("what is the frequency", refused),
            " | Which one: natural frequency sqrt(k/m) (omega0), damped frequency (underdamped) (omega_d)?");
}

TEST(IntentOnScreen, ThroughTheEntry) {
  JsonValue snapshot = json(oscillator_snapshot(false));
  // The sentences of two clauses are joined by a blank. In the last case the page still shows k =
  // 8, but the answer is 18: a question sees what the clauses before it have set.
  const std::pair<const char*, const char*> cases[] = {
      {"what is the damping ratio?", " | Damping ratio c/(2 sqrt(mk)) zeta is 0.125."},
      {"what is zeta and what is k", " | Damping ratio c/(2 sqrt(mk)) zeta is 0.125. k (spring constant (> 0)) is set to 8."},
      {"set k to 18 and what is k", "set k 18 | k (spring constant (> 0)) is set to 18."},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(recognize_intent(text, snapshot, IntentBridge{})), expected) << text;
}

}  // namespace intent_on_screen_test
}  // namespace vq
