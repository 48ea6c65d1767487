/*
 * Converts values between numeric kinds by two routes, one through double and one through exact
 * rationals. The double route centres on as_f64, which as_complex and to_float build on and which
 * to_int uses for mpf values and for expressions that are not plain numbers. The exact route runs
 * through as_rational and float_as_integer_ratio, which number_to_sym joins to make symbolic
 * numbers. Failures travel as returned errors or as an absent optional, and the code here keeps no
 * state between calls.
 */
#include "py/convert.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/num.h"
#include "base/numtext.h"
#include "py/text.h"
#include "symbolic/pysym/eval.h"
#include "numeric/pympf.h"
#include "numeric/pympf/values.h"

namespace vq {
namespace {

PyError not_a_number() { return py_type_error("a number is required"); }
PyError not_convertible_expression() { return py_type_error("Cannot convert expression to float"); }

// The double value of an expression that holds no symbol; every failure of
// the evaluator reads the same to the caller.
PyResultOf<double> sym_value_f64(const SymExpr& e) {
  BasicResult<double, SymF64Error> x = sym_to_f64(e, no_variables);
  if (!x.ok()) return not_convertible_expression();
  return *x;
}

PyError unsupported_operand(const char* op) { return py_type_error(std::string("unsupported operand for ") + op); }

// Validates the text by hand and copies sign and digits into plain, so the parsers below never see
// spaces or underscores. For " -1_000 " the trimmed text is "-1_000", digits is "1_000", plain
// becomes "-1000" and the result is -1000. A space after the sign, as in "- 5", is rejected by the
// digit loop.
PyResult int_from_text(const PyValue& v) {
  const std::string_view raw = v.as_str();
  auto invalid = [&] { return py_value_error("invalid literal for int() with base 10: " + str_repr(raw)); };
  const std::string_view t = trim_unicode_space(raw);
  const bool signed_text = !t.empty() && (t.front() == '-' || t.front() == '+');
  const std::string_view digits = signed_text ? t.substr(1) : t;
  // Catches a lone sign or blank text as well as "_1" and "1_". The loop relies on this, since it
  // only looks for doubled underscores.
  if (digits.empty() || digits.front() == '_' || digits.back() == '_') return invalid();
  std::string plain;
  plain.reserve(t.size());
  if (signed_text) plain.push_back(t.front());
  char prev = 0;
  for (char c : digits) {
    if (c == '_') {
      // An underscore must stand between two digits, so "1_0" passes and "1__0" fails.
      if (prev == '_') return invalid();
    } else if (c >= '0' && c <= '9') {
      plain.push_back(c);
    } else {
      return invalid();
    }
    prev = c;
  }
  // Underscores and the sign do not count toward the limit, but leading zeros do. The check comes
  // before any parsing, so overlong text never reaches the big int conversion.
  const size_t count = plain.size() - (signed_text ? 1 : 0);
  if (count > static_cast<size_t>(kIntMaxStrDigits)) {
    return py_value_error("Exceeds the limit (" + std::to_string(kIntMaxStrDigits) +
                          " digits) for integer string conversion: value has " + std::to_string(count) +
                          " digits; use sys.set_int_max_str_digits() to increase the limit");
  }
  // Text that fits 64 bits ends here as a plain int; 9223372036854775808, one past the int64
  // maximum, goes on to the big int path.
  const Int64Text small = parse_decimal_int64(plain);
  if (small.status == IntTextStatus::Ok) return make_int(small.value);
  std::optional<BigInt> big = BigInt::from_decimal(plain);
  if (!big) return invalid();  // not reached: the text is a sign and digits
  return make_integer(std::move(*big));
}

// int() of a float value: truncated toward zero, exact.
PyResult int_from_float_value(double x) {
  // NaN and the infinities must be sorted out first, because int_from_float would report both as
  // Unsupported instead of the Value and Overflow errors int() gives.
  if (std::isnan(x)) return py_value_error("cannot convert float NaN to integer");
  if (std::isinf(x)) return py_overflow();
  return int_from_float(std::trunc(x));
}

// An infinite part outranks a NaN one: (NaN, inf) and (inf, NaN) give infinity, while (NaN, 1)
// gives NaN. Ordinary parts go through scaled_hypot, so (3, -4) gives 5.
PyResult complex_abs(double re, double im) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (std::isnan(re)) return make_float(std::isinf(im) ? inf : std::numeric_limits<double>::quiet_NaN());
  if (std::isinf(re) && std::isnan(im)) return make_float(inf);
  double parts[2] = {std::fabs(re), std::fabs(im)};
  const double max = std::isnan(im) ? parts[0] : std::fmax(parts[0], parts[1]);
  const double r = scaled_hypot(parts, max, std::isnan(im));
  // Infinity counts as overflow only when both parts were finite, as with 1.7e308 in each, whose
  // modulus of about 2.4e308 exceeds the double range. An infinite part makes infinity the proper
  // result.
  if (std::isinf(r) && std::isfinite(re) && std::isfinite(im)) return py_overflow();
  return make_float(r);
}

}  // namespace

PyResultOf<double> as_f64(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
      return v.as_bool() ? 1.0 : 0.0;
    case PyKind::Int:
      return static_cast<double>(v.as_int());  // rounds to nearest, ties to even
    case PyKind::Float:
      return v.as_float();
    case PyKind::BigInt: {
      const double x = v.as_bigint().to_double();
      // An infinite double here means the integer is too large, since a big int itself is always
      // finite.
      if (std::isinf(x)) return py_overflow();
      return x;
    }
    case PyKind::Fraction:
      return v.as_fraction().to_double();
    case PyKind::Sym:
      return sym_value_f64(value_sym(v));
    case PyKind::Mpf:
      return mpf_to_f64(value_mpf(v));
    default:
      return not_a_number();
  }
}

// The error from as_f64 is dropped, so a big int beyond the double range comes back absent just as
// a str does.
std::optional<ComplexPair> as_complex(const PyValue& v) {
  if (v.is(PyKind::Complex)) return ComplexPair{v.re(), v.im()};
  PyResultOf<double> x = as_f64(v);
  if (!x.ok()) return std::nullopt;
  return ComplexPair{*x, 0.0};
}

std::optional<Rational> as_rational(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
      return Rational(int64_t{v.as_bool() ? 1 : 0});
    case PyKind::Int:
      return Rational(v.as_int());
    case PyKind::BigInt:
      return Rational(v.as_bigint());
    case PyKind::Fraction:
      return v.as_fraction();
    default:
      return std::nullopt;
  }
}

std::optional<SymExpr> number_to_sym(const PyValue& v) {
  switch (v.kind()) {
    // Floats are handled here because as_rational refuses them. The binary value is kept exactly:
    // 0.5 becomes 1/2, but 0.1 becomes 3602879701896397/36028797018963968 and not 1/10.
    case PyKind::Float: {
      PyResultOf<Rational> q = float_as_integer_ratio(v.as_float());
      if (!q.ok()) return std::nullopt;
      return sym_number(std::move(*q));
    }
    case PyKind::Sym:
      return value_sym(v);
    default: {
      std::optional<Rational> q = as_rational(v);
      if (!q) return std::nullopt;
      return sym_number(std::move(*q));
    }
  }
}

PyResultOf<Rational> float_as_integer_ratio(double x) {
  if (std::isnan(x)) return py_value_error("cannot convert NaN to integer ratio");
  if (std::isinf(x)) return py_overflow();
  return Rational::from_double(x);  // exact, in lowest terms; -0.0 gives 0
}

PyResult to_float(const PyValue& v) {
  // A float is its own float, with the given number it stands for.
  if (v.is(PyKind::Float)) return v;
  if (v.is(PyKind::Str)) {
    std::optional<double> x = parse_float_text(v.as_str());
    if (!x) return py_value_error("could not convert string to float: " + str_repr(v.as_str()));
    return make_float(*x);
  }
  return make_float(VQ_TRY(as_f64(v)));
}

PyResult to_int(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
      return make_int(v.as_bool() ? 1 : 0);
    case PyKind::Int:
    case PyKind::BigInt:
      return v;
    case PyKind::Float:
      return int_from_float_value(v.as_float());
    case PyKind::Fraction:
      // Divides the integers directly, without a double in between, so large values keep every
      // digit; -7/2 gives -3.
      return value_from_bigint_checked(trunc_div(v.as_fraction().num(), v.as_fraction().den()));
    case PyKind::Str:
      return int_from_text(v);
    case PyKind::Sym: {
      const SymExpr& e = value_sym(v);
      // A plain number is divided exactly like a Fraction. Other expressions are evaluated to a
      // double first, and one that still holds a symbol fails there.
      if (e.is(SymTag::Number)) return value_from_bigint_checked(trunc_div(e.number().num(), e.number().den()));
      return int_from_float_value(VQ_TRY(as_f64(v)));
    }
    case PyKind::Mpf:
      return int_from_float_value(VQ_TRY(as_f64(v)));
    default:
      return unsupported_operand("int");
  }
}

PyResult int_from_float(double x) {
  if (!std::isfinite(x)) return py_unsupported("an integer beyond 64 bits");
  // The bound lies just under 2^63, about 9.223e18, because casting a double outside the int64
  // range is undefined. Values from 9.2e18 up take the big int path even where they would still
  // fit.
  if (std::fabs(x) < 9.2e18) return make_int(static_cast<int64_t>(x));
  BigInt n;
  mpz_set_d(n.raw(), x);  // exact: a double this large is a whole number
  return make_integer(std::move(n));
}

PyResult py_abs(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
      return make_int(v.as_bool() ? 1 : 0);
    case PyKind::Int: {
      const int64_t n = v.as_int();
      // The magnitude of the smallest int64 is 2^63, one more than int64 can hold, so negating it
      // would overflow; the result is built as a big int instead.
      if (n == std::numeric_limits<int64_t>::min()) return make_integer(BigInt::pow2(63));
      return make_int(n < 0 ? -n : n);
    }
    case PyKind::BigInt:
      return make_integer(v.as_bigint().abs());
    case PyKind::Float:
      return make_float(std::fabs(v.as_float()));
    case PyKind::Complex:
      return complex_abs(v.re(), v.im());
    case PyKind::Fraction:
      return make_fraction(v.as_fraction().abs());
    case PyKind::Mpf: {
      MpFloat x = value_mpf(v);
      mpfr_abs(x.raw(), x.raw(), MPFR_RNDN);  // exact; NaN stays NaN
      return mpf_result_value(std::move(x));
    }
    default:
      return unsupported_operand("abs");
  }
}

}  // namespace vq
