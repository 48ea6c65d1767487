// Numeric expression trees over complex doubles. Several kernels are fixed to
// the last bit (the modulus, the cube-root path of powers, Lambert W), so the
// order of operations below is part of the result: do not regroup.
#include "engine/expr/eval.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "base/num.h"
#include "py/arith.h"

namespace vq {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHalfPi = 1.5707963267948966;

uint64_t bits_of(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

double double_of(uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// x*x as an exact pair hi + lo, by Dekker's split; the caller keeps x*x clear
// of overflow and the low parts clear of underflow.
void exact_square(double x, double& hi, double& lo) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double xc = x * kSplit;
  const double xh = x - xc + xc;
  const double xl = x - xh;
  hi = x * x;
  lo = xh * xh - hi + 2 * xh * xl + xl * xl;
}

// Both parts exactly real keep the imaginary part exactly zero, so that a real
// infinity times a real number does not leave a NaN imaginary part behind.
ComplexPair cx_mul(ComplexPair a, ComplexPair b) {
  if (a.im == 0.0 && b.im == 0.0) return {a.re * b.re, 0.0};
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

ComplexPair cx_tan(ComplexPair z) {
  const ComplexPair s = cx_sin(z);
  const ComplexPair c = cx_cos(z);
  if (s.im == 0.0 && c.im == 0.0) return {s.re / c.re, 0.0};
  // The cosine of a non-real argument is never zero.
  auto q = complex_div(s, c);
  if (!q.ok()) return {kNaN, kNaN};
  return *q;
}

// -1 + s - s^2/3 + (11/72) s^3 - (43/540) s^4: W near the branch point -1/e.
double branch_point_series(double s) {
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double s4 = s3 * s;
  return -1.0 + s - s2 / 3.0 + (11.0 / 72.0) * s3 - (43.0 / 540.0) * s4;
}

std::string_view func_name(NumFunc f) {
  switch (f) {
    case NumFunc::Sin: return "sin";
    case NumFunc::Cos: return "cos";
    case NumFunc::Tan: return "tan";
    case NumFunc::Asin: return "asin";
    case NumFunc::Acos: return "acos";
    case NumFunc::Atan: return "atan";
    case NumFunc::Exp: return "exp";
    case NumFunc::Expm1: return "expm1";
    case NumFunc::Log: return "log";
    case NumFunc::Log1p: return "log1p";
    case NumFunc::Abs: return "Abs";
    case NumFunc::Sinh: return "sinh";
    case NumFunc::Cosh: return "cosh";
    case NumFunc::Tanh: return "tanh";
    case NumFunc::LambertW:
    case NumFunc::LambertWLower: return "LambertW";
  }
  return "function";
}

NumEvalResult eval_power(const NumPower& p, const NumValues& values) {
  // A cube root of a non-negative real base is the real cube root, exact
  // where it can be (8^(1/3) is 2, not 1.9999999999999998); a negative base
  // still gets the principal complex root.
  if (const auto* q = std::get_if<NumFraction>(&p.exponent->node);
      q != nullptr && q->q == 3.0 && (q->p == 1.0 || q->p == -1.0)) {
    const ComplexPair base = VQ_TRY(eval_numexpr(*p.base, values));
    if (base.im == 0.0 && base.re >= 0.0) {
      const double root = std::cbrt(base.re);
      return ComplexPair{q->p == 1.0 ? root : 1.0 / root, 0.0};
    }
    return cx_pow(base, {q->p / 3.0, 0.0});
  }
  const ComplexPair base = VQ_TRY(eval_numexpr(*p.base, values));
  const ComplexPair exponent = VQ_TRY(eval_numexpr(*p.exponent, values));
  return cx_pow(base, exponent);
}

NumEvalResult eval_function(const NumFunction& fn, const NumValues& values) {
  // The reader accepts an empty argument list for most functions; refusing it
  // here keeps the evaluator from reading past the list.
  if (fn.args.empty()) return fmt::format("{} needs an argument", func_name(fn.func));
  const NumExpr& arg = fn.args.front();
  if (fn.func == NumFunc::Log) {
    // log(b^e) as e*ln b for a positive base, so that 10^400 inside a
    // logarithm does not overflow on the way.
    if (const auto* p = std::get_if<NumPower>(&arg.node)) {
      const ComplexPair b = VQ_TRY(eval_numexpr(*p->base, values));
      const ComplexPair e = VQ_TRY(eval_numexpr(*p->exponent, values));
      if (b.im == 0.0 && b.re > 0.0 && e.im == 0.0) return ComplexPair{e.re * std::log(b.re), 0.0};
      return cx_log(cx_pow(b, e));
    }
  }
  const ComplexPair z = VQ_TRY(eval_numexpr(arg, values));
  const double x = z.re;
  const double y = z.im;
  switch (fn.func) {
    case NumFunc::Sin: return cx_sin(z);
    case NumFunc::Cos: return cx_cos(z);
    case NumFunc::Tan: return cx_tan(z);
    case NumFunc::Asin: return cx_asin(z);
    case NumFunc::Acos: return cx_acos(z);
    case NumFunc::Atan:
      if (y != 0.0) return std::string("complex atan");
      return ComplexPair{std::atan(x), 0.0};
    case NumFunc::Exp: return cx_exp(z);
    case NumFunc::Expm1:
      if (y == 0.0) return ComplexPair{std::expm1(x), 0.0};
      {
        const ComplexPair e = cx_exp(z);
        return ComplexPair{e.re - 1.0, e.im};
      }
    case NumFunc::Log: return cx_log(z);
    case NumFunc::Log1p:
      if (y == 0.0 && x > -1.0) return ComplexPair{log1p_f64(x), 0.0};
      return cx_log({1.0 + x, y});
    case NumFunc::Abs: return ComplexPair{cx_abs(z), 0.0};
    // The hyperbolic functions are real only: an imaginary part is dropped.
    case NumFunc::Sinh: return ComplexPair{std::sinh(x), 0.0};
    case NumFunc::Cosh: return ComplexPair{std::cosh(x), 0.0};
    case NumFunc::Tanh: return ComplexPair{std::tanh(x), 0.0};
    case NumFunc::LambertW:
    case NumFunc::LambertWLower: {
      if (std::fabs(y) > 1e-12 * std::fmax(std::fabs(x), 1.0)) {
        return std::string("LambertW of a complex number");
      }
      const double w = VQ_TRY(lambert_w(x, fn.func == NumFunc::LambertWLower));
      return ComplexPair{w, 0.0};
    }
  }
  return fmt::format("{} needs an argument", func_name(fn.func));
}

}  // namespace

ComplexPair cx_pow(ComplexPair a, ComplexPair b) {
  const double c = b.re;
  const double d = b.im;
  if (a.im == 0.0 && d == 0.0) {
    if (a.re > 0.0 || c == std::trunc(c)) return {std::pow(a.re, c), 0.0};
    if (a.re == 0.0) return {c > 0.0 ? 0.0 : kInf, 0.0};
  }
  if (a.re == 0.0 && a.im == 0.0) return {c > 0.0 ? 0.0 : kNaN, 0.0};
  const ComplexPair lg = cx_log(a);
  const double L = lg.re;
  const double T = lg.im;
  if (d == 0.0 && T == 0.0) return {std::exp(c * L), 0.0};
  const double r = std::exp(c * L - d * T);
  const double theta = L * d + c * T;
  if (theta == 0.0) return {r, 0.0};
  return {r * std::cos(theta), r * std::sin(theta)};
}

ComplexPair cx_log(ComplexPair z) {
  if (z.re > 0.0 && z.im == 0.0) return {std::log(z.re), 0.0};
  // Either signed zero: atan2 would give pi for -0.
  if (z.re == 0.0 && z.im == 0.0) return {-kInf, 0.0};
  return {std::log(cx_abs(z)), std::atan2(z.im, z.re)};
}

ComplexPair cx_sin(ComplexPair z) {
  if (z.im == 0.0) return {std::sin(z.re), 0.0};
  return {std::sin(z.re) * std::cosh(z.im), std::cos(z.re) * std::sinh(z.im)};
}

ComplexPair cx_cos(ComplexPair z) {
  if (z.im == 0.0) return {std::cos(z.re), 0.0};
  return {std::cos(z.re) * std::cosh(z.im), -std::sin(z.re) * std::sinh(z.im)};
}

ComplexPair cx_exp(ComplexPair z) {
  if (z.im == 0.0) return {std::exp(z.re), 0.0};
  const double m = std::exp(z.re);
  return {m * std::cos(z.im), m * std::sin(z.im)};
}

namespace {

// log(iz + sqrt(1 - z^2)) as (L, T).
ComplexPair asin_log(ComplexPair z) {
  const ComplexPair sq = cx_mul(z, z);
  const ComplexPair w{1.0 - sq.re, 0.0 - sq.im};
  const ComplexPair s = cx_pow(w, {0.5, 0.0});
  return cx_log({s.re - z.im, s.im + z.re});
}

}  // namespace

ComplexPair cx_asin(ComplexPair z) {
  if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::asin(z.re), 0.0};
  const ComplexPair lt = asin_log(z);
  return {lt.im, -lt.re};
}

ComplexPair cx_acos(ComplexPair z) {
  if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::acos(z.re), 0.0};
  const ComplexPair lt = asin_log(z);
  return {kHalfPi - lt.im, lt.re};
}

double cx_abs(ComplexPair z) {
  // musl's hypot: order by magnitude on the bit patterns (a NaN sorts above
  // an infinity), then sum exact squares, scaled away from overflow and
  // underflow by powers of two.
  uint64_t ux = bits_of(z.re) & (~0ULL >> 1);
  uint64_t uy = bits_of(z.im) & (~0ULL >> 1);
  if (ux < uy) std::swap(ux, uy);
  const int ex = static_cast<int>(ux >> 52);
  const int ey = static_cast<int>(uy >> 52);
  double x = double_of(ux);
  double y = double_of(uy);
  if (ey == 0x7ff) return y;  // so hypot(inf, nan) is inf
  if (ex == 0x7ff || uy == 0) return x;
  if (ex - ey > 64) return x + y;
  double scale = 1.0;
  if (ex > 0x3ff + 510) {
    scale = 0x1p700;
    x *= 0x1p-700;
    y *= 0x1p-700;
  } else if (ey < 0x3ff - 450) {
    scale = 0x1p-700;
    x *= 0x1p700;
    y *= 0x1p700;
  }
  double hx, lx, hy, ly;
  exact_square(x, hx, lx);
  exact_square(y, hy, ly);
  return scale * std::sqrt(ly + lx + hy + hx);
}

LambertResult lambert_w(double x, bool lower) {
  if (std::isnan(x)) return std::string("LambertW of NaN");
  // 1 + e*x with e as two doubles, so that t keeps its digits at the branch
  // point, where 1 and e*x cancel.
  const double t = 1.0 + 2.718281828459045 * x + 1.4456468917292502e-16 * x;
  if (t < 0.0) {
    // -1/e itself is not a double; its nearest neighbours land within 2^-49.
    if (t >= -0x1p-49) return -1.0;
    return std::string("LambertW below -1/e has no real value");
  }
  if (lower && x >= 0.0) {
    return std::string("the lower branch of LambertW is real only for -1/e <= x < 0");
  }
  if (x == 0.0) return 0.0;
  if (std::isinf(x)) return kInf;
  const double p = std::sqrt(2.0 * t);
  const double sigma = lower ? -p : p;
  if (p < 0.001) return branch_point_series(sigma);

  double w;
  if (p < 0.5) {
    w = branch_point_series(sigma);
  } else if (lower) {
    const double l1 = std::log(-x);
    const double l2 = std::log(-l1);
    w = l2 / l1 + (l1 - l2);
  } else if (x < 3.0) {
    w = std::log(1.0 + x);
  } else {
    const double l1 = std::log(x);
    const double l2 = std::log(l1);
    w = l2 / l1 + (l1 - l2);
  }

  // Halley's iteration on w e^w - x.
  for (int step = 0; step < 64; ++step) {
    const double e = std::exp(w);
    const double f = w * e - x;
    const double denom = e * (w + 1.0) - (w + 2.0) * f / (2.0 * (w + 1.0));
    if (denom == 0.0 || !std::isfinite(denom)) break;
    const double delta = f / denom;
    w = w - delta;
    if (std::fabs(delta) <= (std::fabs(w) + 1.0) * 0x1p-50) return w;
  }
  if (std::isfinite(w) && std::fabs(std::exp(w) * w - x) <= std::fmax(std::fabs(x), 1e-300) * 1e-13) {
    return w;
  }
  return std::string("LambertW did not converge");
}

NumEvalResult eval_numexpr(const NumExpr& e, const NumValues& values) {
  switch (e.tag()) {
    case NumTag::Number: return ComplexPair{std::get<NumNumber>(e.node).value, 0.0};
    case NumTag::Fraction: {
      const auto& q = std::get<NumFraction>(e.node);
      return ComplexPair{q.p / q.q, 0.0};
    }
    case NumTag::Complex: {
      const auto& c = std::get<NumComplex>(e.node);
      return ComplexPair{c.re, c.im};
    }
    case NumTag::Symbol: {
      const auto& name = std::get<NumSymbol>(e.node).name;
      auto it = values.find(name);
      if (it == values.end()) return fmt::format("no value for {}", name);
      return ComplexPair{it->second, 0.0};
    }
    case NumTag::Sum: {
      ComplexPair s{0.0, 0.0};
      for (const NumExpr& t : std::get<NumSum>(e.node).terms) {
        const ComplexPair z = VQ_TRY(eval_numexpr(t, values));
        s.re += z.re;
        s.im += z.im;
      }
      return s;
    }
    case NumTag::Product: {
      ComplexPair p{1.0, 0.0};
      for (const NumExpr& f : std::get<NumProduct>(e.node).factors) {
        p = cx_mul(p, VQ_TRY(eval_numexpr(f, values)));
      }
      return p;
    }
    case NumTag::Power: return eval_power(std::get<NumPower>(e.node), values);
    case NumTag::Function: return eval_function(std::get<NumFunction>(e.node), values);
  }
  return std::string("unknown expression node");
}

}  // namespace vq
