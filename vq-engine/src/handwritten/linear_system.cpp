// The linear-system helper: e^(At) x0 by scaling and squaring.
#include "handwritten/linear_system.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "handwritten/complex_mp.h"
#include "handwritten/de_frame.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/context.h"
#include "py/arith.h"
#include "py/convert.h"
#include "py/kept.h"

namespace vq::handwritten {

namespace {

using Matrix = std::vector<std::vector<PyValue>>;

constexpr size_t kMaxSize = 6;
constexpr int kWorkBits = 133;
constexpr int kMaxTerms = 399;
constexpr const char* kNotFinite = "the result is not finite (it overflows)";

std::vector<PyValue> repeat_value(const PyValue& v, size_t n) { return std::vector<PyValue>(n, v); }
Matrix repeat_row(const std::vector<PyValue>& row, size_t n) { return Matrix(n, row); }
Matrix clone_matrix(const Matrix& M) { return M; }

// P Q with each entry summed from `zero` in ascending k.
PyResultOf<Matrix> matrix_multiply(const PyValue& zero, size_t n, const Matrix& P, const Matrix& Q) {
  Matrix R = repeat_row(repeat_value(zero, n), n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      PyValue acc = zero;
      for (size_t k = 0; k < n; ++k) acc = VQ_TRY(py_add(acc, VQ_TRY(py_mul(P[i][k], Q[k][j]))));
      R[i][j] = std::move(acc);
    }
  }
  return R;
}

// The larger of the running maximum and x; a NaN x never replaces it.
double max_skipping_nan(double running, double x) { return x > running ? x : running; }

// e^(At) for the scaled matrix: the Taylor series of (A t h) summed until
// its terms fall below the working precision, then squared `squarings`
// times (h = 2^-squarings).
PyResultOf<Matrix> exponential_by_series(const Matrix& a, const PyValue& tmp, const PyValue& h, int squarings,
                                         const PyValue& zero, const PyValue& one) {
  const size_t n = a.size();
  Matrix M = repeat_row(repeat_value(zero, n), n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) M[i][j] = VQ_TRY(py_mul(VQ_TRY(py_mul(VQ_TRY(number_to_mpf(a[i][j])), tmp)), h));
  }

  Matrix S = repeat_row(repeat_value(zero, n), n);
  for (size_t i = 0; i < n; ++i) S[i][i] = one;
  Matrix T = clone_matrix(S);
  const double small = std::ldexp(1.0, -4 - static_cast<int>(current_mp_prec()));
  for (int k = 1; k <= kMaxTerms; ++k) {
    T = VQ_TRY(matrix_multiply(zero, n, T, M));
    const PyValue kv = VQ_TRY(number_to_mpf(make_int(k)));
    double mx = 0.0;
    for (std::vector<PyValue>& row : T) {
      for (PyValue& entry : row) {
        entry = VQ_TRY(py_truediv(entry, kv));
        mx = max_skipping_nan(mx, std::fabs(VQ_TRY(as_f64(entry))));
      }
    }
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) S[i][j] = VQ_TRY(py_add(S[i][j], T[i][j]));
    }
    if (mx <= small) break;
  }
  for (int i = 0; i < squarings; ++i) S = VQ_TRY(matrix_multiply(zero, n, S, S));
  return S;
}

// The last exponentials e^(At) of this thread, by the bits of t and of A's
// entries row by row. The exponential depends only on those doubles (every
// entry reaches the working precision through its double), so a run at the
// same A and t, the check's second run or a figure's next starting point,
// takes it instead of summing the series again. There is room for the 17
// times of a phase portrait's time grid.
using KeptExponentials = KeptResults<std::vector<uint64_t>, Matrix, 24>;

KeptExponentials& kept_exponentials() {
  thread_local KeptExponentials kept;
  return kept;
}

// Only called once every entry has read as a double.
std::vector<uint64_t> exponential_key(const Matrix& a, double t) {
  std::vector<uint64_t> key{std::bit_cast<uint64_t>(t)};
  for (const std::vector<PyValue>& row : a)
    for (const PyValue& entry : row) key.push_back(std::bit_cast<uint64_t>(as_f64(entry).value()));
  return key;
}

}  // namespace

PyResult linear_system_solution(const PyValue& A, const PyValue& x0, const PyValue& t) {
  const double tv = VQ_TRY(require_finite_number(t));

  Matrix a;
  for (const PyValue& row : VQ_TRY(iter_values(A))) a.push_back(VQ_TRY(iter_values(row)));
  const size_t n = a.size();
  bool square = 1 <= n && n <= kMaxSize;
  for (const std::vector<PyValue>& row : a) square = square && row.size() == n;
  if (!square) return py_value_error("A must be square, of size 1 to 6");
  const std::vector<PyValue> x = VQ_TRY(iter_values(x0));
  if (x.size() != n) return py_value_error("x0 needs one entry per row of A");

  MpPrecisionGuard guard;
  VQ_TRY(mp_enter_precision("workprec", make_int(kWorkBits)));
  const PyValue zero = VQ_TRY(number_to_mpf(make_int(0)));
  const PyValue one = VQ_TRY(number_to_mpf(make_int(1)));
  const PyValue tmp = VQ_TRY(number_to_mpf(make_float(tv)));

  double norm = 0.0;
  for (const std::vector<PyValue>& row : a) {
    double r = 0.0;
    for (const PyValue& entry : row) r += std::fabs(VQ_TRY(as_f64(entry)) * tv);
    norm = max_skipping_nan(norm, r);
  }
  // Beyond half the double range the count of squarings would itself
  // overflow; such a norm overflows the exponential in any case that matters.
  if (!std::isfinite(norm) || norm > DBL_MAX / 2) return py_value_error(kNotFinite);
  int squarings = 0;
  if (norm > 0.5) {
    const double s = std::ceil(std::log2(2 * norm));
    squarings = s > INT_MAX ? INT_MAX : static_cast<int>(s);
  }
  const PyValue h = VQ_TRY(number_to_mpf(make_float(std::ldexp(1.0, -squarings))));

  std::vector<uint64_t> key = exponential_key(a, tv);
  Matrix S;
  if (std::optional<Matrix> kept = kept_exponentials().take(key)) {
    S = std::move(*kept);
  } else {
    const uint64_t steps_before = work_steps_taken();
    S = VQ_TRY(exponential_by_series(a, tmp, h, squarings, zero, one));
    kept_exponentials().keep(std::move(key), S, work_steps_taken() - steps_before);
  }

  std::vector<PyValue> x_mp;
  x_mp.reserve(n);
  for (const PyValue& xj : x) x_mp.push_back(VQ_TRY(number_to_mpf(xj)));
  std::vector<double> d(n);
  double W = 0.0;
  for (size_t i = 0; i < n; ++i) {
    PyValue xi = zero;
    double w = 0.0;
    for (size_t j = 0; j < n; ++j) {
      const PyValue term = VQ_TRY(py_mul(S[i][j], x_mp[j]));
      xi = VQ_TRY(py_add(xi, term));
      w += std::fabs(VQ_TRY(as_f64(term)));
    }
    d[i] = VQ_TRY(as_f64(xi));
    W = max_skipping_nan(W, w);
  }
  for (double di : d) {
    if (std::fabs(di) < 1e-6 * W) return py_value_error("a component is lost to cancellation (it is near zero)");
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
