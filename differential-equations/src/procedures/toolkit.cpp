// The checked value of procedures, their result dicts and guards.
#include "procedures/toolkit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/compensated_sum.h"
#include "base/numtext.h"
#include "base/told_apart.h"
#include "engine/typed_numbers.h"
#include "numeric/mpelem.h"
#include "numeric/pymath.h"
#include "numeric/pympf.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/pyfrac.h"

namespace vq {

namespace {

constexpr const char* kNotFiniteInput = "every input must be a finite number";
constexpr const char* kNotFiniteResult = "the result is not finite (it overflows)";
constexpr const char* kExpOverflow = "the result overflows (exponent too large)";
constexpr const char* kCancellation = "the result is lost to cancellation between large terms (ill-conditioned inputs)";

PyResultOf<std::vector<PyValue>> elements_of(const PyValue& values) {
  if (values.is(PyKind::List)) {
    ListBox& box = values.list();
    SharedBorrow read(box.borrow);
    return box.items;
  }
  return iter_values(values);
}

// Powers of ten that are exact doubles.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// One real part of a result, rounded to 12 significant digits.
PyResultOf<double> finite_part(const PyValue& v) {
  const PyValue f = VQ_TRY(to_float(v));
  const double x = f.as_float();
  if (!std::isfinite(x)) return py_value_error(kNotFiniteResult);
  if (x == 0.0) return 0.0;
  if (const std::optional<double> fast = twelve_digits_in_doubles(x)) return *fast;
  // The 12-digit scientific text is correctly rounded from the exact binary
  // value, and reading it back rounds to the nearest double once more.
  std::optional<std::string> text = double_to_scientific(x, 12);
  std::optional<double> rounded = text ? parse_decimal_double(*text) : std::nullopt;
  if (!rounded) return py_other_error("cannot round " + double_to_shortest(x));
  return *rounded;
}

}  // namespace

// x 10**j is worked out exactly as p + e (10**j an exact double), rounded to
// the whole number N of 12 digits, and N / 10**j is the one rounding of the
// text's value.
std::optional<double> twelve_digits_in_doubles(double x) {
  const double a = std::fabs(x);
  if (!(a >= 1e-11 && a < 1e12)) return std::nullopt;
  // j with 1e11 <= a 10**j < 1e12 exactly, from a first guess a decade off
  // at most: floor(log10 a) from the binary exponent, one below it at
  // worst.
  const int binary = static_cast<int>((std::bit_cast<uint64_t>(a) >> 52) & 0x7ff) - 1023;
  int j = std::min(11 - ((binary * 78913) >> 18), 22);
  double p = 0.0, e = 0.0;
  for (int tries = 0;; ++tries) {
    if (j < 0 || j > 22 || tries == 3) return std::nullopt;
    const double ten = kExactTens[j];
    p = a * ten;
    e = std::fma(a, ten, -p);
    if (p < 1e11 || (p == 1e11 && e < 0)) {
      ++j;
    } else if (p > 1e12 || (p == 1e12 && e >= 0)) {
      --j;
    } else {
      break;
    }
  }
  // p, below 2**40, lies on a grid of 2**-13 or finer and e within half its
  // step, so only a p halfway between two whole numbers leaves the rounding
  // to e.
  double N = std::nearbyint(p);
  const double d = p - N;
  if (std::fabs(d) == 0.5 && e != 0 && (e > 0) == (d > 0)) N += d > 0 ? 1.0 : -1.0;
  const double rounded = N / kExactTens[j];
  return x < 0 ? -rounded : rounded;
}

void Val::free_error(PyError* e) noexcept { delete e; }

PyError* Val::boxed_error(PyError e) { return new PyError(std::move(e)); }

Val operator%(const Val& a, const Val& b) { return toolkit_detail::binary(a, b, py_mod); }

Val operator-(const Val& a) {
  if (!a.ok()) return a;
  return py_neg(a.value());
}

Val pow(const Val& a, const Val& b) { return toolkit_detail::binary(a, b, py_pow); }

Val math_fn(std::string_view name, const Val& x) {
  if (!x.ok()) return x;
  return math_call(name, x.value());
}

Val hypot_value(const Val& x, const Val& y) { return toolkit_detail::binary(x, y, math_hypot); }

Val atan2_value(const Val& y, const Val& x) { return toolkit_detail::binary(y, x, value_atan2); }

Val min_of(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) {
    const PyValue pair[] = {x, y};
    return py_min_max(pair, false);
  });
}

Val max_of(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) {
    const PyValue pair[] = {x, y};
    return py_min_max(pair, true);
  });
}

Val real_part(const Val& z) {
  if (!z.ok()) return z;
  return get_real(z.value());
}

Val imag_part(const Val& z) {
  if (!z.ok()) return z;
  return get_imag(z.value());
}

Val float_value(const Val& x) {
  if (!x.ok()) return x;
  return to_float(x.value());
}

Val item(const Val& container, const Val& index) {
  return toolkit_detail::binary(container, index, get_item);
}

Val item(const PyValue& container, const Val& index) {
  if (!index.ok()) return index;
  return get_item(container, index.value());
}

Val exact_fraction(const Val& x) {
  if (!x.ok()) return x;
  const PyValue args[] = {x.value()};
  return make_fraction(args);
}

PyResultOf<Rational> exact_value(const PyValue& x) {
  if (x.is(PyKind::Float) && std::isfinite(x.as_float())) return Rational::from_double(x.as_float());
  if (x.is(PyKind::Int)) return Rational(x.as_int());
  if (x.is(PyKind::Fraction)) return x.as_fraction();
  const PyValue args[] = {x};
  return VQ_TRY(make_fraction(args)).as_fraction();
}

std::optional<Rational> typed_float_value(const PyValue& x) {
  if (!x.is(PyKind::Float)) return std::nullopt;
  if (std::optional<Rational> typed = typed_reading(x)) return typed;
  return rational_from_float_repr(x.as_float());
}

PyResultOf<Rational> typed_rational(const PyValue& x) {
  if (std::optional<Rational> q = typed_float_value(x)) return std::move(*q);
  return exact_value(x);
}

Val typed_fraction(const Val& x) {
  if (!x.ok()) return x;
  std::optional<Rational> q = typed_float_value(x.value());
  if (!q) return exact_fraction(x);
  return make_fraction(std::move(*q));
}

PyResult result_dict(std::initializer_list<ResultEntry> entries) {
  std::vector<std::pair<PyValue, PyValue>> items;
  items.reserve(entries.size());
  for (const ResultEntry& o : entries) {
    if (!o.value.ok()) return o.value.error();
    items.emplace_back(make_str(o.name), o.value.value());
  }
  return make_dict(std::move(items));
}

PyResult require_finite_inputs(const PyValue& values) {
  const std::vector<PyValue> items = VQ_TRY(elements_of(values));
  return require_finite_inputs(std::span<const PyValue>(items));
}

PyResult require_finite_inputs(std::span<const PyValue> items) {
  for (const PyValue& v : items) {
    bool finite = false;
    if (v.is(PyKind::Int)) {
      finite = true;
    } else if (v.is(PyKind::Float)) {
      finite = std::isfinite(v.as_float());
    } else if (v.is(PyKind::BigInt)) {
      finite = py_truthy(VQ_TRY(math_call("isfinite", v)));
    }
    if (!finite) return py_value_error(kNotFiniteInput);
  }
  return make_none();
}

PyError not_finite_error() { return py_value_error(kNotFiniteResult); }

PyError cancellation_error() { return py_value_error(kCancellation); }

PyResult finite_result(const PyValue& v) {
  if (v.is(PyKind::Complex)) {
    const double re = VQ_TRY(finite_part(make_float(v.re())));
    const double im = VQ_TRY(finite_part(make_float(v.im())));
    return make_complex(re, im);
  }
  return make_float(VQ_TRY(finite_part(v)));
}

namespace {

// The side of a the value x lies on as the procedure decided it: its own
// where it leaves that to the double.
int decided_side(double x, const JudgedAgainst& a) {
  if (a.side != kSideOfTheDouble) return a.side;
  return x < a.value ? -1 : x > a.value ? 1 : 0;
}

std::string twelve_digits(double x) {
  const ShownNumber n = shown_double(x);
  return shown_number_text(n, 12);
}

}  // namespace

bool twelve_digits_meet(const PyValue& v, std::initializer_list<JudgedAgainst> against) {
  if (!v.is(PyKind::Float) && !v.is(PyKind::Int)) return false;
  const PyResultOf<double> xr = as_f64(v);
  if (!xr.ok() || !std::isfinite(xr.value())) return false;
  const double x = xr.value();
  for (const JudgedAgainst& a : against) {
    const int side = decided_side(x, a);
    if (side == 0 || !std::isfinite(a.value)) continue;
    const std::optional<double> shown = parse_decimal_double(twelve_digits(x));
    if (!shown) continue;
    const bool across = side > 0 ? !(*shown > a.value) : !(*shown < a.value);
    if (across || twelve_digits(x) == twelve_digits(a.value)) return true;
  }
  return false;
}

PyResult finite_result_apart(const PyValue& v, std::initializer_list<JudgedAgainst> against, int most_digits) {
  const PyValue rounded = VQ_TRY(finite_result(v));
  if (!twelve_digits_meet(v, against)) return rounded;
  const double x = VQ_TRY(as_f64(v));
  int digits = 12;
  for (const JudgedAgainst& a : against) {
    const int side = decided_side(x, a);
    const int own = x < a.value ? -1 : x > a.value ? 1 : 0;
    if (side == 0 || own != side) continue;
    const ShownNumber two[] = {shown_double(x), shown_double(a.value)};
    digits = std::max(digits, digits_telling_apart(two, 12));
  }
  if (digits == 12 || digits > most_digits) return rounded;
  // Sixteen digits and more are the double's own: rounding it to them
  // would move it by as much as its own distance from its exact value.
  if (digits >= 16) return make_float(x);
  const std::optional<double> apart = parse_decimal_double(shown_number_text(shown_double(x), digits));
  return make_float(apart ? *apart : x);
}

PyResult checked_exp(const PyValue& x) {
  PyResult r = math_call("exp", x);
  if (!r.ok() && r.error().kind == PyErrorKind::Overflow) return py_value_error(kExpOverflow);
  return r;
}

PyResultOf<bool> within_factor_two(const Val& ratio) {
  return VQ_TRY(is_true(Val(0.5) <= ratio)) && VQ_TRY(is_true(ratio <= Val(2.0)));
}

Val log_ratio(const Val& a, const Val& b) {
  const Val ratio = a / b;
  if (VQ_TRY(within_factor_two(ratio))) return math_fn("log1p", (a - b) / b);
  const bool one_sign = VQ_TRY(is_true(a < 0)) == VQ_TRY(is_true(b < 0));
  if (!one_sign || (VQ_TRY(is_true(Val(2.2250738585072014e-308) <= ratio)) &&
                    VQ_TRY(is_true(ratio <= Val(1.7976931348623157e308)))))
    return math_fn("log", ratio);
  return math_fn("log", abs_value(a)) - math_fn("log", abs_value(b));
}

Val log_ratio_by_atanh(const Val& a, const Val& b) {
  const Val ratio = a / b;
  if (!VQ_TRY(within_factor_two(ratio))) return math_fn("log", abs_value(a)) - math_fn("log", abs_value(b));
  Val sum = a + b;
  // Two numbers near the top of the range: their mean cannot overflow, and
  // halving them is exact there.
  if (!VQ_TRY(is_true(abs_value(sum) <= Val(1.7976931348623157e308))))
    return Val(2) * math_fn("atanh", ((a - b) / 2) / (a / 2 + b / 2));
  return Val(2) * math_fn("atanh", (a - b) / sum);
}

Val exp_times(const Val& y, const Val& x) {
  if (!y.ok()) return y;
  if (!x.ok()) return x;
  const double xv = VQ_TRY(as_f64(x.value()));
  // e^x is a normal double between these exponents (ln of the smallest
  // normal and of the largest double, rounded inwards).
  if (xv >= -708.39 && xv <= 709.78) return y * math_fn("exp", x);
  if (VQ_TRY(is_true(y == 0))) return Val(0.0);
  // A nonzero double lies within e^(+-745) of 1: beyond this the product
  // leaves the doubles whatever y is.
  if (std::fabs(xv) > 1460.0) return xv > 0 ? Val(py_value_error(kExpOverflow)) : Val(0.0);
  // x = a + a + b exactly (b = x - 2a is exact, being within a factor of two
  // of 2a), each e^a and e^b a double, and each partial product between y and
  // the result, so none leaves the doubles before the result does.
  const double a = xv / 3.0;
  const double b = xv - 2.0 * a;
  const Val product = ((y * math_fn("exp", Val(a))) * math_fn("exp", Val(a))) * math_fn("exp", Val(b));
  const double p = VQ_TRY(as_f64(VQ_TRY(product.result())));
  if (std::isinf(p)) return py_value_error(kExpOverflow);
  return product;
}

// Near 0, log1p(u) = 2 atanh(s), s = u/(2 + u), so log1p(u) - u = -u s +
// 2 (s^3/3 + s^5/5 + ...), whose leading term holds all but a few percent of
// the value.
double log1p_less_argument(double u) {
  if (std::fabs(u) >= 0.25) return std::log1p(u) - u;
  const double s = u / (2.0 + u);
  const double s2 = s * s;
  double power = s * s2;
  double series = 0.0;
  // |s| < 1/7, so each term is below a fiftieth of the last: 20 terms reach
  // far below the last digit of the leading term.
  for (int j = 3; j <= 41; j += 2) {
    const double term = power / j;
    series += term;
    if (std::fabs(term) <= 1e-18 * std::fabs(series)) break;
    power *= s2;
  }
  return -u * s + 2.0 * series;
}

namespace {

// The guard over a float and a list of floats, in doubles without copying the
// list: the same magnitudes, the same compensated sum as sum() and the same
// comparisons as the general path, which series call once per coefficient.
std::optional<PyResult> float_cancellation_guard(const PyValue& value, const PyValue& terms) {
  if (!value.is(PyKind::Float) || !terms.is(PyKind::List)) return std::nullopt;
  ListBox& box = terms.list();
  SharedBorrow read(box.borrow);
  for (const PyValue& t : box.items)
    if (!t.is(PyKind::Float)) return std::nullopt;
  CompensatedSum magnitudes;
  for (const PyValue& t : box.items) magnitudes.add(std::fabs(t.as_float()));
  const double sum = magnitudes.kept_total();
  const double magnitude = std::fabs(value.as_float());
  const double m = 1.0 < magnitude ? magnitude : 1.0;
  if (1e5 * m < sum) return PyResult(py_value_error(kCancellation));
  if (magnitude < 1e-13 * sum) return PyResult(make_float(0.0));
  return PyResult(value);
}

// The guard's general path over the terms' values.
PyResult cancellation_guard_of(const PyValue& value, std::span<const PyValue> items) {
  std::vector<PyValue> magnitudes;
  magnitudes.reserve(items.size());
  for (const PyValue& t : items) magnitudes.push_back(VQ_TRY(py_abs(t)));
  const PyValue sum = VQ_TRY(py_sum(make_list(std::move(magnitudes))));
  const PyValue magnitude = VQ_TRY(py_abs(value));
  // max(1.0, |value|): the 1.0 stays on a tie.
  PyValue m = make_float(1.0);
  if (VQ_TRY(py_lt(m, magnitude))) m = magnitude;
  // Every test is false with a NaN, so a NaN value or sum passes unchanged.
  if (VQ_TRY(py_lt(VQ_TRY(py_mul(make_float(1e5), m)), sum))) return py_value_error(kCancellation);
  if (VQ_TRY(py_lt(magnitude, VQ_TRY(py_mul(make_float(1e-13), sum))))) return make_float(0.0);
  return value;
}

}  // namespace

PyResult cancellation_guard(const PyValue& value, const PyValue& terms) {
  if (std::optional<PyResult> fast = float_cancellation_guard(value, terms)) return std::move(*fast);
  const std::vector<PyValue> items = VQ_TRY(elements_of(terms));
  return cancellation_guard_of(value, items);
}

Val cancellation_guard(const Val& value, std::initializer_list<Val> terms) {
  if (!value.ok()) return value;
  std::vector<PyValue> items;
  items.reserve(terms.size());
  for (const Val& t : terms) {
    if (!t.ok()) return t;
    items.push_back(t.value());
  }
  return cancellation_guard_of(value.value(), items);
}

bool loses_shown_digits(double value, double terms, double phase) {
  if (!std::isfinite(value)) return false;
  // A value the guard gave as 0 below its terms' rounding may still be
  // found below it.
  if (value == 0.0) return terms > 0.0;
  // The terms' rounding, about a unit in their last place, and the phase's,
  // a unit in its last place times the terms, against 1e-13 of the value.
  return terms * (1.0 + std::fabs(phase)) > 100.0 * std::fabs(value);
}

bool shown_alike(double lo, double hi) {
  if (!(lo <= hi) || !(lo > 0.0 || hi < 0.0)) return false;
  if (hi < 0.0) return shown_alike(-hi, -lo);
  if (!(lo > 1e-290 && hi < 1e290)) return false;
  // Both scaled to twelve digits before the point, [1e11, 1e12), by the
  // decade of lo; the scale and the products are within a few units of
  // their last place, some 1e-4 here, so a boundary k + 1/2 more than 1e-3
  // away from both is on neither's wrong side.
  const double scale = std::pow(10.0, 11 - std::floor(std::log10(lo)));
  const double low = lo * scale, high = hi * scale;
  if (!(low > 1e11 + 1.0 && high < 1e12 - 1.0)) return false;
  const double shown = std::floor(low + 0.5);
  return low - (shown - 0.5) > 1e-3 && (shown + 0.5) - high > 1e-3;
}

bool shown_alike_across_decades(double lo, double hi) {
  if (shown_alike(lo, hi)) return true;
  if (!(lo <= hi) || !(lo > 0.0 || hi < 0.0)) return false;
  if (hi < 0.0) return shown_alike_across_decades(-hi, -lo);
  if (!(lo > 1e-290 && hi < 1e290)) return false;
  // The powers of ten at or below hi and next above it: below 10**k a unit
  // of the twelfth digit is 10**(k - 12), above it ten times as much. The
  // powers of ten and the differences are within a few units of their last
  // place, far inside the margins.
  const double k = std::floor(std::log10(hi));
  for (const double e : {k, k + 1}) {
    const double power = std::pow(10.0, e);
    if (power - lo < 0.499 * std::pow(10.0, e - 12) && hi - power < 0.499 * std::pow(10.0, e - 11)) return true;
  }
  return false;
}

bool settled_double(double value, double bound, double allowance) {
  if (!std::isfinite(value) || value == 0.0) return false;
  // A margin for the rounding of the reach itself.
  const double reach = 2 * (bound + 0x1p-53 * std::fabs(value)) * (1 + 0x1p-40) + allowance;
  return std::isfinite(reach) && shown_alike_across_decades(value - reach, value + reach);
}

bool moderate_magnitude(const Val& x) {
  if (!x.ok()) return false;
  const PyResultOf<double> v = as_f64(x.value());
  return v.ok() && std::fabs(*v) >= 1e-300 && std::fabs(*v) <= 1e300;
}

bool full_precision(const Val& x) {
  if (!x.ok()) return false;
  const PyResultOf<double> v = as_f64(x.value());
  return v.ok() && std::isfinite(*v) && (*v == 0.0 || std::fabs(*v) >= 2.2250738585072014e-308);
}

bool normal_double(const Val& x) {
  if (!full_precision(x)) return false;
  const PyResultOf<double> v = as_f64(x.value());
  return *v != 0.0;
}

bool is_real_number(const PyValue& x) {
  if (x.is(PyKind::Bool) || x.is(PyKind::Complex)) return false;
  const PyResultOf<double> v = as_f64(x);
  return v.ok() && !std::isnan(*v);
}

namespace {

// The exact value of an int, a big int or a Fraction; Type "an exact number
// is required" for any other value.
PyResultOf<Rational> exact_rational(const PyValue& v) {
  if (v.is(PyKind::Fraction)) return v.as_fraction();
  if (v.is(PyKind::Int)) return Rational(v.as_int());
  if (v.is(PyKind::BigInt)) return Rational(v.as_bigint());
  return py_type_error("an exact number is required");
}

}  // namespace

Val exact_sqrt(const Val& q) {
  if (!q.ok()) return q;
  const Rational exact = VQ_TRY(exact_rational(q.value()));
  if (exact.sign() < 0) return py_value_error("math domain error");
  // 128 bits and one rounding to the double: MPFR's exponent range holds any
  // radicand the procedures form, and mpfr_get_d rounds subnormals correctly.
  MpFloat root(128);
  mpfr_set_q(root.raw(), exact.raw(), MPFR_RNDN);
  mpfr_sqrt(root.raw(), root.raw(), MPFR_RNDN);
  return make_float(mpfr_get_d(root.raw(), MPFR_RNDN));
}

Val turns_angle(const Val& q) {
  if (!q.ok()) return q;
  return make_float(turns_angle(VQ_TRY(exact_rational(q.value()))));
}

double turns_angle(const Rational& turns) {
  // The nearest whole number of turns taken away leaves [-1/2, 1/2].
  const Rational half(BigInt(1), BigInt(2));
  const Rational whole(floor_div((turns + half).num(), (turns + half).den()));
  return 2.0 * std::numbers::pi * (turns - whole).to_double();
}

std::array<double, 2> turns_sine_cosine(const Rational& turns) {
  // The nearest quarter turn m/4 and the rest r in [-1/8, 1/8].
  const Rational quarters = turns * Rational(4) + Rational(BigInt(1), BigInt(2));
  const BigInt m = floor_div(quarters.num(), quarters.den());
  return quarter_turns_sine_cosine(static_cast<unsigned>(mpz_fdiv_ui(m.raw(), 4)),
                                   (turns - Rational(m, BigInt(4))).to_double());
}

std::array<double, 2> quarter_turns_sine_cosine(unsigned quarters, double rest) {
  const double angle = 2.0 * std::numbers::pi * rest;
  const double s = std::sin(angle), c = std::cos(angle);
  switch (quarters % 4) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

Val oscillation_phase(const Val& radicand, const Val& t, const Val& phase) {
  // Below this size the float product errs by at most about 2.3e-13.
  constexpr double kLargePhase = 1024.0;
  if (!radicand.ok()) return radicand;
  if (!t.ok()) return t;
  if (!phase.ok()) return phase;
  const double p = VQ_TRY(as_f64(phase.value()));
  if (!(std::fabs(p) > kLargePhase)) return phase;
  PyValue args[] = {radicand.value()};
  const PyValue exact = VQ_TRY(make_fraction(args));
  const double tt = VQ_TRY(as_f64(t.value()));
  return make_float(mp_root_phase(exact.as_fraction(), tt));
}

PyResult require_finite_inputs(std::initializer_list<PyValue> values) {
  return require_finite_inputs(std::span<const PyValue>(values.begin(), values.size()));
}

namespace {

// Whole turns of the four terms, from `phase`, that add to the sum as one
// move, at most `most`: in the binade of the sum every double is a multiple
// of one unit u, and a term that is not halfway between two multiples of u
// moves a sum there by the multiple nearest to it, whatever the sum. So while
// every partial sum of the turns stays in the binade, clear of its ends, the
// turns move the sum by their count times the move of one turn, exactly. The
// count (0 when no turn is sure: a halfway term, a term too large, a sum near
// zero) and the move, in units.
struct Turns {
  int64_t count = 0;
  int64_t units = 0;  // the move of all the turns, in units of u
  int exponent = 0;   // u = 2^exponent
};

Turns whole_turns(double sum, const std::array<double, 4>& terms, size_t phase, int64_t most) {
  constexpr int64_t kMantissaUnits = int64_t{1} << 52;
  int e = 0;
  (void)std::frexp(sum, &e);
  // |sum| in [2^(e-1), 2^e): the unit of the binade, a normal double.
  const int exponent = e - 53;
  if (!std::isfinite(sum) || sum == 0.0 || exponent < -1022) return {};
  const double u = std::ldexp(1.0, exponent);
  // The partial moves of one turn, in units, and their extremes.
  int64_t partial = 0, low = 0, high = 0;
  bool first = true;
  for (size_t i = 0; i < 4; ++i) {
    const double units = terms[(phase + i) % 4] / u;
    if (!(std::fabs(units) < static_cast<double>(kMantissaUnits))) return {};
    if (std::fabs(units - std::trunc(units)) == 0.5) return {};
    partial += static_cast<int64_t>(std::nearbyint(units));
    low = first ? partial : std::min(low, partial);
    high = first ? partial : std::max(high, partial);
    first = false;
  }
  // The binade in units, one unit clear of its lower end and two of its
  // upper end, so that no rounding of a partial sum reaches either.
  const int64_t start = static_cast<int64_t>(sum / u);
  const int64_t inner = kMantissaUnits + 1, outer = 2 * kMantissaUnits - 2;
  const int64_t lowest = sum > 0 ? inner : -outer, highest = sum > 0 ? outer : -inner;
  if (start + low < lowest || start + high > highest) return {};
  int64_t count = most;
  if (partial < 0) count = std::min(count, (start + low - lowest) / -partial + 1);
  if (partial > 0) count = std::min(count, (highest - start - high) / partial + 1);
  return Turns{count, count * partial, exponent};
}

}  // namespace

double add_in_turn(double sum, const std::array<double, 4>& terms, size_t phase, uint64_t n) {
  while (n > 0) {
    if (n >= 8) {
      const Turns turns = whole_turns(sum, terms, phase, static_cast<int64_t>(n / 4));
      if (turns.count > 0) {
        const int64_t units = static_cast<int64_t>(sum / std::ldexp(1.0, turns.exponent)) + turns.units;
        sum = std::ldexp(static_cast<double>(units), turns.exponent);
        n -= 4 * static_cast<uint64_t>(turns.count);
        continue;
      }
    }
    sum = sum + terms[phase];
    phase = (phase + 1) % 4;
    --n;
  }
  return sum;
}

}  // namespace vq

namespace vq {

bool recomputable_refusal(const PyError& e) {
  if (e.kind == PyErrorKind::Overflow) return true;
  return e.kind == PyErrorKind::Value &&
         (e.message == kExpOverflow || e.message == kCancellation || e.message == "the solution overflows");
}

Val recomputed_answer(const std::optional<double>& wide, const Val& doubles) {
  if (!wide) return doubles;
  if (std::isnan(*wide)) return cancellation_error();
  if (std::isinf(*wide)) {
    const bool overflow_named = !doubles.ok() && recomputable_refusal(doubles.error()) &&
                                doubles.error().message != kCancellation;
    return overflow_named ? doubles : Val(not_finite_error());
  }
  return *wide;
}

}  // namespace vq
