// Stability conditions of explicit finite-difference schemes, judged from
// the step sizes without running the scheme: the mesh ratio of the explicit
// heat scheme and the Courant number of the upwind advection scheme.
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/near_limit.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/convert.h"

namespace vq {

namespace {

// Whether a product or square kept all its digits: a normal double.
bool normal(const Val& x) {
  if (!x.ok() || !x.value().is(PyKind::Float)) return false;
  const double v = std::fabs(x.value().as_float());
  return v >= 0x1p-1022 && v <= 1.7976931348623157e308;
}

// An exact value rounded once to a float; the Value error of finite_result
// beyond the doubles.
Val rounded(const Val& exact) {
  const Val r = float_value(exact);
  if (!r.ok() && r.error().kind == PyErrorKind::Overflow) return not_finite_error();
  return r;
}

}  // namespace

PyResult explicit_heat_stability(PyValue alpha_in, PyValue dt_in, PyValue dx_in) {
  VQ_TRY(require_finite_inputs({alpha_in, dt_in, dx_in}));
  const Val alpha = alpha_in, dt = dt_in, dx = dx_in;
  if (VQ_TRY(is_true(alpha <= 0)) || VQ_TRY(is_true(dt <= 0)) || VQ_TRY(is_true(dx <= 0)))
    return py_value_error("needs alpha, dt, dx > 0");
  // von Neumann: G = 1 - 4 r sin^2(theta/2), and |G| <= 1 iff r <= 1/2,
  // that is 2 alpha dt <= dx^2, judged on the inputs as typed: alpha = 0.1,
  // dt = 0.45, dx = 0.3 is at the limit, whose doubles put r a unit past it.
  const Val product = alpha * dt, dx2 = pow(dx, 2), square = dx * dx;
  const int side = VQ_TRY(typed_sign([](const auto& a, const auto& t, const auto& x) { return 2 * a * t - x * x; },
                                     alpha_in, dt_in, dx_in))
                       .sign;
  Val r;
  if (normal(product) && normal(dx2) && !any_subnormal({alpha_in, dt_in, dx_in})) {
    r = product / dx2;
  } else {
    // A product or square outside the normal doubles has lost digits, or
    // its value, and a subnormal input's double is short of the digits
    // typed: the ratio of the typed values, rounded once.
    const Val a = typed_fraction(alpha), t = typed_fraction(dt), x = typed_fraction(dx);
    r = rounded((a * t) / (x * x));
  }
  // At the limit the ratio is the limit's own.
  if (side == 0) r = 0.5;
  const Val stable = make_bool(side <= 0);
  Val dt_max;
  if (normal(square) && !any_subnormal({alpha_in, dx_in})) {
    dt_max = (dx * dx) / (2 * alpha);
  } else {
    const Val x = typed_fraction(dx);
    dt_max = rounded((x * x) / (2 * typed_fraction(alpha)));
  }
  // Beside 1/2 the ratio keeps the digits that tell it from the limit: those
  // of the typed values' ratio, beyond the doubles where those write it as
  // 1/2 (dt = 0.0050000000000000000001 with alpha = 1, dx = 0.1).
  const auto typed_ratio = [&]() -> std::optional<std::string> {
    const PyResultOf<std::array<Rational, 3>> typed = typed_values(alpha_in, dt_in, dx_in);
    if (!typed.ok()) return std::nullopt;
    const std::array<Rational, 3>& q = typed.value();
    return rational_digits(q[0] * q[1] / (q[2] * q[2]));
  };
  return result_dict({
      {"r", told_apart_output(finite_result(r), {Rational(1, 2)}, typed_ratio)},
      {"stable", stable},
      {"dt_max", finite_result(dt_max)},
  });
}

PyResult cfl_condition(PyValue c_in, PyValue dt_in, PyValue dx_in) {
  VQ_TRY(require_finite_inputs({c_in, dt_in, dx_in}));
  const Val c = c_in, dt = dt_in, dx = dx_in;
  // c == 0 holds for -0.0 too, so a zero speed never reaches dx / |c|.
  if (VQ_TRY(is_true(c == 0)) || VQ_TRY(is_true(dt <= 0)) || VQ_TRY(is_true(dx <= 0)))
    return py_value_error("needs c != 0, dt > 0 and dx > 0");
  // Stable for a Courant number |c| dt / dx of at most 1, that is |c| dt <=
  // dx, judged on the inputs as typed: c = 3, dt = 0.1, dx = 0.3 is at the
  // limit, whose doubles put the number a unit past it.
  const Val product = abs_value(c) * dt;
  // |c| dt - dx has the sign of c^2 dt^2 - dx^2, both sides being positive.
  const int side = VQ_TRY(typed_sign([](const auto& s, const auto& t, const auto& x) { return s * s * t * t - x * x; },
                                     c_in, dt_in, dx_in))
                       .sign;
  Val C;
  if (normal(product) && !any_subnormal({c_in, dt_in, dx_in})) {
    C = product / dx;
  } else {
    // |c| dt outside the normal doubles, or a subnormal input whose double
    // is short of the digits typed: the typed values, rounded once.
    const Val speed = abs_value(typed_fraction(c)) * typed_fraction(dt), x = typed_fraction(dx);
    C = rounded(speed / x);
  }
  // At the limit the Courant number is the limit's own.
  if (side == 0) C = 1.0;
  const Val stable = make_bool(side <= 0);
  // Beside 1 the number keeps the digits that tell it from the limit, as
  // the mesh ratio above, and the largest stable step those that tell it
  // from the step typed (dt = 0.033333333333323333333 with dx/|c| = 1/30).
  const Val dt_max = any_subnormal({c_in, dx_in}) ? rounded(typed_fraction(dx) / abs_value(typed_fraction(c)))
                                                  : dx / abs_value(c);
  const Val courant = finite_result(C), step = finite_result(dt_max);
  // The typed values are formed only where the doubles leave a side or a
  // digit open.
  {
    // The typed sign of |c| dt - dx says the side of 1 the number lies on,
    // and of dt the largest step.
    const std::optional<Val> courant_fast = told_apart_by_doubles(C, {{1.0, false, side, true}});
    const std::optional<Val> step_fast = told_apart_by_doubles(dt_max, {{VQ_TRY(as_f64(dt_in)), false, -side}});
    if (courant_fast && step_fast) return result_dict({{"courant", *courant_fast}, {"stable", stable}, {"dt_max", *step_fast}});
  }
  // Then in 128-bit quotients of the typed inputs beside bounded doubles:
  // the number is 1 moved by (|c| dt - dx)/dx, the largest step dt moved by
  // (dx - |c| dt)/|c|, with |c| dt - dx exact.
  {
    SmallQuotient speed = SmallQuotient::of(c_in);
    speed.num = speed.num < 0 ? -speed.num : speed.num;
    const SmallQuotient step_typed = SmallQuotient::of(dt_in), width = SmallQuotient::of(dx_in);
    const SmallQuotient one = SmallQuotient::of(make_int(1));
    const Bounded excess = exact_difference(speed * step_typed, width);
    if (std::isfinite(excess.error)) {
      const std::optional<NearLimit> at_one = NearLimit::beside(one, one, excess / width.bounded());
      const std::optional<NearLimit> at_step = NearLimit::beside(step_typed, step_typed, -excess / speed.bounded());
      if (at_one && at_step)
        if (const std::optional<Val> number = at_one->value_shown(courant))
          if (const std::optional<Val> largest = at_step->value_shown(step))
            return result_dict({{"courant", *number}, {"stable", stable}, {"dt_max", *largest}});
    }
  }
  const PyResultOf<std::array<Rational, 3>> typed = typed_values(c_in, dt_in, dx_in);
  const auto typed_digits = [&](auto of) -> std::optional<std::string> {
    if (!typed.ok()) return std::nullopt;
    return rational_digits(of(typed.value()));
  };
  const auto typed_number = [&] {
    return typed_digits([](const std::array<Rational, 3>& q) { return q[0].abs() * q[1] / q[2]; });
  };
  const auto typed_step = [&] {
    return typed_digits([](const std::array<Rational, 3>& q) { return q[2] / q[0].abs(); });
  };
  const Val shown_step = typed.ok() ? told_apart_output(step, {typed.value()[1]}, typed_step) : step;
  return result_dict({
      {"courant", told_apart_output(courant, {Rational(1)}, typed_number)},
      {"stable", stable},
      {"dt_max", shown_step},
  });
}

VQ_PROCEDURE_ROW(explicit_heat_stability){
    .key = "explicit_heat_stability",
    .inputs = {"alpha", "dt", "dx"},
    .run = call_procedure<explicit_heat_stability>,
};

VQ_PROCEDURE_ROW(cfl_condition){
    .key = "cfl_condition",
    .inputs = {"c", "dt", "dx"},
    .run = call_procedure<cfl_condition>,
};

}  // namespace vq
