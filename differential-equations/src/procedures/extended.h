#pragma once
// Closed forms computed again wide where their doubles cancel. A sum of
// nearly opposite terms keeps in doubles only the digits their distance
// leaves; the same formula on the exact values of the float inputs, in the
// runtime's numbers at the wide widths of wide_number.h and widened by its
// rule until two widths agree, keeps the twelve an answer shows. The doubles
// stay the answer wherever they lose nothing, so ordinary answers are the
// ones computed before.
#include <functional>
#include <string_view>

#include "procedures/toolkit.h"

namespace vq {

// Whether a sum lost more than one of its digits to cancellation: the sum of
// its terms' magnitudes `spread` exceeds 10 |sum| (a sum of 0.0 from terms
// that are not all 0 included). False for a NaN or a failed value.
bool cancels(const Val& sum, const Val& spread);

// float() of the value f() computes with the working precision at the wide
// widths, its inputs taken through extended(): f is called at 256 bits and
// again at twice as many (or the width the two show it needs) until two
// widths settle its value (wide::settled_between), up to the widest; a value
// that no width settles is the widest's. f's error, or the precision
// context's. The precision is the caller's again on every way out.
Val at_extended_precision(const std::function<Val()>& f);

// x as an mpf of the working precision: exact for a float or an int at the
// extended precision. The conversion's error.
Val extended(const Val& x);
// mpmath.<name>(x) at the working precision ("exp", "expm1", "log", "log1p",
// "sqrt", "tanh"); the function's error.
Val extended_fn(std::string_view name, const Val& x);

}  // namespace vq
