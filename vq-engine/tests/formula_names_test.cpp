/*
 * Tests how a loosely written quantity name is matched to one symbol of a relation, and the texts
 * that messages build from those symbols. A small pack of kinds and labels and five symbols are
 * set up so that each matching step has a case that succeeds and one that is ambiguous or finds
 * nothing. The steps are the exact name, kind/role with a slash, labels, kind words and
 * descriptions; more than one match gives no result rather than a guess.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/formula.h"
#include "engine/pack.h"

namespace vq {
namespace formula_names_test {

// Fills the fields these tests depend on; sign is the same for all symbols.
SymbolSpec symbol(std::string name, std::string kind, std::string role, std::string desc) {
  SymbolSpec s;
  s.name = std::move(name);
  s.kind = std::move(kind);
  s.role = std::move(role);
  s.sign = "any";
  s.desc = std::move(desc);
  return s;
}

// Labels are stored in lower case with blanks, the form a name is brought into before lookup, so
// "Start" and "far_away" both find theirs. The kinds "mass" and "angle" are not defined here on
// purpose of the cases below: "mass" has no symbol, and "angle" has a symbol but no unit.
Pack names_pack() {
  Pack p;
  p.kinds["length"] = KindSpec{"length", "m", {}, false};
  p.kinds["final_velocity"] = KindSpec{"final_velocity", "m/s", {}, false};
  p.kinds["time"] = KindSpec{"time", "s", {}, false};
  p.labels["start"] = LabelSpec{"length", "initial"};  // the kind has two symbols, the pair one
  p.labels["spot"] = LabelSpec{"length", "middle"};    // no such pair, and the kind has two
  p.labels["clock"] = LabelSpec{"time", "plain"};      // no such pair, and the kind has one
  p.labels["far away"] = LabelSpec{"length", "plain"};
  p.labels["pause"] = LabelSpec{"mass", "plain"};      // a label decides even when it finds nothing
  return p;
}

// x and x0 share a kind, so "length" alone is ambiguous and the role has to decide. v has no
// description, which makes messages fall back to its kind. t and w have descriptions that differ
// only in case and so count as the same.
std::vector<SymbolSpec> names_symbols() {
  return {symbol("x", "length", "plain", "position"),
          symbol("x0", "length", "initial", "Starting Point"),
          symbol("v", "final_velocity", "plain", ""),
          symbol("t", "time", "elapsed", "Pause"),
          symbol("w", "angle", "plain", "pause")};
}

TEST(FormulaNamesTest, ResolvesLooseNamesToOneSymbol) {
  const Pack pack = names_pack();
  const std::vector<SymbolSpec> symbols = names_symbols();
  struct Case {
    const char* name;
    std::optional<std::string> expected;
    const char* label;
  };
  // A slash fixes the reading: both halves are compared exactly as written, and a miss ends the
  // search. "final velocity/" therefore fails, because the kind is spelled with an underscore,
  // while "final velocity" without the slash finds v.
  const Case cases[] = {
      {"x0", "x0", "exact name"},
      {"X0", std::nullopt, "exact name is case-sensitive and no kind, label or description matches"},
      {"length", std::nullopt, "kind words with two symbols of that kind"},
      {"length/initial", "x0", "kind and role"},
      {"length/", "x", "a bare slash means role plain"},
      {"length/Initial", std::nullopt, "kind and role compared as written"},
      {" length/initial", std::nullopt, "kind and role not trimmed"},
      {"length/middle", std::nullopt, "no symbol with that role"},
      {"final velocity/", std::nullopt, "a slash never falls back to kind words"},
      {"position/", std::nullopt, "a slash never falls back to descriptions"},
      {"Final_Velocity ", "v", "kind words ignore case, underscores and blanks at the ends"},
      {"final velocity", "v", "kind words with a blank"},
      {"start", "x0", "label whose (kind, role) pair has one symbol"},
      {"Start", "x0", "label looked up lower-cased"},
      {"spot", std::nullopt, "label with no such pair and two symbols of the kind"},
      {"clock", "t", "label with no such pair falls back to the one symbol of the kind"},
      {"far_away", "x", "label looked up with underscores as blanks"},
      {"pause", std::nullopt, "a label ends the search before descriptions"},
      {"starting point", "x0", "description, ignoring case"},
      {"POSITION", "x", "description in capitals"},
      {"nothing", std::nullopt, "no step matches"},
      {"", std::nullopt, "empty text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_quantity_name(symbols, pack, c.name), c.expected) << c.label;
  }
}

TEST(FormulaNamesTest, DescriptionsSharedByTwoSymbolsResolveToNone) {
  Pack pack = names_pack();
  // The label would end the search before descriptions are reached, and the result would be empty
  // for another reason than the one tested here.
  pack.labels.erase("pause");
  const std::vector<SymbolSpec> symbols = names_symbols();
  // t and w are both described as "pause"; without the label nothing decides.
  EXPECT_EQ(resolve_quantity_name(symbols, pack, "Pause"), std::nullopt);
  EXPECT_EQ(resolve_quantity_name(symbols, pack, "position"), "x");
}

TEST(FormulaNamesTest, MessageTexts) {
  const Pack pack = names_pack();
  RelationSpec r;
  r.symbols = names_symbols();
  // The list shows kind words with blanks and adds the role when it is not plain. The kind "angle"
  // is not in the pack, so its unit is empty and "(angle, )" keeps the comma.
  EXPECT_EQ(quantity_list(r, pack),
            "x (length, m), x0 (length/initial, m), v (final velocity, m/s), t (time/elapsed, s), w (angle, )");
  // The order is that of the names asked for, not of the symbols. Here a symbol is described by
  // its description, or by the kind as spelled, underscore included, when that is empty, as for v.
  EXPECT_EQ(needs_list({"v", "x0", "w"}, r, pack),
            (std::vector<std::string>{"v (final_velocity, m/s)", "x0 (Starting Point, m)", "w (pause, )"}));
  // x0 is the quantity being solved for, so it is left out of the example arguments.
  EXPECT_EQ(example_arguments(r.symbols, "x0", pack),
            (std::vector<std::string>{"x='... m'", "v='... m/s'", "t='... s'", "w='... '"}));
  EXPECT_EQ(kind_unit_text(pack, "angle"), "");
  EXPECT_EQ(symbol_label(r.symbols[2]), "final velocity");
  EXPECT_EQ(symbol_label(r.symbols[1]), "Starting Point");
  // Stops the test on a null result, since the next line reads through the pointer.
  ASSERT_NE(find_symbol(r.symbols, "t"), nullptr);
  EXPECT_EQ(find_symbol(r.symbols, "t")->kind, "time");
  EXPECT_EQ(find_symbol(r.symbols, "T"), nullptr);
}

}  // namespace formula_names_test
}  // namespace vq
