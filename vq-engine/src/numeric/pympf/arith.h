#pragma once
// The mpf constructor and the arithmetic of + - * / ** when an operand is an
// mpf. In double mode both answer with floats; in extended mode with mpf
// values rounded to the working precision.
#include <optional>
#include <string_view>

#include "py/py.h"

namespace vq {

// mpf(x). Double mode: as_f64(x) as a float, or its error. Extended mode: a str
// by its trimmed decimal text (Value "cannot create mpf from {repr}" when it
// reads as NaN), other numbers exactly as value_to_mpfloat takes them, Type
// "cannot create mpf from this value" for other kinds.
PyResult make_mpf(const PyValue& x);
// left op right for op "+", "-", "*", "/" or "**", computed 64 bits above the
// working precision (at least 117 bits) and rounded once more to it. Declines
// (nothing) when neither operand is an mpf, either is complex, or op is another
// text. Fails with Type "unsupported operand type(s) for {op}" for a
// non-number, ZeroDivision for a zero divisor or a zero to a negative power,
// Unsupported "a complex power (mpc) of a negative mpf" for a negative base to a
// non-integer or huge power.
std::optional<PyResult> mpf_binary_op(const PyValue& left, const PyValue& right, std::string_view op);

}  // namespace vq
