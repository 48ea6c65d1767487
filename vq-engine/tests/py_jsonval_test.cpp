/*
 * Checks the two directions between Python-style values and the outside: values written as JSON,
 * and typed inputs turned into values. Most JSON checks go through json_text(), which converts a
 * value and then writes it, so they cover the conversion and the number format together. The
 * self-containing list and the batch conversion are checked on the JSON tree itself, where depth
 * and position can be seen.
 */
#include "py/jsonval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "symbolic/poly.h"
#include "numeric/pympf.h"
#include "py/pyre.h"
#include "py/text.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace py_jsonval_test {

using vq::PyKind;
using vq::PyValue;
using namespace vq::testval;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Divides 1 by 3 in the precision of x, rounding to nearest, so the box holds more digits than a
// double can. Building the box by hand gives an mpf without changing the working precision.
PyValue third_mpf() {
  vq::MpFloat x(128);
  mpfr_set_ui(x.raw(), 1, MPFR_RNDN);
  mpfr_div_ui(x.raw(), x.raw(), 3, MPFR_RNDN);
  return PyValue::from_box(PyKind::Mpf, new vq::MpfBox(std::move(x)));
}

// A failed write is returned as text, so the comparison in the calling test fails and shows the
// reason.
std::string json_text(const PyValue& v) {
  vq::JsonWriteResult w = vq::json_write(vq::value_to_json(v));
  return w.ok() ? w.text : "write error: " + w.error;
}

// Integers keep every digit however long, up to the limit on integer text: 10**4999 has 5000
// digits and becomes null. Infinity, NaN and a fraction too large for a double also become null,
// since JSON has no number for them. For a complex value this is decided for each part, so the
// finite part survives.
TEST(ValueToJson, NumbersAndScalars) {
  struct Case {
    PyValue in;
    const char* want;
    const char* label;
  };
  // The float rows fix both ends of plain notation: 1e15 and 0.00001 are written out, while 1e16
  // and 1e-6 switch to an exponent. Negative zero loses its sign.
  const std::vector<Case> cases = {
      {i(3), "3", "int"},
      {i(-12), "-12", "negative int"},
      {i(std::numeric_limits<int64_t>::min()), "-9223372036854775808", "smallest int"},
      {vq::make_bool(true), "true", "bool"},
      {vq::make_none(), "null", "None"},
      {vq::make_integer(vq::BigInt::pow2(200)), "1606938044258990275541962092341162602522202993782792835301376",
       "2**200, all 61 digits"},
      {vq::make_integer(-vq::BigInt::pow2(64)), "-18446744073709551616", "negative big int"},
      {vq::make_integer(vq::BigInt::pow(10, 4999)), "null", "5000 digits: beyond the text limit"},
      {f(0.1), "0.1", "shortest digits"},
      {f(100.0), "100.0", "whole float keeps .0"},
      {f(1e15), "1000000000000000.0", "largest plain exponent"},
      {f(1e16), "1e+16", "scientific from 1e16"},
      {f(1e-6), "1e-6", "scientific below 1e-5"},
      {f(0.00001), "0.00001", "plain down to 1e-5"},
      {f(12.5), "12.5", "point inside the digits"},
      {f(-1.5e-7), "-1.5e-7", "negative scientific"},
      {f(2.5e20), "2.5e+20", "signed exponent"},
      {f(-0.0), "0.0", "negative zero"},
      {f(kInf), "null", "infinity"},
      {f(kNan), "null", "NaN"},
      {vq::make_complex(1.0, 2.0), "{\"re\":1.0,\"im\":2.0}", "complex"},
      {vq::make_complex(kInf, 0.0), "{\"re\":null,\"im\":0.0}", "complex with an infinite part"},
      {frac(1, 3), "0.3333333333333333", "Fraction rounded once"},
      {frac(vq::BigInt::pow(10, 400), 3), "null", "Fraction beyond the double range"},
      {third_mpf(), "0.3333333333333333", "mpf"},
      {s("héllo \"q\""), "\"héllo \\\"q\\\"\"", "str"},
      {vq::make_function([](vq::PyArgs) -> vq::PyResult { return vq::make_none(); }), "null", "function"},
      {vq::sym_expr_value(vq::sym_pi()), "3.141592653589793", "pi as its float"},
      {vq::sym_expr_value(vq::sym_number(vq::Rational(1) / vq::Rational(4))), "0.25", "number expression"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_text(c.in), c.want) << c.label;
}

// Lists, tuples and sets all become arrays. Dict keys become text, so the distinct keys 1 and "1"
// meet in one JSON key; the later value is kept, but at the place where the key first appeared.
TEST(ValueToJson, Containers) {
  struct Case {
    PyValue in;
    const char* want;
    const char* label;
  };
  const std::vector<Case> cases = {
      {list({i(1), f(2.5), s("a")}), "[1,2.5,\"a\"]", "list"},
      {vq::make_tuple({}), "[]", "empty tuple"},
      {vq::make_set_raw({i(3), i(1)}), "[3,1]", "set in stored order"},
      {dict({{i(1), s("a")}, {s("1"), s("b")}}), "{\"1\":\"b\"}", "equal key texts: later value"},
      {dict({{i(1), s("a")}, {i(2), s("b")}, {s("1"), s("c")}}), "{\"1\":\"c\",\"2\":\"b\"}",
       "replaced value keeps the earlier place"},
      {dict({{i(2), list({i(1), f(2.5)})}}), "{\"2\":[1,2.5]}", "nested"},
      {dict({{frac(1, 2), i(1)}, {f(0.5), i(2)}, {vq::make_none(), i(3)}}), "{\"1/2\":1,\"0.5\":2,\"None\":3}",
       "keys through str()"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_text(c.in), c.want) << c.label;
}

TEST(ValueToJson, ListHoldingItselfEndsInNull) {
  PyValue l = list({});
  // The list becomes its own first element, so following element 0 would go on forever without a
  // depth limit in the conversion.
  l.list().items.push_back(l);
  vq::JsonValue j = vq::value_to_json(l);
  int depth = 0;
  const vq::JsonValue* at = &j;
  // Walks down through the first elements and counts the arrays until something else turns up.
  // That must be the null put in place of the list at exactly the maximum depth.
  while (at->is_array()) {
    ++depth;
    at = &at->items()[0];
  }
  EXPECT_TRUE(at->is_null());
  EXPECT_EQ(depth, vq::kJsonMaxDepth);
  // The deepest tree the conversion builds must still be accepted by the writer.
  EXPECT_TRUE(vq::json_write(j).ok());
  l.list().items.clear();  // break the cycle
}

// Expressions and polynomials without a plain number value are written as strings holding their
// printed form, whereas pi and 1/4 in the scalar table come out as numbers.
TEST(ValueToJson, ExpressionsAndPolynomials) {
  const vq::SymExpr x = vq::sym_symbol("x");
  vq::Poly p;
  // Coefficients are stored from the lowest power up, so 1, 0, 3 is 3*t**2 + 1.
  p.coeffs = {vq::Rational(1), vq::Rational(0), vq::Rational(3)};
  p.generator = vq::poly_generator("t");
  EXPECT_EQ(json_text(vq::sym_expr_value(vq::sym_add({x, vq::sym_int(1)}))), "\"x + 1\"");
  EXPECT_EQ(json_text(vq::poly_value(std::move(p))), "\"3*t**2 + 1\"");
  // A constant that cannot be a float is printed, not dropped.
  EXPECT_EQ(json_text(vq::sym_expr_value(vq::sym_zoo())), "\"zoo\"");
}

// The kind follows the type of the input, not its value: 2.0 stays a float although it is whole.
// An edge becomes a pair when it has no weight and a triple when it has one.
TEST(ValueFromInput, EveryKind) {
  struct Case {
    vq::CoercedInput in;
    const char* want;
    const char* label;
  };
  const std::vector<Case> cases = {
      {vq::CoercedInput(2.0), "float 2.0", "number"},
      {vq::CoercedInput(int64_t{-4}), "int -4", "integer"},
      {vq::CoercedInput(std::string("héllo")), "str 'héllo'", "text"},
      {vq::CoercedInput(true), "bool True", "boolean"},
      {vq::CoercedInput(std::vector<double>{1, 2}), "list [1.0, 2.0]", "vector"},
      {vq::CoercedInput(std::vector<std::vector<double>>{{1, 2}, {3, 4}}), "list [[1.0, 2.0], [3.0, 4.0]]",
       "matrix"},
      {vq::CoercedInput(std::vector<vq::Edge>{{"a", "b", std::nullopt}, {"b", "c", 2.5}}),
       "list [('a', 'b'), ('b', 'c', 2.5)]", "edges with and without weight"},
  };
  for (const Case& c : cases) {
    const PyValue v = vq::value_from_input(c.in);
    EXPECT_EQ(std::string(vq::py_type_name(v.kind())) + " " + vq::py_repr(v), c.want) << c.label;
  }
}

// Each value keeps its position. The NaN in the middle turns into null and is not left out, so
// results still line up with their inputs.
TEST(ValuesToJson, InOrder) {
  const std::vector<PyValue> values = {i(1), f(kNan), s("z")};
  const std::vector<vq::JsonValue> out = vq::values_to_json(values);
  // The size must be right before the elements are read by index.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].number_text(), "1");
  EXPECT_TRUE(out[1].is_null());
  EXPECT_EQ(out[2].as_string(), "z");
}

}  // namespace py_jsonval_test
