// The linear-system helper: e^(At) x0 by scaling and squaring.
#include "handwritten/linear_system.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "engine/typed_numbers.h"
#include "handwritten/complex_mp.h"
#include "handwritten/de_frame.h"
#include "numeric/mpprec.h"
#include "numeric/mpwork.h"
#include "numeric/pympf.h"
#include "numeric/pympf/context.h"
#include "py/convert.h"
#include "py/kept.h"
#include "py/pyfrac.h"

namespace vq::handwritten {

namespace {

constexpr size_t kMaxSize = 6;
constexpr int kWorkBits = 133;
constexpr double kMostNormAtWorkBits = 0x1p40;
constexpr int kMaxTerms = 399;
constexpr const char* kNotFinite = "the result is not finite (it overflows)";

// An n x n matrix of working cells, row by row.
struct CellMatrix {
  size_t n = 0;
  std::vector<MpCell> cells;
  MpCell& at(size_t i, size_t j) { return cells[i * n + j]; }
  const MpCell& at(size_t i, size_t j) const { return cells[i * n + j]; }
};

// The n x n matrix with every entry v.
CellMatrix repeat_value(const MpCell& v, size_t n) { return CellMatrix{n, std::vector<MpCell>(n * n, v)}; }

// R = P Q with each entry summed from `zero` in ascending k; R is neither P
// nor Q. Never fails.
void matrix_multiply(MpRun& run, const MpCell& zero, const CellMatrix& P, const CellMatrix& Q, CellMatrix& R,
                     MpCell& product) {
  const size_t n = P.n;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      MpCell& acc = R.at(i, j);
      mp_cell_copy(acc, zero);
      for (size_t k = 0; k < n; ++k) {
        run.mul(product, P.at(i, k), Q.at(k, j));
        run.add(acc, acc, product);
      }
    }
  }
}

// The larger of the running maximum and x; a NaN x never replaces it.
double max_skipping_nan(double running, double x) { return x > running ? x : running; }

// e^(A t) for the n x n entries of A and t, by 2^-squarings A t summed as a
// Taylor series until a term's entries fall below the run's precision, then
// squared `squarings` times.
PyResultOf<CellMatrix> exponential_of(MpRun& run, const std::vector<MpCell>& entries, size_t n, const MpCell& tmp,
                                      int squarings) {
  const MpCell zero = mp_cell(0.0);
  const MpCell one = mp_cell(1.0);
  const MpCell h = mp_cell(std::ldexp(1.0, -squarings));

  CellMatrix M = repeat_value(zero, n);
  for (size_t i = 0; i < n * n; ++i) {
    run.mul(M.cells[i], entries[i], tmp);
    run.mul(M.cells[i], M.cells[i], h);
  }

  CellMatrix S = repeat_value(zero, n);
  for (size_t i = 0; i < n; ++i) mp_cell_copy(S.at(i, i), one);
  CellMatrix T = S;
  CellMatrix next = S;
  MpCell product = mp_cell(0.0);
  const double small = std::ldexp(1.0, -4 - static_cast<int>(run.bits()));
  for (int k = 1; k <= kMaxTerms; ++k) {
    matrix_multiply(run, zero, T, M, next, product);
    std::swap(T, next);
    const MpCell kv = mp_cell(k);
    double mx = 0.0;
    for (MpCell& entry : T.cells) {
      if (!run.div(entry, entry, kv)) return py_zero_division();
      mx = max_skipping_nan(mx, std::fabs(mpf_to_f64(entry.raw())));
    }
    for (size_t i = 0; i < n * n; ++i) run.add(S.cells[i], S.cells[i], T.cells[i]);
    if (mx <= small) break;
  }
  for (int i = 0; i < squarings; ++i) {
    matrix_multiply(run, zero, S, S, next, product);
    std::swap(S, next);
  }
  return S;
}

// The same of A's entries and t as doubles.
PyResultOf<CellMatrix> exponential(MpRun& run, const std::vector<double>& entries, size_t n, double tv,
                                   int squarings) {
  std::vector<MpCell> cells;
  cells.reserve(entries.size());
  for (double e : entries) cells.push_back(mp_cell(e));
  return exponential_of(run, cells, n, mp_cell(tv), squarings);
}

// The exponential as it depends on its inputs: every bit of A's entries and
// of t (a negative zero is not a zero), and the precision.
struct ExponentialKey {
  std::vector<uint64_t> entries;
  uint64_t t = 0;
  uint64_t precision = 0;
  friend bool operator==(const ExponentialKey&, const ExponentialKey&) = default;
};

// A figure asks for the solution at many starting vectors with A and t
// unchanged: while figures run the model the exponentials of the last few
// matrices and times are kept, each costing the series and squarings of up
// to a few thousand operations.
constexpr size_t kKeptExponentials = 4;

PyResultOf<CellMatrix> kept_exponential(MpRun& run, const std::vector<double>& entries, size_t n, double tv,
                                        int squarings) {
  if (!answers_may_be_kept()) return exponential(run, entries, n, tv, squarings);
  thread_local KeptResults<ExponentialKey, CellMatrix, kKeptExponentials> kept;
  ExponentialKey key{{}, std::bit_cast<uint64_t>(tv), current_mp_prec()};
  key.entries.reserve(entries.size());
  for (double e : entries) key.entries.push_back(std::bit_cast<uint64_t>(e));
  if (std::optional<CellMatrix> S = kept.take(key)) return std::move(*S);
  const uint64_t before = work_steps_taken();
  PyResultOf<CellMatrix> S = exponential(run, entries, n, tv, squarings);
  if (S.ok()) kept.keep(std::move(key), *S, work_steps_taken() - before);
  return S;
}

// The value of a number as it was typed: a float by the text it was given
// as where that said more than its double (typed_reading), else by its
// shortest decimal (1e-17 is 10^-17, not the double 1.0000000000000000715e-17);
// any other number exactly (as_rational); nothing for anything else.
std::optional<Rational> typed_value(const PyValue& v) {
  if (!v.is(PyKind::Float)) return as_rational(v);
  if (std::optional<Rational> typed = typed_reading(v)) return typed;
  return rational_from_float_repr(v.as_float());
}

// Whether a number is a float among the subnormals, whose double keeps few
// of the digits typed.
bool subnormal_input(const PyValue& v) {
  if (!v.is(PyKind::Float)) return false;
  const double x = v.as_float();
  return x != 0.0 && std::fabs(x) < DBL_MIN;
}

// The components of e^(A t) x0 at the typed values of A, x0 and t, each the
// double nearest its value, where the series at two widths far apart settles
// every one: the wider's value, whose error the narrower's distance from it
// bounds, lies within 2^-70 of its size (or both are exactly 0). Worked out
// at the width of the doubles' run and twice it, and again twice as wide
// while a component is left open, up to kWidestTypedBits; nothing past
// it (a component that is 0 as typed but not term by term stays open at
// every width), or where an input has no typed value.
constexpr uint64_t kWidestTypedBits = 4400;

std::optional<std::vector<double>> typed_components(const std::vector<std::vector<PyValue>>& a,
                                                    const std::vector<PyValue>& x, const PyValue& t, size_t n,
                                                    uint64_t first_bits, int squarings) {
  std::vector<Rational> entries, start;
  for (const std::vector<PyValue>& row : a) {
    for (const PyValue& v : row) {
      std::optional<Rational> q = typed_value(v);
      if (!q) return std::nullopt;
      entries.push_back(std::move(*q));
    }
  }
  for (const PyValue& v : x) {
    std::optional<Rational> q = typed_value(v);
    if (!q) return std::nullopt;
    start.push_back(std::move(*q));
  }
  const std::optional<Rational> time = typed_value(t);
  if (!time) return std::nullopt;
  // The components at one width, as cells of that width.
  const auto at_width = [&](uint64_t bits) -> std::optional<std::vector<MpCell>> {
    MpRun run(bits);
    std::vector<MpCell> cells(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) run.rational(cells[i], entries[i]);
    MpCell tmp;
    run.rational(tmp, *time);
    const PyResultOf<CellMatrix> S = exponential_of(run, cells, n, tmp, squarings);
    if (!S.ok()) return std::nullopt;
    std::vector<MpCell> out(n, mp_cell(0.0)), x_mp(n);
    for (size_t j = 0; j < n; ++j) run.rational(x_mp[j], start[j]);
    MpCell term = mp_cell(0.0);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        run.mul(term, S->at(i, j), x_mp[j]);
        run.add(out[i], out[i], term);
      }
    }
    return out;
  };
  std::optional<std::vector<MpCell>> narrow = at_width(first_bits);
  for (uint64_t bits = 2 * first_bits; narrow && bits <= kWidestTypedBits; bits *= 2) {
    std::optional<std::vector<MpCell>> wide = at_width(bits);
    if (!wide) return std::nullopt;
    std::vector<double> d(n);
    bool settled = true;
    MpCell gap(64);
    for (size_t i = 0; i < n && settled; ++i) {
      mpfr_srcptr u = (*narrow)[i].raw(), v = (*wide)[i].raw();
      if (mpfr_zero_p(u) && mpfr_zero_p(v)) {
        d[i] = 0.0;
        continue;
      }
      mpfr_sub(gap.raw(), u, v, MPFR_RNDU);
      mpfr_abs(gap.raw(), gap.raw(), MPFR_RNDU);
      mpfr_mul_2si(gap.raw(), gap.raw(), 70, MPFR_RNDU);
      settled = mpfr_regular_p(v) && mpfr_cmpabs(gap.raw(), v) <= 0;
      d[i] = mpfr_get_d(v, MPFR_RNDN);
    }
    if (settled) return d;
    narrow = std::move(wide);
  }
  return std::nullopt;
}

}  // namespace

PyResult linear_system_solution(const PyValue& A, const PyValue& x0, const PyValue& t) {
  const double tv = VQ_TRY(require_finite_number(t));

  std::vector<std::vector<PyValue>> a;
  for (const PyValue& row : VQ_TRY(iter_values(A))) a.push_back(VQ_TRY(iter_values(row)));
  const size_t n = a.size();
  bool square = 1 <= n && n <= kMaxSize;
  for (const std::vector<PyValue>& row : a) square = square && row.size() == n;
  if (!square) return py_value_error("A must be square, of size 1 to 6");
  const std::vector<PyValue> x = VQ_TRY(iter_values(x0));
  if (x.size() != n) return py_value_error("x0 needs one entry per row of A");

  MpPrecisionGuard guard;
  VQ_TRY(mp_enter_precision("workprec", make_int(kWorkBits)));

  double norm = 0.0;
  std::vector<double> entries;
  entries.reserve(n * n);
  for (const std::vector<PyValue>& row : a) {
    double r = 0.0;
    for (const PyValue& entry : row) {
      entries.push_back(VQ_TRY(as_f64(entry)));
      r += std::fabs(entries.back() * tv);
    }
    norm = max_skipping_nan(norm, r);
  }
  // Beyond half the double range the count of squarings would itself
  // overflow; such a norm overflows the exponential in any case that matters.
  if (!std::isfinite(norm) || norm > DBL_MAX / 2) return py_value_error(kNotFinite);
  // Each squaring doubles the error the series left, so that the result
  // carries about norm times the working epsilon: an oscillation of
  // 1e297 radians keeps no digit at 133 bits. Beyond 2^40 the work goes at
  // as many more bits as the norm has.
  if (norm > kMostNormAtWorkBits) {
    const int extra = static_cast<int>(std::ceil(std::log2(norm)));
    VQ_TRY(mp_enter_precision("workprec", make_int(kWorkBits + extra)));
  }
  // The series and the squarings run on working storage, each operation
  // rounded as the runtime's operators round it at this precision.
  MpRun run(current_mp_prec());
  const MpCell zero = mp_cell(0.0);
  int squarings = 0;
  if (norm > 0.5) {
    const double s = std::ceil(std::log2(2 * norm));
    squarings = s > INT_MAX ? INT_MAX : static_cast<int>(s);
  }
  const CellMatrix S = VQ_TRY(kept_exponential(run, entries, n, tv, squarings));

  std::vector<MpCell> x_mp;
  x_mp.reserve(n);
  for (const PyValue& xj : x) x_mp.push_back(mp_cell(VQ_TRY(as_f64(xj))));
  std::vector<double> d(n);
  // A component every one of whose terms is exactly zero (t = 0 with a zero
  // entry of x0, or an entry of e^(At) that stays exactly zero) is a true
  // zero: nothing cancelled there, so it is no cause for refusal.
  std::vector<bool> exact_zero(n, true);
  double W = 0.0;
  MpCell xi = mp_cell(0.0);
  MpCell term = mp_cell(0.0);
  for (size_t i = 0; i < n; ++i) {
    mp_cell_copy(xi, zero);
    double w = 0.0;
    for (size_t j = 0; j < n; ++j) {
      run.mul(term, S.at(i, j), x_mp[j]);
      run.add(xi, xi, term);
      w += std::fabs(mpf_to_f64(term.raw()));
      if (!mpfr_zero_p(term.raw())) exact_zero[i] = false;
    }
    d[i] = mpf_to_f64(xi.raw());
    W = max_skipping_nan(W, w);
  }
  // A component tiny beside the others may be the rounding of terms that
  // cancel, or of inputs whose doubles are not what was typed (t = 1e-17
  // gives x2 = -2e-17 beside x1 = 1, t = 1.5707963267948966 x1 = 1.92e-17),
  // and an input among the subnormals keeps few of the digits typed (t =
  // 5e-324 is read as 4.94e-324): the solution is then worked out again from
  // the typed values, wider, and stands where that settles every component.
  bool typed_values_needed = subnormal_input(t);
  for (const std::vector<PyValue>& row : a)
    for (const PyValue& v : row) typed_values_needed = typed_values_needed || subnormal_input(v);
  for (const PyValue& v : x) typed_values_needed = typed_values_needed || subnormal_input(v);
  for (size_t i = 0; i < n; ++i) typed_values_needed = typed_values_needed || (!exact_zero[i] && std::fabs(d[i]) < 1e-6 * W);
  if (typed_values_needed) {
    const std::optional<std::vector<double>> typed = typed_components(a, x, t, n, current_mp_prec(), squarings);
    if (!typed) return py_value_error("a component is lost to cancellation (it is near zero)");
    d = *typed;
  }
  const std::vector<double> rounded = VQ_TRY(round_results(d));
  std::vector<std::pair<PyValue, PyValue>> items;
  items.emplace_back(make_str("x"), make_list(float_values(rounded)));
  items.emplace_back(make_str("x1"), make_float(rounded[0]));
  return make_dict(std::move(items));
}

}  // namespace vq::handwritten

namespace vq {

PyResult linear_system_solution_helper(HelperArgs args) {
  const PyValue t = args.size() == 3 ? helper_arg_or_none(args, 2) : make_none();
  return handwritten::linear_system_solution(helper_arg_or_none(args, 0), helper_arg_or_none(args, 1), t);
}

}  // namespace vq
