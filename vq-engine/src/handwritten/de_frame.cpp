// The entry of the differential-equations model's numeric helpers and the
// pieces they share for reading numbers and shaping results.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/num.h"
#include "base/numtext.h"
#include "handwritten/de_frame.h"
#include "numeric/pympf/arith.h"
#include "py/convert.h"

namespace vq {
namespace {

constexpr const char* kNotFiniteInput = "every input must be a finite number";
constexpr const char* kNotFiniteResult = "the result is not finite (it overflows)";

// The key as its fixed text with nine digits after the point reads back.
double display_key(double x) {
  std::optional<std::string> text = double_to_fixed(x, 9);
  if (!text) return x;
  std::optional<double> back = parse_decimal_double(*text);
  return back ? *back : x;
}

// The IEEE total order as an integer order: negative values have their bits
// flipped so that more negative sorts lower, -0.0 just below +0.0.
int64_t total_order_key(double x) {
  const int64_t bits = std::bit_cast<int64_t>(x);
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

}  // namespace

std::optional<PyResult> handwritten_de(std::string_view name, HelperArgs args) {
  for (const DeHelperRow& row : de_helper_rows()) {
    if (row.name == name) return row.run(args);
  }
  return std::nullopt;
}

PyResultOf<double> require_finite_number(const PyValue& value) {
  if (!value.is(PyKind::Int) && !value.is(PyKind::BigInt) && !value.is(PyKind::Float)) {
    return py_value_error(kNotFiniteInput);
  }
  const double x = VQ_TRY(as_f64(value));
  if (!std::isfinite(x)) return py_value_error(kNotFiniteInput);
  return x;
}

PyResult number_to_mpf(const PyValue& value) {
  const double x = VQ_TRY(as_f64(value));
  return make_mpf(make_float(x));
}

PyResultOf<double> round_result_text(double x) {
  if (!std::isfinite(x)) return py_value_error(kNotFiniteResult);
  if (x == 0.0) return 0.0;
  // The scientific text is correctly rounded from the exact binary value, so
  // the thirteenth digit decides the twelfth at every magnitude.
  const std::optional<std::string> text = double_to_scientific(x, 12);
  const std::optional<double> back = text ? parse_decimal_double(*text) : std::nullopt;
  return back ? *back : x;
}

PyResultOf<std::vector<double>> round_results(std::span<const double> xs) {
  std::vector<double> out;
  out.reserve(xs.size());
  for (double x : xs) out.push_back(VQ_TRY(round_result_text(x)));
  return out;
}

std::vector<PyValue> float_values(std::span<const double> xs) {
  std::vector<PyValue> out;
  out.reserve(xs.size());
  for (double x : xs) out.push_back(make_float(x));
  return out;
}

double round_to_12_digits(double x) {
  if (x == 0.0) return 0.0;
  if (!std::isfinite(x)) return x;
  PyResultOf<std::string> text = format_significant(x, 12);
  if (!text.ok()) return x;
  const std::optional<double> back = parse_decimal_double(*text);
  return back ? *back : x;
}

bool display_rounded_less(const DisplayPair& a, const DisplayPair& b) {
  const double ka = display_key(a.first);
  const double kb = display_key(b.first);
  if (ka < kb) return true;
  return ka == kb && a.second > b.second;
}

void sort_display_rounded_pairs(std::vector<DisplayPair>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), display_rounded_less);
}

void sort_doubles_total(std::vector<double>& xs) {
  std::stable_sort(xs.begin(), xs.end(),
                   [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

}  // namespace vq
