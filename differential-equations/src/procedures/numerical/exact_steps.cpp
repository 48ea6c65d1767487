// The steps of the stepping methods in the wide numbers of wide_number.h.
#include "procedures/numerical/exact_steps.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "procedures/numerical/box_bounds.h"
#include "procedures/numerical/polynomial_step.h"
#include "procedures/numerical/wide_function.h"
#include "procedures/wide_number.h"

namespace vq {

using wide::Wide;
using wide::SharedTrig;
using wide::WideFunction;
using wide::Work;
using wide::operation_cost;
using wide::takes_sine_or_cosine;
using wide::wide_of;
using wide::width_of;
using wide::work_cost;

struct WideValues {
  std::vector<Wide> values, sizes;
  // The values at a few points along the run, point by point.
  std::vector<Wide> along;
};

namespace {

constexpr const char* kOverflow = "the numerical solution overflows";

// The cost of a run at a width that took the work `like` took.
double run_cost(const ExactRun& like, uint64_t bits) { return work_cost(like.functions, like.operations, bits); }

// Working numbers of one width, made once per run.
struct Scratch {
  explicit Scratch(uint64_t bits) : bits(bits) {}
  Wide& operator[](size_t i) {
    while (values.size() <= i) values.emplace_back(width_of(bits));
    return values[i];
  }
  uint64_t bits;
  std::deque<Wide> values;
};

// The largest size each value of a run met (its own, and its increments').
class Sizes {
 public:
  explicit Sizes(uint64_t bits) : largest_(width_of(bits)) { mpfr_set_zero(largest_.raw(), 1); }
  void meet(mpfr_srcptr x) {
    if (mpfr_cmpabs(x, largest_.raw()) > 0) mpfr_abs(largest_.raw(), x, MPFR_RNDN);
  }
  const Wide& largest() const { return largest_; }

 private:
  Wide largest_;
};

// Whether |x| exceeds 1e100, the run's bound of a blow-up.
bool beyond_watch(mpfr_srcptr x) {
  // Below 2**332 (1e100 is 2**332.2), without forming 1e100.
  if (mpfr_regular_p(x) && mpfr_get_exp(x) <= 332) return false;
  return mpfr_cmp_d(x, 1e100) > 0 || mpfr_cmp_d(x, -1e100) < 0;
}

// t0 + k h.
void time_at(mpfr_ptr out, const Wide& t0, const Wide& h, int64_t k) {
  mpfr_mul_si(out, h.raw(), static_cast<long>(k), MPFR_RNDN);
  mpfr_add(out, t0.raw(), out, MPFR_RNDN);
}

// out = y + (h k) / d, with d 1 or 2.
void stage_value(mpfr_ptr out, mpfr_srcptr y, const Wide& h, mpfr_srcptr k, long d) {
  mpfr_mul(out, h.raw(), k, MPFR_RNDN);
  if (d == 2)
    mpfr_div_2ui(out, out, 1, MPFR_RNDN);
  else if (d != 1)
    mpfr_div_si(out, out, d, MPFR_RNDN);
  mpfr_add(out, y, out, MPFR_RNDN);
}

// v made wide enough that a step of the size of `step` keeps the run's
// width of its own digits, and 16 bits more, when added to it: a value
// only grows wider, and never past 1216 bits below its own size (a step
// there moves nothing a double or its error could show).
void keep_step(Wide& v, const Wide& step, uint64_t bits) {
  if (mpfr_zero_p(v.raw()) || mpfr_zero_p(step.raw()) || !mpfr_number_p(v.raw()) || !mpfr_number_p(step.raw())) return;
  const long apart = static_cast<long>(mpfr_get_exp(v.raw())) - static_cast<long>(mpfr_get_exp(step.raw()));
  const long most = std::max(static_cast<long>(bits), static_cast<long>(mpfr_get_exp(v.raw())) + 1216);
  const long wanted = std::min(static_cast<long>(bits) + apart + 16, most);
  const mpfr_prec_t width = static_cast<mpfr_prec_t>((wanted + 63) / 64 * 64);
  if (width > v.bits()) mpfr_prec_round(v.raw(), width, MPFR_RNDN);
}

// The values of a run at a few points along it, every n/16 steps: two
// widths must agree there too. A run whose narrower width lost its digits
// part way may still end where the wider does by chance (a chaotic run that
// settles onto a stable cycle, on the same point of it), where the end
// alone would show them settled.
class Along {
 public:
  explicit Along(int64_t n) : n_(n), stride_(std::max<int64_t>(1, n / 16)) {}
  // After step k (from 0) of the run.
  void passed(int64_t k, std::span<const Wide* const> values) {
    if ((k + 1) % stride_ != 0 || k + 1 >= n_) return;
    for (const Wide* v : values) points_.push_back(*v);
  }
  std::vector<Wide>& points() { return points_; }

 private:
  int64_t n_, stride_;
  std::vector<Wide> points_;
};

// A run's final values with the sizes their runs met (and the points along
// it, where it kept them), as an ExactRun.
ExactRun finished_run(uint64_t bits, std::span<const Wide* const> values, std::span<const Sizes* const> sizes,
                      const Work& work, Along* along = nullptr) {
  ExactRun out;
  out.bits = bits;
  out.functions = work.functions;
  out.operations = work.operations;
  auto wide = std::make_shared<WideValues>();
  Wide floor(width_of(64));
  for (size_t i = 0; i < values.size(); ++i) {
    const mpfr_srcptr x = values[i]->raw();
    out.values.push_back(mpfr_get_d(x, MPFR_RNDN));
    mpfr_mul_2si(floor.raw(), sizes[i]->largest().raw(), -50, MPFR_RNDN);
    out.tiny = out.tiny || mpfr_cmpabs(x, floor.raw()) < 0;
    wide->values.push_back(*values[i]);
    wide->sizes.push_back(sizes[i]->largest());
  }
  if (along != nullptr) wide->along = std::move(along->points());
  out.wide = std::move(wide);
  return out;
}

// A run that cannot go on, at its width.
ExactRun refused_run(uint64_t bits, std::string refusal, const Work& work);

// A run stopped where its work passed the most the verdict could still
// afford (most_work, in the cost model's microseconds).
bool past(const Work& work, uint64_t bits, double most_work) {
  return work_cost(work.functions, work.operations, bits) > most_work;
}
ExactRun over_run(uint64_t bits, const Work& work) {
  ExactRun out = refused_run(bits, kLostToRounding, work);
  out.over_work = true;
  return out;
}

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
                            const Rational& h_q, int64_t n, uint64_t bits, double most_work) {
  MpConstsBorrow borrow;
  WideFunction F(f, bits);
  const Wide t0 = wide_of(t0_q, bits), h = wide_of(h_q, bits);
  Wide y = wide_of(y0_q, bits);
  Scratch w(bits);
  Wide &t = w[0], &t1 = w[1], &half = w[2], &k1 = w[3], &k2 = w[4], &k3 = w[5], &k4 = w[6], &arg = w[7],
          &sum = w[8];
  Sizes sizes(bits);
  sizes.meet(y.raw());
  Work work;
  auto call = [&](const Wide& a, const Wide& b, Wide& out) {
    const Wide* args[] = {&a, &b};
    return F.value(args, out, work);
  };
  const auto undefined = [&] { return refused_run(bits, kLostToRounding, work); };
  const Wide* values[] = {&y};
  Along along(n);
  for (int64_t k = 0; k < n; ++k) {
    if (past(work, bits, most_work)) return over_run(bits, work);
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
        mpfr_div_2ui(half.raw(), h.raw(), 1, MPFR_RNDN);
        mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
        if (!call(t, y, k1)) return undefined();
        stage_value(arg.raw(), y.raw(), h, k1.raw(), 2);
        if (!call(half, arg, k2)) return undefined();
        mpfr_mul(sum.raw(), h.raw(), k2.raw(), MPFR_RNDN);
        break;
      case OneStepMethod::Rk4:
        mpfr_div_2ui(half.raw(), h.raw(), 1, MPFR_RNDN);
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
    along.passed(k, values);
  }
  const Sizes* met[] = {&sizes};
  return finished_run(bits, values, met, work, &along);
}

ExactRun exact_pair_run(const TrackedProgram& f, const TrackedProgram& g, const Rational& t0_q, const Rational& x0_q,
                        const Rational& y0_q, const Rational& h_q, int64_t n, uint64_t bits, double most_work) {
  MpConstsBorrow borrow;
  WideFunction F(f, bits), G(g, bits);
  const Wide t0 = wide_of(t0_q, bits), h = wide_of(h_q, bits);
  Wide x = wide_of(x0_q, bits), y = wide_of(y0_q, bits);
  Scratch w(bits);
  Wide &t = w[0], &t1 = w[1], &half = w[2], &ax = w[3], &ay = w[4], &sx = w[5], &sy = w[6], &tmp = w[7];
  Wide kx[4] = {Wide(width_of(bits)), Wide(width_of(bits)), Wide(width_of(bits)), Wide(width_of(bits))};
  Wide ky[4] = {Wide(width_of(bits)), Wide(width_of(bits)), Wide(width_of(bits)), Wide(width_of(bits))};
  Sizes sizes_x(bits), sizes_y(bits);
  sizes_x.meet(x.raw());
  sizes_y.meet(y.raw());
  // F then G at one point.
  Work work;
  auto call = [&](const Wide& tt, const Wide& a, const Wide& b, Wide& fa, Wide& gb) {
    const Wide* args[] = {&tt, &a, &b};
    return F.value(args, fa, work) && G.value(args, gb, work);
  };
  // y + (h k) / d at y's width.
  auto stage = [&](Wide& out, const Wide& v, const Wide& k, long d) {
    if (out.bits() != v.bits()) mpfr_set_prec(out.raw(), v.bits());
    stage_value(out.raw(), v.raw(), h, k.raw(), d);
  };
  const auto undefined = [&] { return refused_run(bits, kLostToRounding, work); };
  const Wide* values[] = {&x, &y};
  Along along(n);
  for (int64_t k = 0; k < n; ++k) {
    if (past(work, bits, most_work)) return over_run(bits, work);
    const uint64_t operations_before = work.operations;
    work.operations += 30;
    time_at(t.raw(), t0, h, k);
    mpfr_div_2ui(half.raw(), h.raw(), 1, MPFR_RNDN);
    mpfr_add(half.raw(), t.raw(), half.raw(), MPFR_RNDN);
    time_at(t1.raw(), t0, h, k + 1);
    if (!call(t, x, y, kx[0], ky[0])) return undefined();
    stage(ax, x, kx[0], 2);
    stage(ay, y, ky[0], 2);
    if (!call(half, ax, ay, kx[1], ky[1])) return undefined();
    stage(ax, x, kx[1], 2);
    stage(ay, y, ky[1], 2);
    if (!call(half, ax, ay, kx[2], ky[2])) return undefined();
    stage(ax, x, kx[2], 1);
    stage(ay, y, ky[2], 1);
    if (!call(t1, ax, ay, kx[3], ky[3])) return undefined();
    for (int c = 0; c < 2; ++c) {
      Wide* k = c == 0 ? kx : ky;
      Wide& s = c == 0 ? sx : sy;
      // As wide as the widest stage.
      const mpfr_prec_t width = std::max({k[0].bits(), k[1].bits(), k[2].bits(), k[3].bits()});
      if (s.bits() != width) mpfr_set_prec(s.raw(), width);
      if (tmp.bits() != width) mpfr_set_prec(tmp.raw(), width);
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
    // A value whose step is far below it is kept wide enough to hold the
    // step to the run's width: a pendulum coming to rest at x = k pi has a
    // speed y that is the difference of x and k pi, and its digits are
    // those of x far below x's own.
    keep_step(x, sx, bits);
    keep_step(y, sy, bits);
    // The step's operations on values wider than the run cost as their
    // width does.
    const uint64_t widest = static_cast<uint64_t>(std::max(x.bits(), y.bits()));
    if (widest > bits)
      work.operations += static_cast<uint64_t>(static_cast<double>(work.operations - operations_before) *
                                               (operation_cost(widest) / operation_cost(bits) - 1));
    mpfr_add(x.raw(), x.raw(), sx.raw(), MPFR_RNDN);
    mpfr_add(y.raw(), y.raw(), sy.raw(), MPFR_RNDN);
    sizes_x.meet(x.raw());
    sizes_y.meet(y.raw());
    if (!mpfr_number_p(x.raw()) || !mpfr_number_p(y.raw()) || beyond_watch(x.raw()) || beyond_watch(y.raw()))
      return refused_run(bits, kOverflow, work);
    along.passed(k, values);
  }
  const Sizes* met[] = {&sizes_x, &sizes_y};
  return finished_run(bits, values, met, work, &along);
}

namespace {

// What counting the real roots of a step's equation costs, in the cost
// model's microseconds.
constexpr double kRootsMicroseconds = 60;

// The exact value of a finite wide number.
Rational rational_of(const Wide& w) {
  BigInt m;
  const mpfr_exp_t e = mpfr_get_z_2exp(m.raw(), w.raw());
  Rational q(m);
  if (e >= 0)
    mpq_mul_2exp(q.raw(), q.raw(), static_cast<mp_bitcnt_t>(e));
  else
    mpq_div_2exp(q.raw(), q.raw(), static_cast<mp_bitcnt_t>(-e));
  return q;
}

// Whether the wide Newton root Y of a step from y is shown on the branch from
// y (polynomial_step.h): 1 - h df/dy above kBranchMargin over the stretch from
// y to Y, by df/dy's bounds there in doubles, with the stretch and the time
// widened past their doubles' rounding.
bool shown_on_branch_wide(const TrackedProgram& df, const Wide& t, double h, const Wide& y, const Wide& Y) {
  const double a = mpfr_get_d(y.raw(), MPFR_RNDN), b = mpfr_get_d(Y.raw(), MPFR_RNDN);
  const double time = mpfr_get_d(t.raw(), MPFR_RNDN);
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(time)) return false;
  const Span box[] = {span_widen(span_of(time, time), std::fabs(time) * 0x1p-50),
                      span_widen(span_of(std::min(a, b), std::max(a, b)), std::max(std::fabs(a), std::fabs(b)) * 0x1p-50)};
  const std::optional<BoxBounds> bounds = box_bounds(df, box);
  return bounds && 1 - h * bounds->value.hi > kBranchMargin;
}

}  // namespace

ExactRun exact_backward_euler_run(const TrackedProgram& f, const TrackedProgram& df, const ImplicitShape& shape,
                                  const Rational& t0_q, const Rational& y0_q, const Rational& h_q, int64_t n,
                                  uint64_t bits, double most_work, const SymExpr* f_expr) {
  MpConstsBorrow borrow;
  // f and df/dy are taken at the same iterates: a sine or cosine of one is
  // taken with the other's.
  SharedTrig trig;
  SharedTrig* shared = takes_sine_or_cosine(f) && takes_sine_or_cosine(df) ? &trig : nullptr;
  WideFunction F(f, bits, shared), DF(df, bits, shared);
  const Wide t0 = wide_of(t0_q, bits), h = wide_of(h_q, bits);
  Wide y = wide_of(y0_q, bits);
  Scratch w(bits);
  Wide &t = w[0], &t1 = w[1], &Y = w[2], &fv = w[3], &dfv = w[4], &g = w[5], &slope = w[6], &step = w[7],
          &floor = w[8];
  Sizes sizes(bits);
  sizes.meet(y.raw());
  Work work;
  auto call = [&](WideFunction& fn, const Wide& a, const Wide& b, Wide& out) {
    const Wide* args[] = {&a, &b};
    return fn.value(args, out, work);
  };
  const auto undefined = [&] { return refused_run(bits, kLostToRounding, work); };
  const Wide* values[] = {&y};
  // The real roots of step k's equation, at the typed t0 and h and the
  // width's y, for an f polynomial in y (polynomial_step.h).
  const auto by_roots = [&](int64_t k) -> std::optional<PolynomialStep> {
    if (f_expr == nullptr) return std::nullopt;
    // A Sturm chain of the width's rationals costs tens of microseconds,
    // priced as operations at the width.
    work.operations += static_cast<uint64_t>(kRootsMicroseconds / operation_cost(bits));
    // The first step from y0 as typed, which the width may not hold.
    return polynomial_step(*f_expr, t0_q + Rational(k + 1) * h_q, h_q, k == 0 ? y0_q : rational_of(y));
  };
  // A constant df/dy with 1 - h df/dy exactly 0: no step's equation holds
  // Y, whatever the width makes of the product; it holds for every value or
  // for none.
  const double h_double = h_q.to_double();
  const auto refusal_of = [&](const PolynomialStep& step, int64_t k) {
    return refused_run(bits, polynomial_step_refusal(step, k + 1, h_double), work);
  };
  if (shape.slope && Rational(1) - h_q * *shape.slope == Rational(0)) {
    const std::optional<PolynomialStep> first = by_roots(0);
    return first ? refusal_of(*first, 0) : refused_run(bits, kZeroDerivative, work);
  }
  // Newton's method on g(Y) = (Y - y) - h F(t1, Y) from Y, to the width's
  // last bits; false where it meets a zero slope or does not settle.
  bool undefined_value = false;
  const auto newton = [&]() {
    mpfr_exp_t last_step = 0;
    for (int iteration = 0; iteration < 200; ++iteration) {
      if (!call(F, t1, Y, fv) || !call(DF, t1, Y, dfv)) {
        undefined_value = true;
        return false;
      }
      work.operations += 10;
      mpfr_sub(g.raw(), Y.raw(), y.raw(), MPFR_RNDN);
      mpfr_mul(fv.raw(), h.raw(), fv.raw(), MPFR_RNDN);
      mpfr_sub(g.raw(), g.raw(), fv.raw(), MPFR_RNDN);
      mpfr_mul(slope.raw(), h.raw(), dfv.raw(), MPFR_RNDN);
      mpfr_ui_sub(slope.raw(), 1, slope.raw(), MPFR_RNDN);
      // Y is a root at the width: a double root (y' = y^2 from 1 with h =
      // 1/4 steps to 2) has a zero slope there.
      if (mpfr_zero_p(g.raw())) return true;
      if (mpfr_zero_p(slope.raw())) return false;
      mpfr_div(step.raw(), g.raw(), slope.raw(), MPFR_RNDN);
      mpfr_sub(Y.raw(), Y.raw(), step.raw(), MPFR_RNDN);
      // Converged when the step is below the width's rounding of Y (or of 1
      // next to 0).
      mpfr_abs(floor.raw(), Y.raw(), MPFR_RNDN);
      if (mpfr_cmp_ui(floor.raw(), 1) < 0) mpfr_set_ui(floor.raw(), 1, MPFR_RNDN);
      mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 8, MPFR_RNDN);
      if (mpfr_cmpabs(step.raw(), floor.raw()) <= 0) return true;
      // Near the root each step is some C times the last one's square, C
      // as the last two show it: where the next step would fall far below
      // the floor, Y is already within it, and the step that would show it
      // is not taken.
      if (!mpfr_zero_p(step.raw())) {
        const mpfr_exp_t e = mpfr_get_exp(step.raw());
        if (iteration > 0 && e <= last_step - 8 && 3 * e - 2 * last_step + 2 <= mpfr_get_exp(floor.raw()) - 8)
          return true;
        last_step = e;
      }
    }
    return false;
  };
  Along along(n);
  for (int64_t k = 0; k < n; ++k) {
    if (past(work, bits, most_work)) return over_run(bits, work);
    time_at(t.raw(), t0, h, k);
    time_at(t1.raw(), t0, h, k + 1);
    if (!call(F, t, y, fv)) return undefined();
    stage_value(Y.raw(), y.raw(), h, fv.raw(), 1);
    bool converged = newton();
    if (undefined_value) return undefined();
    if (!converged && shape.monotone) {
      // Newton's method from the predictor creeps where f is a high power
      // of y and h is large; g rises, so a bracket of the root is halved to
      // the width's floor: the predictor a and y where g changes sign
      // there, else a and a - g(a), as g's slope is at least 1.
      if (!call(F, t, y, fv)) return undefined();
      stage_value(Y.raw(), y.raw(), h, fv.raw(), 1);
      Wide lo(width_of(bits)), hi(width_of(bits));
      const auto g_at = [&](const Wide& at) {
        if (!call(F, t1, at, fv)) return false;
        work.operations += 4;
        mpfr_sub(g.raw(), at.raw(), y.raw(), MPFR_RNDN);
        mpfr_mul(fv.raw(), h.raw(), fv.raw(), MPFR_RNDN);
        mpfr_sub(g.raw(), g.raw(), fv.raw(), MPFR_RNDN);
        return true;
      };
      if (!g_at(y)) return undefined();
      const int y_sign = mpfr_sgn(g.raw());
      if (!g_at(Y)) return undefined();
      const int a_sign = mpfr_sgn(g.raw());
      mpfr_set(lo.raw(), Y.raw(), MPFR_RNDN);
      if (y_sign != 0 && y_sign != a_sign)
        mpfr_set(hi.raw(), y.raw(), MPFR_RNDN);
      else
        mpfr_sub(hi.raw(), Y.raw(), g.raw(), MPFR_RNDN);
      if (a_sign > 0) mpfr_swap(lo.raw(), hi.raw());
      for (int halving = 0; halving < 20000 && !converged; ++halving) {
        if (past(work, bits, most_work)) return over_run(bits, work);
        mpfr_add(Y.raw(), lo.raw(), hi.raw(), MPFR_RNDN);
        mpfr_div_2ui(Y.raw(), Y.raw(), 1, MPFR_RNDN);
        if (!g_at(Y)) return undefined();
        if (mpfr_sgn(g.raw()) < 0)
          mpfr_set(lo.raw(), Y.raw(), MPFR_RNDN);
        else
          mpfr_set(hi.raw(), Y.raw(), MPFR_RNDN);
        mpfr_abs(floor.raw(), Y.raw(), MPFR_RNDN);
        if (mpfr_cmp_ui(floor.raw(), 1) < 0) mpfr_set_ui(floor.raw(), 1, MPFR_RNDN);
        mpfr_mul_2si(floor.raw(), floor.raw(), -static_cast<long>(bits) + 8, MPFR_RNDN);
        mpfr_sub(step.raw(), hi.raw(), lo.raw(), MPFR_RNDN);
        converged = mpfr_zero_p(g.raw()) || mpfr_cmpabs(step.raw(), floor.raw()) <= 0;
      }
      if (converged && !call(DF, t1, Y, dfv)) return undefined();
    }
    // A polynomial f: the Newton root where the bounds of df/dy show it on
    // the branch from y, else the step its equation's roots decide; the
    // first step always so, on the inputs as typed, as the run in doubles
    // takes it.
    bool by_branch = false;
    if (shape.polynomial) {
      by_branch = converged && k > 0 && shown_on_branch_wide(df, t1, h_double, y, Y);
      if (!by_branch) {
        if (const std::optional<PolynomialStep> roots = by_roots(k)) {
          if (roots->kind != PolynomialStep::Kind::OneRoot && roots->kind != PolynomialStep::Kind::BranchRoot)
            return refusal_of(*roots, k);
          mpfr_set_d(Y.raw(), roots->root, MPFR_RNDN);
          if (!newton()) return undefined();
          by_branch = true;
        }
      }
    }
    // A step Newton's method cannot take, of an f polynomial in y at its
    // time: its one real root, or of several the one on the branch from y,
    // from the double nearest it; or its refusal.
    bool one_root = by_branch;
    if (!converged && !by_branch) {
      const std::optional<PolynomialStep> roots = by_roots(k);
      if (!roots) return undefined();
      if (roots->kind != PolynomialStep::Kind::OneRoot && roots->kind != PolynomialStep::Kind::BranchRoot)
        return refusal_of(*roots, k);
      mpfr_set_d(Y.raw(), roots->root, MPFR_RNDN);
      converged = newton();
      if (!converged) return undefined();
      one_root = true;
    }
    // The slope at the last iterate but one, a step of Y's last bits away;
    // where h |df/dy| reaches 1 at a root of an f polynomial in y, the roots
    // tell whether it is the step's.
    mpfr_mul(slope.raw(), h.raw(), dfv.raw(), MPFR_RNDN);
    if (!shape.linear && !shape.monotone && !one_root && mpfr_cmpabs_ui(slope.raw(), 1) >= 0) {
      const std::optional<PolynomialStep> roots = by_roots(k);
      if (!roots) return refused_run(bits, kUniquenessUnknown, work);
      if (roots->kind != PolynomialStep::Kind::OneRoot && roots->kind != PolynomialStep::Kind::BranchRoot)
        return refusal_of(*roots, k);
    }
    mpfr_sub(step.raw(), Y.raw(), y.raw(), MPFR_RNDN);
    sizes.meet(step.raw());
    mpfr_set(y.raw(), Y.raw(), MPFR_RNDN);
    sizes.meet(y.raw());
    if (!mpfr_number_p(y.raw()) || beyond_watch(y.raw())) return refused_run(bits, kOverflow, work);
    along.passed(k, values);
  }
  const Sizes* met[] = {&sizes};
  return finished_run(bits, values, met, work, &along);
}

ExactRun exact_ftcs_run(std::span<const Rational> u_q, const Rational& r_q, int64_t n, uint64_t bits, double most_work) {
  const size_t N = u_q.size();
  std::deque<Wide> u, next;
  for (const Rational& q : u_q) {
    u.push_back(wide_of(q, bits));
    next.emplace_back(width_of(bits));
  }
  const Wide r = wide_of(r_q, bits);
  Wide s(width_of(bits));
  std::deque<Sizes> sizes;
  for (size_t i = 0; i < N; ++i) {
    sizes.emplace_back(bits);
    sizes[i].meet(u[i].raw());
  }
  Work work;
  const std::string blew_up = "the scheme blew up (unstable for r > 1/2)";
  std::vector<const Wide*> values;
  for (size_t i = 0; i < N; ++i) values.push_back(&u[i]);
  // A grid that starts beyond 1e100 has blown up only where a value grows
  // past the largest it started with (and its rounding): for r <= 1/2 every
  // new value is a weighted mean of old ones, and none does.
  Wide start_largest(width_of(64));
  for (size_t i = 0; i < N; ++i)
    if (mpfr_cmpabs(u[i].raw(), start_largest.raw()) > 0) mpfr_abs(start_largest.raw(), u[i].raw(), MPFR_RNDU);
  mpfr_mul_d(start_largest.raw(), start_largest.raw(), 1 + 0x1p-40, MPFR_RNDU);
  const auto blown = [&](mpfr_srcptr x) {
    return beyond_watch(x) && mpfr_cmpabs(x, start_largest.raw()) > 0;
  };
  Along along(n);
  for (int64_t k = 0; k < n; ++k) {
    if (past(work, bits, most_work)) return over_run(bits, work);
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
      if (blown(u[i].raw())) return refused_run(bits, blew_up, work);
    }
    along.passed(k, values);
  }
  std::vector<const Sizes*> met;
  for (size_t i = 0; i < N; ++i) met.push_back(&sizes[i]);
  return finished_run(bits, values, met, work, &along);
}

namespace {

// ---- Crank-Nicolson in closed form ----
//
// The steps' matrix B^-1 C is symmetric, with the grid's sines for its
// eigenvectors: mode j at point i is sin(i j pi/M) (M = m + 1), with the
// eigenvalue g_j = (1 - x)/(1 + x), x = r mu_j/2 = 2 r sin(j pi/(2M))^2. The
// exact steps are the line between the held ends plus each mode's part c_j
// of the start's difference from it, times g_j^n; or, the same, the start
// plus each part times g_j^n - 1. Each value is taken in the form whose
// terms are the smaller: the first for a start that decays (its terms as
// small as it), the second for one that barely moves (a tiny r).

// sin(k pi/(2M)) for k = 0 .. 4M: the first quarter by turning the sine and
// cosine of pi/(2M) a step at a time, 64 bits wider than the width (which
// the few hundred turns leave far more than the width), the rest by
// symmetry.
std::vector<Wide> quarter_sines(size_t M, uint64_t bits, Work& work) {
  std::vector<Wide> sine(4 * M + 1, Wide(width_of(bits)));
  const uint64_t wider = bits + 64;
  Wide angle(width_of(wider)), s(width_of(wider)), c(width_of(wider)), step_s(width_of(wider)), step_c(width_of(wider)), a(width_of(wider)), b(width_of(wider));
  mpfr_const_pi(angle.raw(), MPFR_RNDN);
  mpfr_div_ui(angle.raw(), angle.raw(), static_cast<unsigned long>(2 * M), MPFR_RNDN);
  mpfr_sin_cos(step_s.raw(), step_c.raw(), angle.raw(), MPFR_RNDN);
  mpfr_set_zero(s.raw(), 1);
  mpfr_set_ui(c.raw(), 1, MPFR_RNDN);
  for (size_t k = 0; k < M; ++k) {
    mpfr_set(sine[k].raw(), s.raw(), MPFR_RNDN);
    mpfr_mul(a.raw(), s.raw(), step_c.raw(), MPFR_RNDN);
    mpfr_mul(b.raw(), c.raw(), step_s.raw(), MPFR_RNDN);
    mpfr_mul(c.raw(), c.raw(), step_c.raw(), MPFR_RNDN);
    mpfr_mul(angle.raw(), s.raw(), step_s.raw(), MPFR_RNDN);
    mpfr_sub(c.raw(), c.raw(), angle.raw(), MPFR_RNDN);
    mpfr_add(s.raw(), a.raw(), b.raw(), MPFR_RNDN);
  }
  mpfr_set_ui(sine[M].raw(), 1, MPFR_RNDN);
  for (size_t k = M + 1; k <= 2 * M; ++k) mpfr_set(sine[k].raw(), sine[2 * M - k].raw(), MPFR_RNDN);
  for (size_t k = 2 * M + 1; k <= 4 * M; ++k) mpfr_neg(sine[k].raw(), sine[k - 2 * M].raw(), MPFR_RNDN);
  work.functions += 1;
  work.operations += 6 * M;
  return sine;
}

// g^n and g^n - 1 of the mode whose half-angle sine is `sine`: next to 1, g^n
// - 1 as expm1(n ln|g|), ln|g| = log1p(-2x/(1 + x)) for g > 0 and
// log1p(-2/(1 + x)) for g < 0 (where g^n is next to 1 only for an even n),
// without the cancellation of the difference.
void mode_factors(const Wide& sine, const Wide& r, int64_t n, Wide& power, Wide& change, Work& work) {
  const uint64_t bits = static_cast<uint64_t>(power.bits());
  Wide x(width_of(bits)), below(width_of(bits)), t(width_of(bits));
  mpfr_sqr(x.raw(), sine.raw(), MPFR_RNDN);
  mpfr_mul(x.raw(), x.raw(), r.raw(), MPFR_RNDN);
  mpfr_mul_2ui(x.raw(), x.raw(), 1, MPFR_RNDN);
  mpfr_add_ui(below.raw(), x.raw(), 1, MPFR_RNDN);
  mpfr_ui_sub(t.raw(), 1, x.raw(), MPFR_RNDN);
  mpfr_div(power.raw(), t.raw(), below.raw(), MPFR_RNDN);
  mpfr_pow_ui(power.raw(), power.raw(), static_cast<unsigned long>(n), MPFR_RNDN);
  mpfr_sub_ui(change.raw(), power.raw(), 1, MPFR_RNDN);
  work.operations += 24;
  if (mpfr_cmp_d(change.raw(), -0.5) < 0 || mpfr_cmp_d(change.raw(), 0.5) > 0) return;
  if (mpfr_cmp_ui(x.raw(), 1) <= 0)
    mpfr_div(t.raw(), x.raw(), below.raw(), MPFR_RNDN);
  else
    mpfr_ui_div(t.raw(), 1, below.raw(), MPFR_RNDN);
  mpfr_mul_si(t.raw(), t.raw(), -2, MPFR_RNDN);
  mpfr_log1p(t.raw(), t.raw(), MPFR_RNDN);
  mpfr_mul_ui(t.raw(), t.raw(), static_cast<unsigned long>(n), MPFR_RNDN);
  mpfr_expm1(change.raw(), t.raw(), MPFR_RNDN);
  work.functions += 2;
}

// A number as a pair of doubles, hi + lo, for the sums of the closed form
// where every number lies well inside the doubles: some units of 2**-104 of
// each operation's result, at a small part of MPFR's cost.
struct Twin {
  double hi = 0.0, lo = 0.0;
};

// hi + lo of a pair into `out`, exactly (out is 128 bits or more wide).
void wide_of_twin(Twin x, Wide& out, Wide& scratch) {
  mpfr_set_d(out.raw(), x.hi, MPFR_RNDN);
  mpfr_set_d(scratch.raw(), x.lo, MPFR_RNDN);
  mpfr_add(out.raw(), out.raw(), scratch.raw(), MPFR_RNDN);
}

Twin twin_normal(double s, double e) {
  const double hi = s + e;
  return {hi, e - (hi - s)};
}

Twin twin_sum(Twin a, Twin b) {
  const double s = a.hi + b.hi;
  return twin_normal(s, sum_error(a.hi, b.hi, s) + (a.lo + b.lo));
}

Twin twin_product(Twin a, Twin b) {
  const double p = a.hi * b.hi;
  return twin_normal(p, product_error(a.hi, b.hi, p) + (a.hi * b.lo + a.lo * b.hi));
}

// The values at the width, in MPFR throughout.
ExactRun wide_crank_nicolson_run(std::span<const Rational> u_q, const Rational& r_q, int64_t n, uint64_t bits) {
  MpConstsBorrow borrow;
  const size_t N = u_q.size(), m = N - 2, M = m + 1;
  Work work;
  const std::vector<Wide> sine = quarter_sines(M, bits, work);
  auto mode = [&](size_t i, size_t j) -> const Wide& { return sine[(2 * i * j) % (4 * M)]; };
  const Wide r = wide_of(r_q, bits);
  std::vector<Wide> u;
  for (const Rational& q : u_q) u.push_back(wide_of(q, bits));
  // The line between the ends, and the start's difference from it.
  std::vector<Wide> line(N, Wide(width_of(bits))), start(N, Wide(width_of(bits)));
  Wide t(width_of(bits));
  mpfr_sub(t.raw(), u[N - 1].raw(), u[0].raw(), MPFR_RNDN);
  for (size_t i = 0; i < N; ++i) {
    mpfr_mul_ui(line[i].raw(), t.raw(), static_cast<unsigned long>(i), MPFR_RNDN);
    mpfr_div_ui(line[i].raw(), line[i].raw(), static_cast<unsigned long>(M), MPFR_RNDN);
    mpfr_add(line[i].raw(), u[0].raw(), line[i].raw(), MPFR_RNDN);
    mpfr_sub(start[i].raw(), u[i].raw(), line[i].raw(), MPFR_RNDN);
  }
  // Each mode's part, (2/M) sum of difference times the mode, carried n
  // steps and its change.
  std::vector<Wide> carried(M, Wide(width_of(bits))), change(M, Wide(width_of(bits)));
  Wide c(width_of(bits));
  for (size_t j = 1; j <= m; ++j) {
    mpfr_set_zero(c.raw(), 1);
    for (size_t i = 1; i <= m; ++i) {
      mpfr_mul(t.raw(), start[i].raw(), mode(i, j).raw(), MPFR_RNDN);
      mpfr_add(c.raw(), c.raw(), t.raw(), MPFR_RNDN);
    }
    mpfr_mul_2ui(c.raw(), c.raw(), 1, MPFR_RNDN);
    mpfr_div_ui(c.raw(), c.raw(), static_cast<unsigned long>(M), MPFR_RNDN);
    mode_factors(sine[j], r, n, carried[j], change[j], work);
    mpfr_mul(carried[j].raw(), carried[j].raw(), c.raw(), MPFR_RNDN);
    mpfr_mul(change[j].raw(), change[j].raw(), c.raw(), MPFR_RNDN);
  }
  work.operations += 2 * m * m + 4 * N;
  // The values, each in the form whose terms are the smaller; each value's
  // size is that of its terms, in doubles: a size only weighs the rounding.
  std::vector<double> carried_size(M), change_size(M), shape_size(4 * M + 1);
  for (size_t j = 1; j <= m; ++j) {
    carried_size[j] = std::fabs(mpfr_get_d(carried[j].raw(), MPFR_RNDU));
    change_size[j] = std::fabs(mpfr_get_d(change[j].raw(), MPFR_RNDU));
  }
  for (size_t k = 0; k <= 4 * M; ++k) shape_size[k] = std::fabs(mpfr_get_d(sine[k].raw(), MPFR_RNDU));
  std::vector<Wide> values(N, Wide(width_of(bits)));
  std::deque<Sizes> sizes;
  Wide size(width_of(64));
  for (size_t i = 0; i < N; ++i) {
    sizes.emplace_back(bits);
    mpfr_set(values[i].raw(), u[i].raw(), MPFR_RNDN);
    if (i == 0 || i == N - 1) {
      sizes[i].meet(values[i].raw());
      continue;
    }
    double carried_terms = std::fabs(mpfr_get_d(line[i].raw(), MPFR_RNDU));
    double moved_terms = std::fabs(mpfr_get_d(u[i].raw(), MPFR_RNDU));
    for (size_t j = 1; j <= m; ++j) {
      const double weight = shape_size[(2 * i * j) % (4 * M)];
      carried_terms += carried_size[j] * weight;
      moved_terms += change_size[j] * weight;
    }
    const bool carry = carried_terms <= moved_terms;
    const std::vector<Wide>& parts = carry ? carried : change;
    if (carry) mpfr_set(values[i].raw(), line[i].raw(), MPFR_RNDN);
    for (size_t j = 1; j <= m; ++j) {
      mpfr_mul(t.raw(), parts[j].raw(), mode(i, j).raw(), MPFR_RNDN);
      mpfr_add(values[i].raw(), values[i].raw(), t.raw(), MPFR_RNDN);
    }
    mpfr_set_d(size.raw(), (carry ? carried_terms : moved_terms) * (1 + 0x1p-40), MPFR_RNDU);
    sizes[i].meet(size.raw());
    sizes[i].meet(values[i].raw());
  }
  work.operations += 2 * m * m;
  std::vector<const Wide*> out;
  std::vector<const Sizes*> met;
  for (size_t i = 0; i < N; ++i) {
    if (!mpfr_number_p(values[i].raw())) return refused_run(bits, kLostToRounding, work);
    out.push_back(&values[i]);
    met.push_back(&sizes[i]);
  }
  ExactRun run = finished_run(bits, out, met, work);
  run.summed = true;
  return run;
}

}  // namespace

ExactRun exact_crank_nicolson_run(std::span<const Rational> u_q, const Rational& r_q, int64_t n, uint64_t bits) {
  return wide_crank_nicolson_run(u_q, r_q, n, bits);
}

namespace {

Twin twin_negative(Twin a) { return {-a.hi, -a.lo}; }

// a / b, some units of 2**-104 of the quotient.
Twin twin_quotient(Twin a, Twin b) {
  const double q = a.hi / b.hi;
  const Twin rest = twin_sum(a, twin_negative(twin_product(Twin{q, 0.0}, b)));
  return twin_normal(q, rest.hi / b.hi);
}

// pi as a pair.
constexpr Twin kTwinPi{3.141592653589793, 1.2246467991473532e-16};

// sin and cos of an angle of at most pi/4 by their series.
void twin_sine_cosine(Twin angle, Twin& sine, Twin& cosine) {
  const Twin square = twin_product(angle, angle);
  sine = angle;
  cosine = Twin{1.0, 0.0};
  Twin s_term = angle, c_term = Twin{1.0, 0.0};
  for (int k = 1; k < 40; ++k) {
    // The next terms: times -x^2 / ((2k)(2k + 1)) and -x^2 / ((2k - 1)(2k)).
    s_term = twin_quotient(twin_negative(twin_product(s_term, square)), Twin{static_cast<double>((2 * k) * (2 * k + 1)), 0.0});
    c_term = twin_quotient(twin_negative(twin_product(c_term, square)), Twin{static_cast<double>((2 * k - 1) * (2 * k)), 0.0});
    sine = twin_sum(sine, s_term);
    cosine = twin_sum(cosine, c_term);
    if (std::fabs(s_term.hi) < 0x1p-112 && std::fabs(c_term.hi) < 0x1p-112) break;
  }
}

}  // namespace

std::optional<ExactRun> paired_crank_nicolson_run(std::span<const double> u, std::span<const double> offsets,
                                                  double r_double, double r_offset, int64_t n) {
  const size_t N = u.size(), m = N - 2, M = m + 1;
  // Every number well inside the doubles, so that each product's rounding
  // is found exactly; a ratio next to the doubles' ends goes wide.
  auto inside = [](double x) { return x == 0 || (std::fabs(x) > 0x1p-300 && std::fabs(x) < 0x1p300); };
  for (double v : u)
    if (!inside(v)) return std::nullopt;
  if (!inside(r_double) || !(r_double > 0)) return std::nullopt;
  const Twin r = twin_normal(r_double, r_offset);
  std::vector<Twin> value(N);
  for (size_t i = 0; i < N; ++i) value[i] = twin_normal(u[i], offsets[i]);
  // sin(k pi/(2M)) for k = 0 .. 4M: the first quarter by turning.
  std::vector<Twin> shape(4 * M + 1);
  {
    Twin step_s, step_c;
    twin_sine_cosine(twin_quotient(kTwinPi, Twin{static_cast<double>(2 * M), 0.0}), step_s, step_c);
    Twin s{0.0, 0.0}, c{1.0, 0.0};
    for (size_t k = 0; k < M; ++k) {
      shape[k] = s;
      const Twin next_s = twin_sum(twin_product(s, step_c), twin_product(c, step_s));
      c = twin_sum(twin_product(c, step_c), twin_negative(twin_product(s, step_s)));
      s = next_s;
    }
    shape[M] = Twin{1.0, 0.0};
    for (size_t k = M + 1; k <= 2 * M; ++k) shape[k] = shape[2 * M - k];
    for (size_t k = 2 * M + 1; k <= 4 * M; ++k) shape[k] = twin_negative(shape[k - 2 * M]);
  }
  auto mode = [&](size_t i, size_t j) { return shape[(2 * i * j) % (4 * M)]; };
  // The line between the ends, and the start's difference from it.
  std::vector<Twin> line(N), start(N);
  const Twin slope = twin_sum(value[N - 1], twin_negative(value[0]));
  for (size_t i = 0; i < N; ++i) {
    line[i] = twin_sum(value[0], twin_quotient(twin_product(slope, Twin{static_cast<double>(i), 0.0}),
                                               Twin{static_cast<double>(M), 0.0}));
    start[i] = twin_sum(value[i], twin_negative(line[i]));
  }
  const Twin scale = twin_quotient(Twin{2.0, 0.0}, Twin{static_cast<double>(M), 0.0});
  // Each mode's part, carried n steps, and its change; g^n by squaring, its
  // scale kept apart as a power of two. A change below 2**-20 (g^n next to 1)
  // goes wide, where expm1 keeps it.
  std::vector<Twin> carried(M), change(M);
  std::vector<long> carried_scale(M, 0);
  for (size_t j = 1; j <= m; ++j) {
    Twin c;
    for (size_t i = 1; i <= m; ++i) c = twin_sum(c, twin_product(start[i], mode(i, j)));
    c = twin_product(c, scale);
    const Twin x = twin_product(twin_product(twin_product(shape[j], shape[j]), r), Twin{2.0, 0.0});
    const Twin g = twin_quotient(twin_sum(Twin{1.0, 0.0}, twin_negative(x)), twin_sum(Twin{1.0, 0.0}, x));
    Twin base = g, power{1.0, 0.0};
    long base_scale = 0, power_scale = 0;
    auto rescale = [](Twin& v, long& scale_of) {
      int e = 0;
      std::frexp(v.hi, &e);
      v = {std::ldexp(v.hi, -e), std::ldexp(v.lo, -e)};
      scale_of += e;
    };
    if (base.hi == 0) {
      power = n > 0 ? Twin{0.0, 0.0} : power;
    } else {
      for (uint64_t e = static_cast<uint64_t>(n); e > 0; e >>= 1) {
        if (e & 1) {
          power = twin_product(power, base);
          power_scale += base_scale;
          rescale(power, power_scale);
        }
        if (e > 1) {
          base = twin_product(base, base);
          base_scale *= 2;
          rescale(base, base_scale);
        }
      }
    }
    // g^n - 1, where g^n is not below the pairs' range.
    Twin whole = power;
    if (power_scale > -900) {
      whole = Twin{std::ldexp(power.hi, static_cast<int>(power_scale)), std::ldexp(power.lo, static_cast<int>(power_scale))};
    } else {
      whole = Twin{0.0, 0.0};
    }
    const Twin moved = twin_sum(whole, Twin{-1.0, 0.0});
    if (std::fabs(moved.hi) < 0x1p-20) return std::nullopt;
    change[j] = twin_product(c, moved);
    carried[j] = twin_product(c, power);
    carried_scale[j] = power_scale;
  }
  // The values, each in the form whose terms are the smaller (see
  // wide_crank_nicolson_run); a carried part far below the pairs' range is
  // below the rounding of any value it could reach.
  for (size_t j = 1; j <= m; ++j) {
    const int e = static_cast<int>(std::max(carried_scale[j], -2000L));
    carried[j] = Twin{std::ldexp(carried[j].hi, e), std::ldexp(carried[j].lo, e)};
  }
  ExactRun out;
  out.bits = 90;
  out.summed = true;
  auto wide = std::make_shared<WideValues>();
  wide->values.reserve(N);
  wide->sizes.reserve(N);
  Wide v(width_of(128)), size(width_of(64)), scratch(width_of(128));
  for (size_t i = 0; i < N; ++i) {
    Twin total = value[i];
    double terms = std::fabs(total.hi);
    if (i != 0 && i != N - 1) {
      double carried_size = std::fabs(line[i].hi), moved_size = std::fabs(value[i].hi);
      for (size_t j = 1; j <= m; ++j) {
        const double weight = std::fabs(mode(i, j).hi);
        carried_size += std::fabs(carried[j].hi) * weight;
        moved_size += std::fabs(change[j].hi) * weight;
      }
      const bool carry = carried_size <= moved_size;
      const std::vector<Twin>& parts = carry ? carried : change;
      total = carry ? line[i] : value[i];
      for (size_t j = 1; j <= m; ++j)
        if (std::fabs(parts[j].hi) > 0x1p-900) total = twin_sum(total, twin_product(parts[j], mode(i, j)));
      terms = (carry ? carried_size : moved_size) * (1 + 0x1p-40) + 0x1p-900;
    }
    if (!std::isfinite(total.hi) || !std::isfinite(terms)) return std::nullopt;
    wide_of_twin(total, v, scratch);
    out.values.push_back(mpfr_get_d(v.raw(), MPFR_RNDN));
    mpfr_set_d(size.raw(), terms, MPFR_RNDU);
    if (mpfr_cmpabs(v.raw(), size.raw()) > 0) mpfr_abs(size.raw(), v.raw(), MPFR_RNDU);
    out.tiny = out.tiny || std::fabs(total.hi) < 0x1p-50 * terms;
    wide->values.push_back(v);
    wide->sizes.push_back(size);
  }
  out.wide = std::move(wide);
  out.operations = 4 * m * m + 40 * m;
  return out;
}

namespace {

// The first width of the exact steps, and the most work the widths of one
// verdict may take together, in microseconds of a processor of today by the
// costs below: past it a run that no width has settled is refused.
constexpr uint64_t kFirstBits = 128;
constexpr double kMostWork = 500000.0;
// The widest the steps are taken at: the work above ends any run long
// before it.
constexpr mpfr_prec_t kWidestStepBits = mpfr_prec_t{1} << 24;
// The widest first width a run's own rounding may ask for: the work above
// refuses any run that needs more long before.
constexpr uint64_t kWidestFirstBits = 16384;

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
  // Along the run, every value within 2**-32 of the largest its run met.
  const std::vector<Wide>&a = narrow.wide->along, &b = wide.wide->along;
  if (a.size() == b.size() && !wide.values.empty()) {
    Wide gap(width_of(64)), reach(width_of(64));
    for (size_t j = 0; j < a.size(); ++j) {
      mpfr_sub(gap.raw(), a[j].raw(), b[j].raw(), MPFR_RNDU);
      mpfr_mul_2si(reach.raw(), wide.wide->sizes[j % wide.values.size()].raw(), -32, MPFR_RNDN);
      if (mpfr_cmpabs(gap.raw(), reach.raw()) > 0) return out;
    }
  }
  std::vector<double> values;
  bool open = false;
  Wide floor(width_of(64));
  for (size_t i = 0; i < wide.values.size(); ++i) {
    if (narrow.summed) mpfr_mul_2si(floor.raw(), narrow.wide->sizes[i].raw(), 8 - static_cast<long>(narrow.bits), MPFR_RNDU);
    const wide::Settled v =
        wide::settled_between(narrow.wide->values[i], static_cast<mpfr_prec_t>(narrow.bits), wide.wide->values[i],
                              wide.wide->sizes[i], static_cast<mpfr_prec_t>(wide.bits), narrow.summed ? &floor : nullptr);
    if (v.value) {
      values.push_back(*v.value);
      continue;
    }
    open = true;
    out.next_bits = std::max(out.next_bits, (static_cast<uint64_t>(v.needs_bits) + 63) / 64 * 64);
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

StepVerdict exact_steps_verdict(std::span<const double> run, bool first_order, double lost_bits,
                                const std::function<ExactRun(uint64_t bits, double most_work)>& exact) {
  StepVerdict verdict;
  verdict.run.assign(run.begin(), run.end());
  // The first width, from what the run knows of its rounding.
  uint64_t first = kFirstBits;
  if (!first_order && lost_bits > 0 && std::isfinite(lost_bits)) {
    const double wanted = std::min(lost_bits + 16, static_cast<double>(kWidestFirstBits));
    first = std::max(first, static_cast<uint64_t>(wanted / 64 + 0.5) * 64);
  }
  // The last width's run, which the next is judged by; the work of the
  // widths so far; a refusal that ends the widening.
  std::optional<ExactRun> narrow;
  double work = 0.0;
  std::optional<std::string> refusal;
  using Values = std::vector<double>;
  const auto refused = [&](std::string why) {
    refusal = std::move(why);
    wide::Widened<Values> out;
    out.result.emplace();
    return out;
  };
  std::optional<Values> values = wide::widen<Values>(
      static_cast<mpfr_prec_t>(first), kWidestStepBits, [&](mpfr_prec_t width) -> wide::Widened<Values> {
        const uint64_t bits = static_cast<uint64_t>(width);
        wide::Widened<Values> out;
        if (!narrow) {
          // The first width has no run before it to price it by: it stops
          // where it leaves no room for the wider one that judges it (half
          // the work, for one asked for by the run's rounding), or the work
          // passes the most; one that stays within first order may stand
          // alone, as it always could.
          const double most = first_order ? kAllWork : first > kFirstBits ? kMostWork / 2 : kMostWork;
          ExactRun here = exact(bits, most);
          if (here.over_work) return refused(kLostToRounding);
          work = run_cost(here, bits);
          if (first_order && !here.refusal && !here.tiny) {
            out.result = std::move(here.values);
            return out;
          }
          // A first width that should settle every value is judged by one
          // 64 bits wider.
          if (first_order || !std::isnan(lost_bits)) out.next = width + 64;
          narrow = std::move(here);
          return out;
        }
        // A wider width, priced by the work the last one took.
        work += run_cost(*narrow, bits);
        if (work > kMostWork) return refused(kLostToRounding);
        ExactRun here = exact(bits, kAllWork);
        // The same refusal at both widths is the run's; one width's alone
        // lies next to its cause (a size next to the bound of a blow-up).
        if (narrow->refusal && here.refusal && *narrow->refusal == *here.refusal) return refused(*here.refusal);
        if (!narrow->refusal && !here.refusal) {
          SettledValues settled = settled_values(*narrow, here);
          if (settled.values) {
            out.result = std::move(settled.values);
            return out;
          }
          out.next = static_cast<mpfr_prec_t>(settled.next_bits);
        }
        narrow = std::move(here);
        return out;
      });
  if (!values) refusal = kLostToRounding;
  if (refusal) {
    verdict.refusal = std::move(refusal);
    return verdict;
  }
  bool same = values->size() == run.size();
  for (size_t i = 0; i < run.size() && same; ++i) same = run_stands(run[i], (*values)[i]);
  if (!same) verdict.shown = std::move(*values);
  return verdict;
}

}  // namespace vq
