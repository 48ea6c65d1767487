// d'Alembert's solution of the wave equation on the whole line: the average
// of the displacement at the two feet of the characteristics plus the
// velocity integrated between them, by tanh-sinh quadrature at 20 digits.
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
// vertex or their root: the centre of exp(-k (x - m)^2) or of 1/(1 + k x^2),
// the zero of x exp(-k x^2). A peak of g sits at such a place, and a piece
// that ends there resolves it however narrow it is beside the interval. A
// vertex carries the width 1/sqrt|k| of its square, the scale of the peak
// about it; a root none.
struct Landmark {
  double at;
  double width;
};

// e as c0 + c1 x + c2 x^2 in doubles, where it is a polynomial of degree 2
// at most in x and nothing else; nothing otherwise.
using Quadratic = std::array<double, 3>;
std::optional<Quadratic> quadratic_of(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Number:
      return Quadratic{e.num().to_double(), 0.0, 0.0};
    case SymTag::Symbol:
      if (e.name() != "x") return std::nullopt;
      return Quadratic{0.0, 1.0, 0.0};
    case SymTag::Add: {
      Quadratic sum{0.0, 0.0, 0.0};
      for (const SymExpr& a : e.args()) {
        const std::optional<Quadratic> t = quadratic_of(a);
        if (!t) return std::nullopt;
        for (int i = 0; i < 3; ++i) sum[i] += (*t)[i];
      }
      return sum;
    }
    case SymTag::Mul: {
      Quadratic product{1.0, 0.0, 0.0};
      for (const SymExpr& a : e.args()) {
        const std::optional<Quadratic> t = quadratic_of(a);
        if (!t) return std::nullopt;
        const Quadratic p = product;
        if ((p[2] != 0 && ((*t)[1] != 0 || (*t)[2] != 0)) || (p[1] != 0 && (*t)[2] != 0)) return std::nullopt;
        product = {p[0] * (*t)[0], p[0] * (*t)[1] + p[1] * (*t)[0], p[0] * (*t)[2] + p[1] * (*t)[1] + p[2] * (*t)[0]};
      }
      return product;
    }
    case SymTag::Pow: {
      const SymExpr& n = e.exponent();
      if (!n.is(SymTag::Number) || !(n.num() == SymNum(1) || n.num() == SymNum(2))) return std::nullopt;
      const std::optional<Quadratic> b = quadratic_of(e.base());
      if (!b) return std::nullopt;
      if (n.num() == SymNum(1)) return b;
      if ((*b)[2] != 0) return std::nullopt;
      return Quadratic{(*b)[0] * (*b)[0], 2 * (*b)[0] * (*b)[1], (*b)[1] * (*b)[1]};
    }
    default:
      return std::nullopt;
  }
}

// The vertex or root of e where it is a polynomial of degree 1 or 2 in x.
void add_landmark(const SymExpr& e, std::vector<Landmark>& out) {
  const std::optional<Quadratic> q = quadratic_of(e);
  if (!q) return;
  const auto [c0, c1, c2] = *q;
  if (c2 != 0) {
    out.push_back({-c1 / (2 * c2), 1 / std::sqrt(std::fabs(c2))});
  } else if (c1 != 0) {
    out.push_back({-c0 / c1, 0.0});
  }
}

// The landmarks of g's parts that shape it: the argument of a function, the
// base of a power (a denominator's among them), a factor of a product.
void collect_landmarks(const SymExpr& e, std::vector<Landmark>& out) {
  switch (e.tag()) {
    case SymTag::Func:
      add_landmark(e.arg(), out);
      break;
    case SymTag::Pow:
      add_landmark(e.base(), out);
      break;
    case SymTag::Mul:
      for (const SymExpr& a : e.args())
        if (a.is(SymTag::Symbol) || a.is(SymTag::Add)) add_landmark(a, out);
      break;
    case SymTag::Add:
      break;
    default:
      return;
  }
  for (const SymExpr& a : e.args()) collect_landmarks(a, out);
}

// g's landmarks, kept for the last text this thread read: a request's check
// runs it again with the same g.
std::vector<Landmark> velocity_landmarks(const PyValue& g) {
  thread_local std::string last_text;
  thread_local std::vector<Landmark> last;
  if (g.is(PyKind::Str) && g.as_str() == last_text && !last_text.empty()) return last;
  std::vector<Landmark> out;
  const PyResult expr = call_handwritten("differential_equations:parse_text", {g, make_tuple({make_str("x")})});
  if (expr.ok()) collect_landmarks(value_sym(*expr), out);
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

// Most calls of g the pieces of one integral may take: some 0.15 s of work.
constexpr uint64_t kPieceCalls = 600000;

// What a sum of pieces is held to. An answer shown to twelve digits: 1e-13
// of the integral at 20 digits, up to kPieceCalls calls of g, and a sum
// that shows it has settled. The hundreds of runs behind a figure are drawn
// to a pixel, not shown: 1e-8 of it at 12 digits, the first sum within that,
// and a sixtieth of the calls, so that a g whose pieces do not settle within
// them (one that oscillates thousands of times between the feet) leaves a
// gap in a profile soon rather than holding the figure up.
struct PieceTerms {
  double tolerance;
  int digits;
  uint64_t calls;
  bool settles;
};
PieceTerms piece_terms() {
  if (answers_may_be_kept()) return {1e-8, 12, 10000, false};
  return {1e-13, 20, kPieceCalls, true};
}

PyError not_converged() { return py_value_error("the velocity integral did not converge"); }

// The power of 2 that brings a size to about 1 (none for 0 or a non-finite
// size), within the doubles' range.
int exponent_for(double size) {
  return size > 0 && std::isfinite(size) ? std::clamp(-std::ilogb(size), -1000, 1000) : 0;
}

// e with every number of it that no double holds (1.824, not 2 or 0.5) as
// the double next above its own, exponents aside: g with the roundings of
// its numbers made, in one direction, at least once over.
SymExpr nudged(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Number: {
      const Rational q = e.number();
      const double d = q.to_double();
      if (!std::isfinite(d) || Rational::from_double(d) == q) return e;
      return sym_number(Rational::from_double(std::nextafter(d, HUGE_VAL)));
    }
    case SymTag::Add:
    case SymTag::Mul: {
      std::vector<SymExpr> parts;
      for (const SymExpr& a : e.args()) parts.push_back(nudged(a));
      return e.is(SymTag::Add) ? sym_add(std::move(parts)) : sym_mul(std::move(parts));
    }
    case SymTag::Pow:
      return sym_pow(nudged(e.base()), e.exponent());
    case SymTag::Func:
      return sym_apply(e.func(), nudged(e.arg()));
    default:
      return e;
  }
}

// g's callable with its numbers nudged; G itself where g has no text.
PyValue nudged_velocity(const PyValue& g, const PyValue& G) {
  const PyResult expr = call_handwritten("differential_equations:parse_text", {g, make_tuple({make_str("x")})});
  if (!expr.ok()) return G;
  const PyResult compiled = compile_f64_function(nudged(value_sym(*expr)), {"x"});
  return compiled.ok() ? *compiled : G;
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
// above its share of the tolerance (for an answer 1e-13 of the integral, or
// of `size`, the integral of |g| one quadrature found, shared by length; for
// a figure's run piece_terms') is halved, until the estimates of all pieces
// together are within it.
//
// Each piece takes g times the power of 2 that brings the piece to about 1,
// as its size before it (its parent's half, or its share of `size`) gauges
// it: a quadrature's estimate squares the difference of its last levels in
// absolute terms, which says nothing of a piece of 1e-126 or of 1e7.
//
// The sum has settled when halving every piece once more moves it by no
// more than the tolerance. Its error is then the largest of the estimates'
// sum, that move, the scatter of the pieces' own moves (the root of the sum
// of their squares), how far the sum over the pieces shifted by half their
// length lies from it, and how far it moves, whole and piece by piece, when
// every node moves by a unit of its last place and g's numbers are nudged:
// samples of g far from 0 are rounded by the size of their argument, as are
// the nodes themselves, and g's numbers are doubles; a sum of pieces adds
// those roundings up, by amounts the one move of the sum can show small by
// chance, sums whose pieces share their ends can share, and that the
// numbers' doubles make the same in every sum.
//
// A g that has not settled when its calls reach kPieceCalls, or whose pieces
// can be halved no further, did not converge; neither did a sum that is no
// real number.
PyResultOf<QuadEstimate> velocity_integral_in_pieces(const PyValue& G, const std::function<PyValue()>& nudge,
                                                     double low, double high,
                                                     const std::vector<Landmark>& landmarks, double size) {
  // Equal ends (|a| = |b| for an odd g about x = 0) hold nothing.
  if (low == high) return QuadEstimate{};
  // The calls left and the scale of the piece at hand, shared with the
  // integrand: past the last call the quadrature ends with the refusal
  // itself.
  const PieceTerms terms = piece_terms();
  auto calls_left = std::make_shared<uint64_t>(terms.calls);
  auto scale = std::make_shared<int>(0);
  // Whether each node is moved by a unit of its last place, up or down by
  // turns that follow no pattern of the nodes, and g's numbers nudged: the
  // roundings of the nodes, of g's arguments and of its numbers are of that
  // size, and how far the sum moves with them gauges how far they move it.
  auto jitter = std::make_shared<bool>(false);
  const PyValue nudged_G = nudge();
  const PyValue integrand =
      velocity_integrand(make_function([G, nudged_G, calls_left, scale, jitter](PyArgs args) -> PyResult {
        if (*calls_left == 0) return not_converged();
        --*calls_left;
        PyValue at = args.empty() ? PyValue() : args[0];
        if (*jitter && !args.empty()) {
          const double s = VQ_TRY(as_f64(args[0]));
          // A step of a multiplicative congruential sequence picks the side.
          const bool up = ((*calls_left * 6364136223846793005ULL) >> 63) != 0;
          at = make_float(up ? std::nextafter(s, HUGE_VAL) : std::nextafter(s, -HUGE_VAL));
        }
        const PyValue value = VQ_TRY(call_value(*jitter ? nudged_G : G, args.empty() ? args : PyArgs(&at, 1)));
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
  // The last partition whose estimates were within the tolerance, and its
  // sum, before every piece of it was halved into the next.
  std::vector<Piece> parents;
  std::optional<double> settled_before;
  const uint64_t saved = VQ_TRY(mp_enter_precision("workdps", make_int(terms.digits)));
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
      const double tolerance = terms.tolerance * std::max(size, std::fabs(sum.value.re));
      const bool within = sum.error <= tolerance;
      if (within && !terms.settles) return sum;
      if (within && settled_before && pieces.size() == 2 * parents.size()) {
        const double moved = std::fabs(sum.value.re - *settled_before);
        if (moved <= tolerance) {
          double squares = 0.0;
          for (size_t j = 0; j < parents.size(); ++j) {
            const double d = parents[j].estimate.value.re -
                             (pieces[2 * j].estimate.value.re + pieces[2 * j + 1].estimate.value.re);
            squares += d * d;
          }
          // The sum over the pieces shifted by half their length, cut at g's
          // landmarks still.
          std::vector<std::pair<double, double>> marks;  // a cut and the size of a piece about it
          marks.push_back({low, 0.0});
          for (const Piece& p : pieces) marks.push_back({p.low + (p.high - p.low) / 2, p.estimate.size});
          for (const Landmark& l : landmarks)
            if (direction * (l.at - low) > 0 && direction * (high - l.at) > 0) marks.push_back({l.at, 0.0});
          marks.push_back({high, 0.0});
          std::sort(marks.begin(), marks.end(),
                    [&](const auto& x, const auto& y) { return direction * x.first < direction * y.first; });
          CompensatedSum shifted;
          double size_at = pieces.front().estimate.size;
          for (size_t j = 0; j + 1 < marks.size(); ++j) {
            if (marks[j].second > 0) size_at = marks[j].second;
            if (marks[j].first == marks[j + 1].first) continue;
            shifted.add(VQ_TRY(integrate(marks[j].first, marks[j + 1].first, size_at)).estimate.value.re);
          }
          // And the pieces with their nodes moved by a unit of their last
          // place and g's numbers nudged: how far their sum moves, and the
          // root of the sum of the squares of the pieces' moves.
          *jitter = true;
          double jittered = 0.0;
          CompensatedSum nudged_sum;
          for (const Piece& p : pieces) {
            const double d = VQ_TRY(integrate(p.low, p.high, p.estimate.size)).estimate.value.re - p.estimate.value.re;
            jittered += d * d;
            nudged_sum.add(d);
          }
          *jitter = false;
          sum.error = std::max({sum.error, moved, std::sqrt(squares), std::fabs(shifted.total() - sum.value.re),
                                std::sqrt(jittered), std::fabs(nudged_sum.total())});
          return sum;
        }
      }
      settled_before = within ? std::optional<double>(sum.value.re) : std::nullopt;
      parents = within ? pieces : std::vector<Piece>{};
      // Every piece is halved once the estimates are within the tolerance,
      // for the sum to show it has settled; before, each piece above its
      // share.
      todo.clear();
      std::vector<Piece> kept;
      for (const Piece& p : pieces) {
        const double share = tolerance * std::fabs(p.high - p.low) / width;
        const double half = p.low + (p.high - p.low) / 2;
        if (!within && p.estimate.error <= share) {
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

// Whether g is odd, g(-x) = -g(x), as its expressions show: then its
// integral from a to b equals the one from |a| to |b|, and feet on either
// side of 0 need not meet the cancellation of the parts between -|a| and
// |a|.
bool odd_velocity(const PyValue& g) {
  const PyResult expr = call_handwritten("differential_equations:parse_text", {g, make_tuple({make_str("x")})});
  if (!expr.ok()) return false;
  const SymExpr& e = value_sym(*expr);
  const SymExpr mirrored = sym_subs(e, {{"x", sym_neg(sym_symbol("x"))}});
  const SymExpr sum = sym_add({mirrored, e});
  if (sum.is(SymTag::Number)) return sum.num().is_zero();
  const PyResultOf<SymExpr> expanded = sym_expand(sum);
  return expanded.ok() && expanded->is(SymTag::Number) && expanded->num().is_zero();
}

// Whether u stands above the rounding the velocity term carries. The
// quadrature sums values of g in doubles, each rounded, and its estimate is
// of how its last levels differ: where g's parts cancel over the interval
// (an odd g about a point inside it, the integral far below the integral of
// |g|) the integral left is the rounding of its samples, some units of
// 2**-53 of the integral of |g|, which the estimate does not show. A u no
// larger than that rounding over 2c (a u of 0 aside, which the samples' own
// cancellation gives) is that rounding, not the solution.
PyResultOf<bool> above_velocity_rounding(double size, const Val& u, const Val& c) {
  const double value = VQ_TRY(as_f64(VQ_TRY(u.result())));
  if (value == 0 || !std::isfinite(value)) return true;
  const double rounding = 16 * 0x1p-53 * std::fabs(size) / (2 * std::fabs(VQ_TRY(as_f64(c.value()))));
  return std::fabs(value) > rounding;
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
// peak of g at one of its vertices. With pieces_always, in pieces whatever
// the one quadrature gives (an integral whose answer is new, shown only
// where its sum settles). The landmarks are g's, in the variable G takes.
PyResultOf<VelocityIntegral> integrate_velocity(const PyValue& G, const std::function<PyValue()>& nudge,
                                                const PyValue& low, const PyValue& high,
                                                const std::vector<Landmark>& landmarks, bool pieces_always = false) {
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
  // The runs behind a figure judge the one quadrature as an answer does: a
  // profile through g's peak that took the one quadrature's refusal, or its
  // value with the peak missed, would be drawn off the answer it marks. Their
  // pieces are held to a pixel (piece_terms).
  const double from = VQ_TRY(as_f64(low)), to = VQ_TRY(as_f64(high));
  const double peaks = peaks_size(G, from, to, landmarks);
  // An integrand far below 1 across the interval (the tail of a peak beyond
  // a foot) leaves the estimate, absolute, below the tolerance whatever the
  // digits: the pieces judge it at its own size.
  const bool tiny = integral.size > 0 && integral.size < 1e-10 * std::fabs(to - from);
  const bool doubtful = pieces_always || unsettled || integral.error >= 1.0 || peaks > 2 * integral.size;
  if (doubtful || tiny) {
    // The pieces take g at the size the one quadrature found for it, or its
    // peaks show. Where only its smallness sent it there and the pieces do
    // not settle (g among the subnormal doubles, with few digits of its
    // own), the one quadrature's value stands, as its share of u is below
    // the doubles' reach too.
    const PyResultOf<QuadEstimate> pieces =
        velocity_integral_in_pieces(G, nudge, from, to, landmarks, std::max(integral.size, peaks));
    if (!pieces.ok() && !doubtful) return out;
    out = {make_float(VQ_TRY(pieces).value.re), make_float(pieces->error), pieces->size, true};
  }
  return out;
}

// Whether the error of an integral in pieces, over 2c, lies within a
// quarter of the unit of u's twelfth digit, the last one shown. One
// quadrature over the interval keeps to its own tolerance. The error of
// pieces is what their sums moved by (velocity_integral_in_pieces), and no
// less than 8 units of the last place of the integral of |g|: the
// roundings of a sum of pieces need not all show in how far two sums lie
// apart.
PyResultOf<bool> digits_settled(const VelocityIntegral& v, const Val& u, const Val& c) {
  if (!v.in_pieces) return true;
  const double error = std::max(VQ_TRY(as_f64(VQ_TRY(v.E.result()))), 8 * 0x1p-53 * v.size);
  const double value = std::fabs(VQ_TRY(as_f64(VQ_TRY(u.result()))));
  const double unit = value > 0 ? std::pow(10.0, std::floor(std::log10(value)) - 11) : 0.0;
  return error / (2 * std::fabs(VQ_TRY(as_f64(c.value())))) <= unit / 4;
}

// Whether the rounding the velocity term carries (as above_velocity_rounding
// gauges it) lies within half the unit of u's twelfth digit, the last one
// shown.
PyResultOf<bool> rounding_below_digits(double size, const Val& u, const Val& c) {
  const double value = std::fabs(VQ_TRY(as_f64(VQ_TRY(u.result()))));
  if (value == 0 || !std::isfinite(value)) return true;
  const double rounding = 16 * 0x1p-53 * std::fabs(size) / (2 * std::fabs(VQ_TRY(as_f64(c.value()))));
  return rounding <= std::pow(10.0, std::floor(std::log10(value)) - 11) / 2;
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
  // The feet exact, of x, c and t as typed.
  const Val foot_distance = typed_fraction(c) * typed_fraction(t);
  const Val lower_foot = typed_fraction(x) - foot_distance, upper_foot = typed_fraction(x) + foot_distance;
  VelocityIntegral velocity;
  // Whether the quadrature ran, for the check of its rounding.
  bool integrated = false;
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
    // g with its numbers nudged, as G or as shifted takes its argument.
    const auto nudge = [&]() -> PyValue {
      const PyValue nudged_G = nudged_velocity(g, G);
      if (!narrow) return nudged_G;
      return make_function([nudged_G, centre](PyArgs args) -> PyResult {
        if (args.empty()) return py_type_error("shifted velocity missing an argument");
        const PyValue point = VQ_TRY(py_add(centre, args[0]));
        return call_value(nudged_G, PyArgs(&point, 1));
      });
    };
    velocity = narrow ? VQ_TRY(integrate_velocity(shifted, nudge, make_float(-half), make_float(half), landmarks))
                      : VQ_TRY(integrate_velocity(G, nudge, a.value(), b.value(), landmarks));
    integrated = true;
    if (velocity.in_pieces) {
      velocity.feet_change =
          narrow ? VQ_TRY(feet_change(shifted, -half, -foot_distance, half, foot_distance))
                 : VQ_TRY(feet_change(G, VQ_TRY(as_f64(a.value())), lower_foot, VQ_TRY(as_f64(b.value())), upper_foot));
    }
  }
  // Narrow feet take f at their exact places, as the numbers of the text of
  // f are read. So do the feet of an answer whose integral is new (taken in
  // pieces, or from |a| to |b|), worked out wide: the feet of such intervals
  // lie far out, where their doubles keep few digits of f, and the integral
  // takes the exact feet's change to it.
  Val p, q, w, u;
  const auto form = [&](bool fresh) {
    p = (fresh ? foot_value(f, F, lower_foot, a) : narrow ? exact_foot_value(f, lower_foot) : call_at(F, a)) / 2;
    q = (fresh ? foot_value(f, F, upper_foot, b) : narrow ? exact_foot_value(f, upper_foot) : call_at(F, b)) / 2;
    // The exact feet's integral over c as typed, as their distance is.
    w = fresh ? (velocity.I + velocity.feet_change) / (2 * typed_fraction(c)) : velocity.I / (2 * c);
    u = p + q + w;
  };
  form(velocity.in_pieces);
  // An answer made of the velocity term's rounding alone is refused, as is
  // one whose integral in pieces leaves its last digits unsettled; the runs
  // behind a figure are drawn, not shown to twelve digits.
  if (integrated && !answers_may_be_kept()) {
    const bool rounded = !VQ_TRY(above_velocity_rounding(velocity.size, u, c));
    const bool settled = VQ_TRY(digits_settled(velocity, u, c));
    if (rounded || !settled || !VQ_TRY(rounding_below_digits(velocity.size, u, c))) {
      // An odd g between feet on either side of 0 is integrated from |a| to
      // |b| instead, clear of the parts that cancel about 0 (a value there
      // below every double is 0, not a cancellation), where its sum settles
      // u's digits; where it does not, the answer stands or is refused as
      // before.
      const double lower = VQ_TRY(as_f64(a.value())), upper = VQ_TRY(as_f64(b.value()));
      // The integral from |a| to |b| and u of it, taken where they settle.
      const auto from_feet = [&]() -> PyResultOf<bool> {
        const PyResultOf<VelocityIntegral> odd =
            integrate_velocity(G, [&] { return nudged_velocity(g, G); }, make_float(std::fabs(lower)),
                               make_float(std::fabs(upper)), velocity_landmarks(g), true);
        if (!odd.ok()) return false;
        const VelocityIntegral kept = velocity;
        const Val kept_terms[] = {p, q, w, u};
        velocity = *odd;
        velocity.feet_change =
            VQ_TRY(feet_change(G, std::fabs(lower), abs_value(lower_foot), std::fabs(upper), abs_value(upper_foot)));
        form(true);
        if (VQ_TRY(above_velocity_rounding(velocity.size, u, c)) && VQ_TRY(digits_settled(velocity, u, c)))
          return true;
        velocity = kept;
        p = kept_terms[0], q = kept_terms[1], w = kept_terms[2], u = kept_terms[3];
        return false;
      };
      const bool reduced =
          !narrow && ((lower < 0 && upper > 0) || (lower > 0 && upper < 0)) && odd_velocity(g) && VQ_TRY(from_feet());
      if (!reduced && rounded) return cancellation_error();
      if (!reduced && !settled) return not_converged();
    }
  }
  const PyValue terms = make_tuple({VQ_TRY(p.result()), VQ_TRY(q.result()), VQ_TRY(w.result())});
  const Val guarded = cancellation_guard(VQ_TRY(u.result()), terms);
  return result_dict({{"u", finite_result(guarded)}});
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
