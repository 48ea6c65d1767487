// Canonical function application: special values, exact values at the usual
// points, exp against log, and odd or even symmetry that keeps the sign of
// the argument outside.
#include "symbolic/sym.h"

namespace vq {

namespace {

// Reduces a function applied to an argument to canonical form and builds a Func node only when no
// rule applies. sym_apply settles zoo and nan, then tries the values known for the kind, then
// symmetry: try_negate strips a leading minus and sym_apply calls itself on the result. The
// trigonometric kinds first go through trig_at_pi_multiple, which reads k out of k*pi and gets its
// values from sin_of_pi_multiple. func_node simplifies nothing, so the rules have to run before
// it.
SymExpr func_node(SymFunc kind, SymExpr arg) { return sym_raw_node(SymTag::Func, {std::move(arg)}, kind); }

bool is_num(const SymExpr& e, int64_t v) { return e.is(SymTag::Number) && e.num() == SymNum(v); }

// pi/d, negated when negative is set; stored as Mul [1/d, pi].
SymExpr pi_over(int64_t d, bool negative) {
  // pi_coefficient reads this shape back, so asin(1) = pi/2 passed on to sin gives k = 1/2 and the
  // value 1.
  SymExpr v = sym_div(sym_pi(), sym_int(d));
  return negative ? sym_neg(std::move(v)) : v;
}

// The coefficient k of an argument k*pi, when it has that shape.
std::optional<SymNum> pi_coefficient(const SymExpr& arg) {
  if (arg.is(SymTag::Pi)) return SymNum(1);
  // Zero counts as 0*pi, so cos(0) = 1 and csc(0) = zoo come out of the same table as the other
  // angles.
  if (is_num(arg, 0)) return SymNum(0);
  if (arg.is(SymTag::Mul) && arg.args().size() == 2 && arg.args()[0].is(SymTag::Number) &&
      arg.args()[1].is(SymTag::Pi))
    return arg.args()[0].num();
  return std::nullopt;
}

// Cosine is sine shifted by a half, cos(k*pi) = sin((k + 1/2)*pi), and the remaining kinds are
// quotients of the two. For k = 1/2, s is 1 and c is sin(pi) = 0, so tan and sec give zoo instead
// of dividing by zero. k = 1/5 has no table entry and gives nothing.
std::optional<SymExpr> trig_at_pi_multiple(SymFunc kind, const SymExpr& arg) {
  std::optional<SymNum> k = pi_coefficient(arg);
  if (!k) return std::nullopt;
  std::optional<SymExpr> s = sin_of_pi_multiple(*k);
  std::optional<SymExpr> c = sin_of_pi_multiple(*k + SymNum::ratio(1, 2));
  if (!s || !c) return std::nullopt;
  bool s_zero = is_num(*s, 0);
  bool c_zero = is_num(*c, 0);
  switch (kind) {
    case SymFunc::Sin:
      return s;
    case SymFunc::Cos:
      return c;
    case SymFunc::Tan:
      return c_zero ? sym_zoo() : sym_div(*s, *c);
    case SymFunc::Sec:
      return c_zero ? sym_zoo() : sym_div(sym_int(1), *c);
    case SymFunc::Csc:
      return s_zero ? sym_zoo() : sym_div(sym_int(1), *s);
    case SymFunc::Cot:
      return s_zero ? sym_zoo() : sym_div(*c, *s);
    default:
      return std::nullopt;
  }
}

}  // namespace

bool has_leading_minus(const SymExpr& e) {
  if (split_coefficient(e).first.sign() < 0) return true;
  if (!e.is(SymTag::Add)) return false;
  // A plain number in the sum does not decide the sign: 3 - x leads with a minus because of -x,
  // while x - 3 does not.
  for (const SymExpr& t : e.args())
    if (!t.is(SymTag::Number)) return split_coefficient(t).first.sign() < 0;
  return false;
}

// sym_apply calls itself on what this returns, so of e and -e at most one may be accepted;
// otherwise the recursion would flip between them without end.
std::optional<SymExpr> try_negate(const SymExpr& e) {
  if (!has_leading_minus(e)) return std::nullopt;
  SymExpr n = sym_neg(e);
  // Of a pair that both lead with a minus, the lesser one is kept as it is.
  if (has_leading_minus(n) && sym_cmp(n, e) > 0) return std::nullopt;
  return n;
}

std::optional<SymExpr> sin_of_pi_multiple(const SymNum& k) {
  // r = k mod 2 with the sign of k (truncated), then moved into [0, 2).
  BigInt num = k.num();
  BigInt den = k.den();
  BigInt two_den = den + den;
  // The remainder is taken on integers, num modulo 2*den, and so stays exact for large k: 7/3
  // leaves 1 over 3, and -7/6 leaves -7 over 6, which the step below lifts to 5/6.
  BigInt rem = num - trunc_div(num, two_den) * two_den;
  SymNum r = SymNum::ratio(rem, den);
  if (r.sign() < 0) r = r + SymNum(2);
  int64_t sign = 1;
  // sin(x + pi) = -sin(x) brings [1, 2) down to [0, 1), then sin(pi - x) = sin(x) folds that onto
  // [0, 1/2]: 5/4 becomes 1/4 with sign -1, and 5/6 becomes 1/6.
  if (r >= SymNum(1)) {
    sign = -1;
    r = r - SymNum(1);
  }
  if (r > SymNum::ratio(1, 2)) r = SymNum(1) - r;

  SymExpr value;
  if (r.is_zero()) {
    value = sym_int(0);
  } else if (r == SymNum::ratio(1, 6)) {
    value = sym_num(SymNum::ratio(1, 2));
  } else if (r == SymNum::ratio(1, 4)) {
    value = sym_mul({sym_sqrt(sym_int(2)), sym_pow(sym_int(2), sym_int(-1))});
  } else if (r == SymNum::ratio(1, 3)) {
    value = sym_mul({sym_sqrt(sym_int(3)), sym_pow(sym_int(2), sym_int(-1))});
  } else if (r == SymNum::ratio(1, 2)) {
    value = sym_int(1);
  } else {
    return std::nullopt;
  }
  return sym_mul({sym_int(sign), std::move(value)});
}

SymExpr sym_apply(SymFunc kind, SymExpr arg) {
  if (arg.is(SymTag::Zoo)) return kind == SymFunc::Log || kind == SymFunc::Abs ? sym_zoo() : sym_nan();
  if (arg.is(SymTag::Nan)) return sym_nan();

  switch (kind) {
    case SymFunc::Asin:
    case SymFunc::Atan:
    case SymFunc::Sinh:
    case SymFunc::Tanh: {
      if (is_num(arg, 0)) return sym_int(0);
      if (kind == SymFunc::Asin && is_num(arg, 1)) return pi_over(2, false);
      if (kind == SymFunc::Asin && is_num(arg, -1)) return pi_over(2, true);
      if (kind == SymFunc::Atan && is_num(arg, 1)) return pi_over(4, false);
      if (kind == SymFunc::Atan && is_num(arg, -1)) return pi_over(4, true);
      if (auto n = try_negate(arg)) return sym_neg(sym_apply(kind, std::move(*n)));
      break;
    }
    // Acos is neither odd nor even, so no minus is taken out of its argument.
    case SymFunc::Acos:
      if (is_num(arg, 0)) return pi_over(2, false);
      if (is_num(arg, 1)) return sym_int(0);
      if (is_num(arg, -1)) return sym_pi();
      break;
    case SymFunc::Cosh:
      if (is_num(arg, 0)) return sym_int(1);
      if (auto n = try_negate(arg)) return sym_apply(kind, std::move(*n));
      break;
    case SymFunc::Exp:
      if (is_num(arg, 0)) return sym_int(1);
      // sym_pow sends powers of E here, so E**x and exp(x) share one form, and exp(1) is the leaf
      // E itself.
      if (is_num(arg, 1)) return sym_e();
      if (arg.is(SymTag::Func) && arg.func() == SymFunc::Log) return arg.arg();
      break;
    case SymFunc::Log:
      if (is_num(arg, 1)) return sym_int(0);
      if (is_num(arg, 0)) return sym_zoo();
      if (arg.is(SymTag::E)) return sym_int(1);
      if (arg.is(SymTag::Func) && arg.func() == SymFunc::Exp) return arg.arg();
      break;
    case SymFunc::Abs:
      if (arg.is(SymTag::Number)) return sym_num(rational_abs(arg.num()));
      if (auto n = try_negate(arg)) return sym_apply(kind, std::move(*n));
      if (arg.is(SymTag::Func) && arg.func() == SymFunc::Abs) return arg;
      // The exponent is even when its half is whole: 4 gives 2, but 3 gives 3/2. An even power of
      // a real base is not negative, so Abs drops away.
      if (arg.is(SymTag::Pow) && arg.exponent().is(SymTag::Number) && arg.exponent().num().is_integer() &&
          (arg.exponent().num() * SymNum::ratio(1, 2)).is_integer())
        return arg;
      break;
    case SymFunc::Sin:
    case SymFunc::Cos:
    case SymFunc::Tan:
    case SymFunc::Sec:
    case SymFunc::Csc:
    case SymFunc::Cot: {
      // Exact angles come before symmetry: -pi/6 is answered here with -1/2, while -pi/5 misses
      // the table and goes on to the sign rule.
      if (auto v = trig_at_pi_multiple(kind, arg)) return *v;
      if (auto n = try_negate(arg)) {
        if (kind == SymFunc::Cos || kind == SymFunc::Sec) return sym_apply(kind, std::move(*n));
        return sym_neg(sym_apply(kind, std::move(*n)));
      }
      break;
    }
  }
  return func_node(kind, std::move(arg));
}

}  // namespace vq
