// The Fourier series capabilities of the PDE family: one sine coefficient of
// a polynomial profile, the heat equation on a rod with ends at zero, the
// vibrating string with fixed ends and Laplace's equation on a rectangle.
// Every coefficient comes in closed form from the profile's polynomial, and
// every term of a truncated series is computed (none is dropped for being
// small) and summed correctly rounded.
#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numeric/pympf.h"
#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/kept_answer.h"
#include "procedures/near_limit.h"
#include "procedures/pde/pde.h"
#include "procedures/pde/wide_series.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/convert.h"

namespace vq {

namespace {

constexpr int64_t kProfileDegreeCap = 6;

// Where a series takes its modes sin(n pi x/L), 0 <= x <= L: next to the far
// end, within L/8 of it, from the distance L - x, as typed (L = 1, x =
// 0.999999999999 lie 1e-12 apart, where their doubles lie 9.99978e-13
// apart, and each mode's sine is that much off).
struct ModePoint {
  bool near_far_end = false;
  double from_far_end = 0.0;  // the double nearest L - x, as typed
};
PyResultOf<ModePoint> mode_point(const PyValue& x, const PyValue& L) {
  const double xf = VQ_TRY(as_f64(x)), Lf = VQ_TRY(as_f64(L));
  if (!(Lf - xf < Lf / 8)) return ModePoint{};
  return ModePoint{true, (VQ_TRY(typed_rational(L)) - VQ_TRY(typed_rational(x))).to_double()};
}

// Whether 0 <= x <= L as typed: a point typed past an end whose double is
// that end's (1.0000000000000000001 for L = 1) lies off the side. The
// comparisons' errors.
PyResultOf<bool> on_the_side(const PyValue& x, const PyValue& L) {
  if (!VQ_TRY(is_true(Val(0) <= Val(x))) || !VQ_TRY(is_true(Val(x) <= Val(L)))) return false;
  return VQ_TRY(typed_order(x, make_int(0))) >= 0 && VQ_TRY(typed_order(x, L)) <= 0;
}

// The mode sin(n pi x / L) for 0 <= x <= L, given as the term writes it:
// next to the far end it is (-1)^(n+1) sin(n pi (L - x)/L) instead, whose
// argument keeps the digits of the small distance L - x, which an argument
// next to n pi has lost. Either way the argument costs the work steps of the
// `operations` the term writes for it.
double mode_sine(double n, const ModePoint& at, double L, double as_written) {
  if (!at.near_far_end) return as_written;
  const double s = std::sin(n * std::numbers::pi * at.from_far_end / L);
  return std::fmod(n, 2.0) == 0 ? -s : s;
}
Val mode_sine(const Val& n, const ModePoint& at, const Val& L, int operations, const std::function<Val()>& as_written) {
  if (!at.near_far_end) return as_written();
  const double nf = VQ_TRY(as_f64(VQ_TRY(n.result()))), Lf = VQ_TRY(as_f64(VQ_TRY(L.result())));
  for (int step = 0; step < operations; ++step) VQ_TRY(count_work_step());
  return mode_sine(nf, at, Lf, 0.0);
}

// A series' sum worked out wide, at its first need.
class LazyWide {
 public:
  explicit LazyWide(std::function<std::shared_ptr<const WideSum>()> make) : make_(std::move(make)) {}
  // None where an input has no exact value.
  const WideSum* get() {
    if (!made_) {
      sum_ = make_();
      made_ = true;
    }
    return sum_.get();
  }

 private:
  std::function<std::shared_ptr<const WideSum>()> make_;
  std::shared_ptr<const WideSum> sum_;
  bool made_ = false;
};

// Whether a series value as shown (to 12 digits) is right, by the series
// worked out again wider.
using ShownRight = std::function<bool(double shown)>;

// The wide sum's verdicts, the last one kept on this thread with the
// capability's inputs it was given for: an answer's check runs the series
// again at the same inputs and meets the same value, and the verdict
// depends on nothing else.
ShownRight remembered(std::string_view key, std::span<const PyValue> inputs, LazyWide& wide) {
  struct Last {
    std::string inputs;
    double shown = 0.0;
    bool right = false;
  };
  thread_local std::optional<Last> last;
  return [id = exact_inputs_key(key, inputs), &wide](double shown) {
    if (id && last && last->inputs == *id && last->shown == shown) return last->right;
    const WideSum* sum = wide.get();
    const bool right = sum != nullptr && wide_sum_shows(*sum, shown);
    if (id) last = Last{*id, shown, right};
    return right;
  };
}

// A series' correctly rounded sum through the cancellation guard, and the
// sum of its terms' sizes.
struct SeriesSum {
  PyValue value;
  double sizes = 0.0;
};
PyResultOf<SeriesSum> guarded_series_sum(std::vector<PyValue> terms) {
  double sizes = 0.0;
  for (const PyValue& t : terms) sizes += std::fabs(VQ_TRY(as_f64(t)));
  const PyValue list = make_list(std::move(terms));
  const PyValue total = VQ_TRY(values_to_floats(list));
  return SeriesSum{VQ_TRY(cancellation_guard(total, list)), sizes};
}

// The sum, where its digits hold. A sum other than 0 that its terms exceed
// 2000 times over, dwarfed by them, may have lost digits to their rounding
// (a few units in their last places): the series worked out again wider
// judges the digits shown, and where they are wrong the sum is lost to the
// terms' cancellation.
bool dwarfed(const SeriesSum& sum) {
  const PyResultOf<double> value = as_f64(sum.value);
  return value.ok() && *value != 0.0 && sum.sizes > 2000 * std::fabs(*value);
}
PyResult judged(const SeriesSum& sum, const ShownRight& shown_right) {
  if (dwarfed(sum) && !shown_right(VQ_TRY(as_f64(VQ_TRY(finite_result(sum.value)))))) return cancellation_error();
  return sum.value;
}

// What taking a string's terms again with every phase from its exact turns
// would change: a bound of the terms' difference, and the work steps the
// second terms take.
struct PhaseSpread {
  double bound = 0.0;
  uint64_t steps = 0;
};

// Whether a string's sum shows what the sum of its terms taken again with
// exact phases would, which lies within `spread` of it: the same twelve
// digits from anywhere in that reach, and the same decisions of the
// cancellation guard and of the 2000-times test, each clear of its threshold
// by more than the reach.
bool shown_alike_taken_again(const SeriesSum& sum, const PhaseSpread& spread) {
  const PyResultOf<double> v = as_f64(sum.value);
  if (!v.ok()) return false;
  const double value = *v, reach = 1.25 * spread.bound + 2 * 0x1p-53 * std::fabs(value);
  if (value == 0.0 || !std::isfinite(reach)) return false;
  const double size = std::fabs(value), sizes = sum.sizes;
  const bool guard_clear = std::fabs(sizes - 1e5 * std::max(1.0, size)) > 1e5 * reach + reach &&
                           std::fabs(size - 1e-13 * sizes) > 2 * reach &&
                           std::fabs(sizes - 2000 * size) > 2001 * reach;
  return guard_clear && shown_alike(value - reach, value + reach);
}

// Whether a number lies at an end of the doubles, a size other than 0 below
// 1e-30 or above 1e30, where the series' products and quotients of it (n
// pi/L, alpha k^2 t, the powers of L) may leave the doubles.
bool at_an_end(const PyValue& v) {
  const PyResultOf<double> d = as_f64(v);
  return d.ok() && *d != 0.0 && !(std::fabs(*d) >= 1e-30 && std::fabs(*d) <= 1e30);
}
bool any_at_an_end(std::initializer_list<PyValue> values) {
  for (const PyValue& v : values)
    if (at_an_end(v)) return true;
  return false;
}
bool coefficients_at_an_end(const PyValue& coeffs) {
  const PyResultOf<std::vector<PyValue>> items = iter_values(coeffs);
  if (!items.ok()) return false;
  for (const PyValue& v : *items)
    if (at_an_end(v)) return true;
  return false;
}

// The series value the doubles give, or the wide sum's: where an input lies
// at an end of the doubles, or the value falls below the normal doubles,
// the wide sum judges the value, and gives its own where the doubles' is
// not shown right or the doubles could not form the series without naming
// why (a sine of a wave number beyond them, a quotient of two that fell
// below them). Refusals that name their cause (an overflow, a cancellation)
// are kept, as is a work limit.
PyResult from_the_ends(PyResult doubles, bool ends, LazyWide& wide) {
  // A cancellation the doubles could not form the value through (a sine
  // coefficient whose closed form's terms swamp it at a high mode, or a sum
  // its terms dwarf) is judged by the wide sum, which forms both without it:
  // the value where it shows its twelve digits.
  if (!doubles.ok() && doubles.error().kind == PyErrorKind::Value &&
      doubles.error().message == cancellation_error().message) {
    const WideSum* sum = wide.get();
    const std::optional<double> nearest = sum != nullptr ? wide_sum_nearest(*sum) : std::nullopt;
    if (!nearest) return doubles;
    const PyResult shown = finite_result(make_float(*nearest));
    if (!shown.ok() || !wide_sum_shows(*sum, VQ_TRY(as_f64(*shown)))) return doubles;
    return make_float(*nearest);
  }
  if (doubles.ok()) {
    const PyResultOf<double> v = as_f64(doubles.value());
    const bool subnormal = v.ok() && *v != 0.0 && std::fabs(*v) < 2.2250738585072014e-308;
    if (!ends && !subnormal) return doubles;
  } else {
    if (!ends) return doubles;
    const PyError& e = doubles.error();
    // The runtime's Overflow reads as the overflow it is.
    if (e.kind == PyErrorKind::Unsupported || e.kind == PyErrorKind::Overflow ||
        (e.kind == PyErrorKind::Value && e.message != "math domain error"))
      return doubles;
  }
  const WideSum* sum = wide.get();
  if (sum == nullptr) return doubles;
  if (doubles.ok()) {
    const PyResult shown = finite_result(doubles.value());
    if (shown.ok() && wide_sum_shows(*sum, VQ_TRY(as_f64(*shown)))) return doubles;
  }
  const std::optional<double> nearest = wide_sum_nearest(*sum);
  if (!nearest) return doubles.ok() ? PyResult(cancellation_error()) : doubles;
  return make_float(*nearest);
}

// The terms of the three series in doubles, while the inputs are floats and
// the term's coefficients are finite floats (kept, or computed in doubles,
// with their work steps): the operations of the term's general form in the
// same order, so the same roundings, and the same count of work steps, the
// coefficients' included. False, with nothing counted, at anything but an
// ordinary finite value or where the work budget might not allow the whole
// term: the general form then takes the term and meets the same thing at the
// same operation.

// Work steps of a heat term besides its coefficient: 4 for the decay's
// exponent, 3 for the sine's argument and 2 for the product.
constexpr uint64_t kHeatTermWork = 9;

bool float_heat_term(const SineCoefficients& coefficient, int64_t i, double L, double alpha, double x, double t,
                     const ModePoint& at, double& term) {
  const std::optional<SineCoefficients::KeptFloat> b = coefficient.kept_float(i);
  if (!b) return false;
  const double n = static_cast<double>(i);
  // pow's overflow is an error of the general form.
  const double q = std::pow(n * std::numbers::pi / L, 2.0);
  if (!std::isfinite(q)) return false;
  const double E = std::exp(-alpha * q * t);
  const double S = mode_sine(n, at, L, std::sin(n * std::numbers::pi * x / L));
  term = b->value * E * S;
  if (!std::isfinite(E) || !std::isfinite(S) || !std::isfinite(term)) return false;
  return count_work_steps(b->steps + kHeatTermWork);
}

// Work steps of a string term besides its two coefficients: 2 for k, 2 for
// the phase and 1 for its size test, 1 for the displacement part, 3 for the
// velocity part and 3 for the term; 4 more for the exact turns of a phase
// beyond 1024 in size.
constexpr uint64_t kWaveTermWork = 12;
constexpr uint64_t kExactTurnsWork = 4;

// Whether the sine or the cosine of a phase is within 1e-3 of a zero, where
// the rounding of the phase reaches their digits.
bool near_a_zero(double sine, double cosine) { return std::fabs(sine) < 1e-3 || std::fabs(cosine) < 1e-3; }

using Wide128 = unsigned __int128;

// The double nearest a/d, ties to even, for a below 2^118 and 0 < d < 2^64
// (a quotient of normal size): both exact doubles, their quotient rounded
// once; else a 2^s/d as a whole number of 55 or more bits, with the rest's
// sign, keeps the 53 bits of the double.
double nearest_quotient(Wide128 a, uint64_t d) {
  if (a == 0) return 0.0;
  if (a < (Wide128{1} << 53) && d < (uint64_t{1} << 53))
    return static_cast<double>(static_cast<uint64_t>(a)) / static_cast<double>(d);
  const auto bits_of = [](Wide128 x) {
    const uint64_t high = static_cast<uint64_t>(x >> 64);
    return high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<uint64_t>(x));
  };
  // a 2^s < 2^(d's bits + 57): within 128 bits.
  const int shift = 56 + bits_of(d) - bits_of(a);
  const Wide128 scaled = shift >= 0 ? a << shift : a >> -shift;
  bool sticky = shift < 0 && (a & ((Wide128{1} << -shift) - 1)) != 0;
  const Wide128 value = scaled / d;
  sticky = sticky || scaled % d != 0;
  const int drop = bits_of(value) - 53;
  Wide128 kept = value >> drop;
  const bool round_bit = ((value >> (drop - 1)) & 1) != 0;
  const bool lower = sticky || (value & ((Wide128{1} << (drop - 1)) - 1)) != 0;
  if (round_bit && (lower || (kept & 1) != 0)) ++kept;
  return std::ldexp(static_cast<double>(static_cast<uint64_t>(kept)), drop - shift);
}

// A positive finite double as m 2^e with a whole m below 2^53.
void whole_and_exponent(double x, uint64_t& m, int& e) {
  const double fraction = std::frexp(x, &e);
  m = static_cast<uint64_t>(std::ldexp(fraction, 53));
  e -= 53;
}

// The turns c t/(2L) of the string's first mode, made once for all its terms:
// the n-th term's turns n c t/(2L) are n times them, exactly. The angle past
// n of them's nearest whole turn, or quarter turn, is the double nearest to
// its exact value, which whole numbers of 128 bits give: with c = C 2^p, t =
// T 2^q and L = D 2^s (C, T, D whole numbers below 2^53), k n c t/(2L) = k n
// C T 2^(p + q - s - 1)/D; and from the exact fraction where the powers of 2
// go beyond what those hold.
struct StringTurns {
  double c, t, L;
  std::optional<Rational> first;
  bool parts_made = false, parts_known = false, negative = false;
  uint64_t C = 0, T = 0, D = 0;
  int exponent = 0;
  // 2^exponent modulo 4D, for a exponent of 0 or more.
  Wide128 power = 1;

  Rational of(int64_t n) {
    if (!first)
      first = Rational::from_double(c) * Rational::from_double(t) / (Rational(2) * Rational::from_double(L));
    return Rational(n) * *first;
  }

  // The turns of c, t and L as typed, `first` given: the whole numbers of the
  // doubles' exact values do not hold them (0.1 is no m 2^e), whole numbers
  // of any size do (typed_rest).
  // Where c, t and L were typed as decimals of at most 19 digits, c = C
  // 10^a, |t| = T 10^b and L = D 10^d, whole numbers of 128 bits take the
  // typed turns k n C T 10^(a + b - d)/(2D) as the binary ones do.
  static StringTurns typed(const Rational& first_turns, const PyValue& c, const PyValue& t, const PyValue& L) {
    StringTurns turns{0.0, 0.0, 0.0, first_turns};
    turns.parts_made = true;
    turns.typed_parts = true;
    const SmallQuotient cq = SmallQuotient::of(c), tq = SmallQuotient::of(t), Lq = SmallQuotient::of(L);
    const auto whole = [](const SmallQuotient& q, uint64_t& out) {
      const unsigned __int128 size = q.num < 0 ? -static_cast<unsigned __int128>(q.num) : q.num;
      if (!q.ok || q.den != 1 || size == 0 || size >= (Wide128{1} << 57)) return false;
      out = static_cast<uint64_t>(size);
      return true;
    };
    if (whole(cq, turns.C) && whole(tq, turns.T) && whole(Lq, turns.D) && cq.num > 0 && Lq.num > 0) {
      turns.negative = tq.num < 0;
      turns.exponent = cq.exp10 + tq.exp10 - Lq.exp10;
      turns.decimal_parts = std::abs(turns.exponent) <= 40;
    }
    return turns;
  }
  bool typed_parts = false, decimal_parts = false;

  // typed_rest from the decimal parts; nothing where the whole numbers do
  // not hold them.
  std::optional<std::pair<double, unsigned>> decimal_rest(int64_t n, int k) const {
    const Wide128 X = Wide128{static_cast<uint64_t>(n * k)} * C * T;  // below 2^127
    const Wide128 twice = Wide128{D} * 2;
    Wide128 whole = 0, rest = 0, over = twice;
    if (exponent >= 0) {
      // X 10^e/(2D): the whole part modulo 4 and the rest from X 10^e
      // modulo 8D.
      const Wide128 modulus = twice * 4;
      Wide128 power = 1 % modulus;
      for (int e = 0; e < exponent; ++e) power = power * 10 % modulus;
      const Wide128 folded = X % modulus * power % modulus;
      whole = folded / twice;
      rest = folded % twice;
    } else {
      for (int e = 0; e < -exponent; ++e) {
        if (over > (~Wide128{0}) / 10) return std::nullopt;
        over *= 10;
      }
      whole = X / over;
      rest = X % over;
    }
    if (over * static_cast<unsigned>(k) >= (Wide128{1} << 64)) return std::nullopt;
    const uint64_t below = static_cast<uint64_t>(over) * static_cast<uint64_t>(k);
    const unsigned M = static_cast<unsigned>(whole % 4);
    // n k |c t|/(2L) = M + rest/over; the nearest whole number m of n k c
    // t/(2L), the upper at a tie, and (n k c t/(2L) - m)/k.
    if (rest == 0) return std::pair{0.0, negative ? (4 - M) % 4 : M};
    if (!negative) {
      if (rest * 2 >= over) return std::pair{-nearest_quotient(over - rest, below), (M + 1) % 4};
      return std::pair{nearest_quotient(rest, below), M};
    }
    if (rest * 2 <= over) return std::pair{-nearest_quotient(rest, below), (4 - M) % 4};
    return std::pair{nearest_quotient(over - rest, below), (4 - (M + 1) % 4) % 4};
  }

  // n k P/Q of the typed turns P/Q less its nearest whole number m (the
  // upper at a tie), over k, as the double nearest it, with m modulo 4: the
  // turns' rest and quarter turns, in whole numbers alone. The same numbers
  // as turns_angle and turns_sine_cosine take from the fraction.
  std::pair<double, unsigned> typed_rest(int64_t n, int k) {
    if (decimal_parts)
      if (const std::optional<std::pair<double, unsigned>> rest = decimal_rest(n, k)) return *rest;
    const mpz_srcptr P = first->num_raw(), Q = first->den_raw();
    BigInt X, twice, m;
    mpz_mul_si(X.raw(), P, static_cast<long>(n) * k);
    // m = floor((2X + Q)/(2Q)).
    mpz_mul_2exp(twice.raw(), X.raw(), 1);
    mpz_add(twice.raw(), twice.raw(), Q);
    BigInt twice_Q;
    mpz_mul_2exp(twice_Q.raw(), Q, 1);
    mpz_fdiv_q(m.raw(), twice.raw(), twice_Q.raw());
    const unsigned quarter = static_cast<unsigned>(mpz_fdiv_ui(m.raw(), 4));
    // (X - m Q)/(k Q), rounded once: the remainder held whole, the quotient
    // at the 53 bits of a double.
    mpz_submul(X.raw(), m.raw(), Q);
    BigInt over;
    mpz_mul_si(over.raw(), Q, k);
    if (mpz_sgn(X.raw()) == 0) return {0.0, quarter};
    MpFloat rest(std::max<uint64_t>(2, mpz_sizeinbase(X.raw(), 2)));
    mpfr_set_z(rest.raw(), X.raw(), MPFR_RNDN);
    // (MpFloat widens to whole words: the quotient is taken at 53 bits
    // itself, so that it is rounded once.)
    mpfr_t quotient;
    mpfr_init2(quotient, 53);
    mpfr_div_z(quotient, rest.raw(), over.raw(), MPFR_RNDN);
    const double value = mpfr_get_d(quotient, MPFR_RNDN);
    mpfr_clear(quotient);
    return {value, quarter};
  }

  void make_parts() {
    parts_made = true;
    if (!(c > 0) || !(L > 0) || !(t != 0) || !std::isfinite(c) || !std::isfinite(t) || !std::isfinite(L)) return;
    int p, q, r;
    whole_and_exponent(c, C, p);
    whole_and_exponent(std::fabs(t), T, q);
    whole_and_exponent(L, D, r);
    negative = t < 0;
    exponent = p + q - r - 1;
    parts_known = true;
    if (exponent >= 0) {
      const Wide128 modulus = Wide128{D} * 4;
      Wide128 base = 2 % modulus;
      power = 1 % modulus;
      for (int e = exponent; e > 0; e >>= 1) {
        if (e & 1) power = power * base % modulus;
        base = base * base % modulus;
      }
    }
  }

  // n k |c t|/(2L) = m + rest with m its nearest whole number (the upper one
  // at a tie), as m modulo 4 and the double nearest the rest; none where
  // the powers of 2 leave the whole numbers or the rest's double would fall
  // below the normal doubles.
  std::optional<std::pair<unsigned, double>> magnitude_rest(int64_t n, int k) {
    const Wide128 X = Wide128{static_cast<uint64_t>(n * k)} * C * T;  // below 2^117
    Wide128 whole, rest, over;
    double scale = 1.0;
    if (exponent >= 0) {
      // X 2^e/D: the whole part modulo 4 and the rest from X 2^e modulo 4D.
      const Wide128 modulus = Wide128{D} * 4;
      const Wide128 folded = X % modulus * power % modulus;
      whole = folded / D;
      rest = folded % D;
      over = D;
    } else if (-exponent >= 64) {
      // Below a whole turn's quarter unless X 2^e/D is; X/D scaled.
      if (-exponent > 1000) return std::nullopt;
      const double value = std::ldexp(nearest_quotient(X, D), exponent);
      if (!(value < 0.5) || value < 0x1p-1000) return std::nullopt;
      return std::pair{0u, value};
    } else {
      const Wide128 Y = Wide128{D} << -exponent;
      if ((Y >> -exponent) != D) return std::nullopt;
      whole = X / Y;
      rest = X % Y;
      over = Y;
      scale = std::ldexp(1.0, exponent);
      // rest/Y = (rest/D) 2^e below.
    }
    unsigned quarter = static_cast<unsigned>(whole % 4);
    // The nearest whole number: the upper one from a half on.
    const bool up = rest * 2 >= over;
    if (up) quarter = (quarter + 1) % 4;
    double value;
    if (exponent >= 0) {
      value = up ? -static_cast<double>(static_cast<uint64_t>(over - rest)) / static_cast<double>(D)
                 : static_cast<double>(static_cast<uint64_t>(rest)) / static_cast<double>(D);
    } else {
      value = (up ? -nearest_quotient(over - rest, D) : nearest_quotient(rest, D)) * scale;
    }
    if (value != 0.0 && std::fabs(value) < 0x1p-1000) return std::nullopt;
    return std::pair{quarter, value};
  }

  // n k c t/(2L) less its nearest whole number m (the upper at a tie), as
  // the double nearest it, with m modulo 4.
  std::optional<std::pair<double, unsigned>> near_rest(int64_t n, int k) {
    if (!parts_made) make_parts();
    if (!parts_known) return std::nullopt;
    const std::optional<std::pair<unsigned, double>> part = magnitude_rest(n, k);
    if (!part) return std::nullopt;
    if (!negative) return std::pair{part->second, part->first};
    // -(m + r) = -m - r, but at a tie r = -1/2 the nearest is -m + 1.
    if (part->second == -0.5) return std::pair{-0.5, (4 - part->first + 1) % 4};
    return std::pair{-part->second, (4 - part->first) % 4};
  }

  // turns_angle(of(n)).
  double angle(int64_t n) {
    if (typed_parts) return 2.0 * std::numbers::pi * typed_rest(n, 1).first;
    if (const auto rest = near_rest(n, 1)) return 2.0 * std::numbers::pi * rest->first;
    return turns_angle(of(n));
  }
  // turns_sine_cosine(of(n)).
  std::array<double, 2> sine_cosine(int64_t n) {
    if (typed_parts) {
      const auto [rest, quarter] = typed_rest(n, 4);
      return quarter_turns_sine_cosine(quarter, rest);
    }
    if (const auto rest = near_rest(n, 4)) return quarter_turns_sine_cosine(rest->second, rest->first / 4);
    return turns_sine_cosine(of(n));
  }
};

bool float_wave_term(const SineCoefficients& displacement, const SineCoefficients& velocity, int64_t i, double L,
                     double c, double x, double t, double typed_gap, const ModePoint& at, StringTurns& turns,
                     bool exact_phases, double& term, PhaseSpread& spread, std::vector<double>& shapes) {
  const std::optional<SineCoefficients::KeptFloat> b = displacement.kept_float(i);
  const std::optional<SineCoefficients::KeptFloat> B = velocity.kept_float(i);
  if (!b || !B) return false;
  const double n = static_cast<double>(i);
  const double k = n * std::numbers::pi / L;
  double phase = k * c * t;
  // The phase of c, t and L as typed lies within `typed_gap` of a part of
  // the doubles' (within three half units of their last place, as each
  // double lies of its value typed), however exactly their turns are taken.
  const double typed_reach = typed_gap * std::fabs(phase);
  uint64_t work = kWaveTermWork;
  bool exact_turns = false;
  if (!(std::fabs(phase) <= 1024.0)) {
    phase = turns.angle(i);
    work += kExactTurnsWork;
    exact_turns = true;
  }
  // With every phase from its exact turns the float's sine and cosine are not
  // read.
  double cosine = 0.0, sine = 0.0;
  if (!exact_phases) {
    cosine = std::cos(phase);
    sine = std::sin(phase);
  }
  // The sine and cosine of the phase from its float are within (5 |phase|
  // + 2) units of 2^-53 of their own, those from exact turns within 2 (within
  // 8 the float's of the exact turns past 1024), and the same where both are
  // from exact turns; and the phase of the values typed, which the terms
  // taken again take, within typed_reach of the doubles'.
  double apart = (exact_turns ? 10 * 0x1p-53 : (5 * std::fabs(phase) + 4) * 0x1p-53) + typed_reach;
  if (exact_phases || near_a_zero(sine, cosine)) {
    const std::array<double, 2> both = turns.sine_cosine(i);
    sine = both[0];
    cosine = both[1];
    if (!exact_turns) work += kExactTurnsWork;
    apart = typed_reach;
  }
  const double A = b->value * cosine;
  // A zero divisor is an error of the general form.
  const double kc = k * c;
  if (kc == 0.0) return false;
  const double V = B->value / kc * sine;
  // The mode's shape is the same for the terms taken again.
  double& shape = shapes[static_cast<size_t>(i - 1)];
  if (std::isnan(shape)) shape = mode_sine(n, at, L, std::sin(k * x));
  term = (A + V) * shape;
  if (!std::isfinite(A) || !std::isfinite(V) || !std::isfinite(term)) return false;
  if (!count_work_steps(b->steps + B->steps + work)) return false;
  spread.bound += std::fabs(shape) * (std::fabs(b->value) + std::fabs(B->value / kc)) * apart +
                  4 * 0x1p-53 * std::fabs(term);
  spread.steps += b->steps + B->steps + kWaveTermWork + kExactTurnsWork;
  return true;
}

// Work steps of a plate term besides its coefficient: 2 for k, 2 for the
// test of k b, 9 for the ratio of exponentials or 3 for that of the sinh's,
// and 3 for the term.
constexpr uint64_t kPlateExponentialTermWork = 16;
constexpr uint64_t kPlateSinhTermWork = 10;

bool float_plate_term(const SineCoefficients& coefficient, int64_t i, double a, double b, double x, double y,
                      const ModePoint& at, double& term) {
  const std::optional<SineCoefficients::KeptFloat> b_n = coefficient.kept_float(i);
  if (!b_n) return false;
  const double n = static_cast<double>(i);
  const double k = n * std::numbers::pi / a;
  const double kb = k * b;
  if (!std::isfinite(kb)) return false;
  double r, denominator;
  uint64_t work;
  if (20 < kb) {
    const double e = std::exp(k * (y - b));
    denominator = 1 - std::exp(-2 * k * b);
    if (denominator == 0.0) return false;
    // 1 - e^(-2ky) as -expm1(-2ky): next to the lower edge 1 - e^(-2ky)
    // keeps only the digits of 2ky that e^(-2ky) does not round away.
    r = e * -std::expm1(-2 * k * y) / denominator;
    work = kPlateExponentialTermWork;
  } else {
    denominator = std::sinh(k * b);
    if (denominator == 0.0) return false;
    r = std::sinh(k * y) / denominator;
    work = kPlateSinhTermWork;
  }
  term = b_n->value * r * mode_sine(n, at, a, std::sin(k * x));
  if (!std::isfinite(r) || !std::isfinite(term)) return false;
  return count_work_steps(b_n->steps + work);
}

}  // namespace

PyResult fourier_sine_coefficient(PyValue f, PyValue L_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({L_in}));
  const Val L = L_in;
  const Val n = to_int(n_in);
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(n < 1))) return py_value_error("needs L > 0 and n >= 1");
  const PyValue coeffs = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const Val b = fourier_sine_coefficients(coeffs, L.value(), n.value());
  return result_dict({{"b_n", finite_result(b)}});
}

VQ_PROCEDURE_ROW(fourier_sine_coefficient){
    .key = "fourier_sine_coefficient",
    .inputs = {"f", "L", "n"},
    .run = call_procedure<fourier_sine_coefficient>,
};

namespace {

PyResult heat_series_sum(PyValue f, PyValue L_in, PyValue alpha_in, PyValue N_in, PyValue x_in, PyValue t_in) {
  VQ_TRY(require_finite_inputs({L_in, alpha_in, x_in, t_in}));
  const Val L = L_in, alpha = alpha_in, x = x_in, t = t_in;
  const Val N = to_int(N_in);
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(alpha <= 0)) || VQ_TRY(is_true(t < 0)) ||
      !VQ_TRY(on_the_side(x_in, L_in)) || !(VQ_TRY(is_true(1 <= N)) && VQ_TRY(is_true(N <= 500))))
    return py_value_error("needs L > 0, alpha > 0, t >= 0, 0 <= x <= L and 1 <= N <= 500");
  const PyValue coeffs = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const SineCoefficients sine_coefficient = kept_sine_coefficients(coeffs, L.value());
  const ModePoint at = VQ_TRY(mode_point(x_in, L_in));

  const int64_t count = N.value().as_int();
  const bool floats = L_in.is(PyKind::Float) && alpha_in.is(PyKind::Float) && x_in.is(PyKind::Float) &&
                      t_in.is(PyKind::Float);
  LazyWide wide([&] { return heat_series_wide(coeffs, L_in, alpha_in, count, x_in, t_in); });
  const PyValue inputs[] = {f, L_in, alpha_in, N_in, x_in, t_in};
  const ShownRight shown_right = remembered("heat_equation_series", inputs, wide);
  const auto in_doubles = [&]() -> PyResult {
    std::vector<PyValue> terms;
    terms.reserve(static_cast<size_t>(count));
    for (int64_t i = 1; i <= count; ++i) {
      if (double term; floats && float_heat_term(sine_coefficient, i, L_in.as_float(), alpha_in.as_float(),
                                                 x_in.as_float(), t_in.as_float(), at, term)) {
        terms.push_back(make_float(term));
        continue;
      }
      const Val n = i;
      const Val b = sine_coefficient(n.value());
      // alpha > 0 and t >= 0 keep the exponent at or below 0: a decay factor
      // may underflow to 0.0 but never overflows.
      const Val E = math_fn("exp", -alpha * pow(n * std::numbers::pi / L, 2) * t);
      const Val S = mode_sine(n, at, L, 3, [&] { return math_fn("sin", n * std::numbers::pi * x / L); });
      terms.push_back(VQ_TRY((b * E * S).result()));
    }
    return judged(VQ_TRY(guarded_series_sum(std::move(terms))), shown_right);
  };
  const bool ends = any_at_an_end({L_in, alpha_in, x_in, t_in}) || coefficients_at_an_end(coeffs);
  const Val u = finite_result(from_the_ends(in_doubles(), ends, wide));
  // b_1 is asked for again rather than taken from the first term.
  const Val b_1 = finite_result(sine_coefficient(make_int(1)));
  return result_dict({{"u", u}, {"b_1", b_1}});
}

}  // namespace

PyResult heat_equation_series(PyValue f, PyValue L_in, PyValue alpha_in, PyValue N_in, PyValue x_in, PyValue t_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, L_in, alpha_in, N_in, x_in, t_in};
  return kept_answer("heat_equation_series", inputs,
                     [&] { return heat_series_sum(f, L_in, alpha_in, N_in, x_in, t_in); });
}

VQ_PROCEDURE_ROW(heat_equation_series){
    .key = "heat_equation_series",
    .inputs = {"f", "L", "alpha", "N", "x", "t"},
    .run = call_procedure<heat_equation_series>,
};

namespace {

PyResult wave_series_sum(PyValue f, PyValue L_in, PyValue c_in, PyValue N_in, PyValue x_in, PyValue t_in,
                         PyValue g) {
  VQ_TRY(require_finite_inputs({L_in, c_in, x_in, t_in}));
  const Val L = L_in, c = c_in, x = x_in, t = t_in;
  const Val N = to_int(N_in);
  // Any finite t is a time of the string, negative times included.
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(c <= 0)) ||
      !VQ_TRY(on_the_side(x_in, L_in)) || !(VQ_TRY(is_true(1 <= N)) && VQ_TRY(is_true(N <= 500))))
    return py_value_error("needs L > 0, c > 0, 0 <= x <= L and 1 <= N <= 500");
  const PyValue cf = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const PyValue cg = VQ_TRY(polynomial_coefficients(g, make_int(kProfileDegreeCap)));
  const SineCoefficients displacement_coefficient = kept_sine_coefficients(cf, L.value());
  const SineCoefficients velocity_coefficient = kept_sine_coefficients(cg, L.value());
  const ModePoint at = VQ_TRY(mode_point(x_in, L_in));

  const int64_t count = N.value().as_int();
  const bool floats =
      L_in.is(PyKind::Float) && c_in.is(PyKind::Float) && x_in.is(PyKind::Float) && t_in.is(PyKind::Float);
  StringTurns turns{floats ? c_in.as_float() : 0.0, floats ? t_in.as_float() : 0.0, floats ? L_in.as_float() : 0.0,
                    std::nullopt};
  // The exact turns of c, t and L as typed, which the terms taken again
  // with exact phases take: where the phases' rounding reaches the digits of
  // the sum, so does the reading of the typed decimals as doubles.
  const auto [c_typed, t_typed, L_typed] = VQ_TRY(typed_values(c_in, t_in, L_in));
  StringTurns typed_turns = StringTurns::typed(c_typed * t_typed / (Rational(2) * L_typed), c_in, t_in, L_in);
  // How far c t/L as typed lies from that of the doubles, as a part of it:
  // often far less than the three half units each double may lie from its
  // value, and nothing where each was typed as its double's own value.
  double typed_gap = 3 * 0x1p-53;
  if (floats && c_in.as_float() != 0 && t_in.as_float() != 0) {
    const Rational doubles = Rational::from_double(c_in.as_float()) * Rational::from_double(t_in.as_float()) /
                             Rational::from_double(L_in.as_float());
    const Rational typed = c_typed * t_typed / L_typed;
    const double gap = std::fabs(mpq_get_d((typed / doubles - Rational(1)).raw()));
    // (mpq_get_d truncates: a part of a unit more covers it.)
    if (std::isfinite(gap)) typed_gap = std::min(typed_gap, gap * (1 + 0x1p-40) + 0x1p-100);
  }
  // The terms, each phase's sine and cosine from its float phase or, with
  // `exact_phases`, from its exact turns as typed.
  // What the terms taken again with exact phases would change; none once a
  // term is taken by the general form.
  std::optional<PhaseSpread> spread = PhaseSpread{};
  std::vector<double> shapes(static_cast<size_t>(count), std::nan(""));
  const auto series_terms = [&](bool exact_phases) -> PyResultOf<std::vector<PyValue>> {
    std::vector<PyValue> terms;
    terms.reserve(static_cast<size_t>(count));
    for (int64_t i = 1; i <= count; ++i) {
      PhaseSpread unused;
      if (double term; floats && float_wave_term(displacement_coefficient, velocity_coefficient, i, L_in.as_float(),
                                                 c_in.as_float(), x_in.as_float(), t_in.as_float(), typed_gap, at,
                                                 exact_phases ? typed_turns : turns, exact_phases, term,
                                                 spread ? *spread : unused, shapes)) {
        terms.push_back(make_float(term));
        continue;
      }
      spread.reset();
      const Val n = i;
      const Val k = n * std::numbers::pi / L;
      const Val b = displacement_coefficient(n.value());
      // The phase k c t as given while it is at most 1024 in size; beyond it
      // the float product has lost the fraction of a turn (t = 1e30), or left
      // the doubles (t = 1e308), while n c t/(2L) turns formed exactly keep it.
      Val phase = k * c * t;
      Val exact_turns;
      if (!VQ_TRY(is_true(abs_value(phase) <= Val(1024.0)))) {
        exact_turns = n * exact_fraction(c) * exact_fraction(t) / (2 * exact_fraction(L));
        phase = turns_angle(exact_turns);
      }
      Val cosine = math_fn("cos", phase), sine = math_fn("sin", phase);
      // Next to a zero of either, the phase's rounding reaches their digits:
      // both come from the exact turns n c t/(2L).
      if (exact_phases || near_a_zero(VQ_TRY(as_f64(VQ_TRY(sine.result()))), VQ_TRY(as_f64(VQ_TRY(cosine.result()))))) {
        if (exact_phases)
          exact_turns = n * typed_fraction(c) * typed_fraction(t) / (2 * typed_fraction(L));
        else if (VQ_TRY(exact_turns.result()).is_none())
          exact_turns = n * exact_fraction(c) * exact_fraction(t) / (2 * exact_fraction(L));
        const std::array<double, 2> both = turns_sine_cosine(VQ_TRY(exact_turns.result()).as_fraction());
        sine = both[0];
        cosine = both[1];
      }
      const Val A = b * cosine;
      const Val B = velocity_coefficient(n.value());
      const Val V = B / (k * c) * sine;
      terms.push_back(VQ_TRY(((A + V) * mode_sine(n, at, L, 1, [&] { return math_fn("sin", k * x); })).result()));
    }
    return terms;
  };
  LazyWide wide([&] { return string_series_wide(cf, cg, L_in, c_in, count, x_in, t_in); });
  const PyValue inputs[] = {f, L_in, c_in, N_in, x_in, t_in, g};
  const ShownRight shown_right = remembered("wave_equation_string_series", inputs, wide);
  const auto in_doubles = [&]() -> PyResult {
    const std::vector<PyValue> terms = VQ_TRY(series_terms(false));
    // Each term carries the rounding of its phase n pi c t/L, a unit in its
    // last place, where the terms' own rounding is a few: where the terms,
    // weighed by their phases against those few units, reach the digits of
    // their sum, the terms are taken again with every phase from its exact
    // turns.
    const double first_phase = std::fabs(std::numbers::pi * VQ_TRY(as_f64(c.value())) * VQ_TRY(as_f64(t.value())) /
                                         VQ_TRY(as_f64(L.value())));
    double weighed = 0.0;
    for (size_t i = 0; i < terms.size(); ++i)
      weighed += std::fabs(VQ_TRY(as_f64(terms[i]))) * (1.0 + first_phase * static_cast<double>(i + 1) / 16);
    SeriesSum sum = VQ_TRY(guarded_series_sum(terms));
    // A sum its terms dwarf is judged as it stands: its digits right, it is
    // the answer; wrong, it is refused, the terms not taken again.
    if (dwarfed(sum)) return judged(sum, shown_right);
    if (loses_shown_digits(VQ_TRY(as_f64(sum.value)), weighed) &&
        !(spread && shown_alike_taken_again(sum, *spread) && count_work_steps(spread->steps)))
      sum = VQ_TRY(guarded_series_sum(VQ_TRY(series_terms(true))));
    return judged(sum, shown_right);
  };
  const bool ends =
      any_at_an_end({L_in, c_in, x_in, t_in}) || coefficients_at_an_end(cf) || coefficients_at_an_end(cg);
  const Val u = finite_result(from_the_ends(in_doubles(), ends, wide));
  return result_dict({{"u", u}});
}

}  // namespace

PyResult wave_equation_string_series(PyValue f, PyValue L_in, PyValue c_in, PyValue N_in, PyValue x_in, PyValue t_in,
                                     PyValue g) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, L_in, c_in, N_in, x_in, t_in, g};
  return kept_answer("wave_equation_string_series", inputs,
                     [&] { return wave_series_sum(f, L_in, c_in, N_in, x_in, t_in, g); });
}

VQ_PROCEDURE_ROW(wave_equation_string_series){
    .key = "wave_equation_string_series",
    .inputs = {"f", "L", "c", "N", "x", "t", {"g", "0"}},
    .run = call_procedure<wave_equation_string_series>,
};

namespace {

PyResult laplace_series_sum(PyValue f, PyValue a_in, PyValue b_in, PyValue N_in, PyValue x_in, PyValue y_in) {
  VQ_TRY(require_finite_inputs({a_in, b_in, x_in, y_in}));
  const Val a = a_in, b = b_in, x = x_in, y = y_in;
  const Val N = to_int(N_in);
  if (VQ_TRY(is_true(a <= 0)) || VQ_TRY(is_true(b <= 0)) ||
      !VQ_TRY(on_the_side(x_in, a_in)) ||
      !(VQ_TRY(is_true(0 <= y)) && VQ_TRY(is_true(y <= b))) ||
      !(VQ_TRY(is_true(1 <= N)) && VQ_TRY(is_true(N <= 500))))
    return py_value_error("needs a, b > 0, (x, y) in the rectangle and 1 <= N <= 500");
  const PyValue cf = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const SineCoefficients sine_coefficient = kept_sine_coefficients(cf, a.value());
  const ModePoint at = VQ_TRY(mode_point(x_in, a_in));

  const int64_t count = N.value().as_int();
  const bool floats =
      a_in.is(PyKind::Float) && b_in.is(PyKind::Float) && x_in.is(PyKind::Float) && y_in.is(PyKind::Float);
  LazyWide wide([&] { return plate_series_wide(cf, a_in, b_in, count, x_in, y_in); });
  const PyValue inputs[] = {f, a_in, b_in, N_in, x_in, y_in};
  const ShownRight shown_right = remembered("laplace_equation_rectangle", inputs, wide);
  const auto in_doubles = [&]() -> PyResult {
    std::vector<PyValue> terms;
    terms.reserve(static_cast<size_t>(count));
    bool any_nonzero = false;
    for (int64_t i = 1; i <= count; ++i) {
      if (double term; floats && float_plate_term(sine_coefficient, i, a_in.as_float(), b_in.as_float(),
                                                  x_in.as_float(), y_in.as_float(), at, term)) {
        terms.push_back(make_float(term));
        any_nonzero = any_nonzero || term != 0.0;
        continue;
      }
      const Val n = i;
      const Val k = n * std::numbers::pi / a;
      Val r;
      if (VQ_TRY(is_true(20 < k * b))) {
        // sinh(k y)/sinh(k b) = e^(k(y - b)) (1 - e^(-2ky))/(1 - e^(-2kb)):
        // every exponent is at most 0 here, where sinh(k b) itself would
        // overflow for the higher modes; 1 - e^(-2ky) is -expm1(-2ky), which
        // keeps its digits next to the lower edge.
        r = math_fn("exp", k * (y - b)) * -math_fn("expm1", -2 * k * y) / (1 - math_fn("exp", -2 * k * b));
      } else {
        r = math_fn("sinh", k * y) / math_fn("sinh", k * b);
      }
      const Val b_n = sine_coefficient(n.value());
      terms.push_back(VQ_TRY((b_n * r * mode_sine(n, at, a, 1, [&] { return math_fn("sin", k * x); })).result()));
      any_nonzero = any_nonzero || py_truthy(terms.back());
    }
    if (!any_nonzero) return make_float(0.0);
    return judged(VQ_TRY(guarded_series_sum(std::move(terms))), shown_right);
  };
  const bool ends = any_at_an_end({a_in, b_in, x_in, y_in}) || coefficients_at_an_end(cf);
  const Val u = from_the_ends(in_doubles(), ends, wide);
  return result_dict({{"u", finite_result(u)}});
}

}  // namespace

PyResult laplace_equation_rectangle(PyValue f, PyValue a_in, PyValue b_in, PyValue N_in, PyValue x_in, PyValue y_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, a_in, b_in, N_in, x_in, y_in};
  return kept_answer("laplace_equation_rectangle", inputs,
                     [&] { return laplace_series_sum(f, a_in, b_in, N_in, x_in, y_in); });
}

VQ_PROCEDURE_ROW(laplace_equation_rectangle){
    .key = "laplace_equation_rectangle",
    .inputs = {"f", "a", "b", "N", "x", "y"},
    .run = call_procedure<laplace_equation_rectangle>,
};

}  // namespace vq
