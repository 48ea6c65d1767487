/*
 * Feeds small JSON trees to check_formula_tree and compares the optional message it returns, where
 * no value means the tree passes. Trees are written as JSON text and go through the shared tree
 * helper, which reports a literal that does not parse as its own failure. A table fixes the exact
 * wording for bad nodes; whole formulas and a very deep nesting then show what has to be accepted.
 * Messages are compared as complete strings, so rewording one in the checker means changing the
 * table too.
 */
#include "math/formula_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "formula_test_util.h"

namespace vq {
namespace formula_tree_test {

using formula_test::tree;

TEST(FormulaTreeTest, MessagesNameTheFirstBadNode) {
  // The rows also fix the order of checks inside an "m" node: the shape of the rows comes first,
  // then the cells, then the two texts after them. A bad cell in the first row with 5 as the
  // second row gives "m: row", while a bad cell with 5 as the last text gives "i: text".
  struct Case {
    // A space's number is judged by its value: 1e400 is too large to be finite and fails, while
    // -1e-400 shrinks to zero and passes.
    const char* tree;
    const char* message;  // "" when the tree passes
  } cases[] = {
      // Values that are not nodes, written back as compact JSON.
      {"5", "not a node: 5"},
      {R"j("x")j", R"j(not a node: "x")j"},
      {"[]", "not a node: []"},
      {"[3]", "not a node: [3]"},
      {R"({"a": 1})", R"(not a node: {"a":1})"},
      {"null", "not a node: null"},
      {"1e400", "not a node: 1e400"},
      // Unknown tags and wrong argument counts.
      {R"(["x"])", "unknown node x with 0 arguments"},
      {R"(["sqrt", ["i", "x"]])", "unknown node sqrt with 1 arguments"},
      {R"(["f", ["i", "x"]])", "unknown node f with 1 arguments"},
      {R"(["^", ["i", "x"]])", "unknown node ^ with 1 arguments"},
      {R"(["_", ["i", "x"], ["n", "1"], ["n", "2"]])", "unknown node _ with 3 arguments"},
      {R"(["^_", ["i", "a"], ["i", "b"]])", "unknown node ^_ with 2 arguments"},
      {R"j(["d", "(", ")"])j", "unknown node d with 2 arguments"},
      {R"(["a", "hat"])", "unknown node a with 1 arguments"},
      {R"(["q"])", "unknown node q with 0 arguments"},
      {R"(["L", "∑", null])", "unknown node L with 2 arguments"},
      {R"(["m", [], "("])", "unknown node m with 2 arguments"},
      // Atoms need a text; a space a finite number.
      {R"(["i"])", "i: text"},
      {R"(["i", 3])", "i: text"},
      {R"(["t", null])", "t: text"},
      {R"(["k", ["i", "v"]])", "k: text"},
      {R"(["r", ""])", ""},
      {R"(["n", "1", "extra", 5])", ""},
      {R"(["g"])", "g: row"},
      {R"(["g", "x"])", "g: row"},
      {R"(["g", []])", ""},
      {R"(["s"])", "s: em"},
      {R"(["s", "1"])", "s: em"},
      {R"(["s", 1e400])", "s: em"},
      {R"(["s", -1e-400])", ""},
      {R"(["s", 0.17])", ""},
      // Constructions.
      {R"(["f", ["i", "x"], ["i", "y"], "not a node", 7])", ""},
      {R"(["f", ["i", "x"], 5])", "not a node: 5"},
      {R"(["q", ["i", "x"], ["n", "3"], "ignored"])", ""},
      {R"(["q", ["i", "x"], null])", "not a node: null"},
      {R"(["a", 1, ["i", "x"]])", "a: text"},
      {R"(["a", "", ["i", "x"]])", ""},
      {R"(["d", "(", 5, ["i", "x"]])", "d: text"},
      {R"(["d", "", "", ["i"]])", "i: text"},
      {R"(["L", "∑", null, null])", ""},
      {R"(["L", 7, null, null])", "L: text"},
      {R"j(["L", "∑", "x", null])j", R"j(not a node: "x")j"},
      {R"(["L", "∑", null, ["g", 1]])", "g: row"},
      {R"j(["m", [], "(", ")"])j", ""},
      {R"j(["m", "x", "(", ")"])j", "m: rows"},
      {R"j(["m", [5], "(", ")"])j", "m: row"},
      {R"(["m", [[]], "(", 5])", "m: text"},
      {R"(["m", [[["i", "a"]], [["n", "1"], ["n", "2"]]], "", "", 7])", ""},
      {R"j(["m", [[["i"]], 5], "(", ")"])j", "m: row"},
      {R"(["m", [[["i", "a"]], [["i"]]], "(", 5])", "i: text"},
      // Of two bad nodes the one read first wins.
      {R"(["g", [["i", "x"], ["o"], ["s", "1"]]])", "o: text"},
      {R"(["^_", ["i", "y"], ["g", [["x"]]], ["i"]])", "unknown node x with 0 arguments"},
      {R"(["f", ["g", [["n", "1"], ["f", ["i"]]]], ["p"]])", "unknown node f with 1 arguments"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> message = check_formula_tree(tree(c.tree));
    // A passing tree becomes "" here, so the table cannot tell a missing message from an empty
    // one.
    EXPECT_EQ(message.value_or(""), c.message) << c.tree;
  }
  EXPECT_EQ(space_width_error(), "s: em");
}

TEST(FormulaTreeTest, DeepTreesAndTheModelsExamplesPass) {
  const char* examples[] = {
      R"j(["g", [["i", "t"], ["o", "="], ["i", "T"], ["s", 0.17], ["f", ["g", [["r", "ln"], ["r", "("], ["n", "1"], ["r", "/"], ["i", "p"], ["r", ")"]]], ["g", [["r", "ln"], ["n", "2"]]]]]])j",
      R"(["^_", ["i", "y"], ["g", [["n", "0"]]], ["g", [["n", "1"], ["o", "−"], ["i", "n"]]]])",
      R"(["L", "∑", ["g", [["i", "k"], ["o", "="], ["n", "1"]]], ["g", [["i", "n"]]]])",
      R"(["_", ["i", "I"], ["g", [["L", "max", null, null]]]])",
      R"(["a", "dot", ["g", [["i", "P"]]]])",
      R"(["t", "the orbit settles on a fixed point or 2-cycle ("])",
  };
  // Comparing with nullopt is stricter than the table's value_or: even an empty message would
  // fail.
  for (const char* e : examples) EXPECT_EQ(check_formula_tree(tree(e)), std::nullopt) << e;

  // As deep as the JSON reader allows: no depth limit of its own.
  std::string deep;
  // Each round opens two JSON arrays, the node and its list of children, so 255 rounds and the
  // innermost atom make 2 * 255 + 1 = 511 levels.
  for (int i = 0; i < 255; ++i) deep += R"(["g", [)";
  deep += R"(["i", "x"])";
  for (int i = 0; i < 255; ++i) deep += "]]";
  EXPECT_EQ(check_formula_tree(tree(deep)), std::nullopt);
}

}  // namespace formula_tree_test
}  // namespace vq
