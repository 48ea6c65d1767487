/*
 * Checks how JSON becomes a NumExpr tree: which nodes are accepted, which parts fall back to a
 * default and which message a bad node gives. Most tests go through read(), which chains parse(),
 * numexpr_from_json and show(), so a table row compares one input text with one output text. Tests
 * that need more than the text, such as function tags, lists and copies, call the readers
 * directly. The expected trees are only as good as show(), whose list of names must stay in step
 * with NumFunc.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/expr.h"
#include "base/json.h"
#include "base/numtext.h"

namespace vq {
namespace expr_nodes_test {

// A tree as a compact prefix text, so that a whole tree is one expected string.
std::string show(const NumExpr& e);

// Each item brings its own leading space, so an empty list prints as "(+)" with nothing after the
// head. It calls show() for the items and show() calls it back, which is why show() is declared
// beforehand.
std::string show_list(const char* head, const std::vector<NumExpr>& items) {
  std::string out = std::string("(") + head;
  for (const NumExpr& item : items) out += " " + show(item);
  return out + ")";
}

std::string show(const NumExpr& e) {
  // Indexed by the numeric value of NumFunc, so the order must follow the enum. The last name
  // stands for the lower branch of LambertW, a function value of its own. An enumerator added in
  // the middle would shift the printed names, and one past the end would read outside the array.
  static const char* kFuncs[] = {"sin",   "cos",  "tan",   "asin", "acos", "atan",
                                 "exp",   "expm1", "log",  "log1p", "Abs", "sinh",
                                 "cosh",  "tanh", "LambertW", "LambertW-1"};
  switch (e.tag()) {
    case NumTag::Number:
      return double_to_shortest(std::get<NumNumber>(e.node).value);
    case NumTag::Fraction: {
      const auto& f = std::get<NumFraction>(e.node);
      // Printed as stored, neither divided nor reduced, so 0/0 and 2/1 can be told from plain
      // numbers.
      return double_to_shortest(f.p) + "/" + double_to_shortest(f.q);
    }
    case NumTag::Complex: {
      const auto& c = std::get<NumComplex>(e.node);
      return "c(" + double_to_shortest(c.re) + "," + double_to_shortest(c.im) + ")";
    }
    case NumTag::Symbol:
      return std::get<NumSymbol>(e.node).name;
    case NumTag::Sum:
      return show_list("+", std::get<NumSum>(e.node).terms);
    case NumTag::Product:
      return show_list("*", std::get<NumProduct>(e.node).factors);
    case NumTag::Power: {
      const auto& p = std::get<NumPower>(e.node);
      return "(^ " + show(*p.base) + " " + show(*p.exponent) + ")";
    }
    case NumTag::Function: {
      const auto& f = std::get<NumFunction>(e.node);
      return show_list(kFuncs[static_cast<int>(f.func)], f.args);
    }
  }
  return "?";
}

// Text that is not valid JSON is recorded as a failure here, apart from what the expression reader
// says about a well-formed value. The test then goes on with whatever value the result holds.
JsonValue parse(const std::string& text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.value;
}

// The "error: " prefix lets one expected string cover both outcomes and keeps a message from
// passing for a tree.
std::string read(const std::string& text) {
  NumExprResult r = numexpr_from_json(parse(text));
  return r.ok() ? show(r.value()) : "error: " + r.error();
}

struct Case {
  const char* json;
  const char* expected;  // the tree's prefix text, or "error: " and the message
  const char* label;
};

TEST(NumExprReaderTest, ReadsTrees) {
  // Several rows fix what happens to odd input. In a fraction an unusable numerator becomes 0 and
  // an unusable denominator 1, so [2, 1e999, 7] reads as 2/1 because 1e999 is infinite. A power of
  // 9, 2, 3 keeps 2 and 3. A LambertW branch of -1 changes the function and also stays in the
  // arguments, which is why -1 is printed twice.
  const Case cases[] = {
      {R"({"+": [{"s": "a"}, {"*": [{"n": 2}, {"s": "t"}]}]})", "(+ a (* 2 t))", "sum of a product"},
      {R"({"^": [{"k": "e"}, {"s": "x"}]})", "(^ 2.718281828459045 x)", "e is a number"},
      {R"({"k": "pi"})", "3.141592653589793", "pi"},
      {R"({"n": -2.5e-3})", "-0.0025", "number text read as a double"},
      {R"({"n": 1e-400})", "0", "underflow is a finite zero"},
      {R"({"q": [1, 3]})", "1/3", "fraction"},
      {R"({"q": [0, 0]})", "0/0", "a zero denominator is left to the evaluator"},
      {R"({"q": ["a", 4]})", "0/4", "a fraction part that is not a number defaults"},
      {R"({"q": [2, "b"]})", "2/1", "the denominator defaults to 1"},
      {R"({"q": [2, 1e999, 7]})", "2/1", "an infinite part defaults; a third element is not read"},
      {R"({"c": [1.5, -2]})", "c(1.5,-2)", "complex"},
      {R"({"c": [null, 2]})", "c(0,2)", "complex part defaults to 0"},
      {R"({"q": 5, "c": [1, 2]})", "c(1,2)", "q that is not a list passes on to c"},
      {R"({"k": 3, "s": "x"})", "x", "k that is not a text passes on"},
      {R"({"n": 1, "s": "x"})", "1", "keys are tried in order"},
      {R"({"s": "x", "+": []})", "x", "s before +"},
      {R"({"+": []})", "(+)", "empty sum"},
      {R"({"^": [{"n": 9}, {"n": 2}, {"n": 3}]})", "(^ 2 3)", "a longer power keeps its last two"},
      {R"({"f": "log1p", "a": [{"s": "x"}]})", "(log1p x)", "function"},
      {R"({"f": "atan", "a": [{"s": "x"}, {"s": "y"}]})", "(atan x y)", "any argument count"},
      {R"({"f": "Abs", "a": []})", "(Abs)", "no arguments"},
      {R"({"f": "LambertW", "a": [{"s": "x"}]})", "(LambertW x)", "principal by default"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 0}]})", "(LambertW x 0)", "branch 0"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1}]})", "(LambertW-1 x -1)", "branch -1"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1.0e0}]})", "(LambertW-1 x -1)",
       "branch -1 written as a float"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.json), c.expected) << c.label << ": " << c.json;
}

TEST(NumExprReaderTest, EveryFunctionName) {
  const std::pair<const char*, NumFunc> names[] = {
      {"sin", NumFunc::Sin},     {"cos", NumFunc::Cos},     {"tan", NumFunc::Tan},
      {"asin", NumFunc::Asin},   {"acos", NumFunc::Acos},   {"atan", NumFunc::Atan},
      {"exp", NumFunc::Exp},     {"expm1", NumFunc::Expm1}, {"log", NumFunc::Log},
      {"log1p", NumFunc::Log1p}, {"Abs", NumFunc::Abs},     {"sinh", NumFunc::Sinh},
      {"cosh", NumFunc::Cosh},   {"tanh", NumFunc::Tanh},   {"LambertW", NumFunc::LambertW},
  };
  // Counts up with the table, so the enum values must run from 0 in this order. show() relies on
  // the same order for its names.
  int number = 0;
  for (const auto& [name, func] : names) {
    // Builds texts such as {"f": "sin", "a": [{"n": 1}]}. One argument suits LambertW too, which
    // refuses an empty list.
    NumExprResult r = numexpr_from_json(parse(std::string(R"({"f": ")") + name + R"(", "a": [{"n": 1}]})"));
    ASSERT_TRUE(r.ok()) << name << ": " << r.error();
    // std::get on the next line throws if the node holds another kind, so the tag is settled
    // first.
    ASSERT_EQ(r.value().tag(), NumTag::Function) << name;
    EXPECT_EQ(std::get<NumFunction>(r.value().node).func, func) << name;
    EXPECT_EQ(static_cast<int>(func), number++) << name;
  }
}

TEST(NumExprReaderTest, Failures) {
  // Many rows fix which of several faults is reported. A bad n fails at once even with a valid s
  // beside it, unlike q and k above, which pass on to later keys when their type is wrong.
  // Elements are read before a power counts them, so one unknown element gives "unknown expression
  // node" and not "bad power". LambertW checks its argument list, then the first argument, then
  // the branch: a bad symbol with branch 5 reports the symbol.
  const Case cases[] = {
      {"3", "error: an expression node must be an object", "number"},
      {"[]", "error: an expression node must be an object", "list"},
      {"null", "error: an expression node must be an object", "null"},
      {R"({"n": "2"})", "error: bad number", "number as text"},
      {R"({"n": 1e999})", "error: bad number", "infinite number"},
      {R"({"n": null, "s": "x"})", "error: bad number", "n decides even when it is bad"},
      {R"({"k": "tau"})", "error: unknown constant tau", "unknown constant"},
      {R"({"c": 5})", "error: bad complex", "complex not a list"},
      {R"({"c": [1]})", "error: bad complex", "complex with one part"},
      {R"({"q": [1]})", "error: bad fraction", "fraction with one part"},
      {R"({"q": []})", "error: bad fraction", "fraction with no parts"},
      {R"({"s": 1})", "error: bad symbol", "symbol not a text"},
      {R"({"+": {}})", "error: bad list", "sum not a list"},
      {R"({"*": [1]})", "error: an expression node must be an object", "bad factor"},
      {R"({"+": [{"s": 1}, {"n": "x"}]})", "error: bad symbol", "first bad element wins"},
      {R"({"*": [{"s": "a"}, {"^": [{"s": "b"}]}]})", "error: bad power", "nested failure passes up"},
      {R"({"^": [{"n": 2}]})", "error: bad power", "power of one element"},
      {R"({"^": 2})", "error: bad list", "power not a list"},
      {R"({"^": [{"x": 1}]})", "error: unknown expression node", "elements are read before counting"},
      {R"({"f": "sqrt", "a": []})", "error: unsupported function sqrt", "unknown function"},
      {R"({"f": "SIN", "a": []})", "error: unsupported function SIN", "names match exactly"},
      {R"({"f": 1, "a": []})", "error: unsupported function ", "name not a text is empty"},
      {R"({"f": "sin", "a": 5})", "error: bad list", "arguments not a list"},
      {R"({"f": "sin", "a": [{"s": 2}]})", "error: bad symbol", "bad argument"},
      {R"({"f": "sin"})", "error: unknown expression node", "f without a"},
      {R"({"a": []})", "error: unknown expression node", "a without f"},
      {R"({})", "error: unknown expression node", "empty object"},
      {R"({"f": "LambertW", "a": []})", "error: bad LambertW arguments", "no arguments"},
      {R"({"f": "LambertW", "a": {}})", "error: bad LambertW arguments", "arguments not a list"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 0}, {"n": 0}]})", "error: bad LambertW arguments",
       "three arguments"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 1}]})", "error: unsupported LambertW branch 1",
       "branch 1"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 2.0}]})", "error: unsupported LambertW branch 2",
       "branch in shortest form"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -0.5}]})",
       "error: unsupported LambertW branch -0.5", "fractional branch"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"s": "k"}]})", "error: bad LambertW branch",
       "branch not a number node"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": "0"}]})", "error: bad LambertW branch",
       "branch number as text"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, 0]})", "error: bad LambertW branch", "bare branch number"},
      {R"({"f": "LambertW", "a": [{"s": 1}, {"n": 5}]})", "error: bad symbol",
       "the first argument fails before the branch"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.json), c.expected) << c.label << ": " << c.json;
}

TEST(NumExprReaderTest, ListReader) {
  NumExprListResult empty = numexprs_from_json(parse("[]"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());

  NumExprListResult two = numexprs_from_json(parse(R"([{"s": "a"}, {"q": [1, 2]}])"));
  ASSERT_TRUE(two.ok());
  // The size is asserted before the elements are indexed, as a shorter list would be read out of
  // bounds.
  ASSERT_EQ(two.value().size(), 2u);
  EXPECT_EQ(show(two.value()[0]) + " " + show(two.value()[1]), "a 1/2");

  EXPECT_EQ(numexprs_from_json(parse(R"({"s": "a"})")).error(), "bad list");
  // Reading stops at the first bad element: the unknown constant in second place is reported, not
  // the bare 3 after it.
  EXPECT_EQ(numexprs_from_json(parse(R"([{"s": "a"}, {"k": "tau"}, 3])")).error(), "unknown constant tau");
}

// Covers both ways of copying, construction from a tree and assignment to an empty one, with a
// power whose base is itself a sum, so that children of children have to be copied too.
TEST(NumExprReaderTest, TreesCopyDeeply) {
  NumExprResult r = numexpr_from_json(parse(R"({"^": [{"+": [{"s": "a"}, {"n": 1}]}, {"q": [1, 3]}]})"));
  ASSERT_TRUE(r.ok());
  NumExpr copy = r.value();
  NumExpr assigned;
  assigned = copy;
  r.value() = NumExpr{};  // the original goes away; the copies keep their own children
  EXPECT_EQ(show(copy), "(^ (+ a 1) 1/3)");
  EXPECT_EQ(show(assigned), "(^ (+ a 1) 1/3)");
  // Equal text would also come from two trees sharing one child, so the addresses of the two base
  // nodes are compared. If they were shared, a change made through one tree would show in the
  // other.
  EXPECT_NE(&*std::get<NumPower>(copy.node).base, &*std::get<NumPower>(assigned.node).base);
}

}  // namespace expr_nodes_test
}  // namespace vq
