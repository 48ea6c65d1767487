#pragma once
// A typed function evaluated in the wide numbers of wide_number.h: the
// program of its double evaluation (step_rounding.h) with every number as
// written and every operation and library function rounded to nearest at
// the width, the trigonometric functions after a reduction of their argument
// by pi to as many bits as its whole part holds. The exact steps of the
// stepping methods and the integrals worked out wide evaluate typed functions
// through it. MPFR comes with this header: only .cpp files include it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "procedures/numerical/step_rounding.h"
#include "procedures/wide_number.h"

namespace vq::wide {

// A width of the runs, as the wide numbers take it.
inline Width width_of(uint64_t bits) { return Width{static_cast<mpfr_prec_t>(bits)}; }

// A number of a run's width, set from an exact rational.
inline Wide wide_of(const Rational& q, uint64_t bits) {
  Wide r(width_of(bits));
  mpfr_set_q(r.raw(), q.raw(), MPFR_RNDN);
  return r;
}

// The library functions and other operations a run evaluated.
struct Work {
  uint64_t functions = 0, operations = 0;
};

// Whether a step of a program counts in a run's work as a library function
// (a function, a real power, a whole power past the exact ones), and whether
// as another operation (any other step but the marks of a kept value).
inline bool counts_as_function(const TrackedProgram::Step& s) {
  using Op = TrackedProgram::Op;
  return s.op == Op::Function || s.op == Op::RealPower || (s.op == Op::WholePower && s.beyond_exact);
}
inline bool counts_as_operation(const TrackedProgram::Step& s) {
  using Op = TrackedProgram::Op;
  return !counts_as_function(s) && s.op != Op::KeepBegin && s.op != Op::KeepEnd;
}

// What a library function (a sine, an exponential) and another operation
// cost at a width, in microseconds of a processor of today: MPFR's cost
// grows with the width, the functions' faster than the arithmetic's. Taken
// at 128, 256, ..., 4096 bits and along a line between, past 4096 bits as
// the square of the width (functions) and the width (operations).
inline double cost_between(const double (&at)[6], uint64_t bits) {
  if (bits <= 128) return at[0];
  const double w = static_cast<double>(bits);
  for (int i = 0; i < 5; ++i) {
    const double low = 128.0 * static_cast<double>(1 << i), high = 2 * low;
    if (w <= high) return at[i] + (at[i + 1] - at[i]) * (w - low) / (high - low);
  }
  return 0.0;
}
inline double function_cost(uint64_t bits) {
  static constexpr double at[6] = {2.0, 2.5, 4.5, 11.0, 30.0, 100.0};
  if (bits > 4096) return 100.0 * (static_cast<double>(bits) / 4096) * (static_cast<double>(bits) / 4096);
  return cost_between(at, bits);
}
inline double operation_cost(uint64_t bits) {
  static constexpr double at[6] = {0.03, 0.035, 0.05, 0.1, 0.2, 0.5};
  if (bits > 4096) return 0.5 * (static_cast<double>(bits) / 4096);
  return cost_between(at, bits);
}

// The cost of work at a width.
inline double work_cost(uint64_t functions, uint64_t operations, uint64_t bits) {
  return static_cast<double>(functions) * function_cost(bits) + static_cast<double>(operations) * operation_cost(bits);
}

// x made as wide as y at least, its value kept (a number only grows wider
// exactly).
inline void grow(mpfr_ptr x, mpfr_srcptr y) {
  if (mpfr_get_prec(x) < mpfr_get_prec(y)) mpfr_prec_round(x, mpfr_get_prec(y), MPFR_RNDN);
}

// The sine and cosine of the last argument met by two functions evaluated
// at the same points (f and df/dy in backward Euler's Newton iterations):
// MPFR gives both, each correctly rounded as alone, for little more than one.
struct SharedTrig {
  Wide argument, sine, cosine;
  bool known = false;
};

// Whether a program takes a sine or a cosine.
inline bool takes_sine_or_cosine(const TrackedProgram& p) {
  return std::any_of(p.steps.begin(), p.steps.end(), [](const TrackedProgram::Step& s) {
    return s.op == TrackedProgram::Op::Function && (s.func == SymFunc::Sin || s.func == SymFunc::Cos);
  });
}

// A typed function at one width: its constants made once, its stack kept
// across evaluations.
class WideFunction {
  using Op = TrackedProgram::Op;

 public:
  WideFunction(const TrackedProgram& p, uint64_t bits, SharedTrig* shared = nullptr)
      : p_(p), bits_(bits), shared_(shared) {
    for (uint32_t i = 0; i < p.depth + 1; ++i) stack_.emplace_back(width_of(bits));
    for (uint32_t i = 0; i < p.kept_parts; ++i) {
      kept_.emplace_back(width_of(bits));
      kept_time_.emplace_back(width_of(bits));
    }
    kept_known_.assign(p.kept_parts, false);
    // The number of every step that takes one, at this width.
    for (const TrackedProgram::Step& s : p.steps) {
      constants_.emplace_back(width_of(bits));
      if (s.op != Op::Constant && s.op != Op::AddConstant && s.op != Op::MulConstant && s.op != Op::ScaledArgument &&
          s.op != Op::ConstantTimesArgument && s.op != Op::AddConstantTimesArgument)
        continue;
      Wide& c = constants_.back();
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
    if (series_made_) mpfr_clears(square_, term_, sum_, static_cast<mpfr_ptr>(nullptr));
    if (rough_made_) mpfr_clears(rough_turn_, rough_, static_cast<mpfr_ptr>(nullptr));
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
  //
  // An argument may be wider than the run (a value whose steps are far below
  // it, see exact_pair_run): it is taken whole, and every operation is as
  // wide as the widest of its operands, so that a difference of such values
  // keeps the digits their steps left.
  bool value(std::span<const Wide* const> args, Wide& out, Work& work) {
    const mpfr_prec_t base = static_cast<mpfr_prec_t>(bits_);
    // The stack's place `slot` made `width` wide for a value about to be set.
    const auto fresh = [&](size_t slot, mpfr_prec_t width) {
      mpfr_ptr r = stack_[slot].raw();
      if (mpfr_get_prec(r) != width) mpfr_set_prec(r, width);
      return r;
    };
    const auto width_at = [&](mpfr_srcptr a) { return std::max(base, mpfr_get_prec(a)); };
    cheap_ = 0;
    uint64_t functions = 0, operations = 0;
    size_t top = 0;
    for (size_t i = 0; i < p_.steps.size(); ++i) {
      const TrackedProgram::Step& s = p_.steps[i];
      if (counts_as_function(s))
        ++functions;
      else if (counts_as_operation(s))
        ++operations;
      switch (s.op) {
        case Op::Constant:
          mpfr_set(fresh(top++, base), constants_[i].raw(), MPFR_RNDN);
          break;
        case Op::AddConstant:
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), constants_[i].raw(), MPFR_RNDN);
          break;
        case Op::MulConstant:
          mpfr_mul(stack_[top - 1].raw(), stack_[top - 1].raw(), constants_[i].raw(), MPFR_RNDN);
          break;
        case Op::AddArgument:
          grow(stack_[top - 1].raw(), args[s.slot]->raw());
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::MulArgument:
          grow(stack_[top - 1].raw(), args[s.slot]->raw());
          mpfr_mul(stack_[top - 1].raw(), stack_[top - 1].raw(), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::ScaledArgument:
        case Op::ConstantTimesArgument:
          mpfr_mul(fresh(top++, width_at(args[s.slot]->raw())), constants_[i].raw(), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::AddConstantTimesArgument:
          mpfr_mul(fresh(top, width_at(args[s.slot]->raw())), constants_[i].raw(), args[s.slot]->raw(), MPFR_RNDN);
          grow(stack_[top - 1].raw(), stack_[top].raw());
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), stack_[top].raw(), MPFR_RNDN);
          break;
        case Op::Argument:
          mpfr_set(fresh(top++, width_at(args[s.slot]->raw())), args[s.slot]->raw(), MPFR_RNDN);
          break;
        case Op::Add:
          --top;
          grow(stack_[top - 1].raw(), stack_[top].raw());
          mpfr_add(stack_[top - 1].raw(), stack_[top - 1].raw(), stack_[top].raw(), MPFR_RNDN);
          break;
        case Op::Mul:
          --top;
          grow(stack_[top - 1].raw(), stack_[top].raw());
          mpfr_mul(stack_[top - 1].raw(), stack_[top - 1].raw(), stack_[top].raw(), MPFR_RNDN);
          break;
        case Op::WholePower: {
          mpfr_ptr a = stack_[top - 1].raw();
          if (mpfr_zero_p(a) && s.negative) return false;
          if (!s.beyond_exact) {
            mpfr_pow_si(a, a, static_cast<long>(s.value), MPFR_RNDN);
          } else {
            const bool negative = mpfr_sgn(a) < 0;
            Wide n(Width{mpfr_get_prec(a)});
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
          grow(b, y);
          if (mpfr_zero_p(b) && mpfr_sgn(y) < 0) return false;
          if (mpfr_sgn(b) < 0 && !mpfr_integer_p(y)) return false;
          mpfr_pow(b, b, y, MPFR_RNDN);
          break;
        }
        case Op::Function:
          if (!function(s.func, stack_[top - 1].raw())) return false;
          break;
        case Op::KeepBegin:
          // A part of the time alone (a forcing term) at the time it was
          // last worked out at: the value kept then. The steps' stages and
          // Newton's iterations meet each time several times over.
          if (kept_known_[s.slot] && mpfr_equal_p(kept_time_[s.slot].raw(), args[0]->raw())) {
            mpfr_set(fresh(top++, mpfr_get_prec(kept_[s.slot].raw())), kept_[s.slot].raw(), MPFR_RNDN);
            i += s.skip;
          } else {
            mpfr_set(kept_time_[s.slot].raw(), args[0]->raw(), MPFR_RNDN);
            kept_known_[s.slot] = false;
          }
          continue;
        case Op::KeepEnd:
          if (mpfr_get_prec(kept_[s.slot].raw()) != mpfr_get_prec(stack_[top - 1].raw()))
            mpfr_set_prec(kept_[s.slot].raw(), mpfr_get_prec(stack_[top - 1].raw()));
          mpfr_set(kept_[s.slot].raw(), stack_[top - 1].raw(), MPFR_RNDN);
          kept_known_[s.slot] = true;
          break;
      }
      if (top > 0 && !mpfr_number_p(stack_[top - 1].raw())) return false;
    }
    if (out.bits() != mpfr_get_prec(stack_[0].raw())) mpfr_set_prec(out.raw(), mpfr_get_prec(stack_[0].raw()));
    mpfr_set(out.raw(), stack_[0].raw(), MPFR_RNDN);
    // A function of a tiny argument costs a few operations.
    const uint64_t cheap = std::min<uint64_t>(cheap_, functions);
    work.functions += functions - cheap;
    work.operations += operations + 8 * cheap;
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
    // The argument's own width: wider than the run's for a value whose
    // steps are far below it.
    const mpfr_prec_t width = mpfr_get_prec(a);
    if (!mpfr_zero_p(a) && mpfr_get_exp(a) > 0 && mpfr_get_exp(a) <= kReducedExponent) {
      const mpfr_prec_t reach = width + kReducedExponent + 64;
      if (!reduction_made_) {
        mpfr_init2(quarter_turn_, reach);
        mpfr_init2(turns_, kReducedExponent + 64);
        mpfr_init2(product_, reach);
        mpfr_init2(rest_, width + 64);
        mpz_init(whole_);
        reduction_made_ = true;
        quarter_turn_reach_ = 0;
      }
      if (quarter_turn_reach_ < reach) {
        mpfr_set_prec(quarter_turn_, reach);
        mpfr_set_prec(product_, reach);
        mpfr_const_pi(quarter_turn_, MPFR_RNDN);
        mpfr_div_2ui(quarter_turn_, quarter_turn_, 1, MPFR_RNDN);
        quarter_turn_reach_ = reach;
      }
      if (mpfr_get_prec(rest_) != width + 64) mpfr_set_prec(rest_, width + 64);
      // The nearest whole number of quarter turns, as the quotient by the
      // whole of pi/2 rounds: from the doubles for an argument below 2**30
      // (their quotient errs by 2**-21 at most there) and from pi/2 to 96
      // bits below the argument's unit past it, wherever the quotient lies
      // clear of a half, as it does but next to a multiple of pi/4.
      const bool small = mpfr_get_exp(a) <= 30;
      const double turns = small ? mpfr_get_d(a, MPFR_RNDN) / 1.5707963267948966 : 0.0;
      const double whole = std::nearbyint(turns);
      if (small && std::fabs(turns - whole) < 0.5 - 0x1p-16) {
        const long k = static_cast<long>(whole);
        quarter = static_cast<int>(((k % 4) + 4) % 4);
        mpfr_mul_si(product_, quarter_turn_, k, MPFR_RNDN);
      } else {
        const mpfr_prec_t near = static_cast<mpfr_prec_t>(mpfr_get_exp(a)) + 64;
        if (!rough_made_) {
          mpfr_inits2(near + 32, rough_turn_, rough_, static_cast<mpfr_ptr>(nullptr));
          rough_made_ = true;
          rough_reach_ = 0;
        }
        if (rough_reach_ != near + 32) {
          mpfr_set_prec(rough_turn_, near + 32);
          mpfr_const_pi(rough_turn_, MPFR_RNDN);
          mpfr_div_2ui(rough_turn_, rough_turn_, 1, MPFR_RNDN);
          rough_reach_ = near + 32;
        }
        mpfr_set_prec(rough_, near);
        mpfr_div(rough_, a, rough_turn_, MPFR_RNDN);
        mpfr_rint(turns_, rough_, MPFR_RNDN);
        mpfr_sub(rough_, rough_, turns_, MPFR_RNDN);
        if (small || !(std::fabs(mpfr_get_d(rough_, MPFR_RNDN)) < 0.5 - 0x1p-16)) {
          mpfr_div(turns_, a, quarter_turn_, MPFR_RNDN);
          mpfr_rint(turns_, turns_, MPFR_RNDN);
        }
        mpfr_get_z(whole_, turns_, MPFR_RNDN);
        quarter = static_cast<int>(mpz_fdiv_ui(whole_, 4));
        mpfr_mul(product_, turns_, quarter_turn_, MPFR_RNDN);
      }
      mpfr_sub(rest_, a, product_, MPFR_RNDN);
      rest = rest_;
    }
    // sin and cos of a from those of the rest, by the quarter.
    // The sine of the rest: of a small rest of an argument wider than the
    // run by its series (MPFR's own works out a cosine to twice as many more
    // bits as the rest is small, which such a rest makes most of the cost).
    const bool by_series =
        width > static_cast<mpfr_prec_t>(bits_) && !mpfr_zero_p(rest) && mpfr_get_exp(rest) <= -8;
    auto rest_sin = [&](mpfr_ptr out) {
      if (by_series)
        small_sine(out, rest);
      else
        mpfr_sin(out, rest, MPFR_RNDN);
    };
    auto sine = [&](mpfr_ptr out) {
      if (quarter % 2 == 0)
        rest_sin(out);
      else
        mpfr_cos(out, rest, MPFR_RNDN);
      if (quarter >= 2) mpfr_neg(out, out, MPFR_RNDN);
    };
    auto cosine = [&](mpfr_ptr out) {
      if (quarter % 2 == 0)
        mpfr_cos(out, rest, MPFR_RNDN);
      else
        rest_sin(out);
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
    // The sine of a rest far below an argument wider than the run (a
    // pendulum at rest next to k pi): a change of the argument's last bit
    // moves it by that bit, some 2**(e(rest) - e(a)) of it, so it is taken
    // to that many fewer bits (and 64 more), not to the argument's width.
    mpfr_prec_t out_width = width;
    const bool rest_sine = (f == SymFunc::Sin && quarter % 2 == 0) || (f == SymFunc::Cos && quarter % 2 == 1);
    if (rest == rest_ && rest_sine && width > static_cast<mpfr_prec_t>(bits_) && !mpfr_zero_p(rest)) {
      const long wanted = static_cast<long>(width) - static_cast<long>(mpfr_get_exp(a)) +
                          static_cast<long>(mpfr_get_exp(rest)) + 64;
      out_width = static_cast<mpfr_prec_t>(
          std::clamp<long>((wanted + 63) / 64 * 64, static_cast<long>(bits_), static_cast<long>(width)));
      if (out_width != width) mpfr_set_prec(a, out_width);
    }
    // A reduced argument far below 1 takes a few terms of the series.
    const bool tiny_rest = mpfr_zero_p(rest) || mpfr_get_exp(rest) < -static_cast<mpfr_exp_t>(out_width / 4);
    if (shared_ != nullptr && (f == SymFunc::Sin || f == SymFunc::Cos) && out_width == width && !by_series) {
      SharedTrig& t = *shared_;
      if (!(t.known && t.argument.bits() == width && mpfr_equal_p(t.argument.raw(), a))) {
        for (Wide* v : {&t.argument, &t.sine, &t.cosine})
          if (v->bits() != width) mpfr_set_prec(v->raw(), width);
        mpfr_sin_cos(t.sine.raw(), t.cosine.raw(), rest, MPFR_RNDN);
        // sin and cos of a from those of the rest, by the quarter.
        if (quarter % 2 == 1) mpfr_swap(t.sine.raw(), t.cosine.raw());
        if (quarter >= 2) mpfr_neg(t.sine.raw(), t.sine.raw(), MPFR_RNDN);
        if (quarter == 1 || quarter == 2) mpfr_neg(t.cosine.raw(), t.cosine.raw(), MPFR_RNDN);
        mpfr_set(t.argument.raw(), a, MPFR_RNDN);
        t.known = true;
        if (tiny_rest) ++cheap_;
      } else {
        // Met already: the other of the two was taken with it.
        ++cheap_;
      }
      mpfr_set(a, f == SymFunc::Sin ? t.sine.raw() : t.cosine.raw(), MPFR_RNDN);
      return true;
    }
    if (tiny_rest) ++cheap_;
    if (f == SymFunc::Sin) {
      sine(a);
      return true;
    }
    if (f == SymFunc::Cos) {
      cosine(a);
      return true;
    }
    Wide other(Width{width});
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
        Wide s(Width{width});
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

  // sin(r) of |r| < 2**-8 into `out`, to its width and 16 bits more: r
  // less r^3/3! plus r^5/5! ..., until a term lies below that width of the
  // sum (each term is r^2/6 of the last at most).
  void small_sine(mpfr_ptr out, mpfr_srcptr r) {
    const mpfr_prec_t p = mpfr_get_prec(out) + 16;
    if (!series_made_) {
      mpfr_inits2(p, square_, term_, sum_, static_cast<mpfr_ptr>(nullptr));
      series_made_ = true;
    }
    for (mpfr_ptr v : {square_, term_, sum_})
      if (mpfr_get_prec(v) != p) mpfr_set_prec(v, p);
    mpfr_sqr(square_, r, MPFR_RNDN);
    mpfr_set(term_, r, MPFR_RNDN);
    mpfr_set(sum_, r, MPFR_RNDN);
    for (unsigned long k = 1; k < 1000; ++k) {
      mpfr_mul(term_, term_, square_, MPFR_RNDN);
      mpfr_div_ui(term_, term_, (2 * k) * (2 * k + 1), MPFR_RNDN);
      if (k % 2 == 1)
        mpfr_sub(sum_, sum_, term_, MPFR_RNDN);
      else
        mpfr_add(sum_, sum_, term_, MPFR_RNDN);
      if (mpfr_zero_p(term_) || mpfr_get_exp(term_) < mpfr_get_exp(sum_) - p) break;
    }
    mpfr_set(out, sum_, MPFR_RNDN);
  }

  static constexpr mpfr_exp_t kReducedExponent = 400;

  const TrackedProgram& p_;
  uint64_t bits_;
  SharedTrig* shared_;
  uint64_t cheap_ = 0;  // functions whose reduced argument was tiny, since the last evaluation
  bool reduction_made_ = false;
  // The width quarter_turn_ and product_ hold: the widest argument's and
  // 464 bits more.
  mpfr_prec_t quarter_turn_reach_ = 0;
  // pi/2 to 96 bits below an argument's unit and the quotient by it, for
  // the whole number of quarter turns of an argument past 2**30.
  bool rough_made_ = false;
  mpfr_prec_t rough_reach_ = 0;
  mpfr_t rough_turn_, rough_;
  // The series of small_sine, made at its first use.
  bool series_made_ = false;
  mpfr_t square_, term_, sum_;
  mpfr_t quarter_turn_, turns_, product_, rest_;
  mpz_t whole_;
  std::deque<Wide> stack_;
  std::deque<Wide> constants_;
  // The kept parts' values, the times they were worked out at, and whether
  // each part's value is that time's.
  std::deque<Wide> kept_, kept_time_;
  std::vector<bool> kept_known_;
};

}  // namespace vq::wide
