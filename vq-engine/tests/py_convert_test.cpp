/*
 * Checks how Python-style values become ints, floats, exact ratios, symbolic numbers and absolute
 * values, and how a refused conversion words its error. The table tests pass a value through one
 * conversion, flatten the outcome with show() and compare that single string, so a wrong kind, a
 * wrong digit and a wrong message fail in the same way. The other tests read the kind, the ratio
 * or the double directly where the printed text would say too little. The working precision of mpf
 * values is state shared between calls, so the test that changes it puts it back.
 */
#include "py/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "numeric/mpprec.h"
#include "numeric/pympf/arith.h"
#include "py/text.h"
#include "test_values.h"

namespace py_convert_test {

using vq::PyKind;
using vq::PyResult;
using vq::PyValue;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

using vq::testval::big;
using vq::testval::frac;
PyValue str(const std::string& s) { return vq::make_str(s); }

// "kind repr" of a value, or the error's debug text, so that one string says
// both what came back and how it prints.
std::string show(const PyResult& r) {
  // The error has to be handled first, because the lines below read a value that a failed result
  // does not hold.
  if (!r.ok()) return r.error().debug_text();
  // The position in this table is the numeric value of the kind, so the names must stay in the
  // order of the PyKind enumerators, and a new kind needs its name at the same place.
  static const char* kinds[] = {"None", "bool", "int",  "bigint", "float", "complex", "Fraction", "str", "list",
                                "tuple", "dict", "set", "function", "regex", "match", "sym", "poly", "mpf"};
  // The kind is put in front because int and bigint print alike: 2**63 gives "bigint
  // 9223372036854775808". A Fraction shows its name twice, since its repr already contains it.
  return std::string(kinds[static_cast<int>(r->kind())]) + " " + vq::py_repr(*r);
}

// One table row: the input, the exact show() text expected, and a label that is printed when the
// row fails.
struct Case {
  PyValue in;
  std::string want;
  const char* label;
};

// Underscores are accepted singly between digits, and surrounding Unicode space is trimmed, yet a
// non-ASCII digit is refused. Error messages quote the text as it was given, before trimming. The
// switch from int to bigint comes exactly at 2**63, while -2**63 still fits an int.
TEST(ToInt, Texts) {
  const std::string digits4300(4300, '7');
  // The Unicode space literal is split before the 9 because a hex escape takes in every hex digit
  // that follows, and the 9 would become part of it.
  const Case cases[] = {
      {str(" 42 "), "int 42", "spaces"},
      {str("-1_000"), "int -1000", "underscore"},
      {str("+7"), "int 7", "plus"},
      {str("\xE2\x80\x83" "9\n"), "int 9", "unicode space"},
      {str("-9223372036854775808"), "int -9223372036854775808", "smallest int"},
      {str("9223372036854775808"), "bigint 9223372036854775808", "past 64 bits"},
      {str("1__0"), "Value(\"invalid literal for int() with base 10: '1__0'\")", "double underscore"},
      {str(" 1__0 "), "Value(\"invalid literal for int() with base 10: ' 1__0 '\")", "quotes the untrimmed text"},
      {str("_1"), "Value(\"invalid literal for int() with base 10: '_1'\")", "leading underscore"},
      {str("1_"), "Value(\"invalid literal for int() with base 10: '1_'\")", "trailing underscore"},
      {str("-_1"), "Value(\"invalid literal for int() with base 10: '-_1'\")", "underscore after sign"},
      {str(""), "Value(\"invalid literal for int() with base 10: ''\")", "empty"},
      {str("-"), "Value(\"invalid literal for int() with base 10: '-'\")", "lone sign"},
      {str("+-1"), "Value(\"invalid literal for int() with base 10: '+-1'\")", "two signs"},
      {str("1.5"), "Value(\"invalid literal for int() with base 10: '1.5'\")", "point"},
      {str("1e3"), "Value(\"invalid literal for int() with base 10: '1e3'\")", "exponent"},
      {str("1 2"), "Value(\"invalid literal for int() with base 10: '1 2'\")", "inner space"},
      {str("\xD9\xA1"), "Value(\"invalid literal for int() with base 10: '\xD9\xA1'\")", "Arabic-Indic one"},
      {str("abc"), "Value(\"invalid literal for int() with base 10: 'abc'\")", "letters"},
      {str(digits4300 + "7"),
       "Value(\"Exceeds the limit (4300 digits) for integer string conversion: value has 4301 digits; use "
       "sys.set_int_max_str_digits() to increase the limit\")",
       "4301 digits"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(vq::to_int(c.in)), c.want) << c.label;

  // Exactly 4300 digits pass; the sign and underscores are not digits.
  PyResult at_limit = vq::to_int(str("-" + digits4300.substr(0, 2) + "_" + digits4300.substr(2)));
  // These two checks stop the test at once, since the last line reads the value as a big integer
  // and needs both to hold. The input is 4302 characters long, of which 4300 are digits.
  ASSERT_TRUE(at_limit.ok());
  ASSERT_TRUE(at_limit->is(PyKind::BigInt));
  EXPECT_EQ(at_limit->as_bigint().to_decimal(), "-" + digits4300);
}

// Floats, fractions and expression numbers are cut toward zero: -7/2 is -3.5 and gives -3, where
// rounding down would give -4. A float beyond 64 bits yields every digit of the double it really
// holds, which is why 1e300 is not a one followed by zeros. NaN and infinity fail with different
// errors.
TEST(ToInt, Numbers) {
  const Case cases[] = {
      {vq::make_float(2.9), "int 2", "truncates"},
      {vq::make_float(-2.9), "int -2", "toward zero"},
      {vq::make_float(-0.0), "int 0", "negative zero"},
      {vq::make_float(9.3e18), "bigint 9300000000000000000", "past 9.2e18"},
      {vq::make_float(-9223372036854775808.0), "int -9223372036854775808", "-2**63 fits"},
      {vq::make_float(1e300),
       "bigint 1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043"
       "704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799"
       "945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160",
       "exact value of 1e300"},
      {vq::make_float(kNan), "Value(\"cannot convert float NaN to integer\")", "nan"},
      {vq::make_float(-kInf), "Overflow", "infinity"},
      {frac(7, 2), "int 3", "fraction"},
      {frac(-7, 2), "int -3", "negative fraction toward zero"},
      {vq::make_bool(true), "int 1", "bool"},
      {big("123456789012345678901234567890"), "bigint 123456789012345678901234567890", "big int itself"},
      {vq::sym_expr_value(vq::sym_number(vq::Rational(vq::BigInt(-7), vq::BigInt(2)))), "int -3", "expression number"},
      {vq::make_none(), "Type(\"unsupported operand for int\")", "None"},
      {vq::make_complex(1, 0), "Type(\"unsupported operand for int\")", "complex"},
      {vq::make_list({}), "Type(\"unsupported operand for int\")", "list"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(vq::to_int(c.in)), c.want) << c.label;
}

// The big integer 9007199254740993 is 2**53 + 1, halfway between two doubles, and the tie goes to
// the even neighbour 2**53. A complex value is refused rather than reduced to its real part.
TEST(ToFloat, Table) {
  const Case cases[] = {
      {str("1_000.5"), "float 1000.5", "underscore"},
      {str(" -Infinity "), "float -inf", "infinity word"},
      {str("abc"), "Value(\"could not convert string to float: 'abc'\")", "unreadable"},
      {str(" 1__0 "), "Value(\"could not convert string to float: ' 1__0 '\")", "quotes the untrimmed text"},
      {vq::make_int(3), "float 3.0", "int"},
      {big("9007199254740993"), "float 9007199254740992.0", "big int to nearest even"},
      {frac(1, 3), "float 0.3333333333333333", "fraction"},
      {vq::make_complex(1, 2), "Type(\"a number is required\")", "complex"},
      {vq::make_none(), "Type(\"a number is required\")", "None"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(vq::to_float(c.in)), c.want) << c.label;
}

TEST(AsF64, RangeAndExpressions) {
  // 10**400 is far above the largest double, about 1.8e308. The two calls answer that differently:
  // to_float reports an overflow for the integer, while as_f64 gives infinity for the fraction of
  // the same size.
  PyValue huge = vq::make_integer(vq::BigInt::pow(10, 400));
  EXPECT_EQ(show(vq::to_float(huge)), "Overflow");
  EXPECT_EQ(*vq::as_f64(vq::make_fraction(vq::Rational(vq::BigInt::pow(10, 400)))), kInf);
  // Correct rounding into the subnormal range: 3 / 2**1076 lies between
  // 0 and the smallest subnormal's neighbours and rounds to 2**-1074.
  PyValue tiny = vq::make_fraction(vq::Rational(vq::BigInt(3), vq::BigInt::pow2(1076)));
  // The quotient is 0.75 times 2**-1074, so it is nearer to the smallest subnormal than to 0 and
  // must not be flushed to zero.
  EXPECT_EQ(*vq::as_f64(tiny), 5e-324);

  EXPECT_EQ(*vq::as_f64(vq::sym_expr_value(vq::sym_pi())), 3.141592653589793);
  EXPECT_EQ(*vq::as_f64(vq::sym_expr_value(vq::sym_e())), 2.718281828459045);
  // A free symbol, the constant zoo and a sum containing a symbol are refused with the same
  // message.
  const std::string cannot = "Type(\"Cannot convert expression to float\")";
  EXPECT_EQ(vq::as_f64(vq::sym_expr_value(vq::sym_symbol("x"))).error().debug_text(), cannot);
  EXPECT_EQ(vq::as_f64(vq::sym_expr_value(vq::sym_zoo())).error().debug_text(), cannot);
  vq::SymExpr x_plus_1 = vq::sym_raw_node(vq::SymTag::Add, {vq::sym_int(1), vq::sym_symbol("x")});
  EXPECT_EQ(vq::as_f64(vq::sym_expr_value(x_plus_1)).error().debug_text(), cannot);
  // Here refusal is an empty result with no error text, unlike as_f64 on the same expression.
  EXPECT_FALSE(vq::as_complex(vq::sym_expr_value(x_plus_1)));
}

// These forms keep the exact value of a double, with no rounding to a nearby short fraction. What
// has no exact ratio is refused: NaN and infinity, and for number_to_sym also a complex value
// whose imaginary part is zero.
TEST(ExactForms, RatiosAndSymbolicNumbers) {
  EXPECT_EQ(vq::float_as_integer_ratio(-0.5)->to_string(), "-1/2");
  EXPECT_EQ(*vq::float_as_integer_ratio(5e-324), vq::Rational(vq::BigInt(1), vq::BigInt::pow2(1074)));
  EXPECT_EQ(vq::float_as_integer_ratio(-0.0)->to_string(), "0");
  EXPECT_EQ(vq::float_as_integer_ratio(kNan).error().debug_text(), "Value(\"cannot convert NaN to integer ratio\")");
  EXPECT_EQ(vq::float_as_integer_ratio(kInf).error().debug_text(), "Overflow");

  auto tenth = vq::number_to_sym(vq::make_float(0.1));
  ASSERT_TRUE(tenth);
  // The double nearest to 0.1 is this numerator over 2**55, so 1/10 would be the wrong answer.
  EXPECT_EQ(tenth->number().to_string(), "3602879701896397/36028797018963968");
  EXPECT_FALSE(vq::number_to_sym(vq::make_float(kNan)));
  EXPECT_FALSE(vq::number_to_sym(vq::make_float(-kInf)));
  EXPECT_FALSE(vq::number_to_sym(vq::make_complex(1, 0)));
  EXPECT_EQ(vq::number_to_sym(vq::make_bool(true))->number().to_string(), "1");

  // Floats are turned away even when they are exact halves, although number_to_sym accepts them.
  // Callers can therefore tell exact input from floating input.
  EXPECT_FALSE(vq::as_rational(vq::make_float(0.5)));
  EXPECT_EQ(vq::as_rational(frac(6, 4))->to_string(), "3/2");
  EXPECT_FALSE(vq::as_complex(str("1")));
  EXPECT_EQ(vq::as_complex(vq::make_int(2))->re, 2.0);
}

// The absolute value of the smallest int is 2**63, which no longer fits 64 bits and so must become
// a bigint. For complex values an infinite part wins over a NaN part, in either position.
TEST(Abs, Table) {
  // The large complex rows rule out plain squaring: 1e308 squared overflows, yet the modulus
  // 1.41e308 still fits. With parts of 1.7e308 the modulus is about 2.4e308 and does overflow. In
  // the subnormal row 1.41 smallest steps round to one step.
  const Case cases[] = {
      {vq::make_int(std::numeric_limits<int64_t>::min()), "bigint 9223372036854775808", "smallest int"},
      {vq::make_int(-5), "int 5", "int"},
      {vq::make_bool(true), "int 1", "bool"},
      {big("-123456789012345678901234567890"), "bigint 123456789012345678901234567890", "big int"},
      {vq::make_float(-0.0), "float 0.0", "negative zero"},
      {vq::make_float(-kNan), "float nan", "nan"},
      {frac(-1, 2), "Fraction Fraction(1, 2)", "fraction"},
      {vq::make_complex(3, 4), "float 5.0", "complex"},
      {vq::make_complex(kInf, kNan), "float inf", "inf beside nan"},
      {vq::make_complex(kNan, -kInf), "float inf", "nan beside inf"},
      {vq::make_complex(kNan, 1), "float nan", "nan part"},
      {vq::make_complex(1, kNan), "float nan", "nan imaginary part"},
      {vq::make_complex(1e308, 1e307), "float 1.004987562112089e+308", "large but finite"},
      {vq::make_complex(1e308, 1e308), "float 1.4142135623730951e+308", "sqrt 2 * 1e308 still fits"},
      {vq::make_complex(1.7e308, -1.7e308), "Overflow", "modulus overflows"},
      {vq::make_complex(5e-324, 5e-324), "float 5e-324", "subnormal"},
      {str("x"), "Type(\"unsupported operand for abs\")", "str"},
      {vq::make_none(), "Type(\"unsupported operand for abs\")", "None"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(vq::py_abs(c.in)), c.want) << c.label;
}

TEST(Abs, MpfFollowsTheWorkingPrecision) {
  PyResult m = vq::make_mpf(vq::make_float(-2.5));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(show(vq::py_abs(*m)), "float 2.5");  // double mode
  // The call returns the previous precision, which is needed for the restore at the end.
  const uint64_t saved = vq::mp_set_precision(100);
  PyResult wide = vq::make_mpf(vq::make_float(-2.5));
  ASSERT_TRUE(wide.ok());
  PyResult a = vq::py_abs(*wide);
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(a->is(PyKind::Mpf));
  // 2.5 has a finite binary form, so exact equality is a fair check at either precision.
  EXPECT_EQ(*vq::as_f64(*a), 2.5);
  EXPECT_EQ(show(vq::to_int(*wide)), "int -2");
  // Without this, tests that run later in the same process would work at the raised precision.
  vq::mp_restore_precision(saved);
}

// This conversion words its refusals differently from to_int: both infinity and NaN are reported
// as unsupported. A finite value beyond 64 bits still succeeds, as -2**64 shows.
TEST(IntFromFloat, NonFinite) {
  EXPECT_EQ(show(vq::int_from_float(kInf)), "Unsupported(\"an integer beyond 64 bits\")");
  EXPECT_EQ(show(vq::int_from_float(kNan)), "Unsupported(\"an integer beyond 64 bits\")");
  EXPECT_EQ(show(vq::int_from_float(-1.8446744073709552e19)), "bigint -18446744073709551616");
}

}  // namespace py_convert_test
