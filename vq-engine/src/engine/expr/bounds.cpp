// Rounding-error bounds and decimal magnitude estimates of expression trees:
// what lets the engine tell a usable answer from noise, and say roughly how
// large a value is that the double range cannot hold.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/expr/eval.h"
#include "base/num.h"

namespace vq {

namespace {

// Walks an expression tree recursively in two ways. One walk computes values from the leaves up,
// together with a first-order bound of the absolute rounding error, and each node kind has its own
// rule for combining its children's errors. The other works in decimal logarithms, where a product
// becomes a sum and a power a multiplication, so it reaches sizes such as 10^400; signs are worked
// out apart, because a logarithm drops them. The soundness check holds the bounds of the first
// walk against the parts the second builds on. Nothing is kept between calls.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Twice the worst relative error, 2^-53, of one operation rounded to nearest.
constexpr double kUnit = 0x1p-52;  // the unit of rounding of one operation
constexpr double kLn10 = 2.302585092994046;
constexpr double kTiny = 0x1p-1022;  // keeps derivative factors finite at their poles

double modulus(const BoundedValue& v) { return cx_abs({v.re, v.im}); }

// The system-wide rule for a complex result that counts as real.
bool counts_as_real(ComplexPair z) {
  // The tolerance is relative for large real parts and absolute for small ones: at re = 1000 an im
  // up to 1e-9 passes, at re = 0.001 one up to 1e-12.
  return std::fabs(z.im) <= 1e-12 * std::fmax(std::fabs(z.re), 1.0);
}

// Finiteness has to be tested apart, since an infinite real part would make the tolerance infinite
// and let through every finite imaginary part.
bool finite_real(ComplexPair z) {
  return std::isfinite(z.re) && std::isfinite(z.im) && counts_as_real(z);
}

// The function node with at least one argument, when e is one of func.
const NumFunction* function_node(const NumExpr& e, NumFunc func) {
  // Refusing an empty argument list here is what lets callers take args.front() unchecked.
  const auto* fn = std::get_if<NumFunction>(&e.node);
  if (fn == nullptr || fn->func != func || fn->args.empty()) return nullptr;
  return fn;
}

// Even a number stored exactly is charged one rounding unit: 8 gets the bound 8 * 2^-52 = 2^-49.
// Zero gets the bound 0, which value_is_determined requires of a zero.
BoundedResult bounded_leaf(const NumExpr& e, const NumValues& values) {
  const ComplexPair z = VQ_TRY(eval_numexpr(e, values));
  return BoundedValue{z.re, z.im, cx_abs(z) * kUnit};
}

BoundedResult bounded_sum(const NumSum& s, const NumValues& values) {
  BoundedValue out{0.0, 0.0, 0.0};
  double err_sum = 0.0;
  double abs_sum = 0.0;
  for (const NumExpr& t : s.terms) {
    const BoundedValue v = VQ_TRY(eval_numexpr_bounded(t, values));
    out.re += v.re;
    out.im += v.im;
    err_sum += v.err;
    abs_sum += modulus(v);
  }
  // The rounding share is taken from the moduli of the terms, not of the result, so that
  // cancellation shows. 1e16 + 1 - 1e16 computes to 0 in doubles, but the bound comes out near
  // 8.9, which marks the 0 as noise.
  out.err = err_sum + abs_sum * kUnit;
  return out;
}

BoundedResult bounded_product(const NumProduct& p, const NumValues& values) {
  // All factors are kept because the error of a zero factor is scaled by the moduli of all the
  // others, including later ones.
  std::vector<BoundedValue> factors;
  factors.reserve(p.factors.size());
  for (const NumExpr& f : p.factors) factors.push_back(VQ_TRY(eval_numexpr_bounded(f, values)));
  ComplexPair z{1.0, 0.0};
  for (const BoundedValue& v : factors) {
    // The same product as the plain evaluator, exact zeros kept.
    if (z.im == 0.0 && v.im == 0.0) {
      z = {z.re * v.re, 0.0};
    } else {
      z = {z.re * v.re - z.im * v.im, z.re * v.im + z.im * v.re};
    }
  }
  // Relative errors add where a factor has a usable modulus; a zero or
  // infinite factor contributes its absolute error scaled by the others.
  double relative = 0.0;
  double absolute = 0.0;
  for (size_t i = 0; i < factors.size(); ++i) {
    const double m = modulus(factors[i]);
    if (m > 0.0 && std::isfinite(m)) {
      relative += factors[i].err / m;
      continue;
    }
    // With a product of 0 the relative part below is multiplied by 0 and vanishes, so this term
    // carries the error. A 0 with error 1e-20 beside a factor 1e5 adds 1e-20 * 1e5 = 1e-15.
    double term = factors[i].err;
    for (size_t j = 0; j < factors.size(); ++j) {
      if (j != i) term *= modulus(factors[j]);
    }
    absolute += term;
  }
  return BoundedValue{z.re, z.im, absolute + cx_abs(z) * (relative + kUnit)};
}

BoundedResult bounded_power(const NumPower& p, const NumValues& values) {
  const BoundedValue b = VQ_TRY(eval_numexpr_bounded(*p.base, values));
  const BoundedValue e = VQ_TRY(eval_numexpr_bounded(*p.exponent, values));
  const ComplexPair z = cx_pow({b.re, b.im}, {e.re, e.im});
  const double mz = cx_abs(z);
  const double mb = modulus(b);
  double err = mz * kUnit;
  // A negative power of a base that may be zero may be a pole.
  if (e.re < 0.0 && mb <= b.err) return BoundedValue{z.re, z.im, kInf};
  if (mb > 0.0) {
    // First-order error of b^e: the relative error is |ln b| times the exponent's error plus |e|
    // times the base's relative error. For b = 10 with error 1e-14 and an exact e = 3 that is
    // 3e-15, times 1000 gives 3e-12.
    err += (e.err * std::fabs(std::log(mb)) + b.err * modulus(e) / mb) * mz;
  } else if (b.err > 0.0) {
    // The logarithm is no use at a zero base, but the true base may be as large as b.err, so the
    // power may reach b.err^e: an error of 1e-10 squared adds 1e-20.
    err += std::pow(b.err, std::fmax(e.re, 0.0));
  }
  return BoundedValue{z.re, z.im, err};
}

BoundedResult bounded_function(const NumExpr& node, const NumFunction& fn, const NumValues& values) {
  if (fn.args.empty()) return bounded_leaf(node, values);  // gives the evaluator's message
  const BoundedValue a = VQ_TRY(eval_numexpr_bounded(fn.args.front(), values));
  // The whole node goes through the plain evaluator so that its special paths hold here too:
  // log(10^400) yields about 921.03 although the argument alone overflows.
  const ComplexPair z = VQ_TRY(eval_numexpr(node, values));
  const double mz = cx_abs(z);
  const double x = a.re;
  double d = a.err;
  // d becomes the first-order error of the function from its argument's error.
  switch (fn.func) {
    // The derivative of tan is 1 + tan^2, taken from the result: a tangent of 2 multiplies the
    // error by 5.
    case NumFunc::Tan: d = d * (mz * mz + 1.0); break;
    case NumFunc::Asin:
    case NumFunc::Acos: {
      const double slope = 1.0 / std::fmax(std::sqrt(std::fabs(1.0 - x * x)), kTiny);
      // Near +-1 the square-root growth of the function bounds better than the slope.
      d = std::fmin(d * slope, std::sqrt(2.0 * d));
      break;
    }
    case NumFunc::Atan: d = d / (x * x + 1.0); break;
    case NumFunc::Exp: d = d * mz; break;
    // For real x the derivative e^x is the result plus 1. When x is negative, mz + 1 is 2 - e^x,
    // which is still no less than e^x.
    case NumFunc::Expm1: d = d * std::fmax(mz + 1.0, std::exp(x)); break;
    case NumFunc::Log: d = d / modulus(a); break;
    case NumFunc::Log1p: d = d / std::fmax(std::fabs(x + 1.0), kTiny); break;
    case NumFunc::Sinh:
    // The derivative of cosh is sinh, whose modulus never exceeds cosh, so one factor covers both
    // functions.
    case NumFunc::Cosh: d = d * std::cosh(x); break;
    case NumFunc::LambertW:
    case NumFunc::LambertWLower: {
      // The value of W is real: its derivative is 1 / ((W + 1) e^W).
      const double slope = 1.0 / std::fmax(std::fabs((z.re + 1.0) * std::exp(z.re)), kTiny);
      // W is a square root of the distance to its branch point at -1/e.
      d = std::fmin(d * slope, std::sqrt(5.43656365691809 * d));
      break;
    }
    case NumFunc::Sin:
    case NumFunc::Cos:
    case NumFunc::Abs:
    // For a real argument these slopes are at most 1, so the argument's error passes on unchanged.
    case NumFunc::Tanh: break;
  }
  // The function's own rounding is charged at two units, twice that of a plain operation.
  return BoundedValue{z.re, z.im, d + mz * 0x1p-51};
}

// The largest estimate of the terms, when exactly one term has it and it stands
// more than 17 decades above every other (so no cancellation can touch it).
std::optional<double> dominant_estimate(const NumSum& s, const NumValues& values) {
  std::vector<double> estimates;
  for (const NumExpr& t : s.terms) {
    auto est = magnitude_estimate(t, values);
    // One term without an estimate spoils the whole, since it might be the largest. A term that
    // computes to exactly 0 has none either.
    if (!est) return std::nullopt;
    estimates.push_back(*est);
  }
  if (estimates.empty()) return std::nullopt;
  const double top = *std::max_element(estimates.begin(), estimates.end());
  double next = -kInf;
  int at_top = 0;
  for (double v : estimates) {
    if (v == top) {
      ++at_top;
    } else if (v > next) {
      next = v;
    }
  }
  // Estimates 400 and 300 give 400. Two terms tied at 400 give nothing, as they might cancel. A
  // single term passes because next is still -infinity.
  if (top - next > 17.0 && at_top == 1) return top;
  return std::nullopt;
}

}  // namespace

BoundedResult eval_numexpr_bounded(const NumExpr& e, const NumValues& values) {
  switch (e.tag()) {
    case NumTag::Number:
    case NumTag::Fraction:
    case NumTag::Complex:
    case NumTag::Symbol: return bounded_leaf(e, values);
    case NumTag::Sum: return bounded_sum(std::get<NumSum>(e.node), values);
    case NumTag::Product: return bounded_product(std::get<NumProduct>(e.node), values);
    case NumTag::Power: return bounded_power(std::get<NumPower>(e.node), values);
    case NumTag::Function: return bounded_function(e, std::get<NumFunction>(e.node), values);
  }
  return bounded_leaf(e, values);
}

std::optional<double> log10_magnitude(const NumExpr& e, const NumValues& values) {
  auto z = eval_numexpr(e, values);
  if (!z.ok() || !std::isfinite(z->re) || !std::isfinite(z->im)) return std::nullopt;
  const double m = cx_abs(*z);
  if (!(m > 0.0)) return std::nullopt;
  return log10_extended(m).first;
}

std::optional<double> magnitude_estimate(const NumExpr& e, const NumValues& values) {
  switch (e.tag()) {
    case NumTag::Sum: {
      // The computed value comes first because it accounts for terms of similar size: 5 + 3 gives
      // log10(8) = 0.903, while the estimates 0.699 and 0.477 are too close for one to dominate.
      if (auto direct = log10_magnitude(e, values)) return direct;
      return dominant_estimate(std::get<NumSum>(e.node), values);
    }
    case NumTag::Product: {
      // Logarithms add, so 10^300 * 10^200 gives 500 where the plain product is infinite. An empty
      // product stays at 0, the logarithm of 1.
      double total = 0.0;
      for (const NumExpr& f : std::get<NumProduct>(e.node).factors) {
        auto est = magnitude_estimate(f, values);
        if (!est) return std::nullopt;
        total += *est;
      }
      return total;
    }
    case NumTag::Power: {
      const auto& p = std::get<NumPower>(e.node);
      auto ex = eval_numexpr(*p.exponent, values);
      if (!ex.ok() || !std::isfinite(ex->re) || ex->im != 0.0) return std::nullopt;
      auto base = magnitude_estimate(*p.base, values);
      if (!base) return std::nullopt;
      // The base may be out of range but the exponent must compute: (10^4)^100 gives 100 * 4 =
      // 400.
      return ex->re * *base;
    }
    default: break;
  }
  if (const NumFunction* fn = function_node(e, NumFunc::Exp)) {
    auto arg = eval_numexpr(fn->args.front(), values);
    if (!arg.ok() || !finite_real(*arg)) return std::nullopt;
    // log10(e^x) is x / ln 10: exp(1000) gives about 434.29 although the value itself overflows.
    return arg->re / kLn10;
  }
  return log10_magnitude(e, values);
}

bool value_is_determined(const NumExpr& e, const NumValues& values) {
  auto v = eval_numexpr_bounded(e, values);
  if (!v.ok() || !std::isfinite(v->re) || !std::isfinite(v->im) || !std::isfinite(v->err)) return false;
  const double m = modulus(*v);
  if (m == 0.0) return v->err == 0.0;
  // Half the modulus still fixes the rough size and, for a real value, the sign: 1 with a bound of
  // 0.5 lies between 0.5 and 1.5.
  return v->err <= m / 2.0;
}

bool estimate_is_sound(const NumExpr& e, const NumValues& values) {
  switch (e.tag()) {
    case NumTag::Sum: {
      if (value_is_determined(e, values)) return true;
      if (!magnitude_estimate(e, values)) return false;
      for (const NumExpr& t : std::get<NumSum>(e.node).terms) {
        if (!estimate_is_sound(t, values)) return false;
      }
      return true;
    }
    case NumTag::Product: {
      for (const NumExpr& f : std::get<NumProduct>(e.node).factors) {
        if (!estimate_is_sound(f, values)) return false;
      }
      return true;
    }
    case NumTag::Power: {
      const auto& p = std::get<NumPower>(e.node);
      auto ex = eval_numexpr_bounded(*p.exponent, values);
      if (!ex.ok() || !finite_real({ex->re, ex->im}) || !std::isfinite(ex->err)) return false;
      if (!estimate_is_sound(*p.base, values)) return false;
      const double est = magnitude_estimate(*p.base, values).value_or(0.0);
      // An exponent error moves the estimate by that error times the base's decades. Half a decade
      // is allowed; the relative part takes over only once the estimate passes 5e8 decades.
      return ex->err * std::fabs(est) <= std::fmax(std::fabs(ex->re * est) * 1e-9, 0.5);
    }
    default: break;
  }
  if (const NumFunction* fn = function_node(e, NumFunc::Exp)) {
    auto arg = eval_numexpr_bounded(fn->args.front(), values);
    if (!arg.ok() || !finite_real({arg->re, arg->im}) || !std::isfinite(arg->err)) return false;
    const double a = arg->re / kLn10;
    const double b = arg->err / kLn10;
    // Both sides are in decades. For exp(1000) an argument error of 1 shifts the result by 0.43
    // decades and passes; an error of 2 shifts it by 0.87 and fails.
    return b <= std::fmax(std::fabs(a) * 1e-9, 0.5);
  }
  return value_is_determined(e, values);
}

namespace {

std::optional<int> value_sign(const NumExpr& e, const NumValues& values) {
  auto z = eval_numexpr(e, values);
  // Zero has no sign, and an overflowed value is refused too, which sends sign_estimate on to the
  // dominating term of a sum.
  if (!z.ok() || !finite_real(*z) || z->re == 0.0) return std::nullopt;
  return z->re > 0.0 ? 1 : -1;
}

}  // namespace

std::optional<int> sign_estimate(const NumExpr& e, const NumValues& values) {
  switch (e.tag()) {
    case NumTag::Sum: {
      if (auto s = value_sign(e, values)) return s;
      auto est = magnitude_estimate(e, values);
      if (!est) return std::nullopt;
      for (const NumExpr& t : std::get<NumSum>(e.node).terms) {
        // When the sum is out of range, est is an unchanged copy of the dominating term's
        // estimate, so exact equality finds that term, and its sign is the sum's: 10^400 - 10^300
        // gives +1.
        if (magnitude_estimate(t, values) == est) return sign_estimate(t, values);
      }
      return std::nullopt;
    }
    case NumTag::Product: {
      int sign = 1;
      for (const NumExpr& f : std::get<NumProduct>(e.node).factors) {
        auto s = sign_estimate(f, values);
        if (!s) return std::nullopt;
        sign *= *s;
      }
      return sign;
    }
    case NumTag::Power: {
      const auto& p = std::get<NumPower>(e.node);
      auto base = sign_estimate(*p.base, values);
      if (!base) return std::nullopt;
      if (*base == 1) return 1;
      auto ex = eval_numexpr(*p.exponent, values);
      // A negative base has a real power only for a whole exponent; otherwise no sign is given.
      if (!ex.ok() || !finite_real(*ex) || ex->re != std::trunc(ex->re)) return std::nullopt;
      // fmod keeps the sign of its first argument, so -3 leaves -1; comparing with 0 treats
      // negative odd exponents like positive ones.
      return std::fmod(ex->re, 2.0) == 0.0 ? 1 : -1;
    }
    default: break;
  }
  if (function_node(e, NumFunc::Exp) != nullptr) return 1;
  return value_sign(e, values);
}

bool contains_log1p(const NumExpr& e) {
  switch (e.tag()) {
    case NumTag::Sum:
      for (const NumExpr& t : std::get<NumSum>(e.node).terms) {
        if (contains_log1p(t)) return true;
      }
      return false;
    case NumTag::Product:
      for (const NumExpr& f : std::get<NumProduct>(e.node).factors) {
        if (contains_log1p(f)) return true;
      }
      return false;
    case NumTag::Power: {
      const auto& p = std::get<NumPower>(e.node);
      return contains_log1p(*p.base) || contains_log1p(*p.exponent);
    }
    case NumTag::Function: {
      const auto& fn = std::get<NumFunction>(e.node);
      if (fn.func == NumFunc::Log1p) return true;
      // The whole argument list is searched, not just the first argument, which is the one the
      // evaluators use.
      for (const NumExpr& a : fn.args) {
        if (contains_log1p(a)) return true;
      }
      return false;
    }
    default: return false;
  }
}

}  // namespace vq
