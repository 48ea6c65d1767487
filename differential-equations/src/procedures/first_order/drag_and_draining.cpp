// Two applications solved by separation of variables: a body falling with
// drag proportional to the square of its speed, and a tank draining by
// Torricelli's law.
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "engine/typed_numbers.h"
#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/near_limit.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {
namespace {

// m v' = m g - c v^2: v = v_t tanh(g t / v_t + artanh(v0 / v_t)) below the
// terminal speed v_t, the coth form above it. Each branch divides the smaller
// speed by the larger, so artanh stays within [0, 1).
PyResult quadratic_drag_velocity(PyValue m_, PyValue c_, PyValue g_, PyValue v0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({m_, c_, g_, v0_, t_}));
  const Val m = m_, c = c_, g = g_, v0 = v0_, t = t_;
  if (VQ_TRY(is_true(m <= 0)) || VQ_TRY(is_true(c <= 0)) || VQ_TRY(is_true(g <= 0)) || VQ_TRY(is_true(v0 < 0)) ||
      VQ_TRY(is_true(t < 0))) {
    return py_value_error("needs m, c, g > 0, v0 >= 0 and t >= 0");
  }
  const Val mg = m * g;
  const Val v_t = math_fn("sqrt", mg / c);
  // The speed and the terminal speed of the inputs as typed, in 320 bits,
  // for their digits beside each other and beside the start: which side of
  // v_t a v0 typed within twelve digits of it lies on is theirs.
  const auto exact_speeds = [&]() -> std::optional<std::array<wide::Wide, 2>> {
    using namespace wide;
    const PyResultOf<std::array<Rational, 5>> typed = typed_values(m_, c_, g_, v0_, t_);
    if (!typed.ok()) return std::nullopt;
    const auto& [M, C, G, V0q, Tq] = typed.value();
    const WideBitsScope width(320);
    const Wide V0 = Wide(V0q), Vt = sqrt_of(Wide(M) * Wide(G) / Wide(C));
    const Wide X = Wide(G) * Wide(Tq) / Vt;
    const int side = mpfr_cmp(V0.raw(), Vt.raw());
    Wide V = Vt;
    if (side < 0) V = Vt * function(mpfr_tanh, X + function(mpfr_atanh, V0 / Vt));
    if (side > 0) V = Vt / function(mpfr_tanh, X + function(mpfr_atanh, Vt / V0));
    return std::array<Wide, 2>{V, Vt};
  };
  // Each speed's digits are written once: the speed and the terminal speed
  // are each told from the other and from the start.
  std::optional<std::optional<std::array<wide::Wide, 2>>> speeds;
  std::array<std::optional<std::optional<std::string>>, 2> digits;
  const auto digits_of = [&](size_t which) -> std::optional<std::string> {
    if (digits[which]) return *digits[which];
    if (!speeds) speeds = exact_speeds();
    digits[which] = *speeds ? wide::wide_digits((**speeds)[which]) : std::nullopt;
    return *digits[which];
  };
  // The same showings from the typed inputs in 128-bit quotients beside
  // bounded doubles: v_t = sqrt(m g/c) by its digits, and v - v_t = -2 v_t
  // e^(-2y) / (1 + e^(-2y)) below it (y = g t/v_t + artanh(v0/v_t)), 2 v_t
  // e^(-2y) / (1 - e^(-2y)) above it (y = g t/v_t + artanh(v_t/v0)), as
  // bounded doubles; nothing where those leave a digit open, or the start
  // lies next to the terminal speed.
  const auto near_speeds = [&](const Val& plain_v, const Val& plain_terminal) -> std::optional<PyResult> {
    const SmallQuotient M = SmallQuotient::of(m_), C = SmallQuotient::of(c_), G = SmallQuotient::of(g_),
                        V0 = SmallQuotient::of(v0_), T = SmallQuotient::of(t_);
    const SmallQuotient square = M * G / C, fall = G * T;
    if (!square.ok || !fall.ok || !V0.ok) return std::nullopt;
    // v0^2 - v_t^2 exactly: its sign is the side of v_t the start lies on,
    // and artanh of the ratio of the two speeds is half the logarithm of
    // (v_t + v0)^2 / |v0^2 - v_t^2|, which keeps its digits for a start
    // next to the terminal speed.
    const Bounded excess = exact_difference(V0 * V0, square);
    if (!std::isfinite(excess.error) || excess.value == 0) return std::nullopt;
    const Bounded terminal = sqrt_of(square.bounded()), start = V0.bounded();
    const Bounded sum = terminal + start;
    const Bounded apart(std::fabs(excess.value), excess.error);
    const Bounded y = fall.bounded() / terminal + 0.5 * log_of(sum * sum / apart);
    const Bounded e = exp_of(-(2 * y));
    const Bounded delta = excess.value < 0 ? -(2 * terminal * e / (1 + e)) : 2 * terminal * e / (1 - e);
    // v_t - v0 = (v_t^2 - v0^2) / (v_t + v0).
    const std::optional<NearLimit> near = NearLimit::beside_root(V0, square, terminal, -excess / sum, delta);
    if (!near) return std::nullopt;
    const std::optional<Val> v = near->value_shown(plain_v);
    std::optional<Val> v_t = near->limit_shown(plain_terminal, false);
    if (!v || !v_t) return std::nullopt;
    if (within_twelve_digits_of(*v, *v_t)) v_t = near->limit_shown(*v_t, true);
    if (!v_t || (written_alike(*v, *v_t) && near->alike_to_forty() != true)) return std::nullopt;
    return result_dict({{"v", at_start(*v, t_, v0_)}, {"v_terminal", *v_t}});
  };
  // v beside v_t and v0, and v_t beside v0 and v, each with the digits that
  // tell them apart (a start typed within twelve digits of v_t, a speed that
  // has nearly reached it); nothing is worked out wide for speeds that
  // twelve digits tell apart.
  const auto shown = [&](const Val& speed, const Val& terminal) -> PyResult {
    const Val plain_v = finite_result(speed), plain_terminal = finite_result(terminal);
    const double start_value = VQ_TRY(as_f64(v0_));
    // Past g t/v_t = 60 the speed lies within 3 e^(-120) of v_t, from
    // either side: written alike with it.
    if (speed.ok() && terminal.ok() && speed.value().is(PyKind::Float) && terminal.value().is(PyKind::Float)) {
      const double v_value = speed.value().as_float(), terminal_value = terminal.value().as_float();
      const PyResultOf<double> reach = as_f64(VQ_TRY((g * t / terminal).result()));
      const bool alike = reach.ok() && *reach > 60;
      // v lies on v0's side of v_t, and for t > 0 on v_t's side of v0.
      const int from_start = side_of(start_value, terminal_value);
      const int moved = VQ_TRY(is_true(t > 0)) ? -from_start : 0;
      // The terminal speed is looked at only where the speed was decided:
      // the exact speeds show both or neither.
      if (const std::optional<Val> v_fast =
              told_apart_by_doubles(speed, {{terminal_value, alike, from_start}, {start_value, false, moved}}))
        if (const std::optional<Val> terminal_fast =
                told_apart_by_doubles(terminal, {{start_value}, {v_value, alike, -from_start}}))
          if (alike || !written_alike(*v_fast, *terminal_fast))
            return result_dict({{"v", at_start(*v_fast, t_, v0_)}, {"v_terminal", *terminal_fast}});
    }
    if (const std::optional<PyResult> near = near_speeds(plain_v, plain_terminal)) return *near;
    const Rational start = VQ_TRY(typed_rational(v0_));
    const std::optional<std::string> terminal_digits = digits_of(1);
    const std::optional<Rational> terminal_exact =
        terminal_digits ? exact_digits_value(*terminal_digits) : std::optional<Rational>();
    const Val v = terminal_exact ? told_apart_output(plain_v, {*terminal_exact, start}, [&] { return digits_of(0); })
                                 : plain_v;
    Val v_t = told_apart_output(plain_terminal, {start}, [&] { return digits_of(1); });
    if (v.ok() && v_t.ok() && within_twelve_digits(VQ_TRY(as_f64(v.value())), VQ_TRY(as_f64(v_t.value()))))
      if (const std::optional<std::string> d = digits_of(0))
        if (const std::optional<Rational> speed_exact = exact_digits_value(*d))
          v_t = told_apart_output(v_t, {*speed_exact, start}, [&] { return digits_of(1); });
    // Where their counts still write the two alike, both take the digits
    // that tell them apart.
    if (!terminal_exact) return result_dict({{"v", at_start(v, t_, v0_)}, {"v_terminal", v_t}});
    const ValueAndLimit told = apart_where_alike({v, v_t}, {*terminal_exact, start}, {start},
                                                 [&] { return digits_of(0); }, [&] { return digits_of(1); });
    return result_dict({{"v", at_start(told.value, t_, v0_)}, {"v_terminal", told.limit}});
  };
  const Val x = g * t / v_t;
  Val v;
  if (VQ_TRY(is_true(v0 == v_t))) {
    v = v_t;
  } else if (VQ_TRY(is_true(v0 < v_t))) {
    v = v_t * math_fn("tanh", x + math_fn("atanh", v0 / v_t));
  } else {
    v = v_t / math_fn("tanh", x + math_fn("atanh", v_t / v0));
  }
  // Where m g, m g/c, the terminal speed, g t, x or the ratio of the two
  // speeds left the normal doubles (a terminal speed below them divides by
  // 0, a ratio below them takes the start's speed away), or an input is
  // subnormal (its double short of the digits typed), the speeds are worked
  // out from the inputs as typed in 256 bits.
  const Val ratio = VQ_TRY(is_true(v0 < v_t)) ? v0 / v_t : v_t / v0;
  const bool ratio_lost = VQ_TRY(is_true(v0 != 0)) && !normal_double(ratio);
  const bool falling = VQ_TRY(is_true(t != 0)), moving = falling || VQ_TRY(is_true(v0 != 0));
  if (!normal_double(mg) || !normal_double(mg / c) || !normal_double(v_t) ||
      (falling && (!normal_double(g * t) || !normal_double(x))) || (moving && !normal_double(v)) || ratio_lost ||
      any_subnormal({m_, c_, g_, v0_, t_})) {
    using namespace wide;
    const Wide G = Wide(*typed_rational(g)), V0 = Wide(*typed_rational(v0));
    const Wide Vt = sqrt_of(Wide(*typed_rational(m)) * G / Wide(*typed_rational(c)));
    const Wide X = G * Wide(*typed_rational(t)) / Vt;
    const int side = mpfr_cmp(V0.raw(), Vt.raw());
    Wide V = Vt;
    if (side < 0) V = Vt * function(mpfr_tanh, X + function(mpfr_atanh, V0 / Vt));
    if (side > 0) V = Vt / function(mpfr_tanh, X + function(mpfr_atanh, Vt / V0));
    return shown(float_result(V), float_result(Vt));
  }
  return shown(v, v_t);
}

// h' = -k sqrt(h): sqrt(h) = sqrt(h0) - k t / 2 until the tank is empty at
// 2 sqrt(h0) / k, and h = 0 from then on.
PyResult torricelli_draining(PyValue h0_, PyValue k_, PyValue t_) {
  VQ_TRY(require_finite_inputs({h0_, k_, t_}));
  const Val h0 = h0_, k = k_, t = t_;
  if (VQ_TRY(is_true(h0 <= 0)) || VQ_TRY(is_true(k <= 0)) || VQ_TRY(is_true(t < 0))) {
    return py_value_error("needs h0 > 0, k > 0 and t >= 0");
  }
  // An input among the subnormals (its double short of the digits typed)
  // takes the emptying time from the typed values.
  const bool subnormal = any_subnormal({h0_, k_, t_});
  const Val t_empty =
      subnormal ? wide::float_result(wide::Wide(2L) * wide::sqrt_of(wide::Wide(*typed_rational(h0))) /
                                     wide::Wide(*typed_rational(k)))
                : Val(2) * math_fn("sqrt", h0) / k;
  // Whether the tank is empty is judged on the inputs as typed: t >= t_empty
  // is (k t)^2 >= 4 h0, so that h0 = 0.09, k = 0.3, t = 2 finds it empty at
  // the moment it empties, whatever the doubles of its root.
  const int past =
      VQ_TRY(typed_sign([](const auto& h, const auto& k, const auto& t) { return k * t * k * t - 4 * h; }, h0_, k_, t_))
          .sign;
  const bool draining = past < 0;
  Val h = 0.0;
  if (draining) {
    const Val root = math_fn("sqrt", h0) - k * t / 2;
    h = pow(root, 2);
    // Next to the emptying time the two terms of the root cancel: the root
    // is taken again wide from the typed inputs, and sharpens h wherever it
    // is positive.
    if (cancels(root, math_fn("sqrt", h0) + abs_value(k * t / 2)) || VQ_TRY(is_true(t_empty <= t * (1 + 1e-9)))) {
      const Val sharp = at_extended_precision([&]() -> Val {
        const Val R = extended_fn("sqrt", extended(typed_fraction(h0))) -
                      extended(typed_fraction(k)) * extended(typed_fraction(t)) / 2;
        if (!VQ_TRY(is_true(Val(0) < R))) return Val(0.0);
        return R * R;
      });
      if (VQ_TRY(is_true(Val(0) < sharp))) h = sharp;
    }
  }
  // t_empty beside t: with the digits of 2 sqrt(h0)/k of the inputs as
  // typed that tell the two apart.
  const Rational h0_typed = VQ_TRY(typed_rational(h0_)), k_typed = VQ_TRY(typed_rational(k_));
  const auto typed_empty = [&] {
    const wide::WideBitsScope width(320);
    return wide::wide_digits(wide::Wide(2L) * wide::sqrt_of(wide::Wide(h0_typed)) / wide::Wide(k_typed));
  };
  return result_dict({{"h", finite_result(h)},
                      {"t_empty", told_apart_output(finite_result(t_empty), {VQ_TRY(typed_rational(t_))}, typed_empty)}});
}

}  // namespace

VQ_PROCEDURE_ROW(quadratic_drag_velocity){
    .key = "quadratic_drag_velocity",
    .inputs = {"m", "c", "g", "v0", "t"},
    .run = call_procedure<quadratic_drag_velocity>,
};

VQ_PROCEDURE_ROW(torricelli_draining){
    .key = "torricelli_draining",
    .inputs = {"h0", "k", "t"},
    .run = call_procedure<torricelli_draining>,
};

}  // namespace vq
