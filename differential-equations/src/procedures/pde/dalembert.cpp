// d'Alembert's solution of the wave equation on the whole line: the average
// of the displacement at the two feet of the characteristics plus the
// velocity integrated between them. An answer is worked out wide from the
// inputs as typed, the integral by Gauss-Legendre panels that follow g's
// oscillation (wide_integral.h); the runs behind a figure integrate in
// doubles, by tanh-sinh quadrature at 20 digits, in pieces where one
// quadrature does not settle.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/compensated_sum.h"

#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "numeric/mpmath.h"
#include "numeric/pymp.h"
#include "numeric/mpprec.h"
#include "numeric/pympf/context.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/numerical/wide_integral.h"
#include "procedures/pde/pde.h"
#include "procedures/wide_number.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/kept.h"
#include "py/methods.h"
#include "subject.h"
#include "symbolic/poly.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/sym.h"
#include "symbolic/symcalc/expand.h"
#include "symbolic/symmod/call.h"

namespace vq {

namespace {

// The function value the quadrature calls: s as a float, then G at it.
PyValue velocity_integrand(PyValue G) {
  return make_function([G = std::move(G)](PyArgs args) -> PyResult {
    if (args.empty()) return py_type_error("velocity_integrand() missing an argument");
    const PyValue s = VQ_TRY(to_float(args[0]));
    return call_value(G, PyArgs(&s, 1));
  });
}

// The integral of G over [a, b] through the midpoint, with its error
// estimate and the integral of |G| by the same nodes, at 20 significant
// digits: quad(G, [a, m, b], error=True) and the size its sums rounded
// against. The working precision is back to what it was on every way out,
// a failing integrand included.
PyResultOf<QuadEstimate> velocity_integral(const PyValue& G, const PyValue& a, const PyValue& b) {
  const uint64_t saved = VQ_TRY(mp_enter_precision("workdps", make_int(20)));
  PyResultOf<QuadEstimate> estimate = [&]() -> PyResultOf<QuadEstimate> {
    const PyValue integrand = velocity_integrand(G);
    const PyValue m = VQ_TRY(((Val(a) + b) / 2).result());
    return mp_quad_estimate(integrand, make_list({a, m, b}));
  }();
  mp_restore_precision(saved);
  return estimate;
}

// ---- The velocity integral in pieces ----

// Where g's own polynomials in x (an exponent, a base, a factor) have their
// vertex or their root (landmarks_of): the centre of exp(-k (x - m)^2) or of
// 1/(1 + k x^2), the zero of x exp(-k x^2). A peak of g sits at such a
// place, and a piece that ends there resolves it however narrow it is beside
// the interval. A vertex carries the width 1/sqrt|k| of its square, the
// scale of the peak about it; a root none.
using Landmark = WideLandmark;

// g's landmarks, kept for the last text this thread read: a request's check
// runs it again with the same g.
std::vector<Landmark> velocity_landmarks(const PyValue& g) {
  thread_local std::string last_text;
  thread_local std::vector<Landmark> last;
  if (g.is(PyKind::Str) && g.as_str() == last_text && !last_text.empty()) return last;
  std::vector<Landmark> out;
  const PyResult expr = call_handwritten("differential_equations:parse_text", {g, make_tuple({make_str("x")})});
  if (expr.ok()) out = landmarks_of(value_sym(*expr), "x");
  if (g.is(PyKind::Str)) {
    last_text = std::string(g.as_str());
    last = out;
  }
  return out;
}

// The integral of |g| about g's vertices inside [low, high], as the largest
// |g| at a vertex and a width either side of it, times the part of the
// interval within a quarter of that width of the vertex, gauges it (about
// half the integral of a gaussian's |g|, a fifth of x e^(-k x^2)'s): where
// it stands well above the integral of |g| one quadrature's nodes found,
// that quadrature missed a peak. A narrow peak far from the interval's ends
// and middle lies between the nodes, and the levels agree on a value
// without it.
double peaks_size(const PyValue& G, double low, double high, const std::vector<Landmark>& landmarks) {
  const double lower = std::min(low, high), upper = std::max(low, high);
  const auto inside = [&](double s) { return lower < s && s < upper; };
  double size = 0.0;
  for (const Landmark& l : landmarks) {
    if (l.width <= 0 || !inside(l.at)) continue;
    double peak = 0.0;
    for (const double s : {l.at - l.width, l.at, l.at + l.width}) {
      if (!inside(s)) continue;
      const PyValue point = make_float(s);
      const PyResult v = call_value(G, PyArgs(&point, 1));
      if (!v.ok()) continue;
      const PyResultOf<double> d = as_f64(*v);
      if (d.ok() && std::isfinite(*d)) peak = std::max(peak, std::fabs(*d));
    }
    const double near = std::min(upper, l.at + l.width / 4) - std::max(lower, l.at - l.width / 4);
    size = std::max(size, peak * std::max(near, 0.0));
  }
  return size;
}

// What a sum of pieces behind a figure is held to: its hundreds of runs are
// drawn to a pixel, not shown, so 1e-8 of the integral at 12 digits, the
// first sum within that, and at most 10,000 calls of g, so that a g whose
// pieces do not settle within them (one that oscillates thousands of times
// between the feet) leaves a gap in a profile soon rather than holding the
// figure up.
constexpr double kPieceTolerance = 1e-8;
constexpr int kPieceDigits = 12;
constexpr uint64_t kPieceCalls = 10000;

PyError not_converged() { return py_value_error("the velocity integral did not converge"); }

// The power of 2 that brings a size to about 1 (none for 0 or a non-finite
// size), within the doubles' range.
int exponent_for(double size) {
  return size > 0 && std::isfinite(size) ? std::clamp(-std::ilogb(size), -1000, 1000) : 0;
}

// A piece of the interval and what one quadrature made of it: its value,
// its estimate (none at all, an infinite one, at the estimate's cap of 1,
// where levels a whole unit apart agree on no digit, and for a NaN) and the
// integral of |g| by its nodes.
struct Piece {
  double low, high;
  QuadEstimate estimate;
};

// The integral of G over [low, high] (signed: low may lie above high) in
// pieces, for a velocity one quadrature over the whole interval does not
// settle: a g that oscillates hundreds of times between the feet, a peak far
// from the interval's middle, a g grown large across it. The interval is cut
// in quarters and at g's landmarks, and every piece whose estimate stands
// above its share of the tolerance (kPieceTolerance of the integral, or of
// `size`, the integral of |g| one quadrature found, shared by length) is
// halved, until the estimates of all pieces together are within it.
//
// Each piece takes g times the power of 2 that brings the piece to about 1,
// as its size before it (its parent's half, or its share of `size`) gauges
// it: a quadrature's estimate squares the difference of its last levels in
// absolute terms, which says nothing of a piece of 1e-126 or of 1e7.
//
// A g that has not settled when its calls reach kPieceCalls, or whose pieces
// can be halved no further, did not converge; neither did a sum that is no
// real number.
PyResultOf<QuadEstimate> velocity_integral_in_pieces(const PyValue& G, double low, double high,
                                                     const std::vector<Landmark>& landmarks, double size) {
  // Equal ends (|a| = |b| for an odd g about x = 0) hold nothing.
  if (low == high) return QuadEstimate{};
  // The calls left and the scale of the piece at hand, shared with the
  // integrand: past the last call the quadrature ends with the refusal
  // itself.
  auto calls_left = std::make_shared<uint64_t>(kPieceCalls);
  auto scale = std::make_shared<int>(0);
  const PyValue integrand = velocity_integrand(make_function([G, calls_left, scale](PyArgs args) -> PyResult {
    if (*calls_left == 0) return not_converged();
    --*calls_left;
    const PyValue value = VQ_TRY(call_value(G, args));
    return make_float(std::ldexp(VQ_TRY(as_f64(value)), *scale));
  }));
  // One piece by one quadrature, g scaled by its size before it; its
  // value, estimate and size in g's own units again.
  const auto integrate = [&](double from, double to, double size_before) -> PyResultOf<Piece> {
    *scale = exponent_for(size_before);
    QuadEstimate q = VQ_TRY(mp_quad_estimate(integrand, make_list({make_float(from), make_float(to)})));
    if (q.value.im != 0.0) return not_converged();
    const bool capped = q.error >= 1.0 || std::isnan(q.error);
    q.value.re = std::ldexp(q.value.re, -*scale);
    q.error = capped ? HUGE_VAL : std::ldexp(q.error, -*scale);
    q.size = std::ldexp(q.size, -*scale);
    return Piece{from, to, q};
  };
  const double width = std::fabs(high - low);
  const double direction = high > low ? 1.0 : -1.0;
  std::vector<double> cuts = {low, low + (high - low) / 4, low + (high - low) / 2, low + 3 * ((high - low) / 4),
                              high};
  for (const Landmark& l : landmarks)
    if (direction * (l.at - low) > 0 && direction * (high - l.at) > 0) cuts.push_back(l.at);
  std::sort(cuts.begin(), cuts.end(), [&](double x, double y) { return direction * x < direction * y; });
  // Cuts closer than a billionth of the interval are one (a vertex met
  // twice, in its square and in its base, rounded apart).
  cuts.erase(std::unique(cuts.begin(), cuts.end(),
                         [&](double x, double y) { return std::fabs(y - x) <= 1e-9 * width; }),
             cuts.end());
  if (cuts.back() != high) cuts.back() = high;
  // The pieces to integrate, each with its size before it.
  struct Todo {
    double from, to, size;
  };
  std::vector<Todo> todo;
  for (size_t i = 0; i + 1 < cuts.size(); ++i)
    todo.push_back({cuts[i], cuts[i + 1], size * std::fabs(cuts[i + 1] - cuts[i]) / width});

  std::vector<Piece> pieces;
  const uint64_t saved = VQ_TRY(mp_enter_precision("workdps", make_int(kPieceDigits)));
  PyResultOf<QuadEstimate> total = [&]() -> PyResultOf<QuadEstimate> {
    for (;;) {
      for (const Todo& t : todo) pieces.push_back(VQ_TRY(integrate(t.from, t.to, t.size)));
      CompensatedSum value;
      QuadEstimate sum;
      for (const Piece& p : pieces) {
        value.add(p.estimate.value.re);
        sum.error += p.estimate.error;
        sum.size += p.estimate.size;
      }
      sum.value.re = value.total();
      if (!std::isfinite(sum.value.re)) return not_converged();
      const double tolerance = kPieceTolerance * std::max(size, std::fabs(sum.value.re));
      if (sum.error <= tolerance) return sum;
      // Each piece above its share of the tolerance is halved.
      todo.clear();
      std::vector<Piece> kept;
      for (const Piece& p : pieces) {
        const double share = tolerance * std::fabs(p.high - p.low) / width;
        const double half = p.low + (p.high - p.low) / 2;
        if (p.estimate.error <= share) {
          kept.push_back(p);
        } else if (half != p.low && half != p.high) {
          todo.push_back({p.low, half, p.estimate.size / 2});
          todo.push_back({half, p.high, p.estimate.size / 2});
        } else {
          return not_converged();
        }
      }
      pieces = std::move(kept);
    }
  }();
  mp_restore_precision(saved);
  return total;
}

// Whether e has a finite value at every real x: numbers, sums, products,
// whole powers that are not negative, and the functions finite on the whole
// line. (1/x, tan x, log x and sqrt x are not; nor is a quotient, whose
// denominator may vanish.)
bool finite_everywhere(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Number:
    case SymTag::Symbol:
    case SymTag::Pi:
    case SymTag::E:
      return true;
    case SymTag::Add:
    case SymTag::Mul:
      return std::all_of(e.args().begin(), e.args().end(), finite_everywhere);
    case SymTag::Pow:
      return e.exponent().is(SymTag::Number) && e.exponent().num().is_integer() && e.exponent().num().sign() >= 0 &&
             finite_everywhere(e.base());
    case SymTag::Func:
      switch (e.func()) {
        case SymFunc::Sin:
        case SymFunc::Cos:
        case SymFunc::Atan:
        case SymFunc::Sinh:
        case SymFunc::Cosh:
        case SymFunc::Tanh:
        case SymFunc::Exp:
        case SymFunc::Abs:
          return finite_everywhere(e.arg());
        default:
          return false;
      }
    default:
      return false;
  }
}

// Whether g is odd, g(-x) = -g(x), as its expressions show, and finite at
// every x: its integral between -b and b is then 0.
bool odd_velocity(const PyValue& g) {
  const PyResult expr = call_handwritten("differential_equations:parse_text", {g, make_tuple({make_str("x")})});
  if (!expr.ok()) return false;
  const SymExpr& e = value_sym(*expr);
  if (!finite_everywhere(e)) return false;
  const SymExpr mirrored = sym_subs(e, {{"x", sym_neg(sym_symbol("x"))}});
  const SymExpr sum = sym_add({mirrored, e});
  if (sum.is(SymTag::Number)) return sum.num().is_zero();
  const PyResultOf<SymExpr> expanded = sym_expand(sum);
  return expanded.ok() && expanded->is(SymTag::Number) && expanded->num().is_zero();
}

Val call_at(const PyValue& F, const Val& at) {
  if (!at.ok()) return at;
  return call_value(F, PyArgs(&at.value(), 1));
}

// f at the exact foot x -/+ c t to 30 digits, rounded once: for feet closer
// than their rounding, where f at the rounded feet, and f's float program
// next to a zero of f, keep few of the digits of a small displacement.
Val exact_foot_value(const PyValue& f, const Val& foot) {
  const PyValue names = make_tuple({make_str("x")});
  const PyValue expr = VQ_TRY(call_handwritten("differential_equations:parse_text", {f, names}));
  const Rational q = VQ_TRY(foot.result()).as_fraction();
  const std::vector<PyValue> rational_args = {make_integer(q.num()), make_integer(q.den())};
  const PyValue point = make_dict({{module_symbol_x(), VQ_TRY(sympy_call("Rational", rational_args))}});
  const PyValue subs_args[] = {point};
  const PyValue at = VQ_TRY(call_method(expr, "subs", subs_args));
  const std::vector<PyValue> n_args = {at, make_int(30)};
  return to_float(VQ_TRY(sympy_call("N", n_args)));
}

// The velocity integral over [low, high] and what it carries: its value and
// error estimate, the integral of |g| its sums rounded against, and whether
// it was taken in pieces.
struct VelocityIntegral {
  Val I = 0.0;
  Val E = 0.0;
  double size = 0.0;
  bool in_pieces = false;
  // What the integral gains from its feet as doubles to the exact feet.
  double feet_change = 0.0;
};

// How far an exact end lies beyond its double.
PyResultOf<double> beyond(const Val& exact, double end) {
  return as_f64(VQ_TRY(to_float(VQ_TRY((exact - exact_fraction(Val(make_float(end)))).result()))));
}

// The change of the integral of G from [low, high] as doubles to its exact
// ends: G at each end times how far the exact end lies beyond it (the next
// term, with G's slope and the square of that distance, lies far below).
// An end where G fails or is not finite changes nothing, as a node there
// counts nothing to the quadrature.
PyResultOf<double> feet_change(const PyValue& G, double low, const Val& low_exact, double high,
                               const Val& high_exact) {
  const auto at = [&](double end) -> double {
    const PyValue point = make_float(end);
    const PyResult v = call_value(G, PyArgs(&point, 1));
    if (!v.ok()) return 0.0;
    const PyResultOf<double> d = as_f64(*v);
    return d.ok() && std::isfinite(*d) ? *d : 0.0;
  };
  const double change = at(high) * VQ_TRY(beyond(high_exact, high)) - at(low) * VQ_TRY(beyond(low_exact, low));
  return std::isfinite(change) ? change : 0.0;
}

// The integral of G over [low, high] by one quadrature through the midpoint,
// and in pieces where that one does not settle: an estimate above 1e-13 of
// the integral or of 1; one at its cap of 1 however large the integral
// (levels a whole unit apart agree on no digit of it); nodes that missed a
// peak of g at one of its vertices. The landmarks are g's, in the variable G
// takes.
PyResultOf<VelocityIntegral> integrate_velocity(const PyValue& G, const PyValue& low, const PyValue& high,
                                                const std::vector<Landmark>& landmarks) {
  const QuadEstimate integral = VQ_TRY(velocity_integral(G, low, high));
  // The value as quad gives it: a float, or a complex where the imaginary
  // part is not 0. A quadrature that met values beyond the doubles (c =
  // 1e308) ends in a NaN that is no real number: it did not converge
  // either.
  const PyValue value = integral.value.im == 0.0 ? make_float(integral.value.re)
                                                 : make_complex(integral.value.re, integral.value.im);
  if (!is_real_number(value)) return not_converged();
  VelocityIntegral out{float_value(value), make_float(integral.error), integral.size, false};
  const PyValue bound_args[] = {make_float(1.0), VQ_TRY(abs_value(out.I).result())};
  const Val scale = py_min_max(bound_args, true);
  const bool unsettled = VQ_TRY(is_true(1e-13 * scale < out.E));
  // The runs behind a figure judge the one quadrature as an answer would: a
  // profile through g's peak that took the one quadrature's refusal, or its
  // value with the peak missed, would be drawn off the answer it marks. Their
  // pieces are held to a pixel (kPieceTolerance).
  const double from = VQ_TRY(as_f64(low)), to = VQ_TRY(as_f64(high));
  const double peaks = peaks_size(G, from, to, landmarks);
  // An integrand far below 1 across the interval (the tail of a peak beyond
  // a foot) leaves the estimate, absolute, below the tolerance whatever the
  // digits: the pieces judge it at its own size.
  const bool tiny = integral.size > 0 && integral.size < 1e-10 * std::fabs(to - from);
  const bool doubtful = unsettled || integral.error >= 1.0 || peaks > 2 * integral.size;
  if (doubtful || tiny) {
    // The pieces take g at the size the one quadrature found for it, or its
    // peaks show. Where only its smallness sent it there and the pieces do
    // not settle (g among the subnormal doubles, with few digits of its
    // own), the one quadrature's value stands, as its share of u is below
    // the doubles' reach too.
    const PyResultOf<QuadEstimate> pieces =
        velocity_integral_in_pieces(G, from, to, landmarks, std::max(integral.size, peaks));
    if (!pieces.ok() && !doubtful) return out;
    out = {make_float(VQ_TRY(pieces).value.re), make_float(pieces->error), pieces->size, true};
  }
  return out;
}

// f's expression at an exact point, wide: its numbers as its text reads
// them, every operation and function correctly rounded at wide_bits().
// Nothing for a point where it has no finite real value.
std::optional<wide::Wide> wide_value(const SymExpr& e, const wide::Wide& point) {
  using wide::Wide;
  const auto finite = [](Wide w) -> std::optional<Wide> {
    if (!mpfr_number_p(w.raw())) return std::nullopt;
    return w;
  };
  switch (e.tag()) {
    case SymTag::Number:
      return Wide(e.number());
    case SymTag::Pi:
      return wide::pi();
    case SymTag::E:
      return wide::function(mpfr_exp, Wide(1L));
    case SymTag::Symbol:
      return point;
    case SymTag::Add:
    case SymTag::Mul: {
      std::optional<Wide> total = wide_value(e.args()[0], point);
      for (size_t i = 1; total && i < e.args().size(); ++i) {
        const std::optional<Wide> next = wide_value(e.args()[i], point);
        if (!next) return std::nullopt;
        total = e.is(SymTag::Add) ? *total + *next : *total * *next;
      }
      return total ? finite(*total) : std::nullopt;
    }
    case SymTag::Pow: {
      const std::optional<Wide> base = wide_value(e.base(), point);
      const std::optional<Wide> exponent = wide_value(e.exponent(), point);
      if (!base || !exponent) return std::nullopt;
      // A negative base takes only a whole exponent, as the doubles' power.
      if (base->sign() < 0 && !mpfr_integer_p(exponent->raw())) return std::nullopt;
      if (base->sign() == 0 && exponent->sign() < 0) return std::nullopt;
      return finite(wide::binary(*base, *exponent, mpfr_pow));
    }
    case SymTag::Func: {
      const std::optional<Wide> a = wide_value(e.arg(), point);
      if (!a) return std::nullopt;
      const Wide one(1L);
      switch (e.func()) {
        case SymFunc::Sin: return finite(wide::function(mpfr_sin, *a));
        case SymFunc::Cos: return finite(wide::function(mpfr_cos, *a));
        case SymFunc::Tan: return finite(wide::function(mpfr_tan, *a));
        case SymFunc::Sec: return finite(one / wide::function(mpfr_cos, *a));
        case SymFunc::Csc: return finite(one / wide::function(mpfr_sin, *a));
        case SymFunc::Cot: return finite(one / wide::function(mpfr_tan, *a));
        case SymFunc::Asin: return finite(wide::function(mpfr_asin, *a));
        case SymFunc::Acos: return finite(wide::function(mpfr_acos, *a));
        case SymFunc::Atan: return finite(wide::function(mpfr_atan, *a));
        case SymFunc::Sinh: return finite(wide::function(mpfr_sinh, *a));
        case SymFunc::Cosh: return finite(wide::function(mpfr_cosh, *a));
        case SymFunc::Tanh: return finite(wide::function(mpfr_tanh, *a));
        case SymFunc::Exp: return finite(wide::function(mpfr_exp, *a));
        case SymFunc::Log: return a->sign() > 0 ? finite(wide::function(mpfr_log, *a)) : std::nullopt;
        case SymFunc::Abs: return wide::magnitude(*a);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// f at an exact foot to the double nearest it, where the doubles of far
// feet keep too few of f's digits (a foot of 1.8e8 is rounded by 3e-8):
// worked out at kWideBits and again at four times as many, and taken where
// the two agree to far more than the digits shown. f's callable at the
// foot's double otherwise, with its value or its error.
Val foot_value(const PyValue& f, const PyValue& F, const Val& foot, const Val& rounded) {
  const PyResult expr = call_handwritten("differential_equations:parse_text", {f, make_tuple({make_str("x")})});
  const std::optional<Rational> at = wide::exact_rational(foot);
  if (expr.ok() && at) {
    std::optional<double> values[2];
    for (int i = 0; i < 2; ++i) {
      const wide::WideBitsScope width(static_cast<mpfr_prec_t>(wide::kWideBits) << (2 * i));
      const std::optional<wide::Wide> v = wide_value(value_sym(*expr), wide::Wide(*at));
      if (v) values[i] = wide::nearest_double(*v);
    }
    if (values[0] && values[1] && *values[0] == *values[1]) return *values[1];
  }
  return call_at(F, rounded);
}

// What a run asks of the wide u: an answer's, kept for its check's run; or
// the kept answer alone, for a run of a figure (at the answer's own inputs,
// a profile through the answer it marks).
enum class WideRun : uint8_t { Answer, KeptOnly };

// u of an answer worked out wide, from c, x and t as typed and f and g with
// their numbers as written: f at the exact feet x -/+ c t and the integral
// of g between them over 2c, summed and settled together (wide_integral.h),
// so that the digits shown are u's wherever the velocity integral cancels
// far below the size of g (an oscillation over hundreds of periods, a
// gaussian whose cosine cancels to 1e-9 of it) or the three terms cancel one
// another. Nothing where f or g has no program (the doubles then answer), or
// for a run that takes only a kept answer and finds none. The check's
// second run of the same request takes the verdict the first one found.
std::optional<PyResult> wide_dalembert(const PyValue& g, const PyValue& F, const PyValue& G, const PyValue& c_in,
                                       const PyValue& x_in, const PyValue& t_in, WideRun run) {
  const FloatFunction* f_compiled = float_function_of(F);
  const FloatFunction* g_compiled = float_function_of(G);
  if (f_compiled == nullptr || g_compiled == nullptr) return std::nullopt;
  const std::shared_ptr<const KeptProgram> fp = kept_tracked_program(f_compiled->expr, f_compiled->names);
  const std::shared_ptr<const KeptProgram> gp = kept_tracked_program(g_compiled->expr, g_compiled->names);
  const PyResultOf<Rational> c = typed_rational(c_in), x = typed_rational(x_in), t = typed_rational(t_in);
  if (!fp || !gp || !c || !x || !t) return std::nullopt;
  VQ_TRY(as_f64(c_in));
  VQ_TRY(as_f64(x_in));
  VQ_TRY(as_f64(t_in));
  const std::string key = step_verdict_key("dalembert_solution", {fp.get(), gp.get()}, {c_in, x_in, t_in});
  const auto settle = [&] {
    const Rational lower = *x - *c * *t, upper = *x + *c * *t;
    const WidePoint feet[] = {{&fp->program, {lower}, Rational(1) / Rational(2)},
                              {&fp->program, {upper}, Rational(1) / Rational(2)}};
    WideIntegral velocity;
    velocity.factors = {{&gp->program, Rational(0), false}};
    velocity.from = lower;
    velocity.to = upper;
    velocity.weight = Rational(1) / (Rational(2) * *c);
    velocity.rate = turning_rate(g_compiled->expr, "x");
    velocity.growth = growth_rate(g_compiled->expr, "x");
    velocity.landmarks = landmarks_of(g_compiled->expr, "x");
    if (const std::optional<double> u = sum_in_doubles(feet, velocity, kMostIntegralWork))
      return WideSum{WideSumOutcome::Settled, *u};
    // An odd g's integral from 0 is even: its integral between feet on
    // either side of 0 is the one from |a| to |b|, clear of the halves that
    // cancel about 0 (to nothing at all between -b and b, or to the tails of
    // x e^(-k x^2) beyond feet far apart, below every double). Only for a g
    // finite everywhere: 1/x and tan x have no integral across their poles.
    const bool odd = (lower.sign() < 0) != (upper.sign() < 0) && odd_velocity(g);
    if (odd) {
      velocity.from = lower.abs();
      velocity.to = upper.abs();
    }
    return settled_wide_sum(feet, velocity, kMostIntegralWork);
  };
  const auto failed = [&](int which) -> const PyValue& { return which < 0 ? F : G; };
  const std::optional<StepVerdict> verdict =
      wide_sum_verdict(key, run == WideRun::KeptOnly, "velocity", settle, failed);
  if (!verdict) return std::nullopt;
  if (verdict->refusal) return PyResult(py_value_error(*verdict->refusal));
  return result_dict({{"u", finite_result(Val(verdict->shown[0]))}});
}

// ---- A drawn velocity integral in panels ----

// The positive nodes of the 20-node Gauss-Legendre rule on [-1, 1] and
// their weights, in doubles: Newton's method on P_20 from the usual guesses.
struct DrawnRule {
  std::array<double, 10> nodes{}, weights{};
};
const DrawnRule& drawn_rule() {
  static const DrawnRule rule = [] {
    constexpr int n = 20;
    DrawnRule r;
    for (int i = 1; i <= n / 2; ++i) {
      double x = std::cos(M_PI * (i - 0.25) / (n + 0.5)), dp = 1.0;
      for (int iteration = 0; iteration < 100; ++iteration) {
        double p0 = 1.0, p1 = x;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (x * p1 - p0) / (x * x - 1);
        const double step = p1 / dp;
        x -= step;
        if (std::fabs(step) < 1e-16) break;
      }
      r.nodes[i - 1] = x;
      r.weights[i - 1] = 2 / ((1 - x * x) * dp * dp);
    }
    return r;
  }();
  return rule;
}

// The most panels of one drawn point: a profile of a hundred points stays
// within a second or two.
constexpr double kMostDrawnPanels = 8000;

// The integral of g over [low, high] (signed) for a run behind a figure, by
// the 20-node rule on panels of 16 radians of g's fastest oscillation, each
// some 1e-16 of its size from its integral: for a g that oscillates hundreds
// of times between the feet, where the pieces of one quadrature do not
// settle within their calls. Held to a pixel, not to twelve digits: the
// doubles' rounding of far nodes stays far below one. Nothing for a g with
// no oscillation known, one without a value at a node, or more panels than
// kMostDrawnPanels.
std::optional<double> drawn_velocity_in_panels(const FloatFunction& g, double low, double high, double rate) {
  const double panels = std::ceil(std::fabs(high - low) * rate / 16);
  if (!(rate > 0) || !(panels <= kMostDrawnPanels)) return std::nullopt;
  const DrawnRule& rule = drawn_rule();
  const auto count = static_cast<int64_t>(std::max(panels, 1.0));
  const double width = (high - low) / static_cast<double>(count);
  CompensatedSum sum;
  for (int64_t k = 0; k < count; ++k) {
    const double centre = low + (static_cast<double>(k) + 0.5) * width, half = width / 2;
    double panel = 0.0;
    for (size_t i = 0; i < rule.nodes.size(); ++i) {
      for (const double side : {-1.0, 1.0}) {
        const double at[] = {centre + side * half * rule.nodes[i]};
        double v = 0.0;
        if (!float_function_value(g, at, v)) return std::nullopt;
        panel += rule.weights[i] * v;
      }
    }
    sum.add(half * panel);
  }
  const double I = sum.total();
  if (!std::isfinite(I)) return std::nullopt;
  return I;
}

// u of a run behind a figure in doubles: the velocity integral by one
// quadrature, or in pieces where that one does not settle, f at the feet.
PyResult drawn_in_doubles(const PyValue& f, const PyValue& g, const PyValue& F, const PyValue& G, const Val& c,
                          const Val& x, const Val& t, const Val& a, const Val& b) {
  // The feet exact, of x, c and t as typed.
  const Val foot_distance = typed_fraction(c) * typed_fraction(t);
  const Val lower_foot = typed_fraction(x) - foot_distance, upper_foot = typed_fraction(x) + foot_distance;
  VelocityIntegral velocity;
  // Feet closer than a thousandth of |x| are rounded by as much as they are
  // apart in their last digits: the integral is then taken over the exact
  // half-width, of g(x + s) for s from -c t to c t, so that feet lost against
  // x (c t = 1e-20, x = 1) still enclose it. The half-width keeps the sign of
  // t: backwards in time the integral runs from the upper foot down to the
  // lower one, as it does between the feet themselves.
  const double half = VQ_TRY(as_f64(VQ_TRY((c * t).result())));
  const double at = std::fabs(VQ_TRY(as_f64(x.value())));
  const bool narrow = std::fabs(half) < 1e-3 * at;
  // Equal feet (t = 0, or c t lost against x) leave nothing else to
  // integrate.
  if ((narrow && half != 0) || !VQ_TRY(is_true(a == b))) {
    const PyValue centre = x.value();
    const PyValue shifted = make_function([G, centre](PyArgs args) -> PyResult {
      if (args.empty()) return py_type_error("shifted velocity missing an argument");
      const PyValue point = VQ_TRY(py_add(centre, args[0]));
      return call_value(G, PyArgs(&point, 1));
    });
    // g's landmarks, in s = point - x for the narrow integral.
    std::vector<Landmark> landmarks = velocity_landmarks(g);
    if (narrow) {
      const double centre_at = VQ_TRY(as_f64(centre));
      for (Landmark& l : landmarks) l.at -= centre_at;
    }
    velocity = narrow ? VQ_TRY(integrate_velocity(shifted, make_float(-half), make_float(half), landmarks))
                      : VQ_TRY(integrate_velocity(G, a.value(), b.value(), landmarks));
    if (velocity.in_pieces) {
      velocity.feet_change =
          narrow ? VQ_TRY(feet_change(shifted, -half, -foot_distance, half, foot_distance))
                 : VQ_TRY(feet_change(G, VQ_TRY(as_f64(a.value())), lower_foot, VQ_TRY(as_f64(b.value())), upper_foot));
    }
  }
  // Narrow feet take f at their exact places, as the numbers of the text of
  // f are read. So do the feet of an integral taken in pieces, worked out
  // wide: the feet of such intervals lie far out, where their doubles keep
  // few digits of f, and the integral takes the exact feet's change to it.
  const bool fresh = velocity.in_pieces;
  const Val p = (fresh ? foot_value(f, F, lower_foot, a) : narrow ? exact_foot_value(f, lower_foot) : call_at(F, a)) / 2;
  const Val q = (fresh ? foot_value(f, F, upper_foot, b) : narrow ? exact_foot_value(f, upper_foot) : call_at(F, b)) / 2;
  // The exact feet's integral over c as typed, as their distance is.
  const Val w = fresh ? (velocity.I + velocity.feet_change) / (2 * typed_fraction(c)) : velocity.I / (2 * c);
  const Val u = p + q + w;
  const PyValue terms = make_tuple({VQ_TRY(p.result()), VQ_TRY(q.result()), VQ_TRY(w.result())});
  const Val guarded = cancellation_guard(VQ_TRY(u.result()), terms);
  return result_dict({{"u", finite_result(guarded)}});
}

PyResult dalembert_value(PyValue f, PyValue g, PyValue c_in, PyValue x_in, PyValue t_in) {
  VQ_TRY(require_finite_inputs({c_in, x_in, t_in}));
  const Val c = c_in, x = x_in, t = t_in;
  if (VQ_TRY(is_true(c <= 0))) return py_value_error("the wave speed c must be positive");
  const PyValue names = make_tuple({make_str("x")});
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:_fn", {f, names}));
  const PyValue G = VQ_TRY(call_handwritten("differential_equations:_fn", {g, names}));

  const Val a = x - c * t;
  const Val b = x + c * t;
  // Feet of the characteristics beyond the doubles (c t = 2e308).
  if (!VQ_TRY(is_true(abs_value(a) <= Val(1.7976931348623157e308))) ||
      !VQ_TRY(is_true(abs_value(b) <= Val(1.7976931348623157e308))))
    return not_finite_error();
  // An answer's u is shown to twelve digits, worked out wide; the runs
  // behind a figure are drawn to a pixel, in doubles (at the answer's own
  // inputs, the answer), by panels that follow g's oscillation where the
  // pieces of one quadrature do not settle (hundreds of periods of g).
  const bool drawn = answers_may_be_kept();
  if (std::optional<PyResult> answer =
          wide_dalembert(g, F, G, c_in, x_in, t_in, drawn ? WideRun::KeptOnly : WideRun::Answer))
    return *std::move(answer);
  const PyResult in_doubles = drawn_in_doubles(f, g, F, G, c, x, t, a, b);
  if (in_doubles.ok() || !(in_doubles.error() == not_converged())) return in_doubles;
  const FloatFunction* g_compiled = float_function_of(G);
  if (g_compiled == nullptr) return in_doubles;
  const std::optional<double> I = drawn_velocity_in_panels(*g_compiled, VQ_TRY(as_f64(VQ_TRY(a.result()))),
                                                           VQ_TRY(as_f64(VQ_TRY(b.result()))),
                                                           turning_rate(g_compiled->expr, "x"));
  if (!I) return in_doubles;
  const Val p = call_at(F, a) / 2, q = call_at(F, b) / 2, w = Val(*I) / (2 * c);
  const Val u = p + q + w;
  const PyValue terms = make_tuple({VQ_TRY(p.result()), VQ_TRY(q.result()), VQ_TRY(w.result())});
  return result_dict({{"u", finite_result(cancellation_guard(VQ_TRY(u.result()), terms))}});
}

}  // namespace

PyResult dalembert_solution(PyValue f, PyValue g, PyValue c_in, PyValue x_in, PyValue t_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, g, c_in, x_in, t_in};
  return kept_answer("dalembert_solution", inputs, [&] { return dalembert_value(f, g, c_in, x_in, t_in); });
}

VQ_PROCEDURE_ROW(dalembert_solution){
    .key = "dalembert_solution",
    .inputs = {"f", "g", "c", "x", "t"},
    .run = call_procedure<dalembert_solution>,
};

}  // namespace vq
