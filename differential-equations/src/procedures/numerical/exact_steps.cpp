// The steps of the stepping methods in wide numbers, with MPFR.
#include "procedures/numerical/exact_steps.h"

#include <mpfr.h>

#include <cmath>
#include <deque>
#include <utility>

#include "numeric/pympf.h"

namespace vq {

namespace {

using Op = TrackedProgram::Op;

constexpr const char* kOverflow = "the numerical solution overflows";

// A number of the run's width, set from an exact rational.
MpFloat wide_of(const Rational& q, uint64_t bits) {
  MpFloat r(bits);
  mpfr_set_q(r.raw(), q.raw(), MPFR_RNDN);
  return r;
}

// A typed function at one width: its constants made once, its stack kept
// across evaluations.
class WideFunction {
 public:
  WideFunction(const TrackedProgram& p, uint64_t bits) : p_(p), bits_(bits) {
    for (uint32_t i = 0; i < p.depth + 1; ++i) stack_.emplace_back(bits);
    // The number of every step that takes one, at this width.
    for (const TrackedProgram::Step& s : p.steps) {
      constants_.emplace_back(bits);
      if (s.op != Op::Constant && s.op != Op::AddConstant && s.op != Op::MulConstant && s.op != Op::ScaledArgument &&
          s.op != Op::ConstantTimesArgument && s.op != Op::AddConstantTimesArgument)
        continue;
      MpFloat& c = constants_.back();
      // An exact power of two, taken as the step's double.
      if (s.op == Op::ScaledArgument) {
        mpfr_set_d(c.raw(), s.value, MPFR_RNDN);
        continue;
      }
      switch (s.exact) {
        case TrackedProgram::Exact::Rational: {
          const SymNum& q = p.exact[s.number];
          if (q.is_small()) {
            mpfr_set_si(c.raw(), static_cast<long>(q.small_num()), MPFR_RNDN);
            mpfr_div_si(c.raw(), c.raw(), static_cast<long>(q.small_den()), MPFR_RNDN);
          } else {
            mpfr_set_q(c.raw(), q.to_rational().raw(), MPFR_RNDN);
          }
          break;
        }
        case TrackedProgram::Exact::Pi:
          mpfr_const_pi(c.raw(), MPFR_RNDN);
          break;
        case TrackedProgram::Exact::E:
          mpfr_set_ui(c.raw(), 1, MPFR_RNDN);
          mpfr_exp(c.raw(), c.raw(), MPFR_RNDN);
          break;
      }
    }
  }

  // The value at the arguments into `out`; false where the function has no
  // real value.
  bool value(std::span<const MpFloat* const> args, MpFloat& out) {
    size_t top = 0;
    for (size_t i = 0; i < p_.steps.size(); ++i) {
      const TrackedProgram::Step& s = p_.steps[i];
      switch (s.op) {
        case Op::Constant:
          mpfr_set(stack_[top++].raw(), constants_[i].raw(), MPFR_RNDN);
          break;
        case Op::AddConstant:
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), constants_[i].raw(), MPFR_RNDN);
          break;
        case Op::MulConstant:
          mpfr_mul(stack_[top - 1].raw(), stack_[top - 1].raw(), constants_[i].raw(), MPFR_RNDN);
          break;
        case Op::AddArgument:
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::MulArgument:
          mpfr_mul(stack_[top - 1].raw(), stack_[top - 1].raw(), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::ScaledArgument:
        case Op::ConstantTimesArgument:
          mpfr_mul(stack_[top++].raw(), constants_[i].raw(), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::AddConstantTimesArgument:
          mpfr_mul(stack_[top].raw(), constants_[i].raw(), args[s.slot]->raw(), MPFR_RNDN);
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), stack_[top].raw(), MPFR_RNDN);
          break;
        case Op::Argument:
          mpfr_set(stack_[top++].raw(), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::Add:
          --top;
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), stack_[top].raw(), MPFR_RNDN);
          break;
        case Op::Mul:
          --top;
          mpfr_mul(stack_[top - 1].raw(), stack_[top - 1].raw(), stack_[top].raw(), MPFR_RNDN);
          break;
        case Op::WholePower: {
          mpfr_ptr a = stack_[top - 1].raw();
          if (mpfr_zero_p(a) && s.negative) return false;
          if (!s.beyond_exact) {
            mpfr_pow_si(a, a, static_cast<long>(s.value), MPFR_RNDN);
          } else {
            const bool negative = mpfr_sgn(a) < 0;
            MpFloat n(bits_);
            mpfr_set_d(n.raw(), s.value, MPFR_RNDN);
            mpfr_abs(a, a, MPFR_RNDN);
            mpfr_pow(a, a, n.raw(), MPFR_RNDN);
            if (negative && s.odd) mpfr_neg(a, a, MPFR_RNDN);
          }
          break;
        }
        case Op::HalfPower: {
          mpfr_ptr a = stack_[top - 1].raw();
          if (mpfr_sgn(a) < 0) return false;
          mpfr_sqrt(a, a, MPFR_RNDN);
          break;
        }
        case Op::RealPower: {
          --top;
          mpfr_ptr b = stack_[top - 1].raw();
          mpfr_srcptr y = stack_[top].raw();
          if (mpfr_zero_p(b) && mpfr_sgn(y) < 0) return false;
          if (mpfr_sgn(b) < 0 && !mpfr_integer_p(y)) return false;
          mpfr_pow(b, b, y, MPFR_RNDN);
          break;
        }
        case Op::Function:
          if (!function(s.func, stack_[top - 1].raw())) return false;
          break;
        case Op::KeepBegin:
        case Op::KeepEnd:
          break;
      }
      if (top > 0 && !mpfr_number_p(stack_[top - 1].raw())) return false;
    }
    mpfr_set(out.raw(), stack_[0].raw(), MPFR_RNDN);
    return true;
  }

 private:
  bool function(SymFunc f, mpfr_ptr a) {
    switch (f) {
      case SymFunc::Sin:
        mpfr_sin(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Cos:
        mpfr_cos(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Tan:
        mpfr_tan(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Sec:
        mpfr_sec(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Csc:
        if (mpfr_zero_p(a)) return false;
        mpfr_csc(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Cot:
        if (mpfr_zero_p(a)) return false;
        mpfr_cot(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Asin:
        if (mpfr_cmpabs_ui(a, 1) > 0) return false;
        mpfr_asin(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Acos:
        if (mpfr_cmpabs_ui(a, 1) > 0) return false;
        mpfr_acos(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Atan:
        mpfr_atan(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Sinh:
        mpfr_sinh(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Cosh:
        mpfr_cosh(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Tanh:
        mpfr_tanh(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Exp:
        mpfr_exp(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Log:
        if (mpfr_sgn(a) <= 0) return false;
        mpfr_log(a, a, MPFR_RNDN);
        return true;
      case SymFunc::Abs:
        mpfr_abs(a, a, MPFR_RNDN);
        return true;
    }
    return false;
  }

  const TrackedProgram& p_;
  uint64_t bits_;
  std::deque<MpFloat> stack_;
  std::deque<MpFloat> constants_;
};

// Working numbers of one width, made once per run.
struct Scratch {
  explicit Scratch(uint64_t bits) : bits(bits) {}
  MpFloat& operator[](size_t i) {
    while (values.size() <= i) values.emplace_back(bits);
    return values[i];
  }
  uint64_t bits;
  std::deque<MpFloat> values;
};

// The largest size of the values a run met, and the doubles of its final
// values: 0 for one below the rounding of this width next to that size.
class Sizes {
 public:
  explicit Sizes(uint64_t bits) : largest_(bits) { mpfr_set_zero(largest_.raw(), 1); }
  void meet(mpfr_srcptr x) {
    if (mpfr_cmpabs(x, largest_.raw()) > 0) mpfr_abs(largest_.raw(), x, MPFR_RNDN);
  }
  double nearest(mpfr_srcptr x, uint64_t bits) const {
    MpFloat floor(bits);
    mpfr_mul_2si(floor.raw(), largest_.raw(), -static_cast<long>(bits) + 24, MPFR_RNDN);
    if (mpfr_cmpabs(x, floor.raw()) <= 0) return 0.0;
    return mpfr_get_d(x, MPFR_RNDN);
  }
  // Whether x is below 2**-50 of the largest size met.
  bool tiny(mpfr_srcptr x) const {
    MpFloat floor(64);
    mpfr_mul_2si(floor.raw(), largest_.raw(), -50, MPFR_RNDN);
    return mpfr_cmpabs(x, floor.raw()) < 0;
  }

 private:
  MpFloat largest_;
};

// Whether |x| exceeds 1e100, the run's bound of a blow-up.
bool beyond_watch(mpfr_srcptr x) { return mpfr_cmp_d(x, 1e100) > 0 || mpfr_cmp_d(x, -1e100) < 0; }

// t0 + k h.
void time_at(mpfr_ptr out, const MpFloat& t0, const MpFloat& h, int64_t k) {
  mpfr_mul_si(out, h.raw(), static_cast<long>(k), MPFR_RNDN);
  mpfr_add(out, t0.raw(), out, MPFR_RNDN);
}

// out = y + (h k) / d, with d 1 or 2.
void stage_value(mpfr_ptr out, mpfr_srcptr y, const MpFloat& h, mpfr_srcptr k, long d) {
  mpfr_mul(out, h.raw(), k, MPFR_RNDN);
  if (d != 1) mpfr_div_si(out, out, d, MPFR_RNDN);
  mpfr_add(out, y, out, MPFR_RNDN);
}

}  // namespace

ExactRun exact_one_step_run(OneStepMethod method, const TrackedProgram& f, const Rational& t0_q, const Rational& y0_q,
                            const Rational& h_q, int64_t n, uint64_t bits) {
  MpConstsBorrow borrow;
  WideFunction F(f, bits);
  const MpFloat t0 = wide_of(t0_q, bits), h = wide_of(h_q, bits);
  MpFloat y = wide_of(y0_q, bits);
  Scratch w(bits);
  MpFloat &t = w[0], &t1 = w[1], &half = w[2], &k1 = w[3], &k2 = w[4], &k3 = w[5], &k4 = w[6], &arg = w[7],
          &sum = w[8];
  Sizes sizes(bits);
  sizes.meet(y.raw());
  auto call = [&](const MpFloat& a, const MpFloat& b, MpFloat& out) {
    const MpFloat* args[] = {&a, &b};
    return F.value(args, out);
  };
  const ExactRun undefined{{}, kLostToRounding};
  for (int64_t k = 0; k < n; ++k) {
    time_at(t.raw(), t0, h, k);
    switch (method) {
      case OneStepMethod::Euler:
        if (!call(t, y, k1)) return undefined;
        mpfr_mul(sum.raw(), h.raw(), k1.raw(), MPFR_RNDN);
        break;
      case OneStepMethod::Heun:
        time_at(t1.raw(), t0, h, k + 1);
        if (!call(t, y, k1)) return undefined;
        stage_value(arg.raw(), y.raw(), h, k1.raw(), 1);
        if (!call(t1, arg, k2)) return undefined;
        mpfr_add(sum.raw(), k1.raw(), k2.raw(), MPFR_RNDN);
        mpfr_mul(sum.raw(), h.raw(), sum.raw(), MPFR_RNDN);
        mpfr_div_ui(sum.raw(), sum.raw(), 2, MPFR_RNDN);
        break;
      case OneStepMethod::Midpoint:
        mpfr_div_ui(half.raw(), h.raw(), 2, MPFR_RNDN);
        mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
        if (!call(t, y, k1)) return undefined;
        stage_value(arg.raw(), y.raw(), h, k1.raw(), 2);
        if (!call(half, arg, k2)) return undefined;
        mpfr_mul(sum.raw(), h.raw(), k2.raw(), MPFR_RNDN);
        break;
      case OneStepMethod::Rk4:
        mpfr_div_ui(half.raw(), h.raw(), 2, MPFR_RNDN);
        mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
        time_at(t1.raw(), t0, h, k + 1);
        if (!call(t, y, k1)) return undefined;
        stage_value(arg.raw(), y.raw(), h, k1.raw(), 2);
        if (!call(half, arg, k2)) return undefined;
        stage_value(arg.raw(), y.raw(), h, k2.raw(), 2);
        if (!call(half, arg, k3)) return undefined;
        stage_value(arg.raw(), y.raw(), h, k3.raw(), 1);
        if (!call(t1, arg, k4)) return undefined;
        mpfr_mul_ui(sum.raw(), k2.raw(), 2, MPFR_RNDN);
        mpfr_add(sum.raw(), k1.raw(), sum.raw(), MPFR_RNDN);
        mpfr_mul_ui(arg.raw(), k3.raw(), 2, MPFR_RNDN);
        mpfr_add(sum.raw(), sum.raw(), arg.raw(), MPFR_RNDN);
        mpfr_add(sum.raw(), sum.raw(), k4.raw(), MPFR_RNDN);
        mpfr_mul(sum.raw(), h.raw(), sum.raw(), MPFR_RNDN);
        mpfr_div_ui(sum.raw(), sum.raw(), 6, MPFR_RNDN);
        break;
    }
    sizes.meet(sum.raw());
    mpfr_add(y.raw(), y.raw(), sum.raw(), MPFR_RNDN);
    sizes.meet(y.raw());
    if (!mpfr_number_p(y.raw()) || beyond_watch(y.raw())) return ExactRun{{}, kOverflow};
  }
  return ExactRun{{sizes.nearest(y.raw(), bits)}, std::nullopt, sizes.tiny(y.raw())};
}

ExactRun exact_pair_run(const TrackedProgram& f, const TrackedProgram& g, const Rational& t0_q, const Rational& x0_q,
                        const Rational& y0_q, const Rational& h_q, int64_t n, uint64_t bits) {
  MpConstsBorrow borrow;
  WideFunction F(f, bits), G(g, bits);
  const MpFloat t0 = wide_of(t0_q, bits), h = wide_of(h_q, bits);
  MpFloat x = wide_of(x0_q, bits), y = wide_of(y0_q, bits);
  Scratch w(bits);
  MpFloat &t = w[0], &t1 = w[1], &half = w[2], &ax = w[3], &ay = w[4], &sx = w[5], &sy = w[6], &tmp = w[7];
  MpFloat kx[4] = {MpFloat(bits), MpFloat(bits), MpFloat(bits), MpFloat(bits)};
  MpFloat ky[4] = {MpFloat(bits), MpFloat(bits), MpFloat(bits), MpFloat(bits)};
  Sizes sizes_x(bits), sizes_y(bits);
  sizes_x.meet(x.raw());
  sizes_y.meet(y.raw());
  // F then G at one point.
  auto call = [&](const MpFloat& tt, const MpFloat& a, const MpFloat& b, MpFloat& fa, MpFloat& gb) {
    const MpFloat* args[] = {&tt, &a, &b};
    return F.value(args, fa) && G.value(args, gb);
  };
  const ExactRun undefined{{}, kLostToRounding};
  for (int64_t k = 0; k < n; ++k) {
    time_at(t.raw(), t0, h, k);
    mpfr_div_ui(half.raw(), h.raw(), 2, MPFR_RNDN);
    mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
    time_at(t1.raw(), t0, h, k + 1);
    if (!call(t, x, y, kx[0], ky[0])) return undefined;
    stage_value(ax.raw(), x.raw(), h, kx[0].raw(), 2);
    stage_value(ay.raw(), y.raw(), h, ky[0].raw(), 2);
    if (!call(half, ax, ay, kx[1], ky[1])) return undefined;
    stage_value(ax.raw(), x.raw(), h, kx[1].raw(), 2);
    stage_value(ay.raw(), y.raw(), h, ky[1].raw(), 2);
    if (!call(half, ax, ay, kx[2], ky[2])) return undefined;
    stage_value(ax.raw(), x.raw(), h, kx[2].raw(), 1);
    stage_value(ay.raw(), y.raw(), h, ky[2].raw(), 1);
    if (!call(t1, ax, ay, kx[3], ky[3])) return undefined;
    for (int c = 0; c < 2; ++c) {
      MpFloat* k = c == 0 ? kx : ky;
      MpFloat& s = c == 0 ? sx : sy;
      mpfr_mul_ui(s.raw(), k[1].raw(), 2, MPFR_RNDN);
      mpfr_add(s.raw(), k[0].raw(), s.raw(), MPFR_RNDN);
      mpfr_mul_ui(tmp.raw(), k[2].raw(), 2, MPFR_RNDN);
      mpfr_add(s.raw(), s.raw(), tmp.raw(), MPFR_RNDN);
      mpfr_add(s.raw(), s.raw(), k[3].raw(), MPFR_RNDN);
      mpfr_mul(s.raw(), h.raw(), s.raw(), MPFR_RNDN);
      mpfr_div_ui(s.raw(), s.raw(), 6, MPFR_RNDN);
    }
    sizes_x.meet(sx.raw());
    sizes_y.meet(sy.raw());
    mpfr_add(x.raw(), x.raw(), sx.raw(), MPFR_RNDN);
    mpfr_add(y.raw(), y.raw(), sy.raw(), MPFR_RNDN);
    sizes_x.meet(x.raw());
    sizes_y.meet(y.raw());
    if (!mpfr_number_p(x.raw()) || !mpfr_number_p(y.raw()) || beyond_watch(x.raw()) || beyond_watch(y.raw()))
      return ExactRun{{}, kOverflow};
  }
  return ExactRun{{sizes_x.nearest(x.raw(), bits), sizes_y.nearest(y.raw(), bits)},
                  std::nullopt,
                  sizes_x.tiny(x.raw()) || sizes_y.tiny(y.raw())};
}

ExactRun exact_backward_euler_run(const TrackedProgram& f, const TrackedProgram& df, const Rational& t0_q,
                                  const Rational& y0_q, const Rational& h_q, int64_t n, uint64_t bits) {
  MpConstsBorrow borrow;
  WideFunction F(f, bits), DF(df, bits);
  const MpFloat t0 = wide_of(t0_q, bits), h = wide_of(h_q, bits);
  MpFloat y = wide_of(y0_q, bits);
  Scratch w(bits);
  MpFloat &t = w[0], &t1 = w[1], &Y = w[2], &fv = w[3], &dfv = w[4], &g = w[5], &slope = w[6], &step = w[7],
          &floor = w[8];
  Sizes sizes(bits);
  sizes.meet(y.raw());
  auto call = [&](WideFunction& fn, const MpFloat& a, const MpFloat& b, MpFloat& out) {
    const MpFloat* args[] = {&a, &b};
    return fn.value(args, out);
  };
  const ExactRun undefined{{}, kLostToRounding};
  for (int64_t k = 0; k < n; ++k) {
    time_at(t.raw(), t0, h, k);
    time_at(t1.raw(), t0, h, k + 1);
    if (!call(F, t, y, fv)) return undefined;
    stage_value(Y.raw(), y.raw(), h, fv.raw(), 1);
    // Newton's method to the width's last bits: each iteration doubles the
    // digits, so a few dozen reach any width from a predictor within reach.
    bool converged = false;
    for (int iteration = 0; iteration < 200 && !converged; ++iteration) {
      if (!call(F, t1, Y, fv) || !call(DF, t1, Y, dfv)) return undefined;
      mpfr_sub(g.raw(), Y.raw(), y.raw(), MPFR_RNDN);
      mpfr_mul(fv.raw(), h.raw(), fv.raw(), MPFR_RNDN);
      mpfr_sub(g.raw(), g.raw(), fv.raw(), MPFR_RNDN);
      mpfr_mul(slope.raw(), h.raw(), dfv.raw(), MPFR_RNDN);
      mpfr_ui_sub(slope.raw(), 1, slope.raw(), MPFR_RNDN);
      if (mpfr_zero_p(slope.raw())) return undefined;
      mpfr_div(step.raw(), g.raw(), slope.raw(), MPFR_RNDN);
      mpfr_sub(Y.raw(), Y.raw(), step.raw(), MPFR_RNDN);
      // Converged when the step is below the width's rounding of Y (or of 1
      // next to 0).
      mpfr_abs(floor.raw(), Y.raw(), MPFR_RNDN);
      if (mpfr_cmp_ui(floor.raw(), 1) < 0) mpfr_set_ui(floor.raw(), 1, MPFR_RNDN);
      mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 8, MPFR_RNDN);
      converged = mpfr_cmpabs(step.raw(), floor.raw()) <= 0;
    }
    if (!converged) return undefined;
    if (!call(DF, t1, Y, dfv)) return undefined;
    mpfr_mul(slope.raw(), h.raw(), dfv.raw(), MPFR_RNDN);
    if (mpfr_cmpabs_ui(slope.raw(), 1) >= 0)
      return ExactRun{{}, "the step is too large for a unique implicit solution (needs h*|df/dy| < 1)"};
    mpfr_sub(step.raw(), Y.raw(), y.raw(), MPFR_RNDN);
    sizes.meet(step.raw());
    mpfr_set(y.raw(), Y.raw(), MPFR_RNDN);
    sizes.meet(y.raw());
    if (!mpfr_number_p(y.raw()) || beyond_watch(y.raw())) return ExactRun{{}, kOverflow};
  }
  return ExactRun{{sizes.nearest(y.raw(), bits)}, std::nullopt, sizes.tiny(y.raw())};
}

ExactRun exact_ftcs_run(std::span<const Rational> u_q, const Rational& r_q, int64_t n, uint64_t bits) {
  const size_t N = u_q.size();
  std::deque<MpFloat> u, next;
  for (const Rational& q : u_q) {
    u.push_back(wide_of(q, bits));
    next.emplace_back(bits);
  }
  const MpFloat r = wide_of(r_q, bits);
  MpFloat s(bits);
  std::deque<Sizes> sizes;
  for (size_t i = 0; i < N; ++i) {
    sizes.emplace_back(bits);
    sizes[i].meet(u[i].raw());
  }
  for (int64_t k = 0; k < n; ++k) {
    for (size_t i = 1; i + 1 < N; ++i) {
      mpfr_mul_2si(s.raw(), u[i].raw(), 1, MPFR_RNDN);
      mpfr_sub(s.raw(), u[i + 1].raw(), s.raw(), MPFR_RNDN);
      mpfr_add(s.raw(), s.raw(), u[i - 1].raw(), MPFR_RNDN);
      mpfr_mul(s.raw(), r.raw(), s.raw(), MPFR_RNDN);
      sizes[i].meet(s.raw());
      mpfr_add(next[i].raw(), u[i].raw(), s.raw(), MPFR_RNDN);
    }
    for (size_t i = 1; i + 1 < N; ++i) {
      mpfr_swap(u[i].raw(), next[i].raw());
      sizes[i].meet(u[i].raw());
      if (beyond_watch(u[i].raw())) return ExactRun{{}, "the scheme blew up (unstable for r > 1/2)"};
    }
    if (beyond_watch(u[0].raw()) || beyond_watch(u[N - 1].raw()))
      return ExactRun{{}, "the scheme blew up (unstable for r > 1/2)"};
  }
  ExactRun out;
  for (size_t i = 0; i < N; ++i) {
    out.values.push_back(sizes[i].nearest(u[i].raw(), bits));
    out.tiny = out.tiny || sizes[i].tiny(u[i].raw());
  }
  return out;
}

ExactRun exact_crank_nicolson_run(std::span<const Rational> u_q, const Rational& r_q, int64_t n, uint64_t bits) {
  const size_t N = u_q.size(), m = N - 2;
  std::deque<MpFloat> u, d, c_sweep, d_sweep;
  for (const Rational& q : u_q) u.push_back(wide_of(q, bits));
  for (size_t j = 0; j < m; ++j) {
    d.emplace_back(bits);
    c_sweep.emplace_back(bits);
    d_sweep.emplace_back(bits);
  }
  const MpFloat r = wide_of(r_q, bits);
  MpFloat half(bits), a(bits), b(bits), w(bits), s(bits);
  mpfr_div_ui(half.raw(), r.raw(), 2, MPFR_RNDN);
  mpfr_neg(a.raw(), half.raw(), MPFR_RNDN);
  mpfr_add_ui(b.raw(), r.raw(), 1, MPFR_RNDN);
  std::deque<Sizes> sizes;
  for (size_t i = 0; i < N; ++i) {
    sizes.emplace_back(bits);
    sizes[i].meet(u[i].raw());
  }
  for (int64_t k = 0; k < n; ++k) {
    // The right-hand side (r/2) u_(i-1) + (1 - r) u_i + (r/2) u_(i+1), the
    // held ends moved to the first and last rows.
    for (size_t i = 1; i <= m; ++i) {
      mpfr_add(s.raw(), u[i - 1].raw(), u[i + 1].raw(), MPFR_RNDN);
      mpfr_mul(s.raw(), half.raw(), s.raw(), MPFR_RNDN);
      mpfr_mul(d[i - 1].raw(), r.raw(), u[i].raw(), MPFR_RNDN);
      mpfr_sub(d[i - 1].raw(), u[i].raw(), d[i - 1].raw(), MPFR_RNDN);
      mpfr_add(d[i - 1].raw(), d[i - 1].raw(), s.raw(), MPFR_RNDN);
    }
    mpfr_mul(s.raw(), half.raw(), u[0].raw(), MPFR_RNDN);
    mpfr_add(d[0].raw(), d[0].raw(), s.raw(), MPFR_RNDN);
    mpfr_mul(s.raw(), half.raw(), u[N - 1].raw(), MPFR_RNDN);
    mpfr_add(d[m - 1].raw(), d[m - 1].raw(), s.raw(), MPFR_RNDN);
    mpfr_div(c_sweep[0].raw(), a.raw(), b.raw(), MPFR_RNDN);
    mpfr_div(d_sweep[0].raw(), d[0].raw(), b.raw(), MPFR_RNDN);
    for (size_t j = 1; j < m; ++j) {
      mpfr_mul(w.raw(), a.raw(), c_sweep[j - 1].raw(), MPFR_RNDN);
      mpfr_sub(w.raw(), b.raw(), w.raw(), MPFR_RNDN);
      mpfr_div(c_sweep[j].raw(), a.raw(), w.raw(), MPFR_RNDN);
      mpfr_mul(s.raw(), a.raw(), d_sweep[j - 1].raw(), MPFR_RNDN);
      mpfr_sub(s.raw(), d[j].raw(), s.raw(), MPFR_RNDN);
      mpfr_div(d_sweep[j].raw(), s.raw(), w.raw(), MPFR_RNDN);
    }
    mpfr_set(u[m].raw(), d_sweep[m - 1].raw(), MPFR_RNDN);
    for (size_t j = m - 1; j-- > 0;) {
      mpfr_mul(s.raw(), c_sweep[j].raw(), u[j + 2].raw(), MPFR_RNDN);
      mpfr_sub(u[j + 1].raw(), d_sweep[j].raw(), s.raw(), MPFR_RNDN);
    }
    for (size_t i = 1; i <= m; ++i) sizes[i].meet(u[i].raw());
  }
  ExactRun out;
  for (size_t i = 0; i < N; ++i) {
    if (!mpfr_number_p(u[i].raw())) return ExactRun{{}, kLostToRounding};
    out.values.push_back(sizes[i].nearest(u[i].raw(), bits));
    out.tiny = out.tiny || sizes[i].tiny(u[i].raw());
  }
  return out;
}

namespace {

// Whether two widths' values agree far below the twelfth digit.
bool widths_agree(double a, double b) {
  if (a == 0 || b == 0) return a == b;
  return std::fabs(a - b) <= 1e-15 * std::fabs(b);
}

// Whether the run's value shows the exact steps' within half a unit of its
// twelfth digit, as shown_value takes it.
bool run_stands(double run, double exact) {
  if (run == exact) return true;
  if (run == 0 || exact == 0) return false;
  return shown_value(run, exact - run, 0.0, 0.0) == run;
}

}  // namespace

StepVerdict exact_steps_verdict(std::span<const double> run, bool first_order,
                                const std::function<ExactRun(uint64_t bits)>& exact) {
  StepVerdict verdict;
  verdict.run.assign(run.begin(), run.end());
  ExactRun wide = exact(first_order ? 128 : 256);
  if (!wide.refusal && first_order && wide.tiny) wide = exact(256);
  if (wide.refusal) {
    verdict.refusal = wide.refusal;
    return verdict;
  }
  if (!first_order) {
    // The run's own error says nothing of how far 256 bits reach: 512 must
    // agree.
    ExactRun wider = exact(512);
    if (wider.refusal || wider.values.size() != wide.values.size()) {
      verdict.refusal = wider.refusal ? *wider.refusal : std::string(kLostToRounding);
      return verdict;
    }
    for (size_t i = 0; i < wide.values.size(); ++i) {
      if (!widths_agree(wide.values[i], wider.values[i])) {
        verdict.refusal = kLostToRounding;
        return verdict;
      }
    }
    wide = std::move(wider);
  }
  bool same = wide.values.size() == run.size();
  for (size_t i = 0; i < run.size() && same; ++i) same = run_stands(run[i], wide.values[i]);
  if (!same) verdict.shown = std::move(wide.values);
  return verdict;
}

}  // namespace vq
