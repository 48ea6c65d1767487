// Closed-form Fourier sine coefficients of a polynomial profile. No
// quadrature: the moments of x^j against sin and cos are built upwards by
// integration by parts, so a coefficient of index 10000 keeps the accuracy of
// index 1.
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "procedures/kept_answer.h"
#include "procedures/pde/pde.h"
#include "procedures/toolkit.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {

namespace {

// b_n in 256 bits from the exact coefficients and length, by the same
// moments: for a coefficient whose terms nearly cancel, which the doubles
// give with few of its digits, and for a length at an end of the doubles.
// Nothing for a b_n beyond the doubles. Each step rounds in place into the
// numbers made at the start.
std::optional<double> wide_sine_coefficient(const std::vector<wide::Wide>& coefficients, const wide::Wide& L,
                                            int64_t index) {
  using namespace wide;
  // 1/k = L/(n pi), by which every moment is multiplied.
  Wide inverse = pi(), S, C, power(1L), step, product, next_S, value, terms, sign(index % 2 != 0 ? -1L : 1L);
  mpfr_mul_si(inverse.raw(), inverse.raw(), static_cast<long>(index), MPFR_RNDN);
  mpfr_div(inverse.raw(), L.raw(), inverse.raw(), MPFR_RNDN);
  // S_0 = (1 - cos(n pi))/k.
  mpfr_ui_sub(S.raw(), 1, sign.raw(), MPFR_RNDN);
  mpfr_mul(S.raw(), S.raw(), inverse.raw(), MPFR_RNDN);
  for (size_t i = 0; i < coefficients.size(); ++i) {
    if (i > 0) {
      mpfr_mul(power.raw(), power.raw(), L.raw(), MPFR_RNDN);
      // S_j = (j/k) C_(j-1) - L^j cos(n pi)/k, C_j = -(j/k) S_(j-1).
      mpfr_mul_si(step.raw(), inverse.raw(), static_cast<long>(i), MPFR_RNDN);
      mpfr_mul(next_S.raw(), step.raw(), C.raw(), MPFR_RNDN);
      mpfr_mul(product.raw(), power.raw(), inverse.raw(), MPFR_RNDN);
      if (mpfr_sgn(sign.raw()) > 0)
        mpfr_sub(next_S.raw(), next_S.raw(), product.raw(), MPFR_RNDN);
      else
        mpfr_add(next_S.raw(), next_S.raw(), product.raw(), MPFR_RNDN);
      mpfr_mul(product.raw(), step.raw(), S.raw(), MPFR_RNDN);
      mpfr_ui_sub(C.raw(), 0, product.raw(), MPFR_RNDN);
      mpfr_swap(S.raw(), next_S.raw());
    }
    mpfr_mul(product.raw(), coefficients[i].raw(), S.raw(), MPFR_RNDN);
    mpfr_add(value.raw(), value.raw(), product.raw(), MPFR_RNDN);
    mpfr_abs(product.raw(), product.raw(), MPFR_RNDN);
    mpfr_add(terms.raw(), terms.raw(), product.raw(), MPFR_RNDN);
  }
  Wide scale(2L);
  mpfr_div(scale.raw(), scale.raw(), L.raw(), MPFR_RNDN);
  mpfr_mul(value.raw(), value.raw(), scale.raw(), MPFR_RNDN);
  mpfr_mul(terms.raw(), terms.raw(), scale.raw(), MPFR_RNDN);
  return nearest_double(Sum{value, terms});
}

// The same for a profile of doubles on a length that is one.
std::optional<double> wide_sine_coefficient(const std::vector<double>& a, double L, int64_t index) {
  std::vector<wide::Wide> coefficients(a.size());
  for (size_t i = 0; i < a.size(); ++i) mpfr_set_d(coefficients[i].raw(), a[i], MPFR_RNDN);
  wide::Wide length;
  mpfr_set_d(length.raw(), L, MPFR_RNDN);
  return wide_sine_coefficient(coefficients, length, index);
}

// The same for the runtime's values: nothing also where one has no exact
// value.
std::optional<double> wide_sine_coefficient(const std::vector<PyValue>& a, const PyValue& L_in, int64_t index) {
  std::vector<wide::Wide> coefficients;
  for (const PyValue& v : a) {
    if (v.is(PyKind::Float)) {
      coefficients.emplace_back();
      mpfr_set_d(coefficients.back().raw(), v.as_float(), MPFR_RNDN);
      continue;
    }
    const std::optional<Rational> q = wide::exact_rational(v);
    if (!q) return std::nullopt;
    coefficients.emplace_back(*q);
  }
  wide::Wide L;
  if (L_in.is(PyKind::Float)) {
    mpfr_set_d(L.raw(), L_in.as_float(), MPFR_RNDN);
  } else {
    const std::optional<Rational> exact_L = wide::exact_rational(L_in);
    if (!exact_L) return std::nullopt;
    L = wide::Wide(*exact_L);
  }
  return wide_sine_coefficient(coefficients, L, index);
}

// Whether a length lies so far out that n pi/L, the powers of L or the
// moments may leave the doubles (n pi/1e-310, 1e-303/k, 1e60^6).
bool length_at_an_end(double L) { return !(std::fabs(L) >= 1e-30 && std::fabs(L) <= 1e30); }

// The coefficient b the doubles gave on a length at an end of the doubles,
// or the one worked out wide where b is not within 1e-14 of it: a wave
// number or a moment that left the doubles (n pi/L beyond them, a moment
// below them) takes its digits.
double checked_at_an_end(double b, const std::optional<double>& wide) {
  if (!wide) return b;
  if (std::isfinite(b) && std::fabs(b - *wide) <= 1e-14 * std::fabs(*wide)) return b;
  return *wide;
}

double sizes_of(const std::vector<PyValue>& terms) {
  double total = 0.0;
  for (const PyValue& t : terms) {
    const PyResultOf<double> v = as_f64(t);
    total += v.ok() ? std::fabs(*v) : 0.0;
  }
  return total;
}

}  // namespace

PyResult fourier_sine_coefficients(const PyValue& coeffs, const PyValue& L_in, const PyValue& n_in) {
  // A series calls this once per term: the list is read where it lies.
  std::vector<PyValue> copied;
  std::optional<SharedBorrow> read;
  const std::vector<PyValue>* a = &copied;
  if (coeffs.is(PyKind::List)) {
    read.emplace(coeffs.list().borrow);
    a = &coeffs.list().items;
  } else {
    copied = VQ_TRY(iter_values(coeffs));
  }

  const Val L = L_in, n = n_in;
  const Val k = (n * std::numbers::pi) / L;
  // cos(n pi) = (-1)^n without evaluating a cosine; sin(n pi) is taken as 0.
  const Val c = VQ_TRY(is_true(n % 2)) ? Val(-1.0) : Val(1.0);
  // S and C: the integrals over [0, L] of x^j sin(kx) and x^j cos(kx), each
  // step needing only the moments of the step before.
  Val S = (1 - c) / k;
  Val C = 0.0;
  std::vector<PyValue> terms;
  terms.reserve(a->size());
  bool any_nonzero = false;
  for (size_t i = 0; i < a->size(); ++i) {
    if (i > 0) {
      const Val j = static_cast<int64_t>(i);
      Val next_S = -pow(L, j) * c / k + (j / k) * C;
      C = (-j / k) * S;
      S = std::move(next_S);
    }
    terms.push_back(VQ_TRY((Val((*a)[i]) * S).result()));
    any_nonzero = any_nonzero || py_truthy(terms.back());
  }
  // On a length at an end of the doubles the coefficient is checked wide.
  const auto at_an_end = [&](double b) -> PyResult {
    if (!n_in.is(PyKind::Int) || !L_in.is(PyKind::Float) || !length_at_an_end(L_in.as_float())) return make_float(b);
    return make_float(checked_at_an_end(b, wide_sine_coefficient(*a, L_in, n_in.as_int())));
  };
  if (!any_nonzero) return at_an_end(0.0);
  // Plain left-to-right addition: the guard below judges exactly this sum.
  Val sum = 0;
  for (const PyValue& t : terms) sum = sum + t;
  const double sizes = sizes_of(terms);
  const PyValue guarded = VQ_TRY(cancellation_guard(VQ_TRY(sum.result()), make_list(std::move(terms))));
  // Terms that nearly cancel leave the doubles few of the coefficient's
  // digits: it is worked out again.
  if (n_in.is(PyKind::Int) && loses_shown_digits(VQ_TRY(as_f64(guarded)), sizes)) {
    if (const std::optional<double> wide = wide_sine_coefficient(*a, L_in, n_in.as_int())) return make_float(*wide);
  }
  const PyValue b = VQ_TRY((2 / L * guarded).result());
  if (!b.is(PyKind::Float)) return b;
  return at_an_end(b.as_float());
}

namespace {

// b_n of one profile on one length for every n: (2/L) times a polynomial in
// 1/k = L/(n pi), one for cos(n pi) = 1 and one for -1, whose coefficients
// are polynomials in L with the profile's coefficients, exact fractions built
// by the moments' integration by parts. So b_n = sum over m of h_m / n^m,
// h_m = (2/L) total_m (L/pi)^m, and every b_n of a parity is exactly 0 where
// its totals are (the even n of a profile symmetric about L/2: x (1 - x) on
// [0, 1]).
struct ExactMoments {
  std::array<bool, 2> vanishing{};
  std::array<std::vector<wide::Wide>, 2> h;
};

ExactMoments exact_moments(const std::vector<double>& a, double L_in) {
  using namespace wide;
  const Rational L = Rational::from_double(L_in);
  const size_t size = a.size() + 1;
  ExactMoments out;
  Wide length;
  mpfr_set_d(length.raw(), L_in, MPFR_RNDN);
  const Wide ratio = length / pi(), scale = Wide(2L) / length;
  for (int odd = 0; odd < 2; ++odd) {
    const Rational c(odd ? -1 : 1);
    // The coefficients of (1/k)^i of S_j and C_j, i = 0 .. size - 1.
    std::vector<Rational> S(size), C(size), total(size);
    S[1] = Rational(1) - c;
    Rational power(1);
    for (size_t j = 0; j < a.size(); ++j) {
      if (j > 0) {
        const Rational J(static_cast<int64_t>(j));
        power = power * L;
        std::vector<Rational> next_S(size), next_C(size);
        for (size_t i = 0; i + 1 < size; ++i) {
          next_S[i + 1] = J * C[i];
          next_C[i + 1] = Rational(0) - J * S[i];
        }
        next_S[1] = next_S[1] - power * c;
        S = std::move(next_S);
        C = std::move(next_C);
      }
      const Rational aj = Rational::from_double(a[j]);
      for (size_t i = 0; i < size; ++i) total[i] = total[i] + aj * S[i];
    }
    out.vanishing[odd] = true;
    Wide ratio_power(1L);
    for (size_t m = 1; m < size; ++m) {
      out.vanishing[odd] = out.vanishing[odd] && total[m].is_zero();
      ratio_power = ratio_power * ratio;
      out.h[odd].push_back(scale * Wide(total[m]) * ratio_power);
    }
  }
  return out;
}

// b_n from the exact moments in 256 bits: 0 for a vanishing parity, the
// double nearest the polynomial in 1/n where it stands clear of its
// rounding; none where it may be a root of it.
std::optional<double> exact_moments_coefficient(const ExactMoments& moments, int64_t index) {
  using namespace wide;
  const int odd = index % 2 != 0 ? 1 : 0;
  if (moments.vanishing[odd]) return 0.0;
  Wide value, size, part;
  for (size_t m = moments.h[odd].size(); m-- > 0;) {
    mpfr_add(value.raw(), value.raw(), moments.h[odd][m].raw(), MPFR_RNDN);
    mpfr_div_si(value.raw(), value.raw(), static_cast<long>(index), MPFR_RNDN);
    mpfr_abs(part.raw(), moments.h[odd][m].raw(), MPFR_RNDN);
    mpfr_add(size.raw(), size.raw(), part.raw(), MPFR_RNDN);
    mpfr_div_si(size.raw(), size.raw(), static_cast<long>(index), MPFR_RNDN);
  }
  mpfr_mul_2si(size.raw(), size.raw(), -200, MPFR_RNDN);
  if (mpfr_cmpabs(value.raw(), size.raw()) <= 0) return std::nullopt;
  return nearest_double(value);
}

}  // namespace

struct SineCoefficients::Kept {
  std::string key;
  // b_n at index n - 1, with the work steps it took.
  std::vector<std::optional<std::pair<PyResult, uint64_t>>> values;
  // The profile and length as doubles, when they are floats.
  std::optional<std::pair<std::vector<double>, double>> floats;
  // Made at the first coefficient whose terms cancel.
  std::optional<ExactMoments> exact;
};

namespace {

// fourier_sine_coefficients in doubles, for a profile of floats on a float
// length: the same operations in the same order, so the same roundings, and
// the count of the work steps they take (2 for k, 2 for the first moment, 7
// for each further pair of moments, 1 for each term, and past a term that is
// not zero 1 for each sum and 2 for the factor 2/L). None, at once, at
// anything but an ordinary finite value and where the guard refuses the sum:
// the general form then meets it.
std::optional<SineCoefficients::KeptFloat> float_sine_coefficient(const std::vector<double>& a, double L,
                                                                  int64_t index, SineCoefficients::Kept& kept) {
  const double n = static_cast<double>(index);
  const double k = (n * std::numbers::pi) / L;
  const double c = index % 2 != 0 ? -1.0 : 1.0;
  double S = (1 - c) / k;
  double C = 0.0;
  uint64_t work = 4;
  std::vector<double> terms;
  terms.reserve(a.size());
  bool any_nonzero = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i > 0) {
      const double j = static_cast<double>(i);
      // pow's overflow is an error of the general form.
      const double power = std::pow(L, j);
      if (!std::isfinite(power)) return std::nullopt;
      const double next_S = -power * c / k + (j / k) * C;
      C = (static_cast<double>(-static_cast<int64_t>(i)) / k) * S;
      S = next_S;
      work += 7;
    }
    const double term = a[i] * S;
    if (!std::isfinite(term) || !std::isfinite(S) || !std::isfinite(C)) return std::nullopt;
    terms.push_back(term);
    ++work;
    any_nonzero = any_nonzero || term != 0.0;
  }
  // On a length at an end of the doubles, as the general form checks it.
  const auto at_an_end = [&](double b) {
    if (!length_at_an_end(L)) return b;
    return checked_at_an_end(b, wide_sine_coefficient(a, L, index));
  };
  if (!any_nonzero) return SineCoefficients::KeptFloat{at_an_end(0.0), work};
  double sum = 0.0;
  std::vector<PyValue> values;
  values.reserve(terms.size());
  for (double t : terms) {
    sum = sum + t;
    values.push_back(make_float(t));
  }
  work += terms.size();
  // The guard as the general form calls it.
  double sizes = 0.0;
  for (double t : terms) sizes += std::fabs(t);
  const PyResult guarded = cancellation_guard(make_float(sum), make_list(std::move(values)));
  if (!guarded.ok() || !guarded.value().is(PyKind::Float)) return std::nullopt;
  // A sum whose terms nearly cancel is worked out again wide, as the
  // general form does, after the same steps.
  if (loses_shown_digits(guarded.value().as_float(), sizes)) {
    if (!kept.exact) kept.exact = exact_moments(a, L);
    std::optional<double> wide = exact_moments_coefficient(*kept.exact, index);
    if (!wide) wide = wide_sine_coefficient(a, L, index);
    if (wide) return SineCoefficients::KeptFloat{*wide, work};
  }
  const double b = 2 / L * guarded.value().as_float();
  if (!std::isfinite(b)) return std::nullopt;
  return SineCoefficients::KeptFloat{at_an_end(b), work + 2};
}

// A series has at most 500 terms; a single coefficient is not kept.
constexpr int64_t kMostKeptIndex = 500;
// The profiles of one series (the wave's displacement and velocity) and of
// the answers a figure asks for between them.
constexpr size_t kKeptProfiles = 4;

}  // namespace

SineCoefficients::SineCoefficients(PyValue coeffs, PyValue L, std::shared_ptr<Kept> kept)
    : coeffs_(std::move(coeffs)), L_(std::move(L)), kept_(std::move(kept)) {}

PyResult SineCoefficients::operator()(const PyValue& n) const {
  if (kept_ == nullptr || !n.is(PyKind::Int) || n.as_int() < 1 || n.as_int() > kMostKeptIndex)
    return fourier_sine_coefficients(coeffs_, L_, n);
  const size_t index = static_cast<size_t>(n.as_int() - 1);
  if (index < kept_->values.size() && kept_->values[index] && count_work_steps(kept_->values[index]->second))
    return kept_->values[index]->first;
  const uint64_t before = work_steps_taken();
  PyResult b = fourier_sine_coefficients(coeffs_, L_, n);
  // A value computed up to the work limit is not the coefficient's own.
  if (work_steps_left() > 0) {
    if (index >= kept_->values.size()) kept_->values.resize(index + 1);
    kept_->values[index] = std::pair{b, work_steps_taken() - before};
  }
  return b;
}

std::optional<SineCoefficients::KeptFloat> SineCoefficients::kept_float(int64_t n) const {
  if (kept_ == nullptr || n < 1 || n > kMostKeptIndex) return std::nullopt;
  const size_t index = static_cast<size_t>(n - 1);
  if (index < kept_->values.size() && kept_->values[index]) {
    const std::pair<PyResult, uint64_t>& b = *kept_->values[index];
    if (!b.first.ok() || !b.first.value().is(PyKind::Float) || !std::isfinite(b.first.value().as_float()))
      return std::nullopt;
    return KeptFloat{b.first.value().as_float(), b.second};
  }
  if (!kept_->floats) return std::nullopt;
  const std::optional<KeptFloat> b = float_sine_coefficient(kept_->floats->first, kept_->floats->second, n, *kept_);
  if (!b) return std::nullopt;
  if (index >= kept_->values.size()) kept_->values.resize(index + 1);
  kept_->values[index] = std::pair{PyResult(make_float(b->value)), b->steps};
  return b;
}

SineCoefficients kept_sine_coefficients(const PyValue& coeffs, const PyValue& L) {
  const bool keyed = coeffs.is(PyKind::List) && (L.is(PyKind::Float) || L.is(PyKind::Int));
  const PyValue parts[] = {coeffs, L};
  std::optional<std::string> key = keyed ? exact_inputs_key("sine coefficients", parts) : std::nullopt;
  if (!key) return SineCoefficients(coeffs, L, nullptr);
  thread_local std::vector<std::shared_ptr<SineCoefficients::Kept>> kept;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i]->key != *key) continue;
    // The latest used last, so that the table forgets the least recent.
    std::shared_ptr<SineCoefficients::Kept> found = kept[i];
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    kept.push_back(found);
    return SineCoefficients(coeffs, L, std::move(found));
  }
  if (kept.size() >= kKeptProfiles) kept.erase(kept.begin());
  auto entry =
      std::make_shared<SineCoefficients::Kept>(SineCoefficients::Kept{std::move(*key), {}, std::nullopt, std::nullopt});
  if (L.is(PyKind::Float)) {
    std::vector<double> a;
    ListBox& list = coeffs.list();
    SharedBorrow read(list.borrow);
    for (const PyValue& v : list.items) {
      if (!v.is(PyKind::Float)) break;
      a.push_back(v.as_float());
    }
    if (a.size() == list.items.size()) entry->floats = std::pair{std::move(a), L.as_float()};
  }
  kept.push_back(std::move(entry));
  return SineCoefficients(coeffs, L, kept.back());
}

}  // namespace vq
