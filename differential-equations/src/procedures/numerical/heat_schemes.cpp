// Steps of the heat equation u_t = alpha u_xx on a grid whose two ends are
// held fixed: the explicit forward-time centred-space scheme, and the
// Crank-Nicolson scheme, whose every step is a tridiagonal solve by the
// Thomas algorithm. Every new value comes from the previous time level only.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/numerical/exact_steps.h"
#include "procedures/numerical/numerical.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/kept.h"

namespace vq {

namespace {

using Grid = std::vector<Val>;

// float() of one grid value, so that integer grid values compute as floats.
Val float_of(const PyValue& v) { return to_float(v); }

// The grid values as floats, after the tests both schemes share; nothing
// when they fail (the error is returned).
PyResultOf<Grid> checked_grid(const PyValue& u, const Val& r, const Val& n) {
  if (VQ_TRY(is_true(Val(py_len(u)) < 3))) return py_value_error("give at least 3 grid values");
  if (VQ_TRY(is_true(r <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 1000))))
    return py_value_error("needs r > 0 and 1 <= n <= 1000");
  const std::vector<PyValue> values = VQ_TRY(iter_values(u));
  Grid grid;
  grid.reserve(values.size());
  for (const PyValue& v : values) grid.push_back(VQ_TRY(float_of(v)));
  return grid;
}

// The grid as the answer gives it: every value rounded to 12 digits.
Val shown_grid(const Grid& grid) {
  std::vector<PyValue> out;
  out.reserve(grid.size());
  for (const Val& v : grid) {
    // finite_result's rounding, found in doubles where that is sure (a zero
    // of either sign shows as 0.0).
    std::optional<double> fast;
    if (v.ok() && v.value().is(PyKind::Float)) {
      const double x = v.value().as_float();
      fast = x == 0 ? std::optional<double>(0.0) : twelve_digits_in_doubles(x);
    }
    out.push_back(fast ? make_float(*fast) : VQ_TRY(finite_result(v)));
  }
  return make_list(std::move(out));
}

// max(|u_i|) as the built-in finds it: the earlier value kept on ties.
Val largest_magnitude(const Grid& grid) {
  std::vector<PyValue> sizes;
  sizes.reserve(grid.size());
  for (const Val& v : grid) sizes.push_back(VQ_TRY(abs_value(v)));
  return py_min_max(sizes, true);
}

// Grid values as floats, for the steps that go in doubles.
std::vector<double> doubles_of(const Grid& grid) {
  std::vector<double> out;
  out.reserve(grid.size());
  for (const Val& v : grid) out.push_back(v.value().as_float());
  return out;
}

Grid values_of(const std::vector<double>& grid) {
  Grid out;
  out.reserve(grid.size());
  for (double v : grid) out.push_back(v);
  return out;
}

// A grid the steps may take in doubles: a float ratio, every value a float.
bool all_floats(const Grid& grid, const Val& r) {
  if (!r.value().is(PyKind::Float)) return false;
  for (const Val& v : grid)
    if (!v.value().is(PyKind::Float)) return false;
  return true;
}

// The size past which an explicit run has blown up: 1e100, or for a grid
// that starts beyond it, the largest magnitude it starts with (and a little
// more, for the steps' rounding). A ratio r <= 1/2 makes every new value a
// weighted mean of old ones, which never passes the start's largest: a grid
// of 1e300 is no blow-up.
double blow_up_size(const std::vector<double>& start) {
  double largest = 0.0;
  for (const double v : start) largest = std::max(largest, std::fabs(v));
  return std::max(1e100, largest * (1 + 0x1p-40));
}

// One explicit step through the runtime's operations: the new grid, or the
// first error of the step.
PyResultOf<Grid> ftcs_step(const Grid& grid, const Val& r, double watch) {
  const size_t N = grid.size();
  Grid next;
  next.reserve(N);
  next.push_back(grid[0]);
  for (size_t i = 1; i + 1 < N; ++i)
    next.push_back(VQ_TRY(grid[i] + r * ((grid[i + 1] - 2 * grid[i]) + grid[i - 1])));
  next.push_back(grid[N - 1]);
  // The held ends count too, as the sizes the start's largest is of.
  if (VQ_TRY(is_true(Val(watch) < largest_magnitude(next)))) {
    // For r <= 1/2 a new value is a weighted mean of old ones and never
    // passes the start's largest: what passed it is 2 u[i] or a difference
    // beyond the largest double, near the doubles' end. The mean's own form
    // meets no such sum.
    if (!VQ_TRY(is_true(r <= 0.5))) return py_value_error("the scheme blew up (unstable for r > 1/2)");
    const Val middle = 1 - 2 * r;
    for (size_t i = 1; i + 1 < N; ++i) next[i] = VQ_TRY(r * grid[i - 1] + middle * grid[i] + r * grid[i + 1]);
    if (VQ_TRY(is_true(Val(watch) < largest_magnitude(next)))) {
      return py_value_error("a value of the run lies beyond the largest number this program can represent");
    }
  }
  return next;
}

// Two doubles taken at once: each operation on a pair rounds each half as it
// rounds a double on its own, so a pair of points' steps give the doubles of
// two steps of one point.
using DoublePair = double __attribute__((vector_size(16)));
using BitsPair = uint64_t __attribute__((vector_size(16)));

template <class T>
T splat(double x) {
  if constexpr (std::is_same_v<T, double>) {
    return x;
  } else {
    return T{x, x};
  }
}

template <class T>
T load_at(const double* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store_at(double* p, const T& v) {
  std::memcpy(p, &v, sizeof v);
}

double magnitude(double x) { return std::fabs(x); }
DoublePair magnitude(DoublePair x) {
  constexpr uint64_t no_sign = ~(uint64_t{1} << 63);
  return reinterpret_cast<DoublePair>(reinterpret_cast<BitsPair>(x) & BitsPair{no_sign, no_sign});
}

// ftcs_step in doubles on float values: the same operations in the same
// order, so the same roundings, and the same count of work steps (5 for each
// interior value, one comparison for each value after the first in the
// search for the largest size, and its test). False, with nothing counted
// and the grid unchanged, when the step blows up (a value past `watch`,
// blow_up_size) or the work budget might not allow it: ftcs_step then takes
// it again. `next` is of the grid's size.
// The points go two at a time. A size that is NaN never counts as the
// largest, and a first value's NaN makes the largest NaN, in any order.
bool float_ftcs_step(std::vector<double>& grid, std::vector<double>& next, double r, double watch) {
  const size_t N = grid.size();
  const double* g = grid.data();
  double* out = next.data();
  out[0] = g[0];
  out[N - 1] = g[N - 1];
  double largest = std::max(std::fabs(g[0]), std::fabs(g[N - 1]));
  const auto value_at = [&](auto pick, size_t i) {
    using T = decltype(pick);
    return load_at<T>(g + i) +
           splat<T>(r) * ((load_at<T>(g + i + 1) - splat<T>(2) * load_at<T>(g + i)) + load_at<T>(g + i - 1));
  };
  size_t i = 1;
  DoublePair largest_pair = splat<DoublePair>(largest);
  for (; i + 2 < N; i += 2) {
    const DoublePair v = value_at(DoublePair{}, i);
    store_at(out + i, v);
    const DoublePair size = magnitude(v);
    largest_pair = largest_pair < size ? size : largest_pair;
  }
  largest = std::max({largest, largest_pair[0], largest_pair[1]});
  for (; i + 1 < N; ++i) {
    out[i] = value_at(0.0, i);
    largest = std::max(largest, std::fabs(out[i]));
  }
  if (watch < largest || !count_work_steps(5 * (N - 2) + N)) return false;
  // The new grid takes the old one's place.
  grid.swap(next);
  return true;
}

// The error of an explicit run's grid against the exact steps from the grid
// and ratio as typed: d, its known part (the typed values' distance from
// their doubles and the rounding errors of every sum, Knuth's two sums), and
// B, a bound on the rest (the products' rounding). The scheme is linear, so
// both follow it exactly: d by the step itself, B by its entry-wise size.
struct GridRounding {
  std::vector<double> d, bound, next_d, next_bound;
  bool reliable = true;
};

// ftcs_step in doubles with its rounding tracked: the same doubles, counted
// the same; false, with nothing counted or changed, where float_ftcs_step
// would refuse the step or a value passes 1e100. Every rounding of the step is known exactly (two
// sums and a product), so the bound holds only the ratio's offset against
// the grid's own error, and d's own rounding.
bool tracked_ftcs_step(std::span<double> grid, std::vector<double>& next, GridRounding& e, double r,
                       double r_offset, bool count = true) {
  const size_t N = grid.size();
  const double spread = std::fabs(1 - 2 * r) + 2 * std::fabs(r);
  next[0] = grid[0];
  for (size_t i = 1; i + 1 < N; ++i) {
    const double twice = 2 * grid[i];
    const double s1 = grid[i + 1] - twice;
    const double s2 = s1 + grid[i - 1];
    const double p = r * s2;
    const double v = grid[i] + p;
    next[i] = v;
    const double sums = sum_error(grid[i + 1], -twice, s1) + sum_error(s1, grid[i - 1], s2);
    const double dd = (e.d[i + 1] - 2 * e.d[i]) + e.d[i - 1];
    e.next_d[i] = ((e.d[i] + r * dd) + r_offset * s2) +
                  ((r * sums + (product_error_exact(r, s2, p) ? product_error(r, s2, p) : 0.0)) + sum_error(grid[i], p, v));
    e.next_bound[i] = std::fabs(1 - 2 * r) * e.bound[i] + std::fabs(r) * (e.bound[i - 1] + e.bound[i + 1]) +
                      std::fabs(r_offset) * (std::fabs(dd) + std::fabs(sums) + 4 * spread * e.bound[i]) +
                      (p != 0 && !product_error_exact(r, s2, p) ? product_rounding(p) : 0.0) +
                      0x1p-50 * (std::fabs(e.next_d[i]) + std::fabs(e.d[i]) + std::fabs(dd)) +
                      next_to_subnormal(e.d[i], e.next_d[i]);
  }
  next[N - 1] = grid[N - 1];
  double largest = std::fabs(next[0]);
  for (size_t i = 1; i < N; ++i)
    if (largest < std::fabs(next[i])) largest = std::fabs(next[i]);
  // Beyond 2**996 the halves of a product overflow.
  if (1e100 < largest || (count && !count_work_steps(5 * (N - 2) + N))) return false;
  std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(N), grid.begin());
  for (size_t i = 1; i + 1 < N; ++i) {
    e.d[i] = e.next_d[i];
    e.bound[i] = e.next_bound[i];
  }
  if (!std::isfinite(e.d[N / 2] + e.bound[N / 2])) e.reliable = false;
  return true;
}

// A bound on what tracked_ftcs_step would carry, without forming it: at
// every point, a bound T on |d| + B as the doubles the tracked step computes
// them. Where it shows that every value of the run stands, so would the
// tracked run's own d and B; only a run it leaves in doubt is tracked.
//
// Taken apart, with S bounding |d| and R the bound B, a step gives
//   S' = (c S_i + r (S_l + S_r) + 8 u r D + a |s2| + r s + u (|p| + |v|)) g + t,
//   R' = (c R_i + r (R_l + R_r) + a (D + s + 4 w R_i) + u |p| + 2**-50 ((S' + S_i) + D)) g + t,
// where c = |1 - 2r|, w = c + 2|r|, a = |r's offset|, D = (S_l + 2 S_i) + S_r,
// s = u (|s1| + |s2|), u = 2**-53, g = 1 + 2**-47 holds the rounding of the
// sums, t = 2**-1060 every product's below the normal doubles: d's second
// difference and its rounding, the ratio's offset on the step, and each sum's
// and product's rounding error bounded by half a unit of its result rather
// than found (which is most of the tracked step's cost). Every term there is a
// sum or product of terms that are not negative, so it grows with S and R,
// in doubles too. With T >= S + R at every point, S' + R' stays below
//   (c T_i + r (T_l + T_r) + a |s2| + (r + a) s + u (2|p| + |v|) + k D_T + m T_i) G + 4t,
// D_T = (T_l + 2 T_i) + T_r, k = 16 u r + a + 2**-50, m = 4 a w + 2**-50,
// G = 1 + 2**-43: S' within 2**-50 of its own terms' sum goes into k's
// and G's share, and G holds every rounding of both forms (some 40 of half a
// unit each) many times over; which is the next T.
struct GridErrorBound {
  std::vector<double> bound, next_bound;
};

// The screen's step's constants.
struct ScreenTerms {
  static constexpr double u = 0x1p-53, grow = 1 + 0x1p-43, tiny = 0x1p-1058;
  double r, a, centre, with_offset, k, m;
};

// The new value at point i of the grid g (or at i and i + 1, for a pair) into
// `value`, and its new bound T from the bounds `bound`.
template <class T>
T screened_point(const double* g, const double* bound, size_t i, const ScreenTerms& c, T& value) {
  constexpr double u = ScreenTerms::u;
  const T twice = splat<T>(2) * load_at<T>(g + i);
  const T s1 = load_at<T>(g + i + 1) - twice;
  const T s2 = s1 + load_at<T>(g + i - 1);
  const T p = splat<T>(c.r) * s2;
  const T v = load_at<T>(g + i) + p;
  value = v;
  const T left = load_at<T>(bound + i - 1), here = load_at<T>(bound + i), right = load_at<T>(bound + i + 1);
  const T dd = (left + splat<T>(2) * here) + right;
  const T sums = splat<T>(u) * (magnitude(s1) + magnitude(s2));
  const T spreading = splat<T>(c.centre) * here + splat<T>(c.r) * (left + right);
  const T local = (splat<T>(c.a) * magnitude(s2) + splat<T>(c.with_offset) * sums) +
                  splat<T>(u) * (splat<T>(2) * magnitude(p) + magnitude(v));
  return (((spreading + local) + splat<T>(c.k) * dd) + splat<T>(c.m) * here) * splat<T>(ScreenTerms::grow) +
         splat<T>(ScreenTerms::tiny);
}

// float_ftcs_step with the bound of GridErrorBound carried along: the same
// doubles, counted the same; false, with nothing counted or changed, where
// float_ftcs_step would refuse the step or a value passes 1e100. The held ends' bounds must stand in
// both of e's lists, and the grid and `next` be of one size. The points go
// two at a time; the grid's values are finite and the new ones not NaN, so
// their largest size is the same found in any order.
bool screened_ftcs_step(std::vector<double>& grid, std::vector<double>& next, GridErrorBound& e, double r,
                        double r_offset) {
  constexpr double u = ScreenTerms::u;
  const size_t N = grid.size();
  const double a = std::fabs(r_offset), centre = std::fabs(1 - 2 * r), spread = centre + 2 * std::fabs(r);
  const ScreenTerms terms{r, a, centre, r + a, 16 * u * r + a + 0x1p-50, 4 * a * spread + 0x1p-50};
  const double* g = grid.data();
  const double* bound = e.bound.data();
  double* out = next.data();
  double* new_bound = e.next_bound.data();
  out[0] = g[0];
  out[N - 1] = g[N - 1];
  double largest = std::max(std::fabs(g[0]), std::fabs(g[N - 1]));
  size_t i = 1;
  DoublePair largest_pair = splat<DoublePair>(largest);
  for (; i + 2 < N; i += 2) {
    DoublePair v;
    store_at(new_bound + i, screened_point<DoublePair>(g, bound, i, terms, v));
    store_at(out + i, v);
    const DoublePair size = magnitude(v);
    largest_pair = largest_pair < size ? size : largest_pair;
  }
  largest = std::max({largest, largest_pair[0], largest_pair[1]});
  for (; i + 1 < N; ++i) {
    double v;
    new_bound[i] = screened_point<double>(g, bound, i, terms, v);
    out[i] = v;
    largest = std::max(largest, std::fabs(v));
  }
  if (1e100 < largest || !count_work_steps(5 * (N - 2) + N)) return false;
  // The new lists take the old ones' places; the held ends' bounds are the
  // same in both.
  grid.swap(next);
  e.bound.swap(e.next_bound);
  return true;
}

// A bound on typed_offset(v) for a float v of the grid: none for a whole
// number the doubles hold exactly; else the shortest decimal that reads back
// as v lies within half a unit of v's last place (the spacing above |v|, the
// wider of the two), and so does its offset rounded to a double; below the
// normal doubles, where that half is not a double, a whole unit.
double typed_offset_bound(double v) {
  const double m = std::fabs(v);
  if (m < 0x1p53 && std::trunc(m) == m) return 0.0;
  if (m < 0x1p-1021) return 0x1p-1074;
  return 0.5 * (std::nextafter(m, INFINITY) - m);
}

// Whether shown_value(v, 0, reach) surely gives v back, without its
// search for v's twelfth digit: the half unit of that digit is above
// 0.49e-12 |v|, and above 0.49e-13 |v| even where the logarithm it is
// found by rounded into the decade below; the margin holds its own rounding.
bool settles_by_size(double v, double reach) {
  const double m = std::fabs(v);
  return m > 0 && m < 1e300 && reach * (1 + 0x1p-40) + 0x1p-50 * m <= 0.48e-13 * m;
}

// One Crank-Nicolson step through the runtime's operations: the new grid,
// or the first error of the step.
//
// (-r/2) v_(i-1) + (1 + r) v_i + (-r/2) v_(i+1) =
//     (r/2) u_(i-1) + (1 - r) u_i + (r/2) u_(i+1) for the interior points,
// the held ends moved to the right-hand side. For r > 0 the matrix is
// strictly diagonally dominant, so no pivot of the sweep is zero.
PyResultOf<Grid> crank_nicolson_step(const Grid& grid, const Val& r) {
  const size_t N = grid.size();
  const size_t m = N - 2;
  Grid d;
  d.reserve(m);
  for (size_t i = 1; i <= m; ++i)
    d.push_back(VQ_TRY(((r / 2) * grid[i - 1] + (1 - r) * grid[i]) + (r / 2) * grid[i + 1]));
  // With one interior point both ends go into the one entry, the left first.
  d[0] = VQ_TRY(d[0] + (r / 2) * grid[0]);
  d[m - 1] = VQ_TRY(d[m - 1] + (r / 2) * grid[N - 1]);

  const Val a = -r / 2, c = -r / 2, b = 1 + r;
  Grid c_sweep(m, Val(0.0)), d_sweep(m, Val(0.0));
  c_sweep[0] = VQ_TRY(c / b);
  d_sweep[0] = VQ_TRY(d[0] / b);
  for (size_t j = 1; j < m; ++j) {
    const Val w = b - a * c_sweep[j - 1];
    c_sweep[j] = VQ_TRY(c / w);
    d_sweep[j] = VQ_TRY((d[j] - a * d_sweep[j - 1]) / w);
  }
  Grid x(m, Val(0.0));
  x[m - 1] = d_sweep[m - 1];
  for (size_t j = m - 1; j-- > 0;) x[j] = VQ_TRY(d_sweep[j] - c_sweep[j] * x[j + 1]);

  Grid next;
  next.reserve(N);
  next.push_back(grid[0]);
  for (Val& v : x) next.push_back(std::move(v));
  next.push_back(grid[N - 1]);
  return next;
}

// The pivots w and the coefficients c' of the Thomas sweep in doubles: they
// depend on r and the number m of interior points alone, so every step of a
// run divides by the same ones, computed once by the same operations.
struct SweepCoefficients {
  std::vector<double> w, c_sweep;
  bool usable = false;  // no pivot is zero
};

SweepCoefficients sweep_coefficients(double r, size_t m) {
  SweepCoefficients k;
  const double a = -r / 2, c = -r / 2, b = 1 + r;
  if (b == 0) return k;
  k.w.resize(m);
  k.c_sweep.resize(m);
  k.w[0] = b;
  k.c_sweep[0] = c / b;
  for (size_t j = 1; j < m; ++j) {
    const double w = b - a * k.c_sweep[j - 1];
    if (w == 0) return k;
    k.w[j] = w;
    k.c_sweep[j] = c / w;
  }
  k.usable = true;
  return k;
}

// Working lists of a Crank-Nicolson step in doubles, kept across the steps.
struct SweepLists {
  std::vector<double> d, d_sweep;
};

// crank_nicolson_step in doubles on float values, with the run's sweep
// coefficients: the same operations in the same order, so the same
// roundings, and the same count of work steps (8 for each right-hand side, 3
// for each end term, 3 for the coefficients, 2 to start the sweep and 6 for
// each further row of it, 2 for each row of the back substitution but the
// last). False, with nothing counted and the grid unchanged, when a pivot is
// zero or the work budget might not allow the step: crank_nicolson_step
// then takes it again.
bool float_crank_nicolson_step(std::vector<double>& grid, const SweepCoefficients& k, SweepLists& s, double r) {
  if (!k.usable) return false;
  const size_t N = grid.size();
  const size_t m = N - 2;
  s.d.resize(m);
  s.d_sweep.resize(m);
  for (size_t i = 1; i <= m; ++i) s.d[i - 1] = ((r / 2) * grid[i - 1] + (1 - r) * grid[i]) + (r / 2) * grid[i + 1];
  s.d[0] = s.d[0] + (r / 2) * grid[0];
  s.d[m - 1] = s.d[m - 1] + (r / 2) * grid[N - 1];

  const double a = -r / 2;
  s.d_sweep[0] = s.d[0] / k.w[0];
  for (size_t j = 1; j < m; ++j) s.d_sweep[j] = (s.d[j] - a * s.d_sweep[j - 1]) / k.w[j];
  if (!count_work_steps(16 * m + 3)) return false;
  // The solution goes straight into the interior of the grid: each value is
  // written after the last read of the old one.
  grid[m] = s.d_sweep[m - 1];
  for (size_t j = m - 1; j-- > 0;) grid[j + 1] = s.d_sweep[j] - k.c_sweep[j] * grid[j + 2];
  return true;
}

// Grids that a run of a scheme in doubles passed through, every `every`
// steps, kept by a thread while figures run the model: a figure asks for
// the same grid and ratio at many step counts, and each such run starts from
// the latest grid kept at or before its own count, charged the work steps
// of the steps it skips.
struct Trajectory {
  std::string key;  // the scheme, and every bit of r and of the first grid
  uint64_t every = 0;
  std::vector<std::vector<double>> grids;  // grids[k]: after (k + 1) * every steps
};

// The grids kept of one run stay within this many values.
constexpr uint64_t kKeptGridValues = uint64_t{1} << 18;
constexpr uint64_t kMostSteps = 1000;

std::string trajectory_key(std::string_view scheme, double r, const std::vector<double>& grid) {
  std::string key(scheme);
  key.append(reinterpret_cast<const char*>(&r), sizeof r);
  key.append(reinterpret_cast<const char*>(grid.data()), grid.size() * sizeof(double));
  return key;
}

// Takes up to `steps` steps of the scheme on the grid in doubles, each by
// `step` (which counts `step_work` work steps, or fails with nothing
// counted), and says how many were taken: fewer when a step failed, the
// grid then as it was before that step.
template <class Step>
int64_t float_steps(std::string_view scheme, double r, std::vector<double>& grid, int64_t steps, uint64_t step_work,
                    Step&& step) {
  int64_t taken = 0;
  if (!answers_may_be_kept()) {
    while (taken < steps && step(grid)) ++taken;
    return taken;
  }
  thread_local Trajectory kept;
  std::string key = trajectory_key(scheme, r, grid);
  if (kept.key != key) {
    kept.key = std::move(key);
    kept.every = std::max<uint64_t>(16, grid.size() * kMostSteps / kKeptGridValues + 1);
    kept.grids.clear();
  }
  const uint64_t every = kept.every;
  // The latest kept grid, when the budget allows all the steps it skips;
  // otherwise every step is taken, to meet the limit at its own step.
  const uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(steps) / every, kept.grids.size());
  if (skip > 0 && count_work_steps(skip * every * step_work)) {
    grid = kept.grids[skip - 1];
    taken = static_cast<int64_t>(skip * every);
  }
  while (taken < steps && step(grid)) {
    ++taken;
    if (static_cast<uint64_t>(taken) == (kept.grids.size() + 1) * every) kept.grids.push_back(grid);
  }
  return taken;
}

// The key of a grid run's verdict: the scheme, the grid's and the ratio's
// bits and the number of steps; nothing for a grid that is not all finite
// floats or for the runs behind a figure, which are drawn, not shown to
// twelve digits.
std::optional<std::string> grid_verdict_key(std::string_view scheme, const Grid& grid, const Val& r, int64_t steps) {
  if (answers_may_be_kept() || !all_floats(grid, r)) return std::nullopt;
  const double rf = r.value().as_float();
  if (!std::isfinite(rf)) return std::nullopt;
  std::string key(scheme);
  for (const Val& v : grid) {
    const double x = v.value().as_float();
    if (!std::isfinite(x)) return std::nullopt;
    key.append(reinterpret_cast<const char*>(&x), sizeof x);
  }
  key.append(reinterpret_cast<const char*>(&rf), sizeof rf);
  key.append(reinterpret_cast<const char*>(&steps), sizeof steps);
  return key;
}

PyResult ftcs_run(PyValue u, PyValue r_in, PyValue n_in) {
  const Val n = VQ_TRY(to_int(n_in));
  const Val r = r_in;
  Grid grid = VQ_TRY(checked_grid(u, r, n));
  const Grid first_grid = grid;
  const size_t N = grid.size();
  const int64_t steps = VQ_TRY(py_index(n.value()));
  std::vector<double> start;
  for (const Val& v : grid) start.push_back(VQ_TRY(as_f64(VQ_TRY(v.result()))));
  const double watch = blow_up_size(start);

  // An answer's run is checked for rounding that reaches its twelve digits,
  // from the grid and ratio as typed; the runs behind a figure are drawn,
  // not shown to twelve digits, and go without it.
  const bool floats = all_floats(grid, r);
  const std::optional<std::string> key = grid_verdict_key("heat_ftcs", grid, r, steps);
  // Whether the run in doubles carries the typed values' distances from
  // their doubles; where it does not, only the exact steps judge it.
  bool offsets_held = typed_offset_held(r.value());
  for (const Val& v : grid) offsets_held = offsets_held && typed_offset_held(v.value());

  // The steps go in doubles while the ratio and the values are floats; a
  // step that blows up, or that the work budget might not allow, through
  // the runtime's operations.
  int64_t step = 0;
  GridRounding rounding;
  bool tracked = false;
  // The run as it stands where the screen's bounds show its every value.
  bool settled = false;
  if (floats) {
    const double rf = r.value().as_float();
    std::vector<double> values = doubles_of(grid);
    std::vector<double> next(N);
    if (key && offsets_held && !has_kept_step_verdict(*key)) {
      const double r_offset = typed_offset(r.value());
      // First the bounds alone; the tracked run only where they leave a
      // value in doubt. The bounds start from a bound on each value's typed
      // offset rather than the offset itself.
      const std::vector<double> start = values;
      GridErrorBound screen;
      screen.bound.resize(N);
      for (size_t i = 0; i < N; ++i) screen.bound[i] = typed_offset_bound(values[i]);
      screen.next_bound = screen.bound;
      while (step < steps && screened_ftcs_step(values, next, screen, rf, r_offset)) ++step;
      if (step == steps) {
        settled = true;
        for (size_t i = 0; i < N && settled; ++i) {
          // What shown_value adds to |d| and B, and their own rounding; T
          // bounds their sum, so it takes the larger of their weights.
          const double reach = (screen.bound[i] * (1 + 0x1p-39)) * (1 + 0x1p-45) + 0x1p-95 * std::fabs(values[i]);
          if (settles_by_size(values[i], reach)) continue;
          const std::optional<double> v = shown_value(values[i], 0.0, reach);
          settled = v && *v == values[i];
        }
      }
      // A step the screen refused, the tracked run refuses too.
      if (step == steps && !settled) {
        values = start;
        step = 0;
        rounding.d.resize(N);
        for (size_t i = 0; i < N; ++i) rounding.d[i] = typed_offset(grid[i].value());
        rounding.bound.assign(N, 0.0);
        rounding.next_d.assign(N, 0.0);
        rounding.next_bound.assign(N, 0.0);
        while (step < steps && tracked_ftcs_step(values, next, rounding, rf, r_offset, false)) ++step;
      }
      tracked = step == steps;
    }
    if (step < steps) {
      step += float_steps("heat_ftcs", rf, values, steps - step, 5 * (N - 2) + N,
                          [&](std::vector<double>& g) { return float_ftcs_step(g, next, rf, watch); });
    }
    grid = values_of(values);
  }
  for (; step < steps; ++step) grid = VQ_TRY(ftcs_step(grid, r, watch));
  Val shown = shown_grid(grid);
  if (key && all_floats(grid, r)) {
    const std::vector<double> run = doubles_of(grid);
    std::optional<StepVerdict> verdict = kept_step_verdict(*key, run);
    if (!verdict && settled) {
      verdict = StepVerdict{run, {}, std::nullopt};
      keep_step_verdict(*key, *verdict);
    }
    if (!verdict) {
      std::vector<double> shown;
      for (size_t i = 0; i < N && tracked && rounding.reliable; ++i) {
        const std::optional<double> v = shown_value(run[i], rounding.d[i], rounding.bound[i]);
        if (!v) break;
        shown.push_back(*v);
      }
      if (shown.size() == N) {
        verdict = StepVerdict{run, {}, std::nullopt};
        if (shown != run) verdict->shown = std::move(shown);
      } else {
        // The grid and ratio as typed.
        std::vector<Rational> typed;
        for (const Val& v : first_grid) typed.push_back(*typed_value(v.value()));
        const Rational ratio = *typed_value(r.value());
        verdict = exact_steps_verdict(run, tracked && rounding.reliable, std::numeric_limits<double>::quiet_NaN(),
                                      [&](uint64_t bits, double most_work) {
          return exact_ftcs_run(typed, ratio, steps, bits, most_work);
        });
      }
      keep_step_verdict(*key, *verdict);
    }
    if (verdict->refusal) return py_value_error(*verdict->refusal);
    if (!verdict->shown.empty()) shown = shown_grid(values_of(verdict->shown));
  }
  // The ratio as typed: 0.5000000000000000000000001 reads as the double 0.5
  // and lies past 1/2.
  const bool stable_ratio = VQ_TRY(typed_rational(r.value())) * Rational(2) <= Rational(1);
  return result_dict({
      {"u", shown},
      {"stable_ratio", make_bool(stable_ratio)},
  });
}

PyResult crank_nicolson_run(PyValue u, PyValue r_in, PyValue n_in) {
  const Val n = VQ_TRY(to_int(n_in));
  const Val r = r_in;
  Grid grid = VQ_TRY(checked_grid(u, r, n));
  const Grid first_grid = grid;
  const int64_t steps = VQ_TRY(py_index(n.value()));

  // An answer's run is checked for rounding that reaches its twelve digits,
  // against the exact steps from the grid and ratio as typed.
  const std::optional<std::string> key = grid_verdict_key("crank_nicolson", grid, r, steps);

  // The steps go in doubles while the ratio and the values are floats; a
  // step with a zero pivot, or that the work budget might not allow,
  // through the runtime's operations.
  int64_t step = 0;
  if (all_floats(grid, r)) {
    std::vector<double> values = doubles_of(grid);
    const double ratio = r.value().as_float();
    const size_t m = values.size() - 2;
    const SweepCoefficients coefficients = sweep_coefficients(ratio, m);
    SweepLists lists;
    step = float_steps("crank_nicolson", ratio, values, steps, 16 * m + 3, [&](std::vector<double>& g) {
      return float_crank_nicolson_step(g, coefficients, lists, ratio);
    });
    grid = values_of(values);
  }
  for (; step < steps; ++step) grid = VQ_TRY(crank_nicolson_step(grid, r));
  if (key && all_floats(grid, r)) {
    const std::vector<double> run = doubles_of(grid);
    std::optional<StepVerdict> verdict = kept_step_verdict(*key, run);
    if (!verdict) {
      // The steps of the scheme in closed form cost the grid's size squared,
      // less than the run's own rounding would cost to follow; a sum of a
      // few terms, whose 128 bits keep every value not tiny beside them far
      // past its twelfth digit.
      std::vector<Rational> typed;
      std::vector<double> start, offsets;
      for (const Val& v : first_grid) {
        typed.push_back(*typed_value(v.value()));
        start.push_back(v.value().as_float());
        offsets.push_back(typed_offset(v.value()));
      }
      const Rational ratio = *typed_value(r.value());
      const bool paired = typed_offset_held(r.value()) &&
                          std::all_of(first_grid.begin(), first_grid.end(),
                                      [](const Val& v) { return typed_offset_held(v.value()); });
      verdict = exact_steps_verdict(run, true, std::numeric_limits<double>::quiet_NaN(), [&](uint64_t bits, double) {
        if (bits <= 128 && paired)
          if (std::optional<ExactRun> fast = paired_crank_nicolson_run(start, offsets, r.value().as_float(),
                                                                       typed_offset(r.value()), steps))
            return *std::move(fast);
        return exact_crank_nicolson_run(typed, ratio, steps, bits);
      });
      keep_step_verdict(*key, *verdict);
    }
    if (verdict->refusal) return py_value_error(*verdict->refusal);
    if (!verdict->shown.empty()) grid = values_of(verdict->shown);
  }
  return result_dict({{"u", shown_grid(grid)}});
}

}  // namespace

PyResult heat_ftcs_steps(PyValue u, PyValue r_in, PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {u, r_in, n_in};
  return kept_answer("heat_ftcs_steps", inputs, [&] { return ftcs_run(u, r_in, n_in); });
}

PyResult crank_nicolson_steps(PyValue u, PyValue r_in, PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {u, r_in, n_in};
  return kept_answer("crank_nicolson_steps", inputs, [&] { return crank_nicolson_run(u, r_in, n_in); });
}

VQ_PROCEDURE_ROW(heat_ftcs_steps){
    .key = "heat_ftcs_steps",
    .inputs = {"u", "r", "n"},
    .run = call_procedure<heat_ftcs_steps>,
};

VQ_PROCEDURE_ROW(crank_nicolson_steps){
    .key = "crank_nicolson_steps",
    .inputs = {"u", "r", "n"},
    .run = call_procedure<crank_nicolson_steps>,
};

}  // namespace vq
