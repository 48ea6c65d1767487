// The steps of the stepping methods in wide numbers, with MPFR.
#include "procedures/numerical/exact_steps.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "numeric/pympf.h"

namespace vq {

struct WideValues {
  std::vector<MpFloat> values, sizes;
};

namespace {

using Op = TrackedProgram::Op;

constexpr const char* kOverflow = "the numerical solution overflows";

// A number of the run's width, set from an exact rational.
MpFloat wide_of(const Rational& q, uint64_t bits) {
  MpFloat r(bits);
  mpfr_set_q(r.raw(), q.raw(), MPFR_RNDN);
  return r;
}

// The library functions and other operations a run evaluated.
struct Work {
  uint64_t functions = 0, operations = 0;
};

// A typed function at one width: its constants made once, its stack kept
// across evaluations.
class WideFunction {
 public:
  WideFunction(const TrackedProgram& p, uint64_t bits) : p_(p), bits_(bits) {
    for (uint32_t i = 0; i < p.depth + 1; ++i) stack_.emplace_back(bits);
    for (const TrackedProgram::Step& s : p.steps)
      if (s.op == Op::Function || s.op == Op::RealPower || (s.op == Op::WholePower && s.beyond_exact)) ++functions_;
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

  ~WideFunction() {
    if (!reduction_made_) return;
    mpfr_clear(quarter_turn_);
    mpfr_clear(turns_);
    mpfr_clear(product_);
    mpfr_clear(rest_);
    mpz_clear(whole_);
  }
  WideFunction(const WideFunction&) = delete;
  WideFunction& operator=(const WideFunction&) = delete;

  // The value at the arguments into `out`; false where the function has no
  // real value. Each evaluation counts its library functions and other
  // operations into `work`.
  bool value(std::span<const MpFloat* const> args, MpFloat& out, Work& work) {
    cheap_ = 0;
    work.operations += p_.steps.size() - functions_;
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
    // A function of a tiny argument costs a few operations.
    work.functions += functions_ - cheap_;
    work.operations += 8 * cheap_;
    return true;
  }

 private:
  bool function(SymFunc f, mpfr_ptr a) {
    switch (f) {
      case SymFunc::Sin:
      case SymFunc::Cos:
      case SymFunc::Tan:
      case SymFunc::Sec:
      case SymFunc::Csc:
      case SymFunc::Cot:
        return trigonometric(f, a);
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

  // The six trigonometric functions of a to this width's last bit of 1:
  // from the sine and cosine of a less its nearest whole number k of
  // quarter turns, taken with pi to as many more bits as a's whole part
  // holds. The error is then some units of that last bit, never more, as
  // the steps' other operations make it; where MPFR's own correctly rounded
  // sine of an argument next to a multiple of pi (a pendulum at rest upright)
  // would carry pi to the bits of the tiny result, at many times the cost.
  // An argument past 2**400 is reduced by MPFR itself. False at a pole.
  bool trigonometric(SymFunc f, mpfr_ptr a) {
    int quarter = 0;
    mpfr_srcptr rest = a;
    if (!mpfr_zero_p(a) && mpfr_get_exp(a) > 0 && mpfr_get_exp(a) <= kReducedExponent) {
      if (!reduction_made_) {
        mpfr_init2(quarter_turn_, static_cast<mpfr_prec_t>(bits_ + kReducedExponent + 64));
        mpfr_init2(turns_, kReducedExponent + 64);
        mpfr_init2(product_, static_cast<mpfr_prec_t>(bits_ + kReducedExponent + 64));
        mpfr_init2(rest_, static_cast<mpfr_prec_t>(bits_ + 64));
        mpz_init(whole_);
        mpfr_const_pi(quarter_turn_, MPFR_RNDN);
        mpfr_div_2ui(quarter_turn_, quarter_turn_, 1, MPFR_RNDN);
        reduction_made_ = true;
      }
      mpfr_div(turns_, a, quarter_turn_, MPFR_RNDN);
      mpfr_rint(turns_, turns_, MPFR_RNDN);
      mpfr_get_z(whole_, turns_, MPFR_RNDN);
      quarter = static_cast<int>(mpz_fdiv_ui(whole_, 4));
      mpfr_mul(product_, turns_, quarter_turn_, MPFR_RNDN);
      mpfr_sub(rest_, a, product_, MPFR_RNDN);
      rest = rest_;
    }
    // sin and cos of a from those of the rest, by the quarter.
    auto sine = [&](mpfr_ptr out) {
      if (quarter % 2 == 0)
        mpfr_sin(out, rest, MPFR_RNDN);
      else
        mpfr_cos(out, rest, MPFR_RNDN);
      if (quarter >= 2) mpfr_neg(out, out, MPFR_RNDN);
    };
    auto cosine = [&](mpfr_ptr out) {
      if (quarter % 2 == 0)
        mpfr_cos(out, rest, MPFR_RNDN);
      else
        mpfr_sin(out, rest, MPFR_RNDN);
      if (quarter == 1 || quarter == 2) mpfr_neg(out, out, MPFR_RNDN);
    };
    if (!mpfr_zero_p(a) && mpfr_get_exp(a) > kReducedExponent) {
      // MPFR's own reduction, correctly rounded.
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
          mpfr_csc(a, a, MPFR_RNDN);
          return true;
        default:
          mpfr_cot(a, a, MPFR_RNDN);
          return true;
      }
    }
    // A reduced argument far below 1 takes a few terms of the series.
    if (mpfr_zero_p(rest) || mpfr_get_exp(rest) < -static_cast<mpfr_exp_t>(bits_ / 4)) ++cheap_;
    if (f == SymFunc::Sin) {
      sine(a);
      return true;
    }
    if (f == SymFunc::Cos) {
      cosine(a);
      return true;
    }
    MpFloat other(bits_);
    switch (f) {
      case SymFunc::Sec:
        cosine(other.raw());
        if (mpfr_zero_p(other.raw())) return false;
        mpfr_ui_div(a, 1, other.raw(), MPFR_RNDN);
        return true;
      case SymFunc::Csc:
        sine(other.raw());
        if (mpfr_zero_p(other.raw())) return false;
        mpfr_ui_div(a, 1, other.raw(), MPFR_RNDN);
        return true;
      case SymFunc::Tan:
      case SymFunc::Cot: {
        MpFloat s(bits_);
        sine(s.raw());
        cosine(other.raw());
        mpfr_srcptr over = f == SymFunc::Tan ? other.raw() : s.raw();
        if (mpfr_zero_p(over)) return false;
        mpfr_div(a, f == SymFunc::Tan ? s.raw() : other.raw(), over, MPFR_RNDN);
        return true;
      }
      default:
        return false;
    }
  }

  static constexpr mpfr_exp_t kReducedExponent = 400;

  const TrackedProgram& p_;
  uint64_t bits_;
  uint64_t functions_ = 0;
  uint64_t cheap_ = 0;  // functions whose reduced argument was tiny, since the last evaluation
  bool reduction_made_ = false;
  mpfr_t quarter_turn_, turns_, product_, rest_;
  mpz_t whole_;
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

// The largest size each value of a run met (its own, and its increments').
class Sizes {
 public:
  explicit Sizes(uint64_t bits) : largest_(bits) { mpfr_set_zero(largest_.raw(), 1); }
  void meet(mpfr_srcptr x) {
    if (mpfr_cmpabs(x, largest_.raw()) > 0) mpfr_abs(largest_.raw(), x, MPFR_RNDN);
  }
  const MpFloat& largest() const { return largest_; }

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

// A run's final values with the sizes their runs met, as an ExactRun.
ExactRun finished_run(uint64_t bits, std::span<const MpFloat* const> values, std::span<const Sizes* const> sizes,
                      const Work& work) {
  ExactRun out;
  out.bits = bits;
  out.functions = work.functions;
  out.operations = work.operations;
  auto wide = std::make_shared<WideValues>();
  MpFloat floor(64);
  for (size_t i = 0; i < values.size(); ++i) {
    const mpfr_srcptr x = values[i]->raw();
    out.values.push_back(mpfr_get_d(x, MPFR_RNDN));
    mpfr_mul_2si(floor.raw(), sizes[i]->largest().raw(), -50, MPFR_RNDN);
    out.tiny = out.tiny || mpfr_cmpabs(x, floor.raw()) < 0;
    wide->values.push_back(*values[i]);
    wide->sizes.push_back(sizes[i]->largest());
  }
  out.wide = std::move(wide);
  return out;
}

// A run that cannot go on, at its width.
ExactRun refused_run(uint64_t bits, std::string refusal, const Work& work) {
  ExactRun out;
  out.bits = bits;
  out.refusal = std::move(refusal);
  out.functions = work.functions;
  out.operations = work.operations;
  return out;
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
  Work work;
  auto call = [&](const MpFloat& a, const MpFloat& b, MpFloat& out) {
    const MpFloat* args[] = {&a, &b};
    return F.value(args, out, work);
  };
  const auto undefined = [&] { return refused_run(bits, kLostToRounding, work); };
  for (int64_t k = 0; k < n; ++k) {
    time_at(t.raw(), t0, h, k);
    work.operations += 4;
    switch (method) {
      case OneStepMethod::Euler:
        if (!call(t, y, k1)) return undefined();
        mpfr_mul(sum.raw(), h.raw(), k1.raw(), MPFR_RNDN);
        break;
      case OneStepMethod::Heun:
        time_at(t1.raw(), t0, h, k + 1);
        if (!call(t, y, k1)) return undefined();
        stage_value(arg.raw(), y.raw(), h, k1.raw(), 1);
        if (!call(t1, arg, k2)) return undefined();
        mpfr_add(sum.raw(), k1.raw(), k2.raw(), MPFR_RNDN);
        mpfr_mul(sum.raw(), h.raw(), sum.raw(), MPFR_RNDN);
        mpfr_div_ui(sum.raw(), sum.raw(), 2, MPFR_RNDN);
        break;
      case OneStepMethod::Midpoint:
        mpfr_div_ui(half.raw(), h.raw(), 2, MPFR_RNDN);
        mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
        if (!call(t, y, k1)) return undefined();
        stage_value(arg.raw(), y.raw(), h, k1.raw(), 2);
        if (!call(half, arg, k2)) return undefined();
        mpfr_mul(sum.raw(), h.raw(), k2.raw(), MPFR_RNDN);
        break;
      case OneStepMethod::Rk4:
        mpfr_div_ui(half.raw(), h.raw(), 2, MPFR_RNDN);
        mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
        time_at(t1.raw(), t0, h, k + 1);
        if (!call(t, y, k1)) return undefined();
        stage_value(arg.raw(), y.raw(), h, k1.raw(), 2);
        if (!call(half, arg, k2)) return undefined();
        stage_value(arg.raw(), y.raw(), h, k2.raw(), 2);
        if (!call(half, arg, k3)) return undefined();
        stage_value(arg.raw(), y.raw(), h, k3.raw(), 1);
        if (!call(t1, arg, k4)) return undefined();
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
    if (!mpfr_number_p(y.raw()) || beyond_watch(y.raw())) return refused_run(bits, kOverflow, work);
  }
  const MpFloat* values[] = {&y};
  const Sizes* met[] = {&sizes};
  return finished_run(bits, values, met, work);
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
  Work work;
  auto call = [&](const MpFloat& tt, const MpFloat& a, const MpFloat& b, MpFloat& fa, MpFloat& gb) {
    const MpFloat* args[] = {&tt, &a, &b};
    return F.value(args, fa, work) && G.value(args, gb, work);
  };
  const auto undefined = [&] { return refused_run(bits, kLostToRounding, work); };
  for (int64_t k = 0; k < n; ++k) {
    work.operations += 30;
    time_at(t.raw(), t0, h, k);
    mpfr_div_ui(half.raw(), h.raw(), 2, MPFR_RNDN);
    mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
    time_at(t1.raw(), t0, h, k + 1);
    if (!call(t, x, y, kx[0], ky[0])) return undefined();
    stage_value(ax.raw(), x.raw(), h, kx[0].raw(), 2);
    stage_value(ay.raw(), y.raw(), h, ky[0].raw(), 2);
    if (!call(half, ax, ay, kx[1], ky[1])) return undefined();
    stage_value(ax.raw(), x.raw(), h, kx[1].raw(), 2);
    stage_value(ay.raw(), y.raw(), h, ky[1].raw(), 2);
    if (!call(half, ax, ay, kx[2], ky[2])) return undefined();
    stage_value(ax.raw(), x.raw(), h, kx[2].raw(), 1);
    stage_value(ay.raw(), y.raw(), h, ky[2].raw(), 1);
    if (!call(t1, ax, ay, kx[3], ky[3])) return undefined();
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
      return refused_run(bits, kOverflow, work);
  }
  const MpFloat* values[] = {&x, &y};
  const Sizes* met[] = {&sizes_x, &sizes_y};
  return finished_run(bits, values, met, work);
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
  Work work;
  auto call = [&](WideFunction& fn, const MpFloat& a, const MpFloat& b, MpFloat& out) {
    const MpFloat* args[] = {&a, &b};
    return fn.value(args, out, work);
  };
  const auto undefined = [&] { return refused_run(bits, kLostToRounding, work); };
  for (int64_t k = 0; k < n; ++k) {
    time_at(t.raw(), t0, h, k);
    time_at(t1.raw(), t0, h, k + 1);
    if (!call(F, t, y, fv)) return undefined();
    stage_value(Y.raw(), y.raw(), h, fv.raw(), 1);
    // Newton's method to the width's last bits: each iteration doubles the
    // digits, so a few dozen reach any width from a predictor within reach.
    bool converged = false;
    for (int iteration = 0; iteration < 200 && !converged; ++iteration) {
      if (!call(F, t1, Y, fv) || !call(DF, t1, Y, dfv)) return undefined();
      work.operations += 10;
      mpfr_sub(g.raw(), Y.raw(), y.raw(), MPFR_RNDN);
      mpfr_mul(fv.raw(), h.raw(), fv.raw(), MPFR_RNDN);
      mpfr_sub(g.raw(), g.raw(), fv.raw(), MPFR_RNDN);
      mpfr_mul(slope.raw(), h.raw(), dfv.raw(), MPFR_RNDN);
      mpfr_ui_sub(slope.raw(), 1, slope.raw(), MPFR_RNDN);
      if (mpfr_zero_p(slope.raw())) return undefined();
      mpfr_div(step.raw(), g.raw(), slope.raw(), MPFR_RNDN);
      mpfr_sub(Y.raw(), Y.raw(), step.raw(), MPFR_RNDN);
      // Converged when the step is below the width's rounding of Y (or of 1
      // next to 0).
      mpfr_abs(floor.raw(), Y.raw(), MPFR_RNDN);
      if (mpfr_cmp_ui(floor.raw(), 1) < 0) mpfr_set_ui(floor.raw(), 1, MPFR_RNDN);
      mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 8, MPFR_RNDN);
      converged = mpfr_cmpabs(step.raw(), floor.raw()) <= 0;
    }
    if (!converged) return undefined();
    if (!call(DF, t1, Y, dfv)) return undefined();
    mpfr_mul(slope.raw(), h.raw(), dfv.raw(), MPFR_RNDN);
    if (mpfr_cmpabs_ui(slope.raw(), 1) >= 0)
      return refused_run(bits, "the step is too large for a unique implicit solution (needs h*|df/dy| < 1)", work);
    mpfr_sub(step.raw(), Y.raw(), y.raw(), MPFR_RNDN);
    sizes.meet(step.raw());
    mpfr_set(y.raw(), Y.raw(), MPFR_RNDN);
    sizes.meet(y.raw());
    if (!mpfr_number_p(y.raw()) || beyond_watch(y.raw())) return refused_run(bits, kOverflow, work);
  }
  const MpFloat* values[] = {&y};
  const Sizes* met[] = {&sizes};
  return finished_run(bits, values, met, work);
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
  Work work;
  const std::string blew_up = "the scheme blew up (unstable for r > 1/2)";
  for (int64_t k = 0; k < n; ++k) {
    work.operations += 5 * (N - 2);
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
      if (beyond_watch(u[i].raw())) return refused_run(bits, blew_up, work);
    }
    if (beyond_watch(u[0].raw()) || beyond_watch(u[N - 1].raw())) return refused_run(bits, blew_up, work);
  }
  std::vector<const MpFloat*> values;
  std::vector<const Sizes*> met;
  for (size_t i = 0; i < N; ++i) {
    values.push_back(&u[i]);
    met.push_back(&sizes[i]);
  }
  return finished_run(bits, values, met, work);
}

ExactRun exact_crank_nicolson_run(std::span<const Rational> u_q, const Rational& r_q, int64_t n, uint64_t bits) {
  const size_t N = u_q.size(), m = N - 2;
  std::deque<MpFloat> u, d, c_sweep, w_sweep, d_sweep;
  for (const Rational& q : u_q) u.push_back(wide_of(q, bits));
  for (size_t j = 0; j < m; ++j) {
    d.emplace_back(bits);
    c_sweep.emplace_back(bits);
    w_sweep.emplace_back(bits);
    d_sweep.emplace_back(bits);
  }
  const MpFloat r = wide_of(r_q, bits);
  MpFloat half(bits), a(bits), b(bits), s(bits);
  mpfr_div_ui(half.raw(), r.raw(), 2, MPFR_RNDN);
  mpfr_neg(a.raw(), half.raw(), MPFR_RNDN);
  mpfr_add_ui(b.raw(), r.raw(), 1, MPFR_RNDN);
  // The pivots w_j = b - a c'_(j-1) and c'_j = c / w_j of the Thomas sweep
  // depend on r alone: every step divides by the same ones (c = a).
  mpfr_set(w_sweep[0].raw(), b.raw(), MPFR_RNDN);
  mpfr_div(c_sweep[0].raw(), a.raw(), b.raw(), MPFR_RNDN);
  for (size_t j = 1; j < m; ++j) {
    mpfr_mul(s.raw(), a.raw(), c_sweep[j - 1].raw(), MPFR_RNDN);
    mpfr_sub(w_sweep[j].raw(), b.raw(), s.raw(), MPFR_RNDN);
    mpfr_div(c_sweep[j].raw(), a.raw(), w_sweep[j].raw(), MPFR_RNDN);
  }
  std::deque<Sizes> sizes;
  for (size_t i = 0; i < N; ++i) {
    sizes.emplace_back(bits);
    sizes[i].meet(u[i].raw());
  }
  Work work;
  for (int64_t k = 0; k < n; ++k) {
    work.operations += 10 * m + 4;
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
    mpfr_div(d_sweep[0].raw(), d[0].raw(), b.raw(), MPFR_RNDN);
    for (size_t j = 1; j < m; ++j) {
      mpfr_mul(s.raw(), a.raw(), d_sweep[j - 1].raw(), MPFR_RNDN);
      mpfr_sub(s.raw(), d[j].raw(), s.raw(), MPFR_RNDN);
      mpfr_div(d_sweep[j].raw(), s.raw(), w_sweep[j].raw(), MPFR_RNDN);
    }
    mpfr_set(u[m].raw(), d_sweep[m - 1].raw(), MPFR_RNDN);
    for (size_t j = m - 1; j-- > 0;) {
      mpfr_mul(s.raw(), c_sweep[j].raw(), u[j + 2].raw(), MPFR_RNDN);
      mpfr_sub(u[j + 1].raw(), d_sweep[j].raw(), s.raw(), MPFR_RNDN);
    }
    for (size_t i = 1; i <= m; ++i) sizes[i].meet(u[i].raw());
  }
  std::vector<const MpFloat*> values;
  std::vector<const Sizes*> met;
  for (size_t i = 0; i < N; ++i) {
    if (!mpfr_number_p(u[i].raw())) return refused_run(bits, kLostToRounding, work);
    values.push_back(&u[i]);
    met.push_back(&sizes[i]);
  }
  return finished_run(bits, values, met, work);
}

namespace {

// The first width of the exact steps, and the most work the widths of one
// verdict may take together, in microseconds of a processor of today by the
// costs below: past it a run that no width has settled is refused.
constexpr uint64_t kFirstBits = 128;
constexpr double kMostWork = 500000.0;

// What a library function (a sine, an exponential) and another operation
// cost at a width, in microseconds: MPFR's cost grows with the width, the
// functions' faster than the arithmetic's.
double function_cost(uint64_t bits) {
  if (bits <= 128) return 2.0;
  if (bits <= 256) return 2.5;
  if (bits <= 512) return 4.5;
  if (bits <= 1024) return 11.0;
  if (bits <= 2048) return 30.0;
  return 100.0 * static_cast<double>(bits / 4096) * static_cast<double>(bits / 4096);
}
double operation_cost(uint64_t bits) {
  if (bits <= 128) return 0.03;
  if (bits <= 256) return 0.035;
  if (bits <= 512) return 0.05;
  if (bits <= 1024) return 0.1;
  if (bits <= 2048) return 0.2;
  return 0.5 * static_cast<double>(bits / 4096);
}

// The cost of a run at a width that took the work `like` took.
double run_cost(const ExactRun& like, uint64_t bits) {
  return static_cast<double>(like.functions) * function_cost(bits) +
         static_cast<double>(like.operations) * operation_cost(bits);
}

// A value at two widths p < q settles where the wider's error, judged by
// the narrower's, lies far below its twelfth digit. The two differ by about
// the narrower's error, and while that error is a small part of the value,
// or of the sizes the run met (the steps then carry it as they carry any
// small change), each bit more of width halves it: the wider's is that
// difference times 2**(p - q). The value is then the wider's nearest double,
// or 0 where the value and that error together lie below the smallest double
// (the exact steps are 0, or too small to show). A narrower run whose error
// has grown as large as the values it met says nothing of the wider's.
// Two widths that give the same value, 0 included, settle it.
struct Settled {
  std::optional<double> value;
  // For a value left open that is no more than the rounding of both widths
  // (a value far below the sizes its run met, or 0): the width whose error
  // would lie below the smallest double by 64 bits, which settles it either
  // way.
  uint64_t needs_bits = 0;
};

Settled settled_value(const MpFloat& narrow, uint64_t narrow_bits, const MpFloat& wide, const MpFloat& wide_size,
                      uint64_t wide_bits, double wide_double) {
  if (mpfr_equal_p(narrow.raw(), wide.raw())) return {wide_double};
  MpFloat gap(64), small(64), error(64), reach(64), smallest(64);
  mpfr_sub(gap.raw(), narrow.raw(), wide.raw(), MPFR_RNDU);
  mpfr_abs(gap.raw(), gap.raw(), MPFR_RNDU);
  mpfr_mul_2si(small.raw(), wide.raw(), -32, MPFR_RNDN);
  mpfr_mul_2si(reach.raw(), wide_size.raw(), -static_cast<long>(narrow_bits / 2), MPFR_RNDN);
  if (mpfr_cmpabs(gap.raw(), small.raw()) > 0 && mpfr_cmpabs(gap.raw(), reach.raw()) > 0) return {};
  mpfr_mul_2si(error.raw(), gap.raw(), static_cast<long>(narrow_bits) - static_cast<long>(wide_bits), MPFR_RNDU);
  mpfr_mul_2si(reach.raw(), wide.raw(), -64, MPFR_RNDN);
  if (!mpfr_zero_p(wide.raw()) && mpfr_cmpabs(error.raw(), reach.raw()) <= 0) return {wide_double};
  mpfr_set_ui_2exp(smallest.raw(), 1, -1075, MPFR_RNDN);
  mpfr_abs(reach.raw(), wide.raw(), MPFR_RNDU);
  mpfr_add(reach.raw(), reach.raw(), error.raw(), MPFR_RNDU);
  if (mpfr_cmp(reach.raw(), smallest.raw()) < 0) return {0.0};
  // Rounding alone: the wider value within 256 times its error.
  mpfr_mul_2si(reach.raw(), error.raw(), 8, MPFR_RNDU);
  if (mpfr_zero_p(gap.raw()) || mpfr_cmpabs(wide.raw(), reach.raw()) > 0) return {};
  const long gap_exponent = static_cast<long>(mpfr_get_exp(gap.raw()));
  const long needs = static_cast<long>(narrow_bits) + gap_exponent + 1075 + 64;
  return {std::nullopt, needs > 0 ? static_cast<uint64_t>(needs) : 0};
}

// The values two widths settle, every one, or the width that the values
// left open need next: twice the wider, or where a value of rounding alone
// needs more, that width (a multiple of 64 bits).
struct SettledValues {
  std::optional<std::vector<double>> values;
  uint64_t next_bits = 0;
};

SettledValues settled_values(const ExactRun& narrow, const ExactRun& wide) {
  SettledValues out;
  out.next_bits = 2 * wide.bits;
  if (narrow.values.size() != wide.values.size()) return out;
  std::vector<double> values;
  bool open = false;
  for (size_t i = 0; i < wide.values.size(); ++i) {
    const Settled v = settled_value(narrow.wide->values[i], narrow.bits, wide.wide->values[i], wide.wide->sizes[i],
                                    wide.bits, wide.values[i]);
    if (v.value) {
      values.push_back(*v.value);
      continue;
    }
    open = true;
    out.next_bits = std::max(out.next_bits, (v.needs_bits + 63) / 64 * 64);
  }
  if (!open) out.values = std::move(values);
  return out;
}

// Whether the run's value shows the exact steps' within half a unit of its
// twelfth digit, as shown_value takes it.
bool run_stands(double run, double exact) {
  if (run == exact) return true;
  if (run == 0 || exact == 0) return false;
  return shown_value(run, exact - run, 0.0) == run;
}

}  // namespace

StepVerdict exact_steps_verdict(std::span<const double> run, bool first_order,
                                const std::function<ExactRun(uint64_t bits)>& exact) {
  StepVerdict verdict;
  verdict.run.assign(run.begin(), run.end());
  ExactRun narrow = exact(kFirstBits);
  double work = run_cost(narrow, kFirstBits);
  std::optional<std::vector<double>> values;
  if (first_order && !narrow.refusal && !narrow.tiny) values = narrow.values;
  for (uint64_t bits = 2 * kFirstBits; !values;) {
    work += run_cost(narrow, bits);
    if (work > kMostWork) {
      verdict.refusal = kLostToRounding;
      return verdict;
    }
    ExactRun wide = exact(bits);
    if (narrow.refusal || wide.refusal) {
      // The same refusal at both widths is the run's; one width's alone
      // lies next to its cause (a size next to the bound of a blow-up).
      if (narrow.refusal && wide.refusal && *narrow.refusal == *wide.refusal) {
        verdict.refusal = wide.refusal;
        return verdict;
      }
    }
    uint64_t next = 2 * bits;
    if (!narrow.refusal && !wide.refusal) {
      SettledValues settled = settled_values(narrow, wide);
      values = std::move(settled.values);
      next = settled.next_bits;
    }
    narrow = std::move(wide);
    bits = next;
  }
  bool same = values->size() == run.size();
  for (size_t i = 0; i < run.size() && same; ++i) same = run_stands(run[i], (*values)[i]);
  if (!same) verdict.shown = std::move(*values);
  return verdict;
}

}  // namespace vq
