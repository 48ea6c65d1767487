// Laplace transforms at a point by the table rule: the subject helper writes
// f(t) as a sum of c t^n e^(a t), and L{c t^n e^(a t)}(s) = c n!/(s - a)^(n+1)
// is summed term by term. Sines and cosines arrive as conjugate pairs of
// complex terms, so the sum must come out real.
#include <algorithm>
#include <limits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/expo_terms.h"
#include "handwritten/handwritten.h"
#include "numeric/pymath.h"
#include "numeric/pympf/values.h"
#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/linear/linear.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/numerical/wide_function.h"
#include "procedures/wide_number.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/pyfmt.h"
#include "py/kept.h"
#include "py/pyfrac.h"

namespace vq {

namespace {

constexpr int64_t kMaxFactorialArgument = 200000;
// The most that the rounding of the exponents may move a transform, relative
// to it, for its 12 digits to stand: half a unit of the twelfth digit of a
// value that begins with 9.
constexpr double kExponentRoundingLimit = 5e-13;

// The three items of a term, or Value "unpack".
PyResultOf<std::vector<PyValue>> unpack3(const PyValue& term) {
  std::vector<PyValue> items = VQ_TRY(iter_values(term));
  if (items.size() != 3) return py_value_error("unpack");
  return items;
}

// n! exactly, with the failures of math.factorial.
PyResult exact_factorial(const PyValue& n) {
  if (!n.is(PyKind::Int)) return py_type_error("factorial() only accepts integral values");
  const int64_t k = n.as_int();
  if (k < 0) return py_value_error("factorial() not defined for negative values");
  if (k > kMaxFactorialArgument) return py_unsupported("an integer beyond 64 bits");
  return value_from_bigint_checked(bigint_range_product(2, k));
}

// The terms of f(t) and their abscissa of convergence, the largest real part
// of an exponent (the first of equal ones); the helper's errors first.
PyResultOf<std::pair<PyValue, PyValue>> terms_and_abscissa(const PyValue& f) {
  PyValue terms = VQ_TRY(call_handwritten("differential_equations:_expo_terms", {f}));
  std::vector<PyValue> reals;
  for (const PyValue& term : VQ_TRY(iter_values(terms))) {
    const std::vector<PyValue> cna = VQ_TRY(unpack3(term));
    reals.push_back(VQ_TRY(get_real(cna[2])));
  }
  const PyValue iterable[] = {make_list(std::move(reals))};
  PyValue sigma = VQ_TRY(py_min_max(iterable, true));
  return std::pair<PyValue, PyValue>{std::move(terms), std::move(sigma)};
}

// numerator / base^power in one power and one quotient. A power beyond the
// double range, or below it, is divided out one factor at a time instead, so
// that the term underflows to 0.0 or overflows to an infinity as its value
// does (s = 1e300 gives 2/s^3 = 0.0), where the power alone would have been
// the runtime's Overflow or a division by zero.
Val power_quotient(const Val& numerator, const Val& base, const Val& power) {
  const Val p = pow(base, power);
  const bool overflowed = !p.ok() && p.error().kind == PyErrorKind::Overflow;
  if (!overflowed && (!p.ok() || !VQ_TRY(is_true(p == 0)))) return numerator / p;
  const int64_t count = VQ_TRY(power.result()).as_int();
  Val v = numerator;
  for (int64_t i = 0; i < count; ++i) v = v / base;
  return v;
}

// The relative change of (s - a)^-power that the rounding of the real part of
// a to its double may cause: 0 when that double is exactly the decimal it
// reads as (-1e9, 0.5, 3), else power times half an ulp of it (at most) over
// |s - a|.
PyResultOf<double> exponent_rounding_share(const PyValue& a, const PyValue& base, const PyValue& power) {
  const double alpha = VQ_TRY(as_f64(VQ_TRY(get_real(a))));
  const std::optional<Rational> typed = rational_from_float_repr(alpha);
  if (typed && *typed == Rational::from_double(alpha)) return 0.0;
  const double distance = VQ_TRY(as_f64(VQ_TRY(py_abs(base))));
  const double k = VQ_TRY(as_f64(power));
  // Half an ulp is at most 2^-53 of a normal double; a subnormal one keeps
  // only its spacing, half of 4.94e-324 (5e-324 is read as 4.94e-324).
  // (Half of 4.94e-324 is no double: the spacing is divided first.)
  return std::max(k * std::fabs(alpha) * 0x1p-53 / distance, k * 0.5 * (4.9406564584124654e-324 / distance));
}

// The real part of the sum of c n!/(s - a)^(n + offset) over the terms (c,
// n, a), worked out in rationals and rounded once: from the exact values of
// the doubles c and a, or, `typed`, from the decimals they read as (1e-3
// is one thousandth, not its double), s being the double given. Nothing for
// a value that has no exact form (a NaN part, s on an exponent).
std::optional<double> exact_power_terms_sum(const std::vector<std::vector<PyValue>>& terms, const PyValue& s,
                                            int64_t offset, bool typed) {
  const auto exact = [&](const PyValue& v) -> std::optional<Rational> {
    if (typed && v.is(PyKind::Float)) return rational_from_float_repr(v.as_float());
    const PyResultOf<Rational> q = exact_value(v);
    if (!q.ok()) return std::nullopt;
    return *q;
  };
  const std::optional<Rational> S = exact_value(s).ok() ? std::optional<Rational>(*exact_value(s)) : std::nullopt;
  if (!S) return std::nullopt;
  Rational sum(0);
  for (const std::vector<PyValue>& cna : terms) {
    const PyResultOf<PyValue> cr = get_real(cna[0]), ci = get_imag(cna[0]);
    const PyResultOf<PyValue> ar = get_real(cna[2]), ai = get_imag(cna[2]);
    if (!cr.ok() || !ci.ok() || !ar.ok() || !ai.ok() || !cna[1].is(PyKind::Int)) return std::nullopt;
    const std::optional<Rational> Cr = exact(*cr), Ci = exact(*ci), Ar = exact(*ar), Ai = exact(*ai);
    if (!Cr || !Ci || !Ar || !Ai) return std::nullopt;
    // (s - a)^k as re + i im.
    const Rational base_re = *S - *Ar, base_im = -*Ai;
    Rational re(1), im(0);
    for (int64_t k = 0; k < cna[1].as_int() + offset; ++k) {
      const Rational next_re = re * base_re - im * base_im;
      im = re * base_im + im * base_re;
      re = next_re;
    }
    const Rational size = re * re + im * im;
    if (size.is_zero()) return std::nullopt;
    // Re(c / P) = Re(c conj(P)) / |P|^2, times n!.
    sum += (*Cr * re + *Ci * im) / size * Rational(bigint_range_product(2, cna[1].as_int()));
  }
  return sum.to_double();
}

// Value "the transform exists only for s > {sigma}" unless s > sigma,
// sigma written with the digits that tell it from the s asked for.
PyResult require_right_of(const PyValue& s, const PyValue& sigma) {
  if (VQ_TRY(py_le(s, sigma))) {
    return py_value_error("the transform exists only for s > " + text_apart_from_input(VQ_TRY(as_f64(sigma)), s));
  }
  return make_none();
}

// A term of f exactly, its constant parts as programs of no variable.
struct TermPrograms {
  Rational c;
  TrackedProgram k, a, b, d, phase;
  uint32_t n = 0;
  bool times_i = false;
};

// The value at the thread's wide width of a program of the one variable t
// whose expression is free of it (a program keeps a part of t alone by the
// value of its first argument, which must be there).
std::optional<wide::Wide> constant_at_width(const TrackedProgram& p) {
  MpConstsBorrow borrow;
  wide::WideFunction f(p, static_cast<uint64_t>(wide::wide_bits()));
  const wide::Wide zero(0L);
  const wide::Wide* args[] = {&zero};
  wide::Wide out;
  wide::Work work;
  if (!f.value(args, out, work) || !mpfr_number_p(out.raw())) return std::nullopt;
  return out;
}

// (zr + i zi)^k for k >= 1 as its real and imaginary parts, by k - 1
// products: the power (s - a - i b)^(n+1) of a term's transform, in
// rationals or wide numbers.
template <class Number>
std::pair<Number, Number> complex_power(const Number& zr, const Number& zi, uint32_t k) {
  Number wr = zr, wi = zi;
  for (uint32_t j = 1; j < k; ++j) {
    Number next_r = wr * zr - wi * zi;
    wi = wr * zi + wi * zr;
    wr = std::move(next_r);
  }
  return {std::move(wr), std::move(wi)};
}

// The rational value of an expression that is a number, or nothing.
std::optional<Rational> rational_of(const SymExpr& e) {
  if (!e.is(SymTag::Number)) return std::nullopt;
  return e.number();
}

// The transform of terms whose parts are all rational (no pi, e, sine or
// root in them: exponents and coefficients as typed) at a rational s,
// exactly: Re(c k i^i_power n!/(s - a - i b)^(n+1)) summed in rationals. A
// sum that is exactly 0 is 0. Nothing where a part is not rational.
std::optional<Rational> rational_transform(const std::vector<ExactExpoTerm>& terms, const Rational& s) {
  Rational sum(0);
  for (const ExactExpoTerm& t : terms) {
    const std::optional<Rational> k = rational_of(t.k), a = rational_of(t.a), b = rational_of(t.b),
                                  d = rational_of(t.d), phase = rational_of(t.phase);
    if (!k || !a || !b || !d || !phase || !d->is_zero() || !phase->is_zero()) return std::nullopt;
    const auto [wr, wi] = complex_power(s - *a, -*b, t.n + 1);
    const Rational size = wr * wr + wi * wi;
    if (size.is_zero()) return std::nullopt;
    const Rational factorial(bigint_range_product(2, t.n));
    // C = c k, or c k i: Re(C/w) = (Cr wr + Ci wi)/|w|^2.
    const Rational C = t.c.to_rational() * *k;
    sum += factorial * (t.i_power == 1 ? C * wi : C * wr) / size;
  }
  return sum;
}

// The transform of terms whose parts are all rational at a rational s,
// times e^(-delay s) where a delay is given, worked out in doubles with a
// bound of its rounding (exact_sign.h's Bounded): each term's c k n!, s - a
// and b rounded once from their exact values, the power, quotient and sum
// carrying their roundings. The double where it and every number within
// twice its bound show the same twelve digits, so that the exact sum shows
// them too; nothing otherwise (terms that cancel, s next to an exponent, a
// value at the ends of the doubles).
std::optional<double> rational_transform_in_doubles(const std::vector<ExactExpoTerm>& terms, const Rational& s,
                                                    const std::optional<Rational>& delay) {
  Bounded sum(0.0);
  for (const ExactExpoTerm& t : terms) {
    const std::optional<Rational> k = rational_of(t.k), a = rational_of(t.a), b = rational_of(t.b);
    if (!k || !a || !b) return std::nullopt;
    const std::optional<Bounded> factor =
        bounded_rational(t.c.to_rational() * *k * Rational(bigint_range_product(2, t.n)));
    const std::optional<Bounded> zr = bounded_rational(s - *a), zi = bounded_rational(-*b);
    if (!factor || !zr || !zi) return std::nullopt;
    const auto [wr, wi] = complex_power(*zr, *zi, t.n + 1);
    // Re(C n!/w) = C n! wr / |w|^2, or C n! wi / |w|^2 for i C.
    sum = sum + *factor * (t.i_power == 1 ? wi : wr) / (wr * wr + wi * wi);
  }
  if (delay) {
    const std::optional<Bounded> x = bounded_rational(-(*delay * s));
    if (!x) return std::nullopt;
    sum = sum * exp_of(*x);
  }
  if (!settled_double(sum.value, sum.error)) return std::nullopt;
  return sum.value;
}

// The transform at s of f's terms as f's text writes them, and of s (and the
// delay) as typed, times e^(-delay s) where a delay is given: the real part
// of c k e^(d + i phase) i^i_power n!/(s - a - i b)^(n+1) summed over the
// terms, in rationals where every part is rational and otherwise worked out
// wide as far as its terms cancel (settled_sum), to the double nearest it.
// Where the exponents' doubles lie next to s, or the terms cancel (e^-t -
// e^(-1.000000001 t), whose transform at 1 is 2.49999999875e-10; sin t - sin
// 1.0000001 t, 2.49999975e-15), the doubles of the terms keep too few of its
// digits. f's terms and s are read once, when a first transform is asked
// for, and serve it with and without a delay.
class TypedTransform {
 public:
  TypedTransform(const PyValue& f, const PyValue& s) : f_(f), s_(s) {}

  // The transform, times e^(-delay s) where a delay is given; nothing where
  // a part has no value or the sum none that a width settles.
  std::optional<double> at(const PyValue* delay) {
    std::optional<Rational> C;
    if (delay != nullptr) {
      PyResultOf<Rational> typed = typed_rational(*delay);
      if (!typed.ok()) return std::nullopt;
      C = std::move(typed).value();
    }
    if (!ready_) ready_ = read();
    if (!*ready_) return std::nullopt;
    Terms& terms = **ready_;
    const Rational& S = terms.s;
    if (terms.rational) {
      // In doubles first, where their bound settles the digits shown.
      if (const std::optional<double> value = rational_transform_in_doubles(terms.exact, S, C)) return value;
      if (!terms.rational_sum) terms.rational_sum = rational_transform(terms.exact, S);
    }
    // e^(-cs) times a value, settled: a product of two numbers of 128 bits
    // errs far below the nearest double's half unit.
    const auto delayed = [&](const wide::Wide& value) {
      if (!C) return value;
      return value * wide::function(mpfr_exp, -(wide::Wide(*C) * wide::Wide(S)));
    };
    if (terms.rational) {
      const std::optional<Rational>& sum = *terms.rational_sum;
      // s on an exponent: no value.
      if (!sum) return std::nullopt;
      if (sum->is_zero() || !C) return sum->to_double();
      const std::optional<double> product = wide::nearest_double(delayed(wide::Wide(*sum)));
      if (!product) return std::numeric_limits<double>::infinity();
      return product;
    }
    const std::optional<double> value = wide::settled_sum([&]() -> std::optional<wide::Sum> {
      using wide::Wide;
      const Wide s_wide(S);
      wide::Sum sum{Wide(0L), Wide(0L)};
      for (const TermPrograms& t : terms.terms) {
        const std::optional<Wide> k = constant_at_width(t.k), a = constant_at_width(t.a), b = constant_at_width(t.b),
                                  d = constant_at_width(t.d), phase = constant_at_width(t.phase);
        if (!k || !a || !b || !d || !phase) return std::nullopt;
        const auto [wr, wi] = complex_power(s_wide - *a, -*b, t.n + 1);
        const Wide size = wr * wr + wi * wi;
        if (size.sign() == 0) return std::nullopt;
        // C = c k e^d e^(i phase), times i.
        const Wide magnitude = Wide(t.c) * *k * wide::function(mpfr_exp, *d);
        Wide cr = magnitude * wide::function(mpfr_cos, *phase), ci = magnitude * wide::function(mpfr_sin, *phase);
        if (t.times_i) {
          const Wide was_r = cr;
          cr = -ci;
          ci = was_r;
        }
        // Re(C n! / w) = n! (Cr wr + Ci wi) / |w|^2.
        const Rational factorial(bigint_range_product(2, t.n));
        sum = sum + wide::term(delayed(Wide(factorial) * (cr * wr + ci * wi) / size));
      }
      return sum;
    });
    if (!value || std::isnan(*value)) return std::nullopt;
    return value;
  }

 private:
  // s as typed, and f's terms: exactly, and where a part is not rational
  // (pi, a root, a sine in a coefficient) as programs of their parts; their
  // exact sum at s where every part is rational, once it is asked for.
  struct Terms {
    Rational s;
    std::vector<ExactExpoTerm> exact;
    bool rational = false;
    std::optional<std::optional<Rational>> rational_sum;
    std::vector<TermPrograms> terms;
  };

  std::optional<Terms> read() const {
    PyResultOf<std::vector<ExactExpoTerm>> exact = exact_expo_terms(f_);
    const PyResultOf<Rational> S = typed_rational(s_);
    if (!exact.ok() || !S) return std::nullopt;
    Terms out{*S, std::move(exact).value(), true, std::nullopt, {}};
    for (const ExactExpoTerm& t : out.exact) {
      const std::optional<Rational> d = rational_of(t.d), phase = rational_of(t.phase);
      out.rational = out.rational && rational_of(t.k) && rational_of(t.a) && rational_of(t.b) && d && phase &&
                     d->is_zero() && phase->is_zero();
    }
    if (out.rational) return out;
    for (const ExactExpoTerm& t : out.exact) {
      TermPrograms p;
      p.c = t.c.to_rational();
      p.n = t.n;
      p.times_i = t.i_power == 1;
      const std::pair<const SymExpr*, TrackedProgram*> parts[] = {
          {&t.k, &p.k}, {&t.a, &p.a}, {&t.b, &p.b}, {&t.d, &p.d}, {&t.phase, &p.phase}};
      static const std::string kTime[] = {"t"};
      for (const auto& [e, program] : parts) {
        std::optional<TrackedProgram> made = tracked_program(*e, kTime);
        if (!made) return std::nullopt;
        *program = std::move(*made);
      }
      out.terms.push_back(std::move(p));
    }
    return out;
  }

  const PyValue& f_;
  const PyValue& s_;
  std::optional<std::optional<Terms>> ready_;
};

}  // namespace

PyResult laplace_power_terms(const PyValue& terms, const PyValue& s, const PyValue& offset) {
  std::vector<PyValue> values;
  std::vector<std::vector<PyValue>> unpacked;
  // What the rounding of the exponents to doubles may move the sum by.
  double uncertainty = 0.0;
  double largest_share = 0.0;
  double worst_exponent = 0.0;
  std::vector<std::pair<double, double>> coefficient_shares;
  for (const PyValue& term : VQ_TRY(iter_values(terms))) {
    const std::vector<PyValue> cna = VQ_TRY(unpack3(term));
    unpacked.push_back(cna);
    const Val c = cna[0], n = cna[1], a = cna[2];
    const Val nf = VQ_TRY(exact_factorial(cna[1]));
    // The order of the operations is c n!, s - a, n + offset, the power, the quotient.
    const Val numerator = c * nf;
    const Val base = Val(s) - a;
    const Val power = n + offset;
    const PyValue value = VQ_TRY(power_quotient(numerator, base, power).result());
    const double spread = VQ_TRY(exponent_rounding_share(VQ_TRY(a.result()), VQ_TRY(base.result()), VQ_TRY(power.result())));
    const double size = VQ_TRY(as_f64(VQ_TRY(py_abs(value))));
    // A coefficient below the normal doubles keeps only the digits of its
    // spacing, half of 4.94e-324 (5e-324 is read as 4.94e-324): its term
    // and that share of it.
    const double coefficient = std::hypot(VQ_TRY(as_f64(VQ_TRY(get_real(cna[0])))),
                                          VQ_TRY(as_f64(VQ_TRY(get_imag(cna[0])))));
    if (coefficient != 0.0 && coefficient < 2.2250738585072014e-308)
      coefficient_shares.emplace_back(size, 0.5 * (4.9406564584124654e-324 / coefficient));
    const double share = size * spread;
    if (share > 0.0) {
      if (!(share <= largest_share)) worst_exponent = VQ_TRY(as_f64(VQ_TRY(get_real(VQ_TRY(a.result())))));
      largest_share = std::max(largest_share, share);
      uncertainty += share;
    }
    values.push_back(value);
  }
  const PyValue total = VQ_TRY(py_sum(make_list(values)));
  std::vector<PyValue> magnitudes;
  magnitudes.reserve(values.size());
  for (const PyValue& v : values) magnitudes.push_back(VQ_TRY(py_abs(v)));
  const Val scale = VQ_TRY(py_sum(make_list(std::move(magnitudes))));
  const Val imaginary = abs_value(Val(VQ_TRY(get_imag(total))));
  if (VQ_TRY(is_true(Val(1e-9) * scale < imaginary))) return py_value_error("the function is not real");
  // s just right of an exponent that f's text gives exactly but a double
  // does not (-0.1): s - a then cancels down to the rounding of a, and the
  // sum would show digits of that rounding rather than of the transform.
  if (std::isfinite(uncertainty) &&
      uncertainty > kExponentRoundingLimit * std::fabs(VQ_TRY(as_f64(VQ_TRY(get_real(total)))))) {
    return py_value_error("s lies too close to the exponent " + text_apart_from_input(worst_exponent, s) +
                          " of f, whose rounding leaves s - a too few correct digits");
  }
  // Relative to the sum, so that terms below the doubles do not underflow.
  const double sum_size = std::fabs(VQ_TRY(as_f64(VQ_TRY(get_real(total)))));
  double coefficient_uncertainty = 0.0;
  for (const auto& [size, share] : coefficient_shares) coefficient_uncertainty += size / sum_size * share;
  if (!coefficient_shares.empty() && !(coefficient_uncertainty <= kExponentRoundingLimit)) {
    return py_value_error("a coefficient of f is smaller than the smallest number this program can represent "
                          "(about 1e-308)");
  }
  std::vector<PyValue> parts;
  parts.reserve(values.size());
  bool all_zero = true;
  for (const PyValue& v : values) {
    parts.push_back(VQ_TRY(get_real(v)));
    all_zero = all_zero && py_eq(parts.back(), make_int(0));
  }
  if (parts.empty()) parts.push_back(make_float(0.0));
  const PyResult guarded = cancellation_guard(VQ_TRY(get_real(total)), make_tuple(std::move(parts)));
  // Terms that cancel beyond the guard, or that it takes for the 0 of their
  // rounding, are summed again exactly: a rational function of the
  // coefficients, exponents and s has every digit the doubles lost. Their
  // doubles and the decimals the text gives may differ in the digits the
  // terms cancel to; the sum stands where both show the same ones.
  const bool refused = !guarded.ok() && guarded.error() == cancellation_error();
  const bool zeroed = guarded.ok() && !all_zero && py_eq(*guarded, make_int(0));
  if ((refused || zeroed) && offset.is(PyKind::Int)) {
    const std::optional<double> of_doubles = exact_power_terms_sum(unpacked, s, offset.as_int(), false);
    const std::optional<double> of_decimals = exact_power_terms_sum(unpacked, s, offset.as_int(), true);
    if (of_doubles && of_decimals &&
        (*of_doubles == *of_decimals ||
         shown_alike(std::min(*of_doubles, *of_decimals), std::max(*of_doubles, *of_decimals)))) {
      return make_float(*of_doubles);
    }
  }
  return guarded;
}

// An answer's transform as typed (TypedTransform) in place of the one the
// doubles of f's terms gave, or of its refusal for a rounding that the
// exact terms do not have: too few digits left by exponents next to s, a
// coefficient below the doubles, terms that cancel. A function whose terms
// do not sum to a real value stays refused, as does a sum no width settles;
// the runs behind a figure take the doubles.
Val transform_answer(const PyResult& from_doubles, TypedTransform& typed, const PyValue* delay) {
  if (answers_may_be_kept()) return from_doubles;
  if (!from_doubles.ok() && from_doubles.error() == py_value_error("the function is not real")) return from_doubles;
  const std::optional<double> exact = typed.at(delay);
  if (!exact) return from_doubles;
  return *exact;
}

PyResult laplace_transform(PyValue f, PyValue s) {
  VQ_TRY(require_finite_inputs({s}));
  auto [terms, sigma] = VQ_TRY(terms_and_abscissa(f));
  VQ_TRY(require_right_of(s, sigma));
  TypedTransform typed(f, s);
  const Val F = VQ_TRY(transform_answer(laplace_power_terms(terms, s, make_int(1)), typed, nullptr).result());
  return result_dict({{"F", finite_result(F)}, {"sigma", finite_result(Val(sigma))}});
}

PyResult laplace_time_shift(PyValue f, PyValue c, PyValue s) {
  VQ_TRY(require_finite_inputs({c, s}));
  if (VQ_TRY(is_true(Val(c) < 0))) return py_value_error("the delay c must be >= 0");
  auto [terms, sigma] = VQ_TRY(terms_and_abscissa(f));
  VQ_TRY(require_right_of(s, sigma));
  TypedTransform typed(f, s);
  const Val G = VQ_TRY(transform_answer(laplace_power_terms(terms, s, make_int(1)), typed, nullptr).result());
  // No guard on the exponential: an argument beyond its range is a failure of
  // its own. Below the doubles' range e^(-cs) G is formed in parts, so that a
  // product inside them (1e296 e^-938) keeps its digits.
  const Val exponent = -Val(c) * s;
  Val F = VQ_TRY(is_true(exponent < -708)) ? exp_times(G, exponent) : math_fn("exp", exponent) * G;
  VQ_TRY(F.result());
  // An answer's F as typed too: e^(-cs) in doubles errs by c s units of its
  // last place.
  F = transform_answer(F.result(), typed, &c);
  return result_dict({{"F", finite_result(F)}, {"G", finite_result(G)}});
}

VQ_PROCEDURE_ROW(laplace_transform){
    .key = "laplace_transform",
    .inputs = {"f", "s"},
    .run = call_procedure<laplace_transform>,
};

VQ_PROCEDURE_ROW(laplace_time_shift){
    .key = "laplace_time_shift",
    .inputs = {"f", "c", "s"},
    .run = call_procedure<laplace_time_shift>,
};

}  // namespace vq
