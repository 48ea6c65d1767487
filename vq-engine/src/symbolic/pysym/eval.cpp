// Expressions evaluated in double precision. The three evaluators walk the
// same tree with the same arithmetic, in the stored order of terms and
// factors; they differ only in what they call a failure, so they share one
// walk instantiated per mode.
#include "symbolic/pysym/eval.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "py/builtins.h"
#include "py/convert.h"

namespace vq {
namespace {

enum class Mode : uint8_t { ToF64, EvalF64, PyFloat };

// Every failure of every mode; each mode reports its own subset.
enum class Fail : uint8_t { Undefined, ZeroDivision, Overflow, Value, NotReal };

// Expressions built step by step (the coefficients of a series, products of
// sums of products) share their subtrees: a few thousand distinct nodes can
// stand for a tree of billions. A walk first evaluates the tree as it is and
// counts the compound nodes it enters; past kPlainWalkNodes it starts again
// remembering the value of every shared node, so that each distinct node is
// evaluated once. Small expressions never pay for the table.
constexpr uint64_t kPlainWalkNodes = 4096;

struct Ctx {
  VarLookup lookup;
  bool exact_sum = false;
  Fail fail = Fail::Value;
  // Compound nodes the plain walk may still enter; at 0 it gives up. A
  // remembering walk keeps it at 1, so that every compound node goes
  // through the table.
  uint64_t budget = kPlainWalkNodes + 1;
  bool gave_up = false;
  // The values of shared nodes, once the walk remembers them; with a
  // caller's memo, of every compound node, kept alive by the memo.
  std::unordered_map<const SymNode*, double>* known = nullptr;
  SymValueMemo* memo = nullptr;
};

constexpr double kE = 2.718281828459045;
constexpr int64_t kExactDoubleInt = int64_t{1} << 53;

// An unknown name, zoo or nan.
template <Mode M>
constexpr Fail kNoValue = M == Mode::ToF64 ? Fail::Undefined : Fail::Value;
// A real operation outside its real domain.
template <Mode M>
constexpr Fail kNotReal = M == Mode::PyFloat ? Fail::Value : Fail::NotReal;
// A division by an exact zero.
template <Mode M>
constexpr Fail kZeroDivision = M == Mode::ToF64 ? Fail::Undefined : Fail::ZeroDivision;

bool fail(Ctx& c, Fail f) {
  c.fail = f;
  return false;
}

// The nearest double of an exact rational. Numerator and denominator that
// are exact doubles need one IEEE division, which rounds correctly; the rest
// goes through GMP.
double number_value(const SymNum& q) {
  if (q.is_small()) {
    const int64_t n = q.small_num();
    const int64_t d = q.small_den();
    if (n >= -kExactDoubleInt && n <= kExactDoubleInt && d <= kExactDoubleInt)
      return static_cast<double>(n) / static_cast<double>(d);
  }
  return q.to_double();
}

bool is_whole(double x) { return std::trunc(x) == x; }  // false for NaN, true for infinities

bool is_half(const SymNum& q) { return q.is_small() && q.small_num() == 1 && q.small_den() == 2; }

bool is_odd(const SymNum& n) { return n.is_small() ? (n.small_num() & 1) != 0 : n.num().is_odd(); }

// b**n for a whole n taken as a double. Beyond 2**53 the double of n is even
// whatever n is, so the sign of a negative base comes from n itself; clamping
// n into 32 bits instead would flip the sign of (-1)**(2**40).
double whole_pow(double b, const SymNum& n) {
  const double nd = number_value(n);
  if (std::fabs(nd) <= static_cast<double>(kExactDoubleInt) || !std::signbit(b) || std::isnan(b))
    return std::pow(b, nd);
  const double r = std::pow(-b, nd);
  return is_odd(n) ? -r : r;
}

template <Mode M>
bool eval(const SymExpr& e, Ctx& c, double& out);

template <Mode M>
bool eval_exact_sum(const std::vector<SymExpr>& terms, Ctx& c, double& out) {
  std::vector<PyValue> items;
  items.reserve(terms.size());
  for (const SymExpr& t : terms) {
    double x;
    if (!eval<M>(t, c, x)) return false;
    items.push_back(make_float(x));
  }
  PyResult sum = values_to_floats(make_list(std::move(items)));
  if (!sum.ok()) return fail(c, sum.error().kind == PyErrorKind::Overflow ? Fail::Overflow : Fail::Value);
  PyResultOf<double> x = as_f64(*sum);
  if (!x.ok()) return fail(c, Fail::Value);
  out = *x;
  return true;
}

template <Mode M>
bool eval_sum(const std::vector<SymExpr>& terms, Ctx& c, double& out) {
  if constexpr (M == Mode::PyFloat) {
    if (c.exact_sum) return eval_exact_sum<M>(terms, c, out);
  }
  // Left to right; sym_to_f64 starts from 0, the others from the first term.
  double acc = 0.0;
  size_t i = 0;
  if constexpr (M != Mode::ToF64) {
    if (!eval<M>(terms[0], c, acc)) return false;
    i = 1;
  }
  for (; i < terms.size(); ++i) {
    double t;
    if (!eval<M>(terms[i], c, t)) return false;
    acc += t;
  }
  out = acc;
  return true;
}

template <Mode M>
bool eval_product(const std::vector<SymExpr>& factors, Ctx& c, double& out) {
  double acc = 1.0;
  size_t i = 0;
  if constexpr (M != Mode::ToF64) {
    if (!eval<M>(factors[0], c, acc)) return false;
    i = 1;
  }
  for (; i < factors.size(); ++i) {
    double f;
    if (!eval<M>(factors[i], c, f)) return false;
    acc *= f;
  }
  out = acc;
  return true;
}

template <Mode M>
bool eval_power(const SymExpr& e, Ctx& c, double& out) {
  double b;
  if (!eval<M>(e.base(), c, b)) return false;
  const SymExpr& x = e.exponent();
  if (x.is(SymTag::Number) && x.num().is_integer()) {
    const SymNum& n = x.num();
    if constexpr (M == Mode::ToF64) {
      if (!n.is_small() || n.small_num() < INT32_MIN || n.small_num() > INT32_MAX) return fail(c, Fail::Undefined);
    }
    if (b == 0.0 && n.sign() < 0) return fail(c, kZeroDivision<M>);
    const double r = whole_pow(b, n);
    if constexpr (M == Mode::PyFloat) {
      if (std::isfinite(b) && std::isinf(r)) return fail(c, Fail::Overflow);
    }
    out = r;
    return true;
  }
  if (x.is(SymTag::Number) && is_half(x.num())) {
    if (b < 0.0) return fail(c, kNotReal<M>);
    out = std::sqrt(b);
    return true;
  }
  double y;
  if (!eval<M>(x, c, y)) return false;
  if constexpr (M == Mode::ToF64) {
    if (b < 0.0 && !is_whole(y)) return fail(c, Fail::NotReal);
    if (b == 0.0 && y < 0.0) return fail(c, Fail::Undefined);
  } else {
    if (b == 0.0 && y < 0.0) return fail(c, Fail::ZeroDivision);
    if (b < 0.0 && std::isfinite(y) && !is_whole(y)) return fail(c, kNotReal<M>);
  }
  const double r = std::pow(b, y);
  if constexpr (M == Mode::PyFloat) {
    if (std::isfinite(b) && std::isfinite(y) && std::isinf(r)) return fail(c, Fail::Overflow);
  }
  out = r;
  return true;
}

template <Mode M>
bool eval_function(const SymExpr& e, Ctx& c, double& out) {
  double a;
  if (!eval<M>(e.arg(), c, a)) return false;
  constexpr bool kPy = M == Mode::PyFloat;
  // The math module refuses trigonometric functions of an infinity.
  auto trig_domain = [&] { return !(kPy && std::isinf(a)); };
  switch (e.func()) {
    case SymFunc::Sin:
      if (!trig_domain()) return fail(c, Fail::Value);
      out = std::sin(a);
      return true;
    case SymFunc::Cos:
      if (!trig_domain()) return fail(c, Fail::Value);
      out = std::cos(a);
      return true;
    case SymFunc::Tan:
      if (!trig_domain()) return fail(c, Fail::Value);
      out = std::tan(a);
      return true;
    case SymFunc::Sec: {
      if (!trig_domain()) return fail(c, Fail::Value);
      const double k = std::cos(a);
      if (kPy && k == 0.0) return fail(c, Fail::ZeroDivision);
      out = 1.0 / k;
      return true;
    }
    case SymFunc::Csc:
    case SymFunc::Cot: {
      if (!trig_domain()) return fail(c, Fail::Value);
      const double s = std::sin(a);
      if (M != Mode::ToF64 && s == 0.0) return fail(c, Fail::ZeroDivision);
      out = e.func() == SymFunc::Csc ? 1.0 / s : std::cos(a) / s;
      return true;
    }
    case SymFunc::Asin:
    case SymFunc::Acos:
      if (std::fabs(a) > 1.0) return fail(c, kNotReal<M>);
      out = e.func() == SymFunc::Asin ? std::asin(a) : std::acos(a);
      return true;
    case SymFunc::Atan:
      out = std::atan(a);
      return true;
    case SymFunc::Tanh:
      out = std::tanh(a);
      return true;
    case SymFunc::Abs:
      out = std::fabs(a);
      return true;
    case SymFunc::Sinh:
    case SymFunc::Cosh:
    case SymFunc::Exp: {
      const double r = e.func() == SymFunc::Sinh ? std::sinh(a) : e.func() == SymFunc::Cosh ? std::cosh(a) : std::exp(a);
      if (kPy && std::isfinite(a) && std::isinf(r)) return fail(c, Fail::Overflow);
      out = r;
      return true;
    }
    case SymFunc::Log:
      if constexpr (M == Mode::PyFloat) {
        if (a <= 0.0) return fail(c, Fail::Value);
      } else {
        if (a < 0.0) return fail(c, Fail::NotReal);
        if (M == Mode::ToF64 && a == 0.0) return fail(c, Fail::Undefined);
      }
      out = std::log(a);
      return true;
  }
  return fail(c, kNoValue<M>);
}

template <Mode M>
[[gnu::noinline]] bool eval_remembered(const SymExpr& e, Ctx& c, double& out);

template <Mode M>
bool eval_node(const SymExpr& e, Ctx& c, double& out) {
  switch (e.tag()) {
    case SymTag::Number:
      out = number_value(e.num());
      return true;
    case SymTag::Pi:
      out = std::numbers::pi;
      return true;
    case SymTag::E:
      out = kE;
      return true;
    case SymTag::Symbol: {
      if (!c.lookup.find(e.name(), out)) return fail(c, kNoValue<M>);
      return true;
    }
    case SymTag::Add:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_sum<M>(e.args(), c, out);
    case SymTag::Mul:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_product<M>(e.args(), c, out);
    case SymTag::Pow:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_power<M>(e, c, out);
    case SymTag::Func:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_function<M>(e, c, out);
    case SymTag::Zoo:
    case SymTag::Nan:
      break;
  }
  return fail(c, kNoValue<M>);
}

template <Mode M>
bool eval(const SymExpr& e, Ctx& c, double& out) {
  if (!eval_node<M>(e, c, out)) return false;
  // sym_to_f64 promises a finite value: an overflowing whole power is
  // undefined like every other non-finite step, so one rule covers all nodes.
  if constexpr (M == Mode::ToF64) {
    if (!std::isfinite(out)) return fail(c, Fail::Undefined);
  }
  return true;
}

// The plain walk ends here when its budget is spent. A remembering walk
// comes here for every compound node: a node's value is a function of the
// node alone (the lookup is fixed for a whole evaluation), and a failure
// ends the evaluation, so a remembered success stands for every later visit.
template <Mode M>
[[gnu::noinline]] bool eval_remembered(const SymExpr& e, Ctx& c, double& out) {
  if (c.known == nullptr) {
    c.gave_up = true;
    return false;
  }
  c.budget = 1;
  const bool remember = c.memo != nullptr || e.node()->refs > 1;
  if (remember) {
    auto found = c.known->find(e.node());
    if (found != c.known->end()) {
      out = found->second;
      return true;
    }
  }
  // Past the table for this node itself; its compound parts come back here.
  c.budget = 2;
  if (!eval_node<M>(e, c, out)) return false;
  c.budget = 1;
  if constexpr (M == Mode::ToF64) {
    if (!std::isfinite(out)) return fail(c, Fail::Undefined);
  }
  if (remember) c.known->emplace(e.node(), out);
  if (c.memo != nullptr) {
    c.memo->kept.push_back(e);
    ++c.memo->nodes_evaluated;
  }
  return true;
}

// The plain walk, and the remembering one when the plain walk gave up.
template <Mode M>
bool eval_root(const SymExpr& e, Ctx& c, double& out) {
  if (eval<M>(e, c, out)) return true;
  if (!c.gave_up) return false;
  std::unordered_map<const SymNode*, double> known;
  c.known = &known;
  c.budget = 1;
  c.gave_up = false;
  c.fail = Fail::Value;
  return eval<M>(e, c, out);
}

EvalError to_eval_error(Fail f) {
  switch (f) {
    case Fail::ZeroDivision:
      return EvalError::ZeroDivision;
    case Fail::Overflow:
      return EvalError::Overflow;
    case Fail::NotReal:
      return EvalError::NotReal;
    case Fail::Undefined:
    case Fail::Value:
      break;
  }
  return EvalError::Value;
}

}  // namespace

std::string_view eval_error_name(EvalError e) {
  switch (e) {
    case EvalError::ZeroDivision:
      return "ZeroDivisionError";
    case EvalError::Overflow:
      return "OverflowError";
    case EvalError::Value:
    case EvalError::NotReal:
      break;
  }
  return "ValueError";
}

BasicResult<double, SymF64Error> sym_to_f64(const SymExpr& e, VarLookup lookup) {
  Ctx c{lookup};
  double out;
  if (eval_root<Mode::ToF64>(e, c, out)) return out;
  return c.fail == Fail::NotReal ? SymF64Error::NotReal : SymF64Error::Undefined;
}

BasicResult<double, EvalError> sym_eval_f64(const SymExpr& e, VarLookup lookup) {
  Ctx c{lookup};
  double out;
  if (eval_root<Mode::EvalF64>(e, c, out)) return out;
  return to_eval_error(c.fail);
}

BasicResult<double, EvalError> sym_eval_f64(const SymExpr& e, SymValueMemo& memo) {
  Ctx c{no_variables};
  c.known = &memo.values;
  c.memo = &memo;
  c.budget = 1;
  double out;
  if (eval<Mode::EvalF64>(e, c, out)) return out;
  return to_eval_error(c.fail);
}

BasicResult<double, EvalError> sym_eval_pyfloat(const SymExpr& e, VarLookup lookup, bool exact_sum) {
  Ctx c{lookup, exact_sum};
  double out;
  if (eval_root<Mode::PyFloat>(e, c, out)) return out;
  return to_eval_error(c.fail);
}

}  // namespace vq
