// Derivatives at a point. An expression is differentiated through Taylor
// coefficients along lines (exact up to rounding, any order); a mixed partial
// is recovered from directional derivatives of the same total order by least
// squares. A function without an expression gets a first derivative from
// Ridders' extrapolation of central differences.
#include "symbolic/symmod/derivatives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/saturate.h"
#include "py/convert.h"
#include "numeric/pymath.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/symmod/taylor.h"
#include "symbolic/symcalc/diff.h"

namespace vq {
namespace {

// How many distinct terms a mixed derivative may have to tell apart: the
// normal equations hold their square, and each direction costs one more
// Taylor expansion.
constexpr uint64_t kMaxMixedUnknowns = 1000;

PyError err_not_determined() {
  return py_value_error("the mixed derivative is not determined by the sampled directions");
}

PyError err_order_too_large() { return py_unsupported("a derivative of an order above 1000"); }

PyError taylor_error(EvalError e) {
  switch (e) {
    case EvalError::ZeroDivision:
      return py_zero_division();
    case EvalError::NotReal:
      return py_value_error("the expression is not real there");
    case EvalError::Overflow:
    case EvalError::Value:
      break;
  }
  return py_value_error("the expression is not defined there (" + std::string(eval_error_name(e)) + ")");
}

// k! as a product of doubles.
double factorial(uint64_t k) {
  double f = 1.0;
  for (uint64_t i = 2; i <= k; ++i) f *= static_cast<double>(i);
  return f;
}

// c * k!, the factorial formed as a product of doubles. From 171! on that
// product is infinite while the derivative may be finite (a tiny c) or 0 (x**3
// at order 1000, where 0 * inf would be NaN); there the factorial's binary
// exponent is carried apart from its digits, which round exactly as in the
// plain product, and c * k! is rounded once.
double scaled_by_factorial(double c, uint64_t k) {
  const double f = factorial(k);
  if (std::isfinite(f) || !std::isfinite(c)) return c * f;
  if (c == 0.0) return c;
  double digits = 1.0;
  int64_t exponent = 0;
  for (uint64_t i = 2; i <= k; ++i) {
    int e = 0;
    digits = std::frexp(digits * static_cast<double>(i), &e);
    exponent += e;
  }
  int ec = 0;
  const double c_digits = std::frexp(c, &ec);
  return std::ldexp(c_digits * digits, static_cast<int>(exponent + ec));
}

// c_n of t -> e(point + t*stretch*direction) at t = 0.
BasicResult<double, EvalError> line_coefficient(const SymExpr& e, std::span<const std::string> names,
                                                std::span<const double> point, std::span<const double> direction,
                                                double stretch, uint64_t n) {
  auto lookup = [&](std::string_view name) -> std::optional<SeriesSeed> {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return SeriesSeed{point[i], direction[i] * stretch};
    return std::nullopt;
  };
  BasicResult<std::vector<double>, EvalError> c = taylor_coefficients(e, lookup, n);
  if (!c.ok()) return c.error();
  return c.value()[n];
}

// C(total + k - 1, k - 1), or anything above `cap` once it passes it.
uint64_t composition_count(size_t k, uint64_t total, uint64_t cap) {
  // C(total + i, i) for i = 1..k-1, each step exact: C(n+1, i) = C(n, i-1) * (n+1) / i.
  unsigned __int128 c = 1;
  for (size_t i = 1; i < k; ++i) {
    c = c * (total + i) / i;
    if (c > cap) return cap + 1;
  }
  return static_cast<uint64_t>(c);
}

void append_compositions(size_t k, uint64_t total, std::vector<uint64_t>& prefix,
                         std::vector<std::vector<uint64_t>>& out) {
  if (k == 1) {
    prefix.push_back(total);
    out.push_back(prefix);
    prefix.pop_back();
    return;
  }
  for (uint64_t first = 0; first <= total; ++first) {
    prefix.push_back(first);
    append_compositions(k - 1, total - first, prefix, out);
    prefix.pop_back();
  }
}

// Solves m x = r by Gaussian elimination with partial pivoting; nothing when a
// pivot is zero.
std::optional<std::vector<double>> solve_linear(std::vector<std::vector<double>> m, std::vector<double> r) {
  const size_t n = r.size();
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t row = col; row < n; ++row)
      if (std::fabs(m[row][col]) >= std::fabs(m[pivot][col])) pivot = row;  // the later row on ties
    if (m[pivot][col] == 0.0) return std::nullopt;
    std::swap(m[col], m[pivot]);
    std::swap(r[col], r[pivot]);
    for (size_t row = col + 1; row < n; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (size_t j = col; j < n; ++j) m[row][j] -= factor * m[col][j];
      r[row] -= factor * r[col];
    }
  }
  std::vector<double> x(n, 0.0);
  for (size_t i = n; i-- > 0;) {
    double sum = r[i];
    for (size_t l = i + 1; l < n; ++l) sum -= m[i][l] * x[l];
    x[i] = sum / m[i][i];
  }
  return x;
}

// The directions of a mixed derivative in k variables: components in
// {-2, ..., 2} by the base-5 digits of i (least significant first), in
// increasing i; a direction and its negative give the same equation up to
// sign, so only those with a positive first component are kept.
std::vector<std::vector<int>> sampled_directions(size_t k) {
  uint64_t count = 1;
  for (size_t i = 0; i < k; ++i) count *= 5;
  std::vector<std::vector<int>> out;
  std::vector<int> s(k, 0);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t digits = i;
    for (size_t c = 0; c < k; ++c) {
      s[c] = static_cast<int>(digits % 5) - 2;
      digits /= 5;
    }
    if (s[0] > 0) out.push_back(s);
  }
  return out;
}

// Whether the directions determine the wanted term: in the matrix of the
// monomials s**j (a row per direction, a column per term) the wanted column is
// not a combination of the others. Parallel directions repeat an equation, so
// in two variables only 7 lines are sampled and from order 7 on no term is
// determined; least squares would then answer a wrong number. Taken modulo a
// prime: a column independent there is independent over the rationals.
bool directions_determine_term(const std::vector<std::vector<int>>& directions,
                               const std::vector<std::vector<uint64_t>>& terms, size_t target) {
  constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
  auto mul = [](uint64_t a, uint64_t b) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % kPrime);
  };
  auto power = [&](uint64_t b, uint64_t e) {
    uint64_t r = 1;
    for (; e; e >>= 1, b = mul(b, b))
      if (e & 1) r = mul(r, b);
    return r;
  };
  // The wanted term's column goes last, so that it is reduced by all others.
  std::vector<size_t> order;
  for (size_t j = 0; j < terms.size(); ++j)
    if (j != target) order.push_back(j);
  order.push_back(target);
  const size_t u = order.size();
  std::vector<std::vector<uint64_t>> rows;
  rows.reserve(directions.size());
  for (const std::vector<int>& s : directions) {
    std::vector<uint64_t> row(u, 1);
    for (size_t j = 0; j < u; ++j)
      for (size_t c = 0; c < s.size(); ++c) {
        const uint64_t base = s[c] >= 0 ? uint64_t(s[c]) : kPrime - uint64_t(-s[c]);
        row[j] = mul(row[j], power(base, terms[order[j]][c]));
      }
    rows.push_back(std::move(row));
  }
  size_t rank = 0;
  for (size_t col = 0; col < u; ++col) {
    size_t pivot = rank;
    while (pivot < rows.size() && rows[pivot][col] == 0) ++pivot;
    if (pivot == rows.size()) continue;
    if (col + 1 == u) return true;
    std::swap(rows[rank], rows[pivot]);
    const uint64_t inverse = power(rows[rank][col], kPrime - 2);
    for (size_t r = rank + 1; r < rows.size(); ++r) {
      if (rows[r][col] == 0) continue;
      const uint64_t factor = mul(rows[r][col], inverse);
      for (size_t j = col; j < u; ++j) rows[r][j] = (rows[r][j] + kPrime - mul(factor, rows[rank][j])) % kPrime;
    }
    ++rank;
  }
  return false;
}

PyResultOf<double> mixed_partial(const SymExpr& e, std::span<const std::string> names, std::span<const double> point,
                                 const std::vector<size_t>& active, const std::vector<uint64_t>& wanted,
                                 uint64_t total) {
  const size_t k = active.size();
  if (composition_count(k, total, kMaxMixedUnknowns) > kMaxMixedUnknowns)
    return py_unsupported("a mixed derivative of order " + std::to_string(total) + " in " + std::to_string(k) +
                          " variables");
  const std::vector<std::vector<uint64_t>> terms = weak_compositions(k, total);
  const size_t u = terms.size();
  const size_t target = static_cast<size_t>(std::find(terms.begin(), terms.end(), wanted) - terms.begin());
  const std::vector<std::vector<int>> directions = sampled_directions(k);
  if (!directions_determine_term(directions, terms, target)) return err_not_determined();

  std::vector<double> factorials(total + 1);
  for (uint64_t i = 0; i <= total; ++i) factorials[i] = factorial(i);

  std::vector<std::vector<double>> m(u, std::vector<double>(u, 0.0));
  std::vector<double> r(u, 0.0);
  std::vector<double> a(u, 0.0);
  std::vector<double> direction(names.size(), 0.0);
  std::vector<double> s(k, 0.0);
  for (const std::vector<int>& sampled : directions) {
    for (size_t c = 0; c < k; ++c) s[c] = static_cast<double>(sampled[c]);
    for (size_t c = 0; c < k; ++c) direction[active[c]] = s[c];
    const double d = VQ_TRY(directional_derivative(e, names, point, direction, total));
    for (size_t j = 0; j < u; ++j) {
      double product = 1.0;
      for (size_t c = 0; c < k; ++c)
        product *= std::pow(s[c], static_cast<double>(terms[j][c])) / factorials[terms[j][c]];
      a[j] = factorials[total] * product;
    }
    for (size_t j = 0; j < u; ++j) {
      for (size_t l = 0; l < u; ++l) m[j][l] += a[j] * a[l];
      r[j] += d * a[j];
    }
  }
  std::optional<std::vector<double>> x = solve_linear(std::move(m), std::move(r));
  if (!x) return err_not_determined();
  return (*x)[target];
}

}  // namespace

BasicResult<double, EvalError> derivative_along(const SymExpr& e, std::span<const std::string> names,
                                                std::span<const double> point, std::span<const double> direction,
                                                uint64_t n) {
  const BasicResult<double, EvalError> cn = line_coefficient(e, names, point, direction, 1.0, n);
  if (!cn.ok() || n <= 1) return cn;
  if (std::fabs(*cn) >= std::numeric_limits<double>::min()) return scaled_by_factorial(*cn, n);
  // c_n = f^(n) / n! has left the normal range (exp(x) at order 180 gives
  // 1/180!, below every double), so the zero or the few digits left say
  // nothing about the derivative. Along the direction stretched by s =
  // (n!)**(1/n) the coefficient is f^(n) s**n / n!, of the size of the
  // derivative itself; a zero there is a true zero or a derivative below the
  // double range.
  const double s = std::exp(std::lgamma(static_cast<double>(n) + 1.0) / static_cast<double>(n));
  const BasicResult<double, EvalError> stretched = line_coefficient(e, names, point, direction, s, n);
  if (!stretched.ok()) return stretched;
  if (std::isnan(*stretched)) return EvalError::Overflow;
  // n! / s**n is near 1; its partial products dip to about e**-s, well
  // inside the double range for every order allowed.
  double ratio = 1.0;
  for (uint64_t i = 2; i <= n; ++i) ratio *= static_cast<double>(i) / s;
  return *stretched * (ratio / s);
}

PyResultOf<double> directional_derivative(const SymExpr& e, std::span<const std::string> names,
                                          std::span<const double> point, std::span<const double> direction,
                                          uint64_t n) {
  if (n > kMaxDerivativeOrder) return err_order_too_large();
  BasicResult<double, EvalError> d = derivative_along(e, names, point, direction, n);
  if (!d.ok()) return taylor_error(d.error());
  return *d;
}

PyResultOf<double> sym_derivatives_at(const SymExpr& e, std::span<const std::string> names,
                                      std::span<const double> point, std::span<const uint64_t> orders) {
  uint64_t total = 0;
  std::vector<size_t> active;
  std::vector<uint64_t> wanted;
  for (size_t i = 0; i < orders.size(); ++i) {
    // Checked one by one, so the sum cannot wrap.
    if (orders[i] > kMaxDerivativeOrder || total + orders[i] > kMaxDerivativeOrder) return err_order_too_large();
    total += orders[i];
    if (orders[i] != 0) {
      active.push_back(i);
      wanted.push_back(orders[i]);
    }
  }
  if (active.empty()) {
    std::vector<double> flat(names.size(), 0.0);
    return directional_derivative(e, names, point, flat, 0);
  }
  if (active.size() == 1) {
    std::vector<double> unit(names.size(), 0.0);
    unit[active[0]] = 1.0;
    return directional_derivative(e, names, point, unit, total);
  }
  return mixed_partial(e, names, point, active, wanted, total);
}

std::vector<std::vector<uint64_t>> weak_compositions(size_t k, uint64_t total) {
  std::vector<std::vector<uint64_t>> out;
  if (k == 0) {
    if (total == 0) out.emplace_back();
    return out;
  }
  std::vector<uint64_t> prefix;
  append_compositions(k, total, prefix, out);
  return out;
}

PyResultOf<double> numeric_derivative(const PyValue& f, double x) {
  constexpr size_t kColumns = 12;
  constexpr double kShrink = 1.4;
  constexpr double kShrinkSquared = 1.96;
  auto central = [&](double h) -> PyResultOf<double> {
    const double up = VQ_TRY(call_f64(f, x + h));
    const double down = VQ_TRY(call_f64(f, x - h));
    return (up - down) / (2.0 * h);
  };
  std::vector<std::vector<double>> table(kColumns, std::vector<double>(kColumns, 0.0));
  double h = std::isnan(x) ? 0.1 : 0.1 * std::max(std::fabs(x), 1.0);
  table[0][0] = VQ_TRY(central(h));
  double best = table[0][0];
  double err = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < kColumns; ++i) {
    h = h / kShrink;
    table[0][i] = VQ_TRY(central(h));
    double fac = kShrinkSquared;
    for (size_t j = 1; j <= i; ++j) {
      table[j][i] = (table[j - 1][i] * fac - table[j - 1][i - 1]) / (fac - 1.0);
      fac = fac * kShrinkSquared;
      const double errt =
          std::max(std::fabs(table[j][i] - table[j - 1][i]), std::fabs(table[j][i] - table[j - 1][i - 1]));
      if (errt <= err) {
        err = errt;
        best = table[j][i];
      }
    }
    // Higher orders only amplify rounding once the diagonal moves away again.
    if (std::fabs(table[i][i] - table[i - 1][i - 1]) >= 2.0 * err) break;
  }
  return best;
}

std::optional<PyResultOf<uint64_t>> u64_values_next(PyArgs values, size_t* cursor) {
  if (*cursor >= values.size()) return std::nullopt;
  PyResultOf<double> v = as_f64(values[(*cursor)++]);
  if (!v.ok()) return PyResultOf<uint64_t>(std::move(v).error());
  return PyResultOf<uint64_t>(saturating_trunc_u64(v.value()));
}

}  // namespace vq
