// Derivatives and roots of function values for the mpmath work-alike. A
// function compiled from an expression is differentiated exactly through its
// expression; any other callable is a black box that only gives its value and
// a first derivative estimated from differences.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numeric/mpmath.h"
#include "numeric/mpprec.h"
#include "py/arith.h"
#include "py/convert.h"
#include "numeric/pymath.h"
#include "numeric/pympf/arith.h"
#include "numeric/pympf/context.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/symmod/derivatives.h"
#include "symbolic/symcalc/diff.h"

namespace vq {

namespace {

bool is_sequence(const PyValue& v) { return v.is(PyKind::List) || v.is(PyKind::Tuple); }

PyError orders_mismatch() { return py_type_error("diff(): the orders do not match the point"); }

// The keyword n is looked for among the first two keyword arguments only.
std::optional<PyValue> order_keyword(PyKwargs kwargs) {
  for (size_t i = 0; i < kwargs.size() && i < 2; ++i) {
    if (kwargs[i].name == "n") return kwargs[i].value;
  }
  return std::nullopt;
}

PyResultOf<std::vector<uint64_t>> read_orders(const std::optional<PyValue>& n, size_t k) {
  std::vector<uint64_t> orders;
  if (!n) {
    orders.assign(k, 0);
    if (k > 0) orders[0] = 1;
    return orders;
  }
  std::vector<PyValue> items;
  if (is_sequence(*n)) {
    items = VQ_TRY(iter_values(*n));
  } else {
    items.push_back(*n);
  }
  size_t cursor = 0;
  while (std::optional<PyResultOf<uint64_t>> order = u64_values_next(items, &cursor)) {
    orders.push_back(VQ_TRY(std::move(*order)));
  }
  return orders;
}

// The sum of the orders, saturating instead of wrapping.
uint64_t total_order(const std::vector<uint64_t>& orders) {
  uint64_t total = 0;
  for (uint64_t o : orders) {
    if (__builtin_add_overflow(total, o, &total)) return UINT64_MAX;
  }
  return total;
}

PyResult diff_of_expression(const CompiledSource& source, const PyValue& p, const std::vector<double>& point,
                            const std::vector<uint64_t>& orders) {
  // Each unit of order is a further symbolic derivative or Taylor coefficient.
  if (total_order(orders) > kMaxDerivativeOrder) {
    return py_unsupported(fmt::format("mpmath.diff of an order above {}", kMaxDerivativeOrder));
  }
  if (!mp_extended_mode()) {
    return make_float(VQ_TRY(sym_derivatives_at(source.expr, source.names, point, orders)));
  }
  SymExpr d = source.expr;
  for (size_t i = 0; i < orders.size(); ++i) {
    for (uint64_t j = 0; j < orders[i]; ++j) d = sym_diff(d, source.names[i]);
  }
  // The point goes in as given, so an mpf coordinate keeps all its digits.
  std::vector<PyValue> arguments;
  if (is_sequence(p)) {
    arguments = VQ_TRY(iter_values(p));
  } else {
    arguments.push_back(p);
  }
  PyValue g = VQ_TRY(compile_expression(d, source.names, true));
  return call_value(g, arguments);
}

// (f(x0 + h) - f(x0 - h)) / 2h at 2P + 40 bits with h = 2**(-10-P): the step is
// far below the working precision's resolution, and the doubled precision
// keeps the difference from cancelling to nothing.
PyResult central_difference_steps(const PyValue& f, const PyValue& x0, uint64_t p) {
  PyValue h = VQ_TRY(make_mpf(make_float(std::pow(2.0, -10.0 - static_cast<double>(p)))));
  PyValue xp = VQ_TRY(py_add(x0, h));
  const PyValue at_xp[] = {xp};
  PyValue fp = VQ_TRY(call_value(f, at_xp));
  PyValue xm = VQ_TRY(py_sub(x0, h));
  const PyValue at_xm[] = {xm};
  PyValue fm = VQ_TRY(call_value(f, at_xm));
  PyValue rise = VQ_TRY(py_sub(fp, fm));
  PyValue run = VQ_TRY(py_mul(make_int(2), h));
  return py_truediv(rise, run);
}

PyResult central_difference(const PyValue& f, const PyValue& p) {
  PyValue x0 = p;
  if (is_sequence(p)) x0 = VQ_TRY(iter_values(p))[0];
  const uint64_t prec = current_mp_prec();
  const uint64_t previous = VQ_TRY(mp_enter_precision("workprec", make_int(static_cast<int64_t>(2 * prec + 40))));
  PyResult q = central_difference_steps(f, x0, prec);
  mp_restore_precision(previous);
  if (!q.ok()) return q;
  // Adding an mpf zero at the restored precision rounds q to it.
  PyValue zero = VQ_TRY(make_mpf(make_int(0)));
  return py_add(q.value(), zero);
}

PyResult diff_of_black_box(const PyValue& f, const PyValue& p, const std::vector<double>& point,
                           const std::vector<uint64_t>& orders) {
  if (point.size() != 1 || orders[0] >= 2) {
    return py_unsupported("mpmath.diff of higher order of a function with no expression");
  }
  if (orders[0] == 0) {
    const PyValue at[] = {make_float(point[0])};
    return call_value(f, at);
  }
  if (!mp_extended_mode()) return make_float(VQ_TRY(numeric_derivative(f, point[0])));
  return central_difference(f, p);
}

// sign(v) for the bisection: the sign bit decides, so -0.0 counts as negative.
double sign_of(double v) {
  if (std::isnan(v)) return v;
  return std::signbit(v) ? -1.0 : 1.0;
}

}  // namespace

PyResult mp_diff(PyArgs args, PyKwargs kwargs) {
  if (args.empty()) return py_type_error("diff() missing an argument");
  if (args.size() == 1) return py_type_error("diff() needs a point");
  const PyValue& f = args[0];
  const PyValue& p = args[1];
  std::optional<PyValue> n = order_keyword(kwargs);
  std::vector<double> point;
  if (is_sequence(p)) {
    std::vector<PyValue> items = VQ_TRY(iter_values(p));
    for (const PyValue& item : items) point.push_back(VQ_TRY(as_f64(item)));
  } else {
    point.push_back(VQ_TRY(as_f64(p)));
  }
  std::vector<uint64_t> orders = VQ_TRY(read_orders(n, point.size()));
  if (orders.size() != point.size()) return orders_mismatch();
  std::optional<CompiledSource> source;
  if (f.is(PyKind::Function)) source = compiled_registry_lookup(f);
  if (source && source->names.size() == point.size()) return diff_of_expression(*source, p, point, orders);
  return diff_of_black_box(f, p, point, orders);
}

PyResult mp_findroot(const PyValue& f, const PyValue& bracket) {
  std::vector<PyValue> items = VQ_TRY(iter_values(bracket));
  if (items.size() != 2) return py_unsupported("mpmath.findroot without a bracket");
  double a = VQ_TRY(as_f64(items[0]));
  double b = VQ_TRY(as_f64(items[1]));
  double fa = VQ_TRY(call_f64(f, a));
  double fb = VQ_TRY(call_f64(f, b));
  if (fa == 0) return make_float(a);
  if (fb == 0) return make_float(b);
  // A NaN end has no sign: bisection would close in on that end and return
  // it as a root.
  if (std::isnan(fa) || std::isnan(fb)) return py_value_error("mpmath.findroot: f is nan at an end of the bracket");
  if (sign_of(fa) == sign_of(fb)) return py_unsupported("mpmath.findroot: no sign change in the bracket");
  for (int round = 0; round < 200; ++round) {
    double t = (b + a) * 0.5;
    if (t <= std::min(a, b) || t >= std::max(a, b)) return make_float(t);
    double ft = VQ_TRY(call_f64(f, t));
    if (ft == 0) return make_float(t);
    if (sign_of(ft) == sign_of(fa)) {
      a = t;
      fa = ft;
    } else {
      b = t;
    }
  }
  return make_float((b + a) * 0.5);
}

}  // namespace vq
