#pragma once
// Conversions between the numeric kinds of values: to a double, a complex
// pair, an exact rational or a symbolic number for the operators and library
// functions, and the built-ins float(), int() and abs().
#include <optional>

#include "base/bignum.h"
#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

struct ComplexPair {
  double re = 0.0;
  double im = 0.0;
};

// The value as a double: bool, int, float, big int (Overflow beyond the double
// range), Fraction (an infinity beyond it), mpf, and an expression without
// symbols (Type "Cannot convert expression to float" otherwise); every other
// kind fails with Type "a number is required".
PyResultOf<double> as_f64(const PyValue& v);
// A complex as itself, any value as_f64 takes as (x, 0); absent otherwise.
std::optional<ComplexPair> as_complex(const PyValue& v);
// bool, int, big int and Fraction exactly; absent for every other kind (floats included).
std::optional<Rational> as_rational(const PyValue& v);
// A number as an exact-rational expression (a float by its exact value), an
// expression as itself; absent for NaN, the infinities and every other kind.
std::optional<SymExpr> number_to_sym(const PyValue& v);
// The exact value of x in lowest terms; Value "cannot convert NaN to integer
// ratio" for NaN, Overflow for the infinities.
PyResultOf<Rational> float_as_integer_ratio(double x);

// float(v): a str by its text (Value "could not convert string to float: {}"
// with the str's repr), other kinds as as_f64 and its errors.
PyResult to_float(const PyValue& v);
// int(v) of one argument: numbers truncated toward zero, a str by its decimal
// text (Value "invalid literal for int() with base 10: {}", or the 4300-digit
// limit message); Type "unsupported operand for int" for other kinds, Value
// "cannot convert float NaN to integer" and Overflow for non-finite floats.
PyResult to_int(const PyValue& v);
// The exact integer of a finite double (truncated toward zero); Unsupported
// "an integer beyond 64 bits" for NaN and the infinities.
PyResult int_from_float(double x);
// abs(v): numbers by kind, a complex by its modulus (Overflow when a finite
// complex's modulus overflows), an mpf by the working-precision rule; Type
// "unsupported operand for abs" for other kinds.
PyResult py_abs(const PyValue& v);

}  // namespace vq
