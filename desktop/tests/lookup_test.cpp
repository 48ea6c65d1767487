// Names typed in actions made into things: items on screen by number or
// title words, the model and its capabilities by name, allowed values, the
// navigation's rows, and the sentences of a name that finds nothing.
#include "automation/lookup.h"

#include <gtest/gtest.h>

#include "app/screen_record.h"
#include "data/model_data.h"

namespace vq {
namespace lookup_test {

std::string found(const BasicResult<size_t, std::string>& r) {
  return r.ok() ? std::to_string(r.value()) : r.error();
}
std::string found(const BasicResult<ArgText, std::string>& r) { return r.ok() ? r.value().text : r.error(); }

TEST(Lookup, ItemsOnScreen) {
  const std::vector<std::string> titles = {"Undamped motion", "Damped oscillator", "Phase portrait"};
  struct Case {
    ScreenRef ref;
    std::vector<std::string> titles;
    std::string expected;
  };
  const Case cases[] = {
      {ScreenRef::numbered(1), titles, "0"},
      {ScreenRef::numbered(3), titles, "2"},
      {ScreenRef::numbered(5), titles, "there is no number 5: 3 on screen"},
      {ScreenRef::numbered(1), {}, "there is no number 1: 0 on screen"},
      // A title that contains the word comes first in screen order ...
      {ScreenRef::titled("damped"), titles, "0"},
      // ... unless a title equals the words, case ignored.
      {ScreenRef::titled("damped OSCILLATOR"), titles, "1"},
      {ScreenRef::titled("portrait phase"), titles, "2"},
      {ScreenRef::titled("Bode plot"), titles, "nothing titled \"Bode plot\" on screen"},
      {ScreenRef::titled("ÉTAT"), {"état initial", "État"}, "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(found(find_on_screen(c.ref, c.titles)), c.expected) << c.expected;
}

TEST(Lookup, NormalForms) {
  for (const char* name : {"Heat Equation", "heat-equation", "heat_equation", "  HEAT equation\u3000"})
    EXPECT_EQ(name_normal_form(name), "heat_equation") << name;
  // White space other than the plain space stays inside.
  EXPECT_EQ(name_normal_form("heat\tequation"), "heat\tequation");
}

TEST(Lookup, ModelsByName) {
  const std::pair<const char*, const char*> cases[] = {
      {"differential_equations", "differential_equations"},
      {"Differential-Equations", "differential_equations"},
      {"differential equations", "differential_equations"},
      {"other", "no model \"other\" in this app"},
      {" Heat ", "no model \" Heat \" in this app"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(found(resolve_model(name)), expected) << name;
}

TEST(Lookup, CapabilitiesByKeyThenByDisplayName) {
  const std::pair<const char*, const char*> cases[] = {
      {"damped_oscillator_parameters", "damped_oscillator_parameters"},
      {"DAMPED OSCILLATOR PARAMETERS", "damped_oscillator_parameters"},
      {"nope", "no capability \"nope\" in Differential Equations"},
  };
  for (auto [name, expected] : cases)
    EXPECT_EQ(found(find_capability_by_name("differential_equations", name)), expected) << name;
  EXPECT_EQ(found(find_capability_by_name("heat", "x")), "this model has no index");

  // A key wins over a display name that looks like another key; a
  // capability listed twice is found at its first listing.
  std::vector<IndexModel> catalog(1);
  catalog[0].id = "m";
  catalog[0].display = "Model";
  catalog[0].topics = {{"First", {{"alpha", "Beta", "procedure"}}}, {"Second", {{"beta", "Gamma", "procedure"}}}};
  EXPECT_EQ(found(find_capability_by_name(catalog, "m", "beta")), "beta");
  EXPECT_EQ(found(find_capability_by_name(catalog, "m", "gamma")), "beta");
  EXPECT_EQ(found(find_capability_by_name(catalog, "m", "Alpha")), "alpha");
  EXPECT_EQ(found(resolve_model(catalog, "Model")), "no model \"Model\" in this app");
}

TEST(Lookup, ChoicesNavigationAndSentences) {
  EXPECT_EQ(find_choice({"euler", "rk4"}, "RK4"), "rk4");
  EXPECT_EQ(find_choice({"true", "false"}, "YES"), std::nullopt);

  std::vector<ScreenItem> rows(2);
  rows[0].key = "differential_equations/half_life_decay";
  rows[0].visible = true;
  rows[1].key = "differential_equations/mixing_tank";
  rows[1].visible = false;
  EXPECT_TRUE(listed_in_navigation(rows, "differential_equations", "half_life_decay"));
  EXPECT_FALSE(listed_in_navigation(rows, "differential_equations", "mixing_tank"));
  EXPECT_FALSE(listed_in_navigation(rows, "differential_equations", "slope_field"));

  EXPECT_EQ(search_result_error(0, 1), "there are no search results (search first)");
  EXPECT_EQ(search_result_error(4, 9), "there are 4 search results, not 9");
  EXPECT_EQ(step_figure(true, 3, 2), 0u);
  EXPECT_EQ(step_figure(false, 3, 0), 2u);
  EXPECT_EQ(closest_error("there is no number 4: 2 on screen"),
            "closest capabilities: there is no number 4: 2 on screen");
  EXPECT_EQ(other_readings_error("x"), "other readings: x");
}

}  // namespace lookup_test
}  // namespace vq
