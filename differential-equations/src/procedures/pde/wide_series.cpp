// The heat, string and plate series worked out wider than the doubles, for
// judging the digits of a value whose terms dwarf it or whose inputs lie at
// the ends of the doubles. Each series is summed term by term as the doubles
// sum it, but nothing in a term is taken from a function of its own
// argument: the sine coefficients are polynomials in 1/n, one for even and
// one for odd n, whose coefficients are made once; the sines and cosines of
// n times an angle come from turning the previous ones by the angle; the
// decays and the hyperbolic quotients come from powers built up term by
// term. What is made once is made in 256 bits, the terms in 128: a term
// carries a few dozen roundings of 2^-128 of its parts' sizes, and the sum's
// judgement allows for 2^-100 of their total, where the doubles keep 2^-53.
#include "procedures/pde/wide_series.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "procedures/toolkit.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"

namespace vq {

struct WideSum {
  // The sum, the bound of its rounding and the sum of its terms' sizes.
  wide::Wide value, bound, terms;
};

namespace {

using namespace wide;

// The sum of a series' terms, the bound of its rounding, 2^-100 of the
// sizes of the terms' parts (each rounding is 2^-128 of a part, and a term
// has a few dozen, n of them in its sines), and the sum of its terms' sizes.
std::shared_ptr<const WideSum> wide_sum(const MpFloat& sum, const MpFloat& sizes, const MpFloat& terms) {
  auto out = std::make_shared<WideSum>();
  mpfr_set(out->value.raw(), sum.raw(), MPFR_RNDN);
  mpfr_mul_2si(out->bound.raw(), sizes.raw(), -100, MPFR_RNDU);
  mpfr_set(out->terms.raw(), terms.raw(), MPFR_RNDN);
  return out;
}

// The size of sin(n pi d) and its rounding as the turning builds it: the
// rounding is some n units of 2^-128 of 1 in general, and of the sine
// itself while n sin(pi d) is small and the cosine still next to 1.
void sine_size(MpFloat& size, const MpFloat& sine_of_angle, int64_t n) {
  mpfr_mul_si(size.raw(), sine_of_angle.raw(), static_cast<long>(n), MPFR_RNDU);
  mpfr_abs(size.raw(), size.raw(), MPFR_RNDU);
  if (mpfr_cmp_ui(size.raw(), 1) > 0) mpfr_set_ui(size.raw(), 1, MPFR_RNDN);
}

// The width of the terms' arithmetic.
constexpr uint64_t kTermBits = 128;

// A number of the terms' width, 0 until set.
MpFloat cell() {
  MpFloat x(kTermBits);
  mpfr_set_zero(x.raw(), 1);
  return x;
}
MpFloat cell(const Wide& w) {
  MpFloat x(kTermBits);
  mpfr_set(x.raw(), w.raw(), MPFR_RNDN);
  return x;
}

// r = a op b, in place, for the loops over the terms.
void mul(MpFloat& r, const MpFloat& a, const MpFloat& b) { mpfr_mul(r.raw(), a.raw(), b.raw(), MPFR_RNDN); }
void add(MpFloat& r, const MpFloat& a, const MpFloat& b) { mpfr_add(r.raw(), a.raw(), b.raw(), MPFR_RNDN); }
void sub(MpFloat& r, const MpFloat& a, const MpFloat& b) { mpfr_sub(r.raw(), a.raw(), b.raw(), MPFR_RNDN); }
// r += |a|.
void add_size(MpFloat& r, const MpFloat& a) {
  if (mpfr_sgn(a.raw()) >= 0)
    mpfr_add(r.raw(), r.raw(), a.raw(), MPFR_RNDN);
  else
    mpfr_sub(r.raw(), r.raw(), a.raw(), MPFR_RNDN);
}
Wide negative(const Wide& a) { return Wide() - a; }

// The exact values of a list of numbers; none if one has none.
std::optional<std::vector<Rational>> exact_list(const PyValue& values) {
  const PyResultOf<std::vector<PyValue>> items = iter_values(values);
  if (!items.ok()) return std::nullopt;
  std::vector<Rational> out;
  for (const PyValue& v : *items) {
    std::optional<Rational> q = exact_rational(v);
    if (!q) return std::nullopt;
    out.push_back(std::move(*q));
  }
  return out;
}

// The half turns x/L of a series' first mode at the point as typed, as the
// doubles' terms take the modes next to the far end (x = 0.999999999999 is
// 1e-12 from L = 1); nothing where either has no value.
std::optional<Rational> typed_half_turns(const PyValue& x, const PyValue& L) {
  const PyResultOf<Rational> x_q = typed_rational(x), L_q = typed_rational(L);
  if (!x_q || !L_q || L_q->is_zero()) return std::nullopt;
  return *x_q / *L_q;
}

std::optional<Wide> exact_wide(const PyValue& v) {
  const std::optional<Rational> q = exact_rational(v);
  if (!q) return std::nullopt;
  return Wide(*q);
}

// The sine and cosine of n pi q for n = 1, 2, ..., for an exact number q of
// half turns: q is m whole half turns from the nearest, m modulo 2 kept, and
// the rest d in [-1/2, 1/2], whose sine and cosine of n pi d each come from
// the last by one turn through pi d. Where d is small the cosine stays
// next to 1 and the sine keeps its own digits, however small (a point next
// to either end, a short time).
class Turning {
 public:
  explicit Turning(const Rational& half_turns) {
    const Rational shifted = half_turns + Rational(BigInt(1), BigInt(2));
    const BigInt m = floor_div(shifted.num(), shifted.den());
    odd_ = mpz_odd_p(m.raw()) != 0;
    const Wide angle = pi() * Wide(half_turns - Rational(m));
    cos_ = cell(function(mpfr_cos, angle));
    sin_ = cell(function(mpfr_sin, angle));
  }
  void next() {
    mul(t1_, c_, cos_);
    mul(t2_, s_, sin_);
    mul(t3_, s_, cos_);
    mul(t4_, c_, sin_);
    sub(c_, t1_, t2_);
    add(s_, t3_, t4_);
    ++n_;
    // (-1)^(n m): an odd m flips both at every odd n.
    const bool flip = odd_ && n_ % 2 != 0;
    mpfr_set(cosine_.raw(), c_.raw(), MPFR_RNDN);
    mpfr_set(sine_.raw(), s_.raw(), MPFR_RNDN);
    if (flip) {
      mpfr_neg(cosine_.raw(), cosine_.raw(), MPFR_RNDN);
      mpfr_neg(sine_.raw(), sine_.raw(), MPFR_RNDN);
    }
  }
  const MpFloat& cosine() const { return cosine_; }
  const MpFloat& sine() const { return sine_; }
  // sin(pi d), which sizes the rounding of the sines.
  const MpFloat& sine_of_rest() const { return sin_; }

 private:
  bool odd_ = false;
  int64_t n_ = 0;
  MpFloat cos_ = cell(), sin_ = cell(), c_ = cell(Wide(1L)), s_ = cell(), t1_ = cell(), t2_ = cell(), t3_ = cell();
  MpFloat t4_ = cell(), cosine_ = cell(), sine_ = cell();
};

// b_n = (2/L) * integral over [0, L] of p(x) sin(n pi x/L) dx for every n, as
// the sum over m of h_m / n^m: the moments of x^j against sin and cos are
// polynomials in 1/k = L/(n pi), built by the same integration by parts as
// the doubles', once for cos(n pi) = 1 and once for -1.
class WideCoefficients {
 public:
  WideCoefficients(const std::vector<Rational>& a, const Wide& L) {
    const size_t degree = a.empty() ? 0 : a.size() - 1;
    const Wide ratio = L / pi();  // 1/k = ratio / n
    const Wide scale = Wide(2L) / L;
    for (int odd = 0; odd < 2; ++odd) {
      const Wide c(odd ? -1L : 1L);
      // Coefficients of (1/k)^i, i = 0 .. degree + 1.
      std::vector<Wide> S(degree + 2), C(degree + 2), total(degree + 2);
      S[1] = Wide(1L) - c;
      Wide power(1L);
      for (size_t j = 0; j < a.size(); ++j) {
        if (j > 0) {
          const Wide J(static_cast<long>(j));
          power = power * L;
          std::vector<Wide> next_S(degree + 2), next_C(degree + 2);
          for (size_t i = 0; i + 1 < degree + 2; ++i) {
            next_S[i + 1] = J * C[i];
            next_C[i + 1] = negative(J * S[i]);
          }
          next_S[1] = next_S[1] - power * c;
          S = std::move(next_S);
          C = std::move(next_C);
        }
        const Wide aj(a[j]);
        for (size_t i = 0; i < degree + 2; ++i) total[i] = total[i] + aj * S[i];
      }
      Wide ratio_power(1L), sizes;
      for (size_t m = 1; m < degree + 2; ++m) {
        ratio_power = ratio_power * ratio;
        const Wide h = scale * total[m] * ratio_power;
        h_[odd].push_back(cell(h));
        sizes = sizes + magnitude(h);
      }
      sizes_[odd] = cell(sizes);
    }
  }

  // b_n into `value`, and into `size` a bound of the sizes of its parts
  // h_m / n^m, each at most h_m / n.
  void at(int64_t n, MpFloat& value, MpFloat& size) {
    const int odd = n % 2 != 0 ? 1 : 0;
    const std::vector<MpFloat>& h = h_[odd];
    mpfr_set_si(inverse_.raw(), 1, MPFR_RNDN);
    mpfr_div_si(inverse_.raw(), inverse_.raw(), static_cast<long>(n), MPFR_RNDN);
    mpfr_set_zero(value.raw(), 1);
    for (size_t m = h.size(); m-- > 0;) {
      add(value, value, h[m]);
      mul(value, value, inverse_);
    }
    mpfr_div_si(size.raw(), sizes_[odd].raw(), static_cast<long>(n), MPFR_RNDU);
  }

 private:
  std::array<std::vector<MpFloat>, 2> h_;
  std::array<MpFloat, 2> sizes_{cell(), cell()};
  MpFloat inverse_ = cell();
};


}  // namespace

std::shared_ptr<const WideSum> heat_series_wide(const PyValue& coeffs, const PyValue& L_in, const PyValue& alpha_in,
                                                int64_t N, const PyValue& x_in, const PyValue& t_in) {
  const std::optional<std::vector<Rational>> a = exact_list(coeffs);
  const std::optional<Rational> L_q = exact_rational(L_in), half_turns = typed_half_turns(x_in, L_in);
  const std::optional<Wide> alpha = exact_wide(alpha_in), t = exact_wide(t_in);
  if (!a || !L_q || !half_turns || !alpha || !t) return nullptr;
  const Wide L(*L_q);
  WideCoefficients coefficient(*a, L);
  Turning mode(*half_turns);
  // e^(-alpha (n pi/L)^2 t) = q^(n^2), built as q^(n^2) = q^((n-1)^2) q^(2n-1).
  const Wide rate = pi() / L;
  const Wide q = function(mpfr_exp, negative(*alpha * rate * rate * *t));
  const MpFloat q2 = cell(q * q);
  MpFloat decay = cell(Wide(1L)), step = cell(q), b = cell(), b_size = cell(), term = cell(), sum = cell();
  MpFloat sizes = cell(), part = cell(), mode_size = cell(), terms = cell();
  for (int64_t n = 1; n <= N; ++n) {
    mode.next();
    mul(decay, decay, step);
    mul(step, step, q2);
    coefficient.at(n, b, b_size);
    mul(term, b, decay);
    mul(term, term, mode.sine());
    add(sum, sum, term);
    add_size(terms, term);
    sine_size(mode_size, mode.sine_of_rest(), n);
    mul(part, b_size, decay);
    mul(part, part, mode_size);
    add(sizes, sizes, part);
  }
  return wide_sum(sum, sizes, terms);
}

std::shared_ptr<const WideSum> string_series_wide(const PyValue& displacement, const PyValue& velocity,
                                                  const PyValue& L_in, const PyValue& c_in, int64_t N,
                                                  const PyValue& x_in, const PyValue& t_in) {
  const std::optional<std::vector<Rational>> f = exact_list(displacement), g = exact_list(velocity);
  const std::optional<Rational> L_q = exact_rational(L_in), c_q = exact_rational(c_in);
  const std::optional<Rational> half_turns = typed_half_turns(x_in, L_in), t_q = exact_rational(t_in);
  if (!f || !g || !L_q || !c_q || !half_turns || !t_q || c_q->sign() <= 0) return nullptr;
  const Wide L(*L_q);
  WideCoefficients shape(*f, L), speed(*g, L);
  Turning mode(*half_turns);
  // The phase n pi c t/L of the n-th mode as typed, its whole turns taken
  // exactly: where its rounding reaches the digits of the sum, so does the
  // reading of the decimals typed as doubles.
  const PyResultOf<Rational> c_typed = typed_rational(c_in), t_typed = typed_rational(t_in),
                             L_typed = typed_rational(L_in);
  if (!c_typed || !t_typed || !L_typed) return nullptr;
  Turning phase(*c_typed * *t_typed / *L_typed);
  // B_n/(k_n c) = B_n L/(pi c) / n.
  const MpFloat reach = cell(L / (pi() * Wide(*c_q)));
  MpFloat b = cell(), b_size = cell(), B = cell(), B_size = cell(), inverse = cell(), displacement_part = cell();
  MpFloat velocity_part = cell(), term = cell(), sum = cell(), sizes = cell(), part = cell(), terms = cell();
  MpFloat mode_size = cell(), phase_size = cell();
  for (int64_t n = 1; n <= N; ++n) {
    mode.next();
    phase.next();
    shape.at(n, b, b_size);
    speed.at(n, B, B_size);
    mpfr_div_si(inverse.raw(), reach.raw(), static_cast<long>(n), MPFR_RNDN);
    mul(displacement_part, b, phase.cosine());
    mul(velocity_part, B, inverse);
    mul(velocity_part, velocity_part, phase.sine());
    add(term, displacement_part, velocity_part);
    mul(term, term, mode.sine());
    add(sum, sum, term);
    add_size(terms, term);
    sine_size(mode_size, mode.sine_of_rest(), n);
    sine_size(phase_size, phase.sine_of_rest(), n);
    mul(part, B_size, inverse);
    mul(part, part, phase_size);
    add(part, part, b_size);
    mul(part, part, mode_size);
    add(sizes, sizes, part);
  }
  return wide_sum(sum, sizes, terms);
}

std::shared_ptr<const WideSum> plate_series_wide(const PyValue& coeffs, const PyValue& a_in, const PyValue& b_in,
                                                 int64_t N, const PyValue& x_in, const PyValue& y_in) {
  const std::optional<std::vector<Rational>> f = exact_list(coeffs);
  const std::optional<Rational> a_q = exact_rational(a_in), half_turns = typed_half_turns(x_in, a_in);
  const std::optional<Wide> b = exact_wide(b_in), y = exact_wide(y_in);
  if (!f || !a_q || !half_turns || !b || !y) return nullptr;
  const Wide a(*a_q);
  WideCoefficients coefficient(*f, a);
  Turning mode(*half_turns);
  // sinh(k y)/sinh(k b) = e^(-k (b - y)) (1 - e^(-2ky))/(1 - e^(-2kb)) with
  // k = n pi/a: each factor a power of its value at n = 1, and 1 - r^n the
  // sum of r^i (1 - r) for i below n, a sum of terms of one sign.
  const Wide rate = pi() / a;
  const MpFloat fall = cell(function(mpfr_exp, negative(rate * (*b - *y))));
  const MpFloat top = cell(function(mpfr_exp, negative(Wide(2L) * rate * *y)));
  const MpFloat top_gap = cell(negative(function(mpfr_expm1, negative(Wide(2L) * rate * *y))));
  const MpFloat base = cell(function(mpfr_exp, negative(Wide(2L) * rate * *b)));
  const MpFloat base_gap = cell(negative(function(mpfr_expm1, negative(Wide(2L) * rate * *b))));
  MpFloat fall_n = cell(Wide(1L)), top_n = cell(Wide(1L)), top_sum = cell(), base_n = cell(Wide(1L));
  MpFloat base_sum = cell(), part = cell(), ratio = cell(), b_n = cell(), b_size = cell(), term = cell();
  MpFloat sum = cell(), sizes = cell(), terms = cell(), mode_size = cell();
  for (int64_t n = 1; n <= N; ++n) {
    mode.next();
    mul(fall_n, fall_n, fall);
    mul(part, top_n, top_gap);
    add(top_sum, top_sum, part);
    mul(top_n, top_n, top);
    mul(part, base_n, base_gap);
    add(base_sum, base_sum, part);
    mul(base_n, base_n, base);
    mul(ratio, fall_n, top_sum);
    mpfr_div(ratio.raw(), ratio.raw(), base_sum.raw(), MPFR_RNDN);
    coefficient.at(n, b_n, b_size);
    mul(term, b_n, ratio);
    mul(term, term, mode.sine());
    add(sum, sum, term);
    add_size(terms, term);
    sine_size(mode_size, mode.sine_of_rest(), n);
    mul(part, b_size, ratio);
    mul(part, part, mode_size);
    add(sizes, sizes, part);
  }
  return wide_sum(sum, sizes, terms);
}

namespace {

// Whether 0 shows the sum: it is below 1e-13 of its terms' sizes, as the
// cancellation guard takes such a sum, or rounds to 0 in the doubles, with
// its rounding either way.
bool zero_shows(const WideSum& sum) {
  const Wide reach = magnitude(sum.value) + sum.bound;
  Wide guard_floor = sum.terms;
  mpfr_mul_d(guard_floor.raw(), guard_floor.raw(), 1e-13, MPFR_RNDD);
  Wide half_smallest;
  mpfr_set_ui_2exp(half_smallest.raw(), 1, -1075, MPFR_RNDN);
  return mpfr_cmp(reach.raw(), guard_floor.raw()) < 0 || mpfr_cmp(reach.raw(), half_smallest.raw()) < 0;
}

}  // namespace

bool wide_sum_shows(const WideSum& sum, double shown) {
  if (shown == 0.0) return zero_shows(sum);
  const Wide size = magnitude(sum.value);
  if (mpfr_cmp(size.raw(), sum.bound.raw()) <= 0) return false;
  // 10^(e - 11) for the decade e of the sum's lower end, which a sum within
  // its bound of a power of 10 takes as the smaller unit.
  const Wide lower = size - sum.bound;
  Wide decade;
  {
    MpConstsBorrow borrow;
    mpfr_log10(decade.raw(), lower.raw(), MPFR_RNDD);
  }
  mpfr_floor(decade.raw(), decade.raw());
  const long e = mpfr_get_si(decade.raw(), MPFR_RNDN);
  Wide unit(10L);
  mpfr_pow_si(unit.raw(), unit.raw(), e - 11, MPFR_RNDN);
  // Below the normal doubles a value keeps fewer digits: the smallest double
  // is its last digit.
  Wide subnormal_unit;
  mpfr_set_ui_2exp(subnormal_unit.raw(), 1, -1074, MPFR_RNDN);
  if (mpfr_cmp(unit.raw(), subnormal_unit.raw()) < 0) unit = subnormal_unit;
  Wide difference;
  mpfr_set_d(difference.raw(), shown, MPFR_RNDN);
  difference = magnitude(difference - sum.value) + sum.bound;
  return mpfr_cmp(difference.raw(), unit.raw()) <= 0;
}

std::optional<double> wide_sum_nearest(const WideSum& sum) {
  if (zero_shows(sum)) return 0.0;
  if (mpfr_cmpabs(sum.value.raw(), sum.bound.raw()) <= 0) return std::nullopt;
  return mpfr_get_d(sum.value.raw(), MPFR_RNDN);
}

}  // namespace vq
