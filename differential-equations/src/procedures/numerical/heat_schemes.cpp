// Steps of the heat equation u_t = alpha u_xx on a grid whose two ends are
// held fixed: the explicit forward-time centred-space scheme, and the
// Crank-Nicolson scheme, whose every step is a tridiagonal solve by the
// Thomas algorithm. Every new value comes from the previous time level only.
#include <cstdint>
#include <utility>
#include <vector>

#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"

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
  Grid grid;
  for (const PyValue& v : VQ_TRY(iter_values(u))) grid.push_back(VQ_TRY(float_of(v)));
  return grid;
}

// The grid as the answer gives it: every value rounded to 12 digits.
Val shown_grid(const Grid& grid) {
  std::vector<PyValue> out;
  out.reserve(grid.size());
  for (const Val& v : grid) out.push_back(VQ_TRY(finite_result(v)));
  return make_list(std::move(out));
}

// max(|u_i|) as the built-in finds it: the earlier value kept on ties.
Val largest_magnitude(const Grid& grid) {
  std::vector<PyValue> sizes;
  sizes.reserve(grid.size());
  for (const Val& v : grid) sizes.push_back(VQ_TRY(abs_value(v)));
  return py_min_max(sizes, true);
}

}  // namespace

PyResult heat_ftcs_steps(PyValue u, PyValue r_in, PyValue n_in) {
  const Val n = VQ_TRY(to_int(n_in));
  const Val r = r_in;
  Grid grid = VQ_TRY(checked_grid(u, r, n));
  const size_t N = grid.size();

  const int64_t steps = VQ_TRY(py_index(n.value()));
  for (int64_t step = 0; step < steps; ++step) {
    Grid next;
    next.reserve(N);
    next.push_back(grid[0]);
    for (size_t i = 1; i + 1 < N; ++i)
      next.push_back(VQ_TRY(grid[i] + r * ((grid[i + 1] - 2 * grid[i]) + grid[i - 1])));
    next.push_back(grid[N - 1]);
    grid = std::move(next);
    // The held ends count too: a given value beyond 1e100 ends the run.
    if (VQ_TRY(is_true(1e100 < largest_magnitude(grid))))
      return py_value_error("the scheme blew up (unstable for r > 1/2)");
  }
  return result_dict({
      {"u", shown_grid(grid)},
      {"stable_ratio", r <= 0.5},
  });
}

PyResult crank_nicolson_steps(PyValue u, PyValue r_in, PyValue n_in) {
  const Val n = VQ_TRY(to_int(n_in));
  const Val r = r_in;
  Grid grid = VQ_TRY(checked_grid(u, r, n));
  const size_t N = grid.size();
  const size_t m = N - 2;

  // (-r/2) v_(i-1) + (1 + r) v_i + (-r/2) v_(i+1) =
  //     (r/2) u_(i-1) + (1 - r) u_i + (r/2) u_(i+1) for the interior points,
  // the held ends moved to the right-hand side. For r > 0 the matrix is
  // strictly diagonally dominant, so no pivot of the sweep is zero.
  const int64_t steps = VQ_TRY(py_index(n.value()));
  for (int64_t step = 0; step < steps; ++step) {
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
    grid = std::move(next);
  }
  return result_dict({{"u", shown_grid(grid)}});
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
