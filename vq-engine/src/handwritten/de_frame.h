#pragma once
// The frame of the differential-equations model's numeric helpers (exponential
// terms, inverse Laplace transforms, solutions of linear systems): the entry
// that picks a helper by name, and the pieces they share to read numbers and
// to shape results.
//
// Adding a helper: write it in its own file of this folder as
//   PyResult name(HelperArgs args);
// and add its row to the table in de_helpers.cpp. A helper reads its own
// optional arguments (helper_arg_or_none gives None for one not given).
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "handwritten/handwritten.h"
#include "py/py.h"

namespace vq {

// The result of the helper `name` (the part of the key after
// "differential_equations:"), or nothing when there is none of that name.
std::optional<PyResult> handwritten_de(std::string_view name, HelperArgs args);

// One helper of the frame: its name and its worker, which receives the
// arguments of the call.
struct DeHelperRow {
  std::string_view name;
  PyResult (*run)(HelperArgs args);
};
// Every helper of the frame, in no particular order. Never fails.
std::span<const DeHelperRow> de_helper_rows();

// The double of an int, big int or float; Value "every input must be a finite
// number" for any other kind or a non-finite value, as_f64's Overflow for a
// big int beyond the double range.
PyResultOf<double> require_finite_number(const PyValue& value);
// The number as an mpf of the working precision through its double (a float
// at 53 bits); as_f64's error for a value that is not a number.
PyResult number_to_mpf(const PyValue& value);
// x rounded to 12 significant digits through its scientific text, zero of
// either sign as 0.0; Value "the result is not finite (it overflows)" for an
// infinite or NaN x.
PyResultOf<double> round_result_text(double x);
// round_result_text of each value in order; the first failure.
PyResultOf<std::vector<double>> round_results(std::span<const double> xs);
// The doubles as float values, in order. Never fails.
std::vector<PyValue> float_values(std::span<const double> xs);
// x through format_significant(x, 12) and back (x itself when the text does
// not read back), zero as 0.0, infinities and NaN unchanged. Never fails.
double round_to_12_digits(double x);

// A (key, second) pair of the display-rounded order.
using DisplayPair = std::pair<double, double>;
// a before b: the key written with nine digits after the point ascending, then
// for equal texts the second component descending. NaN keys compare false.
bool display_rounded_less(const DisplayPair& a, const DisplayPair& b);
// Stable sort by display_rounded_less.
void sort_display_rounded_pairs(std::vector<DisplayPair>& pairs);
// Stable ascending sort in the IEEE total order (-0.0 before 0.0).
void sort_doubles_total(std::vector<double>& xs);

}  // namespace vq
