// Tracked evaluation of typed functions, the error carried along a run, and
// the judgement of an answer's twelve digits.
#include "procedures/numerical/step_rounding.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>

#include "engine/typed_numbers.h"
#include "procedures/toolkit.h"
#include "py/convert.h"
#include "py/pyfrac.h"

namespace vq {

// The C library's sincos under a name of its own: the compiler otherwise
// takes it for its built-in and splits it back into a sine and a cosine,
// each reducing its argument again.
extern "C" void vq_libm_sincos(double x, double* sine, double* cosine) __asm__("sincos");

const char* const kLostToRounding = "the result is lost to the rounding errors of the steps (ill-conditioned inputs)";

namespace {

using Op = TrackedProgram::Op;
using Step = TrackedProgram::Step;

constexpr double kE = 2.718281828459045;
// pi and e less their doubles.
constexpr double kPiOffset = 1.2246467991473532e-16;
constexpr double kEOffset = 1.4456468917292502e-16;
constexpr int64_t kExactDoubleInt = int64_t{1} << 53;

// The double of an exact number as the double evaluation takes it: one IEEE
// division where numerator and denominator are exact doubles, which rounds
// correctly, else the correctly rounded value.
double number_double(const SymNum& q) {
  if (q.is_small()) {
    const int64_t n = q.small_num(), d = q.small_den();
    if (n >= -kExactDoubleInt && n <= kExactDoubleInt && d <= kExactDoubleInt)
      return static_cast<double>(n) / static_cast<double>(d);
  }
  return q.to_double();
}

bool is_half(const SymNum& q) { return q.is_small() && q.small_num() == 1 && q.small_den() == 2; }

// The exact number q less its double v, to the nearest double. For n/d with
// n and d exact doubles, v d is exact as a pair (Dekker) and n - fl(v d) is
// exact beside n (Sterbenz): ((n - fl(v d)) - its error) / d.
double number_offset(const SymNum& q, double v) {
  if (q.is_small()) {
    const int64_t n = q.small_num(), d = q.small_den();
    if (n >= -kExactDoubleInt && n <= kExactDoubleInt && d <= kExactDoubleInt) {
      if (d == 1) return 0.0;
      const double dd = static_cast<double>(d);
      const double p = v * dd;
      if (!product_error_exact(v, dd, p)) return (q.to_rational() - Rational::from_double(v)).to_double();
      return ((static_cast<double>(n) - p) - product_error(v, dd, p)) / dd;
    }
  }
  return (q.to_rational() - Rational::from_double(v)).to_double();
}

class Compiler {
 public:
  Compiler(std::span<const std::string> names, TrackedProgram& p) : names_(names), p_(p) {}

  bool emit(const SymExpr& e) {
    if (leaf(e)) return ok_;
    if (!in_kept_ && reads_time_only(e) && costly(e)) return emit_kept(e);
    switch (e.tag()) {
      case SymTag::Add:
      case SymTag::Mul: {
        if (!emit(e.args()[0])) return false;
        for (size_t i = 1; i < e.args().size(); ++i) {
          if (!emit(e.args()[i])) return false;
          pop({.op = e.is(SymTag::Add) ? Op::Add : Op::Mul});
        }
        return true;
      }
      case SymTag::Pow: {
        if (!emit(e.base())) return false;
        const SymExpr& x = e.exponent();
        if (x.is(SymTag::Number) && x.num().is_integer()) {
          const SymNum& n = x.num();
          const double nd = number_double(n);
          p_.steps.push_back({.op = Op::WholePower,
                              .negative = n.sign() < 0,
                              .odd = n.is_small() ? (n.small_num() & 1) != 0 : n.num().is_odd(),
                              .beyond_exact = !(std::fabs(nd) <= static_cast<double>(kExactDoubleInt)),
                              .value = nd});
          return true;
        }
        if (x.is(SymTag::Number) && is_half(x.num())) {
          p_.steps.push_back({.op = Op::HalfPower});
          return true;
        }
        if (!emit(x)) return false;
        pop({.op = Op::RealPower});
        return true;
      }
      case SymTag::Func:
        if (!emit(e.arg())) return false;
        p_.steps.push_back({.op = Op::Function, .func = e.func()});
        return true;
      default:
        // zoo and nan: every evaluation fails.
        return false;
    }
  }

 private:
  // A number or a name: pushed, true; any other node: false.
  bool leaf(const SymExpr& e) {
    switch (e.tag()) {
      case SymTag::Number: {
        const double v = number_double(e.num());
        push({.op = Op::Constant, .exact = TrackedProgram::Exact::Rational,
              .number = static_cast<uint32_t>(p_.exact.size()), .value = v, .offset = number_offset(e.num(), v)});
        p_.exact.push_back(e.num());
        return true;
      }
      case SymTag::Pi:
        push({.op = Op::Constant, .exact = TrackedProgram::Exact::Pi, .value = std::numbers::pi, .offset = kPiOffset});
        return true;
      case SymTag::E:
        push({.op = Op::Constant, .exact = TrackedProgram::Exact::E, .value = kE, .offset = kEOffset});
        return true;
      case SymTag::Symbol:
        for (size_t i = 0; i < names_.size(); ++i) {
          if (names_[i] != e.name()) continue;
          if (i == 0) p_.reads_time = true;
          push({.op = Op::Argument, .slot = static_cast<uint32_t>(i)});
          return true;
        }
        ok_ = false;
        return true;
      default:
        return false;
    }
  }

  bool reads_time_only(const SymExpr& e) const {
    switch (e.tag()) {
      case SymTag::Number:
      case SymTag::Pi:
      case SymTag::E:
        return true;
      case SymTag::Symbol:
        return !names_.empty() && names_[0] == e.name();
      case SymTag::Add:
      case SymTag::Mul:
      case SymTag::Pow:
      case SymTag::Func:
        return std::all_of(e.args().begin(), e.args().end(), [&](const SymExpr& a) { return reads_time_only(a); });
      default:
        return false;
    }
  }

  static bool costly(const SymExpr& e) {
    if (e.is(SymTag::Pow) || e.is(SymTag::Func)) return true;
    if (e.is(SymTag::Add) || e.is(SymTag::Mul))
      return std::any_of(e.args().begin(), e.args().end(), [](const SymExpr& a) { return costly(a); });
    return false;
  }

  bool emit_kept(const SymExpr& e) {
    const uint32_t part = p_.kept_parts++;
    const size_t begin = p_.steps.size();
    p_.steps.push_back({.op = Op::KeepBegin, .slot = part});
    in_kept_ = true;
    const bool emitted = emit(e);
    in_kept_ = false;
    p_.steps.push_back({.op = Op::KeepEnd, .slot = part});
    p_.steps[begin].skip = static_cast<uint32_t>(p_.steps.size() - begin - 1);
    return emitted;
  }

  void push(Step s) {
    p_.steps.push_back(s);
    if (++held_ > p_.depth) p_.depth = held_;
  }
  void pop(Step s) {
    p_.steps.push_back(s);
    --held_;
  }

  std::span<const std::string> names_;
  TrackedProgram& p_;
  uint32_t held_ = 0;
  bool in_kept_ = false;
  bool ok_ = true;
};

// b**n for a whole n given as a double, as the double evaluation takes it:
// beyond 2**53 the double of n is even whatever n is, so the sign of a
// negative base comes from n itself.
double whole_pow(double b, const Step& s) {
  if (!s.beyond_exact || !std::signbit(b) || std::isnan(b)) return std::pow(b, s.value);
  const double r = std::pow(-b, s.value);
  return s.odd ? -r : r;
}

// A bound on a library function's rounding of r from a: `ulps` units in the
// last place; nothing for a zero the function gives exactly.
double library_rounding(double r, double ulps, bool exact_zero) {
  if (r == 0) return exact_zero ? 0.0 : ulps * kSmallest;
  return std::max(ulps * 0x1p-52 * std::fabs(r), ulps * kSmallest);
}

// Past this part of its distance from a pole or a kink, an argument's error
// leaves first order.
constexpr double kNearPole = 0x1p-20;

// The lanes of f(a) = r from its derivative D at a, its rounding bound, and
// the bound M2 of |f''| next to a for the second-order part.
template <size_t L>
Tracked<L> through(const Tracked<L>& a, double r, double D, double rounding, double M2, double e) {
  Tracked<L> out;
  out.v = r;
  for (size_t i = 0; i < L; ++i) out.g[i] = D * a.g[i];
  out.c = D * a.c;
  out.b = std::fabs(D) * a.b + rounding + 0.5 * M2 * e * e;
  return out;
}

// A function of the argument: false where the double evaluation fails.
template <size_t L>
bool apply_tracked(SymFunc f, const Tracked<L>& a, const std::array<double, L>& reach, TrackedNotes& notes,
                   Tracked<L>& out) {
  const double x = a.v;
  const double e = error_size(a, reach);
  // An argument whose error reaches near a pole or a kink.
  auto near = [&](double distance) {
    if (!(e <= kNearPole * distance)) notes.unreliable = true;
  };
  // An argument whose error makes a growing function's curvature grow.
  auto moderate = [&] {
    if (!(e <= 0.5)) notes.unreliable = true;
  };
  switch (f) {
    case SymFunc::Sin:
    case SymFunc::Cos:
    case SymFunc::Tan:
    case SymFunc::Sec:
    case SymFunc::Csc:
    case SymFunc::Cot:
      if (std::isinf(x)) return false;
      break;
    default:
      break;
  }
  // An argument that does not move with the state (a time) needs no
  // derivative: a sine or cosine moves by at most its argument's error.
  bool still = true;
  for (double g : a.g) still = still && g == 0;
  switch (f) {
    case SymFunc::Sin:
    case SymFunc::Cos: {
      // The sine and the cosine from one reduction of x (the same doubles as
      // sin and cos apart; a large x's reduction is most of the cost of
      // either).
      double sine, cosine;
      vq_libm_sincos(x, &sine, &cosine);
      const double r = f == SymFunc::Sin ? sine : cosine;
      const double rounding = library_rounding(r, 2, f == SymFunc::Sin && x == 0);
      if (still) {
        out = tracked_number<L>(r);
        out.b = e + rounding;
        return true;
      }
      out = through(a, r, f == SymFunc::Sin ? cosine : -sine, rounding, 1.0, e);
      return true;
    }
    case SymFunc::Tan: {
      const double r = std::tan(x);
      // |x - pole| >= |cos x| = 1/sqrt(1 + tan^2).
      near(1.0 / (1.0 + std::fabs(r)));
      out = through(a, r, 1.0 + r * r, library_rounding(r, 2, x == 0), 4.0 * std::fabs(r) * (1.0 + r * r), e);
      return true;
    }
    case SymFunc::Sec: {
      const double k = std::cos(x);
      if (k == 0.0) return false;
      const double r = 1.0 / k;
      near(std::fabs(k));
      out = through(a, r, r * r * std::sin(x), library_rounding(r, 3, false), 3.0 * std::fabs(r * r * r), e);
      return true;
    }
    case SymFunc::Csc:
    case SymFunc::Cot: {
      const double s = std::sin(x);
      if (s == 0.0) return false;
      near(std::fabs(s));
      if (f == SymFunc::Csc) {
        const double r = 1.0 / s;
        out = through(a, r, -r * r * std::cos(x), library_rounding(r, 3, false), 3.0 * std::fabs(r * r * r), e);
      } else {
        const double r = std::cos(x) / s;
        const double csc2 = 1.0 / (s * s);
        out = through(a, r, -csc2, library_rounding(r, 5, false), 4.0 * csc2 / std::fabs(s), e);
      }
      return true;
    }
    case SymFunc::Asin:
    case SymFunc::Acos: {
      if (std::fabs(x) > 1.0) return false;
      const double r = f == SymFunc::Asin ? std::asin(x) : std::acos(x);
      const double gap = 1.0 - std::fabs(x);
      near(gap);
      const double root = std::sqrt((1.0 - x) * (1.0 + x));
      const double D = root == 0 ? HUGE_VAL : (f == SymFunc::Asin ? 1.0 : -1.0) / root;
      out = through(a, r, D, library_rounding(r, 2, f == SymFunc::Asin && x == 0),
                    2.0 / std::max(gap * root, kSmallest), e);
      return true;
    }
    case SymFunc::Atan: {
      const double r = std::atan(x);
      out = through(a, r, 1.0 / (1.0 + x * x), library_rounding(r, 2, x == 0), 1.0, e);
      return true;
    }
    case SymFunc::Tanh: {
      const double r = std::tanh(x);
      out = through(a, r, 1.0 - r * r, library_rounding(r, 2, x == 0), 1.0, e);
      return true;
    }
    case SymFunc::Abs: {
      const double r = std::fabs(x);
      near(r);
      out = through(a, r, x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0, 0.0, 0.0, e);
      // At the kink itself only the size of the argument's error is known.
      if (x == 0) out.b = e;
      return true;
    }
    case SymFunc::Sinh:
    case SymFunc::Cosh:
    case SymFunc::Exp: {
      const double r = f == SymFunc::Sinh ? std::sinh(x) : f == SymFunc::Cosh ? std::cosh(x) : std::exp(x);
      if (std::isfinite(x) && std::isinf(r)) return false;
      moderate();
      double D = r;
      if (f == SymFunc::Sinh) D = std::cosh(x);
      if (f == SymFunc::Cosh) D = std::sinh(x);
      const double M2 = 2.0 * std::max(std::fabs(D), std::fabs(r));
      out = through(a, r, D, library_rounding(r, 2, f == SymFunc::Sinh && x == 0), M2, e);
      return true;
    }
    case SymFunc::Log: {
      if (x <= 0.0) return false;
      const double r = std::log(x);
      near(x);
      out = through(a, r, 1.0 / x, library_rounding(r, 2, x == 1.0), 2.0 / (x * x), e);
      return true;
    }
  }
  return false;
}

template <size_t L>
bool finite_lanes(const Tracked<L>& x) {
  double s = x.c + x.b;
  for (double g : x.g) s += g;
  return std::isfinite(s);
}

// b**n for a whole n.
template <size_t L>
bool whole_power_tracked(const Step& s, const Tracked<L>& a, const std::array<double, L>& reach, TrackedNotes& notes,
                         Tracked<L>& out) {
  if (a.v == 0.0 && s.negative) return false;
  const double r = whole_pow(a.v, s);
  if (std::isfinite(a.v) && std::isinf(r)) return false;
  const double n = s.value;
  const double e = error_size(a, reach);
  if (n == 0) {
    out = tracked_number<L>(r);
    return true;
  }
  if (n == 1) {
    out = a;
    out.v = r;
    return true;
  }
  if (a.v == 0.0) {
    // Next to 0 a positive power changes by at most e^n.
    out = tracked_number<L>(r);
    out.b = e == 0 ? 0.0 : std::pow(e, n);
    return true;
  }
  const double D = n * (r / a.v);
  const double rounding = library_rounding(r, 2, false);
  if (e <= kNearPole * std::fabs(a.v) && std::fabs(n) * e <= 0x1p-10 * std::fabs(a.v)) {
    out = through(a, r, D, rounding, 2.0 * std::fabs(n * (n - 1)) * std::fabs(r / (a.v * a.v)), e);
    return true;
  }
  if (s.negative) notes.unreliable = true;
  out = through(a, r, D, rounding, 0.0, e);
  // |(a + t)^n - a^n| <= (|a| + e)^n for a positive whole n.
  out.b += std::pow(std::fabs(a.v) + e, n);
  return true;
}

template <size_t L>
bool half_power_tracked(const Tracked<L>& a, const std::array<double, L>& reach, TrackedNotes& notes,
                        Tracked<L>& out) {
  if (a.v < 0.0) return false;
  const double r = std::sqrt(a.v);
  const double e = error_size(a, reach);
  if (a.v == 0.0) {
    out = tracked_number<L>(r);
    out.b = std::sqrt(e);
    return true;
  }
  if (!(e <= kNearPole * a.v)) notes.unreliable = true;
  out = through(a, r, 0.5 / r, kHalfUnit * r, 0.5 / (r * a.v), e);
  return true;
}

template <size_t L>
bool real_power_tracked(const Tracked<L>& base, const Tracked<L>& exponent, const std::array<double, L>& reach,
                        TrackedNotes& notes, Tracked<L>& out) {
  const double b = base.v, y = exponent.v;
  if (b == 0.0 && y < 0.0) return false;
  if (b < 0.0 && std::isfinite(y) && std::trunc(y) != y) return false;
  const double r = std::pow(b, y);
  if (std::isfinite(b) && std::isfinite(y) && std::isinf(r)) return false;
  const double eb = error_size(base, reach), ey = error_size(exponent, reach);
  out = tracked_number<L>(r);
  if (b == 0.0) {
    // 0**y for y > 0: a moved base or exponent is beyond first order.
    if (eb > 0 || ey > 0) notes.unreliable = true;
    return true;
  }
  const double Db = y * (r / b);
  // A negative base has a real power only at whole exponents.
  const double Dy = b > 0 ? r * std::log(b) : 0.0;
  if (b < 0 && ey > 0) notes.unreliable = true;
  if (!(eb <= kNearPole * std::fabs(b)) || !(std::fabs(Dy) * ey <= kNearPole * std::fabs(r) + kSmallest))
    notes.unreliable = true;
  for (size_t i = 0; i < L; ++i) out.g[i] = Db * base.g[i] + Dy * exponent.g[i];
  out.c = Db * base.c + Dy * exponent.c;
  const double first = std::fabs(Db) * eb + std::fabs(Dy) * ey;
  out.b = std::fabs(Db) * base.b + std::fabs(Dy) * exponent.b + library_rounding(r, 2, false) +
          4.0 * first * first / std::max(std::fabs(r), kSmallest) +
          2.0 * std::fabs(y * (y - 1)) * std::fabs(r / (b * b)) * eb * eb;
  return true;
}

// Folds every number or name that a sum or product takes as its right
// operand into the step that takes it, and marks the constants whose
// products are exact (a power of two, with no offset): the same operations
// on the same values, with fewer values moved.
void fold_operands(TrackedProgram& p) {
  std::vector<Step> out;
  std::vector<size_t> begins;  // positions in `out` of the open kept parts
  for (size_t i = 0; i < p.steps.size(); ++i) {
    Step s = p.steps[i];
    const bool leaf = s.op == Op::Constant || s.op == Op::Argument;
    if (leaf && i + 1 < p.steps.size() && (p.steps[i + 1].op == Op::Add || p.steps[i + 1].op == Op::Mul)) {
      const bool sum = p.steps[i + 1].op == Op::Add;
      s.op = s.op == Op::Constant ? (sum ? Op::AddConstant : Op::MulConstant) : (sum ? Op::AddArgument : Op::MulArgument);
      ++i;
    }
    if (s.op == Op::Constant || s.op == Op::MulConstant) {
      int exponent = 0;
      const double m = std::frexp(s.value, &exponent);
      s.scale = s.offset == 0 && std::fabs(m) == 0.5;
    }
    // A constant times the next argument, and that added to the value
    // before it.
    if (s.op == Op::Constant && i + 2 < p.steps.size() && p.steps[i + 1].op == Op::Argument &&
        p.steps[i + 2].op == Op::Mul) {
      s.op = s.scale ? Op::ScaledArgument : Op::ConstantTimesArgument;
      s.slot = p.steps[i + 1].slot;
      i += 2;
      if (s.op == Op::ConstantTimesArgument && i + 1 < p.steps.size() && p.steps[i + 1].op == Op::Add) {
        s.op = Op::AddConstantTimesArgument;
        ++i;
      }
    }
    if (s.op == Op::KeepBegin) begins.push_back(out.size());
    if (s.op == Op::KeepEnd) {
      out[begins.back()].skip = static_cast<uint32_t>(out.size() - begins.back());
      begins.pop_back();
    }
    out.push_back(s);
  }
  p.steps = std::move(out);
}

}  // namespace

std::optional<TrackedProgram> tracked_program(const SymExpr& e, std::span<const std::string> names) {
  TrackedProgram p;
  Compiler c(names, p);
  if (!c.emit(e)) return std::nullopt;
  // A name outside the names was met: every evaluation fails.
  for (const Step& s : p.steps)
    if (s.op == Op::Argument && s.slot >= names.size()) return std::nullopt;
  if (p.steps.empty()) return std::nullopt;
  fold_operands(p);
  return p;
}

namespace {

// The step's constant (with its offset) times x.
// With kKnown, the product's rounding is known where it is found exactly.
template <size_t L, bool kKnown>
[[gnu::always_inline]] inline Tracked<L> constant_times(const Step& s, const Tracked<L>& x,
                                                        const std::array<double, L>& reach) {
  Tracked<L> r;
  const double k = s.value;
  r.v = k * x.v;
  for (size_t i = 0; i < L; ++i) r.g[i] = k * x.g[i];
  r.c = k * x.c + s.offset * x.v;
  r.b = std::fabs(k) * x.b + std::fabs(s.offset) * error_size(x, reach);
  if (x.v != 0) {
    if (kKnown && product_error_exact(k, x.v, r.v))
      r.c += product_error(k, x.v, r.v);
    else
      r.b += product_rounding(r.v);
  }
  return r;
}

// A sum and a product of the program: their rounding bounded, or with
// kKnown known where it is found exactly.
template <size_t L, bool kKnown>
[[gnu::always_inline]] inline Tracked<L> program_add(const Tracked<L>& a, const Tracked<L>& b) {
  if constexpr (kKnown)
    return tracked_add_known(a, b);
  else
    return tracked_add(a, b);
}

template <size_t L, bool kKnown>
[[gnu::always_inline]] inline Tracked<L> program_mul(const Tracked<L>& a, const Tracked<L>& b,
                                                     const std::array<double, L>& reach) {
  if constexpr (kKnown)
    return tracked_mul_known(a, b, reach);
  else
    return tracked_mul(a, b, reach);
}

template <size_t L, bool kKnown>
bool run_tracked(const TrackedProgram& p, std::span<const Tracked<L>> args, const std::array<double, L>& reach,
                 TrackedMemo& memo, TrackedNotes& notes, Tracked<L>* stack, Tracked<L>& out) {
  // The last value is held apart, the values under it on the stack.
  Tracked<L> last{};
  Tracked<L>* below = stack;
  const Step* s = p.steps.data();
  const Step* const end = s + p.steps.size();
  const size_t arguments = args.size();
  for (; s != end; ++s) {
    switch (s->op) {
      case Op::Constant:
        *below++ = last;
        last = tracked_number<L>(s->value, s->offset);
        continue;
      case Op::Argument:
        if (s->slot >= arguments) return false;
        *below++ = last;
        last = args[s->slot];
        continue;
      case Op::Add:
        last = program_add<L, kKnown>(*--below, last);
        break;
      case Op::Mul:
        last = program_mul<L, kKnown>(*--below, last, reach);
        break;
      case Op::AddConstant:
        last = program_add<L, kKnown>(last, tracked_number<L>(s->value, s->offset));
        break;
      case Op::AddArgument:
        if (s->slot >= arguments) return false;
        last = program_add<L, kKnown>(last, args[s->slot]);
        break;
      case Op::MulConstant:
        if (s->scale)
          last = tracked_scale(last, s->value);
        else
          last = program_mul<L, kKnown>(last, tracked_number<L>(s->value, s->offset), reach);
        break;
      case Op::MulArgument:
        if (s->slot >= arguments) return false;
        last = program_mul<L, kKnown>(last, args[s->slot], reach);
        break;
      case Op::ScaledArgument:
        if (s->slot >= arguments) return false;
        *below++ = last;
        last = tracked_scale(args[s->slot], s->value);
        continue;
      case Op::ConstantTimesArgument:
        if (s->slot >= arguments) return false;
        *below++ = last;
        last = constant_times<L, kKnown>(*s, args[s->slot], reach);
        break;
      case Op::AddConstantTimesArgument:
        if (s->slot >= arguments) return false;
        last = program_add<L, kKnown>(last, constant_times<L, kKnown>(*s, args[s->slot], reach));
        break;
      case Op::WholePower:
        if (!whole_power_tracked(*s, last, reach, notes, last)) return false;
        break;
      case Op::HalfPower:
        if (!half_power_tracked(last, reach, notes, last)) return false;
        break;
      case Op::RealPower: {
        const Tracked<L> base = *--below;
        if (!real_power_tracked(base, last, reach, notes, last)) return false;
        break;
      }
      case Op::Function:
        if (!apply_tracked(s->func, last, reach, notes, last)) return false;
        break;
      case Op::KeepBegin: {
        // A part of the time alone: its value at the same time (with the
        // same error) is the one kept.
        const Tracked<L>& t = args[0];
        TrackedMemo::Part& kept = memo.parts[s->slot];
        if (kept.known && std::bit_cast<uint64_t>(kept.t) == std::bit_cast<uint64_t>(t.v) &&
            std::bit_cast<uint64_t>(kept.t_c) == std::bit_cast<uint64_t>(t.c) &&
            std::bit_cast<uint64_t>(kept.t_b) == std::bit_cast<uint64_t>(t.b)) {
          *below++ = last;
          last = tracked_number<L>(kept.v, kept.c);
          last.b = kept.b;
          s += s->skip;
        } else {
          kept.t = t.v;
          kept.t_c = t.c;
          kept.t_b = t.b;
          kept.known = false;
        }
        continue;
      }
      case Op::KeepEnd: {
        TrackedMemo::Part& kept = memo.parts[s->slot];
        kept.v = last.v;
        kept.c = last.c;
        kept.b = last.b;
        kept.known = true;
        continue;
      }
    }
    if (!std::isfinite(last.v)) return false;
  }
  out = last;
  if (!finite_lanes(out)) notes.unreliable = true;
  return true;
}

}  // namespace

namespace {

template <size_t L, bool kKnown>
bool tracked_value_of(const TrackedProgram& p, std::span<const Tracked<L>> args, const std::array<double, L>& reach,
                      TrackedMemo& memo, TrackedNotes& notes, Tracked<L>& out) {
  // Values held on the machine stack, left unset until pushed; a deeper
  // program takes the heap.
  constexpr size_t kOnStack = 16;
  if (p.depth + 1 > kOnStack) {
    std::vector<Tracked<L>> heap(p.depth + 1);
    return run_tracked<L, kKnown>(p, args, reach, memo, notes, heap.data(), out);
  }
  union Slot {
    Slot() {}
    Tracked<L> value;
  };
  Slot local[kOnStack];
  return run_tracked<L, kKnown>(p, args, reach, memo, notes, &local[0].value, out);
}

}  // namespace

template <size_t L>
bool tracked_value(const TrackedProgram& p, std::span<const Tracked<L>> args, const std::array<double, L>& reach,
                   TrackedMemo& memo, TrackedNotes& notes, Tracked<L>& out) {
  return tracked_value_of<L, false>(p, args, reach, memo, notes, out);
}

template <size_t L>
bool tracked_value_known(const TrackedProgram& p, std::span<const Tracked<L>> args,
                         const std::array<double, L>& reach, TrackedMemo& memo, TrackedNotes& notes, Tracked<L>& out) {
  return tracked_value_of<L, true>(p, args, reach, memo, notes, out);
}

template bool tracked_value_known<1>(const TrackedProgram&, std::span<const Tracked<1>>, const std::array<double, 1>&,
                                     TrackedMemo&, TrackedNotes&, Tracked<1>&);

template bool tracked_value<1>(const TrackedProgram&, std::span<const Tracked<1>>, const std::array<double, 1>&,
                               TrackedMemo&, TrackedNotes&, Tracked<1>&);
template bool tracked_value<2>(const TrackedProgram&, std::span<const Tracked<2>>, const std::array<double, 2>&,
                               TrackedMemo&, TrackedNotes&, Tracked<2>&);

std::optional<Rational> typed_value(const PyValue& x) {
  if (x.is(PyKind::Float)) return typed_float_value(x);
  if (x.is(PyKind::Int)) return Rational(x.as_int());
  return std::nullopt;
}

namespace {

// Powers of ten that are exact doubles.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m 10**e less x, for x the double nearest to it, m below 2**53 and |e| at
// most 22, in double-double: nothing where the products are not exact.
std::optional<double> decimal_offset(double x, uint64_t m, int e) {
  const double md = static_cast<double>(m);
  if (e >= 0) {
    // m 10**e = p + error exactly; p beside x, so p - x is exact.
    const double ten = kExactTens[e];
    const double p = md * ten;
    if (!product_error_exact(md, ten, p)) return std::nullopt;
    return (p - x) + product_error(md, ten, p);
  }
  // m / 10**k - x = (m - x 10**k) / 10**k, with x 10**k = p + error exactly
  // and m - p exact beside m.
  const double ten = kExactTens[-e];
  const double p = x * ten;
  if (!product_error_exact(x, ten, p)) return std::nullopt;
  return ((md - p) - product_error(x, ten, p)) / ten;
}

}  // namespace

namespace {

double typed_offset_of(double v);

}  // namespace

double typed_offset(const PyValue& x) {
  if (!x.is(PyKind::Float) || !std::isfinite(x.as_float())) return 0.0;
  // The last few floats asked for: a request's inputs are asked for again by
  // its final time and by its check's run.
  struct Kept {
    uint64_t bits = 0;
    double offset = 0.0;
  };
  thread_local std::array<Kept, 8> kept{};
  thread_local size_t next = 0;
  const double v = x.as_float();
  // A text that said more than the shortest decimal is its request's own,
  // and is not kept for the next.
  if (const std::optional<Rational> typed = typed_reading(x)) return (*typed - Rational::from_double(v)).to_double();
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  for (const Kept& k : kept)
    if (k.bits == bits && bits != 0) return k.offset;
  const double offset = typed_offset_of(v);
  kept[next] = {bits, offset};
  next = (next + 1) % kept.size();
  return offset;
}

bool typed_offset_held(const PyValue& x) {
  if (!x.is(PyKind::Float)) return true;
  const double v = x.as_float();
  // Above 2**-960 a typed value's distance from its double, at least
  // 1e-17 of a unit in its last place, is a normal double.
  if (v == 0 || !std::isfinite(v) || std::fabs(v) >= 0x1p-960) return true;
  const std::optional<Rational> q = typed_value(x);
  return q && *q == Rational::from_double(v);
}

namespace {

// typed_offset of a finite float.
double typed_offset_of(double v) {
  // A whole number is typed as itself.
  if (std::fabs(v) < 0x1p53 && std::trunc(v) == v) return 0.0;
  // The shortest decimal that reads back as v: its digits and exponent.
  char text[40];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific);
  uint64_t m = 0;
  int digits = 0, exponent = 0;
  const char* c = text;
  for (; c < written.ptr && *c != 'e'; ++c) {
    if (*c == '.') continue;
    m = m * 10 + static_cast<uint64_t>(*c - '0');
    ++digits;
  }
  if (c < written.ptr) {
    const char* from = c + 1;
    if (*from == '+') ++from;
    std::from_chars(from, written.ptr, exponent);
  }
  const int e = exponent - (digits - 1);
  if (m < (uint64_t{1} << 53) && e >= -22 && e <= 22) {
    if (const std::optional<double> offset = decimal_offset(std::fabs(v), m, e)) return v < 0 ? -*offset : *offset;
  }
  const std::optional<Rational> q = rational_from_float_repr(v);
  if (!q) return 0.0;
  return (*q - Rational::from_double(v)).to_double();
}

}  // namespace

std::optional<double> typed_final_time(const PyValue& t0, const PyValue& h, int64_t n) {
  const PyResultOf<double> a = as_f64(t0), b = as_f64(h);
  if (!a.ok() || !b.ok() || !std::isfinite(a.value()) || !std::isfinite(b.value())) return std::nullopt;
  // t0 + n h + (t0's offset + n h's offset), the sum and the product in
  // double-double: the nearest double but for a tie of the last bit.
  const double nd = static_cast<double>(n);
  const double p = nd * b.value();
  const double s = a.value() + p;
  if (!std::isfinite(s)) return s;
  if (!product_error_exact(nd, b.value(), p) || !(std::fabs(s) >= 0x1p-968)) {
    // A product or a sum next to the subnormals: exactly.
    const std::optional<Rational> x = typed_value(t0), y = typed_value(h);
    if (!x || !y) return std::nullopt;
    return (*x + Rational(n) * *y).to_double();
  }
  return s + (((sum_error(a.value(), p, s) + product_error(nd, b.value(), p)) + typed_offset(t0)) +
              nd * typed_offset(h));
}

namespace {

// The part of a verdict's key that a program gives.
std::string program_key(const TrackedProgram& p) {
  std::string key;
  auto append = [&](auto value) {
    const auto bytes = std::bit_cast<std::array<char, sizeof value>>(value);
    key.append(bytes.data(), bytes.size());
  };
  append(static_cast<uint64_t>(p.steps.size()));
  for (const Step& s : p.steps) {
    key.push_back(static_cast<char>(s.op));
    key.push_back(static_cast<char>(s.func));
    append(s.slot);
    append(s.number);
    append(s.value);
  }
  for (const SymNum& q : p.exact) {
    if (q.is_small()) {
      append(q.small_num());
      append(q.small_den());
    } else {
      key += q.to_string() + ";";
    }
  }
  return key;
}

struct KeptProgramEntry {
  SymExpr expr;
  std::vector<std::string> names;
  std::shared_ptr<const KeptProgram> program;  // null where there is none
};

constexpr size_t kKeptPrograms = 8;

}  // namespace

std::shared_ptr<const KeptProgram> kept_tracked_program(const SymExpr& e, std::span<const std::string> names) {
  thread_local std::vector<KeptProgramEntry> kept;
  // The latest first: a check's run asks for the function its answer's run
  // asked for last.
  for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
    if (std::equal(k->names.begin(), k->names.end(), names.begin(), names.end()) && sym_eq(k->expr, e))
      return k->program;
  }
  std::shared_ptr<const KeptProgram> program;
  if (std::optional<TrackedProgram> p = tracked_program(e, names)) {
    std::string key = program_key(*p);
    program = std::make_shared<const KeptProgram>(KeptProgram{std::move(*p), std::move(key)});
  }
  if (kept.size() >= kKeptPrograms) kept.erase(kept.begin());
  kept.push_back({e, std::vector<std::string>(names.begin(), names.end()), program});
  return program;
}

std::string step_verdict_key(std::string_view method, std::initializer_list<const KeptProgram*> programs,
                             std::initializer_list<PyValue> numbers) {
  std::string key(method);
  for (const KeptProgram* p : programs) key += p->key;
  for (const PyValue& x : numbers) {
    const PyResultOf<double> d = as_f64(x);
    const double v = d.ok() ? d.value() : 0.0;
    const auto bytes = std::bit_cast<std::array<char, sizeof v>>(v);
    key.append(bytes.data(), bytes.size());
    // A number typed with more than its shortest decimal is another request.
    if (const std::optional<Rational> typed = typed_reading(x)) key += typed->to_string() + ";";
  }
  return key;
}

namespace {

// Half a unit of the twelfth significant digit of x (x != 0), from below.
double half_unit(double x) {
  const double m = std::fabs(x);
  int e = static_cast<int>(std::floor(std::log10(m)));
  // log10 may round to the next decade next to a power of ten.
  if (std::pow(10.0, e) > m) --e;
  return 0.49 * std::pow(10.0, e - 11);
}

}  // namespace

std::optional<double> shown_value(double run, double d, double bound) {
  if (!std::isfinite(d) || !std::isfinite(bound)) return std::nullopt;
  // The arithmetic here rounds too: a few units in the last place.
  const double reach = bound * (1 + 0x1p-40) + 0x1p-50 * (std::fabs(run) + std::fabs(d));
  if (run == 0) {
    // 0 only for exact steps that are 0 (a bound of 0 is no rounding at
    // all; any other holds values that a double shows).
    if (d == 0 && bound == 0) return run;
  } else if (std::fabs(d) + reach <= half_unit(run)) {
    return run;
  }
  const double centre = run + d;
  if (centre != 0 && reach <= half_unit(centre)) return centre;
  return std::nullopt;
}

std::optional<double> ScalarRounding::shown(double y) const {
  if (!reliable) return std::nullopt;
  // d is carried in doubles: a few units of its own rounding per step.
  return shown_value(y, d, bound + 0x1p-40 * d_size);
}

void PairRounding::step(const std::array<double, 4>& G, const std::array<double, 2>& known,
                        const std::array<double, 2>& bound, double x_new, double y_new, double G_error) {
  // A factor known within G_error: its part of the error beyond d.
  const double moved = G_error * (std::fabs(d[0]) + std::fabs(d[1]) + forward[0] + forward[1]);
  const std::array<double, 2> step_bound = {bound[0] + moved + next_to_subnormal(d[0], known[0]),
                                            bound[1] + moved + next_to_subnormal(d[1], known[1])};
  const std::array<double, 2> old = d;
  d[0] = (G[0] * old[0] + G[1] * old[1]) + known[0];
  d[1] = (G[2] * old[0] + G[3] * old[1]) + known[1];
  // Two forward bounds, each loose where the other is tight: entry by entry
  // (loose for a rotation), and by the 2-norm of G, the larger root of the
  // eigenvalues of G^T G (loose for a factor far from a rotation).
  const double s = 0.5 * (G[0] * G[0] + G[1] * G[1] + G[2] * G[2] + G[3] * G[3]);
  const double det = G[0] * G[3] - G[1] * G[2];
  const double norm = std::sqrt(s + std::sqrt(std::max(0.0, s * s - det * det))) * (1 + 0x1p-40);
  const double f = norm * std::max(by_norm[0], by_norm[1]) + step_bound[0] + step_bound[1];
  by_norm = {f, f};
  const std::array<double, 2> e = by_entry;
  by_entry[0] = (std::fabs(G[0]) * e[0] + std::fabs(G[1]) * e[1]) * (1 + 0x1p-40) + step_bound[0];
  by_entry[1] = (std::fabs(G[2]) * e[0] + std::fabs(G[3]) * e[1]) * (1 + 0x1p-40) + step_bound[1];
  forward = {std::min(by_norm[0], by_entry[0]), std::min(by_norm[1], by_entry[1])};
  d_size = norm * d_size + std::fabs(known[0]) + std::fabs(known[1]);
  steps.push_back({G[0], G[1], G[2], G[3], step_bound[0], step_bound[1]});
  size[0] = std::max(size[0], std::fabs(x_new));
  size[1] = std::max(size[1], std::fabs(y_new));
  const double scale = std::max(size[0], size[1]);
  const double reach = std::fabs(d[0]) + std::fabs(d[1]) + forward[0] + forward[1];
  if (!(reach <= kFirstOrder * scale) && !(reach == 0)) reliable = false;
}

void PairRounding::drift_step(const std::array<double, 4>& G) {
  if (!drifting) {
    drift = reach();
    drift_scale = 0;
    drifting = true;
  }
  const std::array<double, 2> old = drift;
  drift[0] = G[0] * old[0] + G[1] * old[1];
  drift[1] = G[2] * old[0] + G[3] * old[1];
  const double most = std::max(std::fabs(drift[0]), std::fabs(drift[1]));
  if (!std::isfinite(most) || most == 0) return;
  int e = 0;
  std::frexp(most, &e);
  drift = {std::ldexp(drift[0], -e), std::ldexp(drift[1], -e)};
  drift_scale += e;
}

std::array<double, 2> PairRounding::followed() const {
  if (!drifting) return reach();
  std::array<double, 2> out{};
  for (int i = 0; i < 2; ++i) {
    const double size = std::fabs(drift[i]);
    out[i] = drift_scale > 1000 ? (size > 0 ? std::numeric_limits<double>::infinity() : 0.0)
                                : std::ldexp(size, static_cast<int>(drift_scale));
  }
  return out;
}

std::array<double, 2> PairRounding::bounds() const {
  // Sum over the steps of |G_{n-1} ... G_{j+1}| bound_j, with the product
  // built from the end.
  std::array<double, 4> Q = {1, 0, 0, 1};
  std::array<double, 2> total = {0, 0};
  for (size_t j = steps.size(); j-- > 0;) {
    const std::array<double, 6>& s = steps[j];
    total[0] += std::fabs(Q[0]) * s[4] + std::fabs(Q[1]) * s[5];
    total[1] += std::fabs(Q[2]) * s[4] + std::fabs(Q[3]) * s[5];
    Q = {Q[0] * s[0] + Q[1] * s[2], Q[0] * s[1] + Q[1] * s[3], Q[2] * s[0] + Q[3] * s[2], Q[2] * s[1] + Q[3] * s[3]};
  }
  // The products' own rounding, and d's.
  const double extra = 0x1p-40 * d_size;
  return {total[0] * (1 + 0x1p-40) + extra, total[1] * (1 + 0x1p-40) + extra};
}

namespace {

struct KeptVerdict {
  std::string key;
  StepVerdict verdict;
};

thread_local std::vector<KeptVerdict> t_verdicts;
constexpr size_t kKeptVerdicts = 8;

}  // namespace

std::optional<StepVerdict> kept_step_verdict(std::string_view key, std::span<const double> run) {
  for (const KeptVerdict& k : t_verdicts) {
    if (k.key != key || k.verdict.run.size() != run.size()) continue;
    bool same = true;
    for (size_t i = 0; i < run.size() && same; ++i)
      same = std::bit_cast<uint64_t>(run[i]) == std::bit_cast<uint64_t>(k.verdict.run[i]);
    if (same) return k.verdict;
  }
  return std::nullopt;
}

bool has_kept_step_verdict(std::string_view key) {
  return std::any_of(t_verdicts.begin(), t_verdicts.end(), [&](const KeptVerdict& k) { return k.key == key; });
}

void keep_step_verdict(std::string key, StepVerdict verdict) {
  for (KeptVerdict& k : t_verdicts) {
    if (k.key == key) {
      k.verdict = std::move(verdict);
      return;
    }
  }
  if (t_verdicts.size() >= kKeptVerdicts) t_verdicts.erase(t_verdicts.begin());
  t_verdicts.push_back({std::move(key), std::move(verdict)});
}

}  // namespace vq
