// The value of an expression at a point where it is continuous, for a limit
// whose expansion would cost more than it is worth. Continuity is decided
// node by node: every subexpression must be defined and continuous at the
// point from the side of the limit. A domain condition (a logarithm of a
// positive value, a power of a nonzero base, a tangent away from its poles)
// is decided from the double of the subexpression with a bound on its
// rounding error, and only a value that clears the bound by a wide margin
// counts; everything doubtful is refused, since a wrong limit is far worse
// than none.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "series/pylimit.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symread.h"

namespace vq {

namespace {

constexpr double kUnit = 0x1p-52;
// A domain condition holds only when the value clears its error bound by
// this factor.
constexpr double kMargin = 64.0;
// Expressions are walked as trees; a larger one is not judged at all.
constexpr uint64_t kMaxNodes = 100000;

// A double with a bound on its distance from the exact value.
struct Bounded {
  double v = 0.0;
  double err = 0.0;
};

bool finite(const Bounded& b) { return std::isfinite(b.v) && std::isfinite(b.err); }

Bounded rounded(double v, double err) { return {v, err + std::fabs(v) * 2 * kUnit}; }

// Decidedly above zero, below zero, or away from zero.
bool surely_positive(const Bounded& b) { return b.v > kMargin * b.err + 1e-300; }
bool surely_nonzero(const Bounded& b) { return std::fabs(b.v) > kMargin * b.err + 1e-300; }

// b = alpha + beta * x with rational alpha and beta != 0, read off the
// canonical forms x, beta*x and alpha + beta*x.
std::optional<std::pair<SymNum, SymNum>> affine_in(const SymExpr& b, std::string_view variable) {
  auto linear = [&](const SymExpr& t) -> std::optional<SymNum> {
    if (t.is(SymTag::Symbol) && t.name() == variable) return SymNum(1);
    if (t.is(SymTag::Mul) && t.args().size() == 2 && t.args()[0].is(SymTag::Number) &&
        t.args()[1].is(SymTag::Symbol) && t.args()[1].name() == variable)
      return t.args()[0].num();
    return std::nullopt;
  };
  if (std::optional<SymNum> beta = linear(b)) return std::pair<SymNum, SymNum>(SymNum(0), *beta);
  if (!b.is(SymTag::Add)) return std::nullopt;
  SymNum alpha(0), beta(0);
  for (const SymExpr& t : b.args()) {
    if (t.is(SymTag::Number)) {
      alpha += t.num();
    } else if (std::optional<SymNum> slope = linear(t)) {
      beta += *slope;
    } else {
      return std::nullopt;
    }
  }
  if (beta.is_zero()) return std::nullopt;
  return std::pair<SymNum, SymNum>(alpha, beta);
}

class ContinuityCheck {
 public:
  ContinuityCheck(std::string_view variable, const SymExpr& point, int side)
      : variable_(variable), point_(point), side_(side) {}

  // The double of e at the point with its error bound, when e is defined
  // and continuous there from the side; nothing otherwise.
  std::optional<Bounded> value(const SymExpr& e) {
    if (++visits_ > kMaxNodes) return std::nullopt;
    switch (e.tag()) {
      case SymTag::Number:
        return rounded(e.num().to_double(), 0.0);
      case SymTag::Pi:
        return rounded(std::numbers::pi, 0.0);
      case SymTag::E:
        return rounded(std::numbers::e, 0.0);
      case SymTag::Symbol:
        // Another name is a parameter whose value is unknown.
        if (e.name() != variable_) return std::nullopt;
        return rounded(point_.num().to_double(), 0.0);
      case SymTag::Add:
        return sum(e);
      case SymTag::Mul:
        return product(e);
      case SymTag::Pow:
        return power(e);
      case SymTag::Func:
        return function(e);
      case SymTag::Zoo:
      case SymTag::Nan:
        break;
    }
    return std::nullopt;
  }

 private:
  // True when e is 0 at the point and positive near it on the side, by its
  // form: an affine alpha + beta*x rising towards that side, and positive
  // powers, positive multiples, products and sums of such.
  bool vanishes_positive(const SymExpr& e) {
    if (std::optional<std::pair<SymNum, SymNum>> ab = affine_in(e, variable_))
      return (ab->first + ab->second * point_.num()).is_zero() && ab->second.sign() * side_ > 0;
    switch (e.tag()) {
      case SymTag::Pow:
        return e.exponent().is(SymTag::Number) && e.exponent().num().sign() > 0 && vanishes_positive(e.base());
      case SymTag::Mul:
      case SymTag::Add: {
        bool vanishing = false;
        for (const SymExpr& a : e.args()) {
          if (e.is(SymTag::Mul) && a.is(SymTag::Number) && a.num().sign() > 0) continue;
          if (!vanishes_positive(a)) return false;
          vanishing = true;
        }
        return vanishing;
      }
      default:
        return false;
    }
  }

  std::optional<Bounded> sum(const SymExpr& e) {
    double v = 0.0, err = 0.0, magnitude = 0.0;
    for (const SymExpr& t : e.args()) {
      const std::optional<Bounded> b = value(t);
      if (!b) return std::nullopt;
      v += b->v;
      err += b->err;
      magnitude += std::fabs(b->v);
    }
    const Bounded out{v, err + magnitude * static_cast<double>(e.args().size()) * 2 * kUnit};
    return finite(out) ? std::optional<Bounded>(out) : std::nullopt;
  }

  std::optional<Bounded> product(const SymExpr& e) {
    Bounded acc{1.0, 0.0};
    for (const SymExpr& f : e.args()) {
      const std::optional<Bounded> b = value(f);
      if (!b) return std::nullopt;
      acc = rounded(acc.v * b->v, std::fabs(acc.v) * b->err + std::fabs(b->v) * acc.err + acc.err * b->err);
      if (!finite(acc)) return std::nullopt;
    }
    return acc;
  }

  std::optional<Bounded> power(const SymExpr& e) {
    const SymExpr& exponent = e.exponent();
    if (!exponent.is(SymTag::Number)) {
      // b**g = exp(g log b) for a positive base.
      const std::optional<Bounded> b = value(e.base());
      const std::optional<Bounded> g = value(exponent);
      if (!b || !g || !surely_positive(*b)) return std::nullopt;
      const double low = b->v - b->err;
      const double log_b = std::log(b->v);
      const double spread = std::fabs(log_b) * g->err + (std::fabs(g->v) + g->err) * b->err / low;
      const double v = std::pow(b->v, g->v);
      const Bounded out = rounded(v, std::fabs(v) * std::expm1(spread + 4 * kUnit));
      return finite(out) ? std::optional<Bounded>(out) : std::nullopt;
    }
    const SymNum& q = exponent.num();
    const double qd = q.to_double();
    // A root of a base that vanishes at the point is continuous from the
    // side where the base is positive, with the value 0.
    if (!q.is_integer() && q.sign() > 0 && vanishes_positive(e.base())) return Bounded{0.0, 0.0};
    const std::optional<Bounded> b = value(e.base());
    if (!b) return std::nullopt;
    if (q.is_integer() && q.sign() > 0) {
      if (!q.is_small() || q.small_num() > 4096) return std::nullopt;
      const double reach = std::fabs(b->v) + b->err;
      const double v = std::pow(b->v, qd);
      const Bounded out = rounded(v, qd * std::pow(reach, qd - 1) * b->err + std::fabs(v) * qd * kUnit);
      return finite(out) ? std::optional<Bounded>(out) : std::nullopt;
    }
    // A negative or fractional power needs a base away from zero, and a
    // fractional one a positive base.
    if (q.is_integer() ? !surely_nonzero(*b) : !surely_positive(*b)) return std::nullopt;
    if (!q.is_small() || std::fabs(qd) > 4096) return std::nullopt;
    const double low = std::fabs(b->v) - b->err;
    const double high = std::fabs(b->v) + b->err;
    // |d/db b**q| = |q| |b|**(q - 1), largest at one end of the interval.
    const double slope = std::fabs(qd) * std::max(std::pow(low, qd - 1), std::pow(high, qd - 1));
    const double v = std::pow(b->v, qd);
    const Bounded out = rounded(v, slope * b->err + std::fabs(v) * (std::fabs(qd) + 1) * kUnit);
    return finite(out) ? std::optional<Bounded>(out) : std::nullopt;
  }

  std::optional<Bounded> function(const SymExpr& e) {
    const std::optional<Bounded> arg = value(e.arg());
    if (!arg) return std::nullopt;
    const double a = arg->v;
    const double da = arg->err;
    std::optional<Bounded> out;
    switch (e.func()) {
      case SymFunc::Sin:
        out = rounded(std::sin(a), da + kUnit);
        break;
      case SymFunc::Cos:
        out = rounded(std::cos(a), da + kUnit);
        break;
      case SymFunc::Atan:
        out = rounded(std::atan(a), da + kUnit);
        break;
      case SymFunc::Tanh:
        out = rounded(std::tanh(a), da + kUnit);
        break;
      case SymFunc::Abs:
        out = rounded(std::fabs(a), da);
        break;
      case SymFunc::Exp: {
        const double v = std::exp(a);
        out = rounded(v, v * std::expm1(da) * 2);
        break;
      }
      case SymFunc::Sinh:
      case SymFunc::Cosh: {
        const double v = e.func() == SymFunc::Sinh ? std::sinh(a) : std::cosh(a);
        out = rounded(v, std::cosh(std::fabs(a) + da) * da * 2);
        break;
      }
      case SymFunc::Log:
        if (!surely_positive(*arg)) return std::nullopt;
        out = rounded(std::log(a), da / (a - da) + kUnit);
        break;
      case SymFunc::Tan:
      case SymFunc::Sec:
      case SymFunc::Csc:
      case SymFunc::Cot: {
        // Away from the zeros of the cosine (tan, sec) or sine (csc, cot).
        const bool by_cos = e.func() == SymFunc::Tan || e.func() == SymFunc::Sec;
        const Bounded d = rounded(by_cos ? std::cos(a) : std::sin(a), da + kUnit);
        if (!surely_nonzero(d)) return std::nullopt;
        const double low = std::fabs(d.v) - d.err;
        double v = 0.0;
        switch (e.func()) {
          case SymFunc::Tan:
            v = std::tan(a);
            break;
          case SymFunc::Sec:
            v = 1.0 / d.v;
            break;
          case SymFunc::Csc:
            v = 1.0 / d.v;
            break;
          default:
            v = std::cos(a) / d.v;
            break;
        }
        // Each of the four has a derivative of at most 1/low**2 there.
        out = rounded(v, 2 * da / (low * low) + std::fabs(v) * 4 * kUnit);
        break;
      }
      case SymFunc::Asin:
      case SymFunc::Acos: {
        // Inside (-1, 1), away from the ends where one side leaves the domain.
        const Bounded room{1.0 - std::fabs(a), da + kUnit};
        if (!surely_positive(room)) return std::nullopt;
        const double reach = std::fabs(a) + da;
        const double v = e.func() == SymFunc::Asin ? std::asin(a) : std::acos(a);
        out = rounded(v, 2 * da / std::sqrt(1.0 - reach * reach) + 4 * kUnit);
        break;
      }
    }
    if (!out || !finite(*out)) return std::nullopt;
    return out;
  }

  std::string_view variable_;
  const SymExpr& point_;
  int side_;
  uint64_t visits_ = 0;
};

}  // namespace

std::optional<SymExpr> value_by_continuity(const SymExpr& e, std::string_view variable, const SymExpr& point,
                                           int side) {
  if (!point.is(SymTag::Number)) return std::nullopt;
  ContinuityCheck check(variable, point, side);
  if (!check.value(e)) return std::nullopt;
  SymExpr v = sym_substitute(e, variable, point);
  if (sym_has_zoo_or_nan(v) || !sym_is_constant(v)) return std::nullopt;
  return v;
}

}  // namespace vq
