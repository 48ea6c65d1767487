// Curves the paths of a planar system keep to one side of, and lines the
// solutions of a first-order equation stop at. An invariant curve of x' =
// f, y' = g is found exactly: f and g are read as polynomials of x and y
// with the rational coefficients typed, and a graph y = a x^2 + b x + c
// (or x = a y^2 + b y + c) is invariant where g(x, q(x)) - q'(x) f(x, q(x))
// vanishes identically; its coefficients in x are polynomials of a, b and
// c, solved one unknown at a time while one of them holds a single unknown
// (to the second degree), every root rational and exact. The singular lines
// of y' = f(t, y) are where a denominator of f, a function's pole or the
// base of a root vanishes.
#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <map>

#include "figures/figures.h"
#include "handwritten/text_function.h"
#include "symbolic/symcalc/expand.h"
#include "symbolic/symprint.h"

namespace vq {

namespace {

// A polynomial in the place u along a curve and its coefficients a, b, c
// (the exponents of u, a, b, c), with exact rational coefficients.
using Exponents = std::array<int, 4>;
using Poly4 = std::map<Exponents, SymNum>;

// The most terms a product may have before the search gives up: the
// systems a user types have a handful.
constexpr size_t kMostTerms = 4000;
// The highest power of x or y a text may hold.
constexpr int kMostDegree = 6;

void add_to(Poly4& p, const Exponents& e, const SymNum& c) {
  if (c.is_zero()) return;
  auto [it, fresh] = p.emplace(e, c);
  if (!fresh) {
    it->second += c;
    if (it->second.is_zero()) p.erase(it);
  }
}

std::optional<Poly4> times(const Poly4& p, const Poly4& q) {
  Poly4 out;
  for (const auto& [e1, c1] : p)
    for (const auto& [e2, c2] : q) {
      add_to(out, {e1[0] + e2[0], e1[1] + e2[1], e1[2] + e2[2], e1[3] + e2[3]}, c1 * c2);
      if (out.size() > kMostTerms) return std::nullopt;
    }
  return out;
}

// A polynomial of x and y as the powers of x and y of each term, from an
// expanded expression; none where it is no such polynomial.
using Poly2 = std::map<std::pair<int, int>, SymNum>;

bool add_term(Poly2& p, const SymExpr& term) {
  const auto [c, rest] = split_coefficient(term);
  int i = 0, j = 0;
  auto factor = [&](const SymExpr& f) {
    int power = 1;
    const SymExpr* base = &f;
    if (f.is(SymTag::Pow)) {
      if (!f.exponent().is(SymTag::Number) || !f.exponent().num().is_integer() || f.exponent().num().sign() <= 0 ||
          !f.exponent().num().is_small() || f.exponent().num().small_num() > kMostDegree)
        return false;
      power = static_cast<int>(f.exponent().num().small_num());
      base = &f.base();
    }
    if (!base->is(SymTag::Symbol)) return false;
    if (base->name() == "x") i += power;
    else if (base->name() == "y") j += power;
    else return false;
    return true;
  };
  if (rest.is(SymTag::Mul)) {
    for (const SymExpr& f : rest.args())
      if (!factor(f)) return false;
  } else if (!(rest.is(SymTag::Number) && rest.num().is_one()) && !factor(rest)) {
    return false;
  }
  if (i > kMostDegree || j > kMostDegree) return false;
  auto [it, fresh] = p.emplace(std::pair{i, j}, c);
  if (!fresh) it->second += c;
  return true;
}

std::optional<Poly2> polynomial_of(std::string_view text) {
  static const std::vector<std::string> kNames = {"t", "x", "y"};
  PyResultOf<SymExpr> read = text_to_expression(make_str(text), kNames);
  if (!read.ok()) return std::nullopt;
  PyResultOf<SymExpr> expanded = sym_expand(read.value());
  if (!expanded.ok()) return std::nullopt;
  const SymExpr& e = expanded.value();
  Poly2 p;
  if (e.is(SymTag::Add)) {
    for (const SymExpr& term : e.args())
      if (!add_term(p, term)) return std::nullopt;
  } else if (!(e.is(SymTag::Number) && e.num().is_zero()) && !add_term(p, e)) {
    return std::nullopt;
  }
  return p;
}

// The rates along a graph v = q(u) with q = a u^2 + b u + c: U(u, q(u)) of
// a polynomial U of (u, v) (its terms u^i v^j); none where it grows too
// large.
std::optional<Poly4> along_curve(const Poly2& rates, bool swapped) {
  const Poly4 q = {{{2, 1, 0, 0}, SymNum(1)}, {{1, 0, 1, 0}, SymNum(1)}, {{0, 0, 0, 1}, SymNum(1)}};
  std::vector<Poly4> powers = {{{{0, 0, 0, 0}, SymNum(1)}}};
  Poly4 out;
  for (const auto& [ij, c] : rates) {
    const int i = swapped ? ij.second : ij.first, j = swapped ? ij.first : ij.second;
    while (static_cast<int>(powers.size()) <= j) {
      std::optional<Poly4> next = times(powers.back(), q);
      if (!next) return std::nullopt;
      powers.push_back(std::move(*next));
    }
    for (const auto& [e, k] : powers[j]) add_to(out, {e[0] + i, e[1], e[2], e[3]}, k * c);
  }
  return out;
}

// The roots of a polynomial of one unknown (coefficients from the 0th
// power up) that are rational, where its degree, its roots at 0 aside, is
// at most 2; none (and `solvable` cleared) otherwise.
std::vector<SymNum> rational_roots(std::vector<SymNum> c, bool& solvable) {
  while (!c.empty() && c.back().is_zero()) c.pop_back();
  std::vector<SymNum> roots;
  size_t zeros = 0;
  while (zeros < c.size() && c[zeros].is_zero()) ++zeros;
  if (zeros > 0) roots.push_back(SymNum(0));
  c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(zeros));
  if (c.size() == 2) roots.push_back(-c[0] / c[1]);
  if (c.size() == 3) {
    const SymNum disc = c[1] * c[1] - SymNum(4) * c[2] * c[0];
    if (disc.sign() >= 0)
      if (const std::optional<SymExpr> root = rational_pow_exact(disc, SymNum::ratio(1, 2));
          root && root->is(SymTag::Number)) {
        for (const SymNum& s : {root->num(), -root->num()}) {
          const SymNum r = (-c[1] + s) / (SymNum(2) * c[2]);
          if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
        }
      }
  }
  if (c.size() > 3) solvable = false;
  return roots;
}

using Known = std::array<std::optional<SymNum>, 3>;

// Every assignment of a, b and c that makes all the equations vanish,
// found one unknown at a time; `solvable` cleared where the equations leave
// an unknown free (a family of curves) or hold none alone.
void solve_curves(const std::vector<Poly4>& equations, Known known, std::vector<Known>& out, bool& solvable,
                  int depth = 0) {
  if (!solvable || depth > 6 || out.size() > 8) return;
  // The equations with the known values put in.
  std::vector<Poly4> left;
  for (const Poly4& eq : equations) {
    Poly4 reduced;
    for (const auto& [e, c] : eq) {
      SymNum k = c;
      Exponents rest = e;
      for (int v = 0; v < 3; ++v)
        if (known[v] && rest[v + 1] > 0) {
          for (int p = 0; p < rest[v + 1]; ++p) k *= *known[v];
          rest[v + 1] = 0;
        }
      add_to(reduced, rest, k);
    }
    if (reduced.empty()) continue;
    if (reduced.size() == 1 && reduced.begin()->first == Exponents{0, 0, 0, 0}) return;  // a constant not 0
    left.push_back(std::move(reduced));
  }
  if (left.empty()) {
    if (known[0] && known[1] && known[2]) {
      out.push_back(known);
    } else {
      solvable = false;  // a family of curves
    }
    return;
  }
  // An equation of one unknown, the lowest degree first.
  const Poly4* best = nullptr;
  int unknown = -1, degree = 0;
  for (const Poly4& eq : left) {
    int only = -1, most = 0;
    bool single = true;
    for (const auto& [e, c] : eq)
      for (int v = 0; v < 3; ++v)
        if (e[v + 1] > 0) {
          if (only >= 0 && only != v) single = false;
          only = v;
          most = std::max(most, e[v + 1]);
        }
    if (single && only >= 0 && (best == nullptr || most < degree)) {
      best = &eq;
      unknown = only;
      degree = most;
    }
  }
  if (best == nullptr) {
    solvable = false;
    return;
  }
  std::vector<SymNum> c(static_cast<size_t>(degree) + 1);
  for (const auto& [e, k] : *best) c[static_cast<size_t>(e[unknown + 1])] += k;
  for (const SymNum& r : rational_roots(c, solvable)) {
    Known next = known;
    next[unknown] = r;
    solve_curves(left, next, out, solvable, depth + 1);
  }
}

}  // namespace

std::string curve_name(const PathCurve& c) {
  const std::string_view u = c.across ? "y" : "x", v = c.across ? "x" : "y";
  std::string out;
  auto term = [&](double k, std::string power) {
    if (k == 0) return;
    const bool plain = !power.empty() && std::fabs(k) == 1;
    const std::string size = plain ? std::string() : sig_text(std::fabs(k), 4) + (power.empty() ? "" : "*");
    if (out.empty()) out = (k < 0 ? "-" : "") + size + power;
    else out += (k < 0 ? " - " : " + ") + size + power;
  };
  term(c.a, fmt::format("{}^2", u));
  term(c.b, std::string(u));
  term(c.c, "");
  return fmt::format("{} = {}", v, out.empty() ? "0" : out);
}

std::vector<NamedCurve> invariant_curves(std::string_view f, std::string_view g) {
  const std::optional<Poly2> F = polynomial_of(f), G = polynomial_of(g);
  if (!F || !G) return {};
  std::vector<NamedCurve> out;
  for (const bool across : {false, true}) {
    // Along v = q(u): u' is f (g across), v' is g (f across).
    const Poly2& U = across ? *G : *F;
    const Poly2& V = across ? *F : *G;
    const std::optional<Poly4> u_rate = along_curve(U, across), v_rate = along_curve(V, across);
    if (!u_rate || !v_rate) return {};
    // V(u, q) - q'(u) U(u, q), q' = 2 a u + b.
    const Poly4 slope = {{{1, 1, 0, 0}, SymNum(2)}, {{0, 0, 1, 0}, SymNum(1)}};
    std::optional<Poly4> turned = times(slope, *u_rate);
    if (!turned) return {};
    Poly4 residual = *v_rate;
    for (const auto& [e, c] : *turned) add_to(residual, e, -c);
    // Its coefficients in u, each a polynomial of a, b and c.
    std::map<int, Poly4> by_power;
    for (const auto& [e, c] : residual) add_to(by_power[e[0]], {0, e[1], e[2], e[3]}, c);
    std::vector<Poly4> equations;
    for (auto& [power, eq] : by_power) equations.push_back(std::move(eq));
    std::vector<Known> found;
    bool solvable = true;
    solve_curves(equations, {}, found, solvable);
    if (!solvable) continue;
    for (const Known& k : found) {
      // A slanted line is found both ways: once, as y = b x + c.
      if (across && k[0]->is_zero() && !k[1]->is_zero()) continue;
      PathCurve curve{across, k[0]->to_double(), k[1]->to_double(), k[2]->to_double()};
      if (!std::isfinite(curve.a) || !std::isfinite(curve.b) || !std::isfinite(curve.c)) continue;
      out.push_back({curve, curve_name(curve)});
    }
  }
  return out;
}

std::vector<PathCurve> curves_of(const std::vector<NamedCurve>& named) {
  std::vector<PathCurve> out;
  for (const NamedCurve& c : named) out.push_back(c.curve);
  return out;
}

namespace {

// The lines where f has no value or its solutions part, gathered from its
// expression: the base of a negative power (a denominator) or of a root
// (an exponent below 1 that is no whole number), the cosine under a tangent
// or a secant and the sine under a cotangent or a cosecant, the argument of
// a logarithm; a base |u| as u. `parting` tells a root from a pole.
void gather_singular(const SymExpr& e, std::vector<std::pair<SymExpr, bool>>& out) {
  auto add = [&](SymExpr level, bool parting) {
    if (level.is(SymTag::Func) && level.func() == SymFunc::Abs) {
      SymExpr inner = level.arg();
      level = std::move(inner);
    }
    if (sym_is_constant(level)) return;
    for (const auto& [seen, kind] : out)
      if (sym_eq(seen, level)) return;
    out.push_back({std::move(level), parting});
  };
  if (e.is(SymTag::Pow) && e.exponent().is(SymTag::Number)) {
    const SymNum& p = e.exponent().num();
    if (p.sign() < 0) add(e.base(), false);
    else if (!p.is_integer() && p < SymNum(1)) add(e.base(), true);
  }
  if (e.is(SymTag::Func)) {
    switch (e.func()) {
      case SymFunc::Tan:
      case SymFunc::Sec: add(sym_apply(SymFunc::Cos, e.arg()), false); break;
      case SymFunc::Cot:
      case SymFunc::Csc: add(sym_apply(SymFunc::Sin, e.arg()), false); break;
      case SymFunc::Log: add(e.arg(), false); break;
      default: break;
    }
  }
  if (e.is(SymTag::Add) || e.is(SymTag::Mul) || e.is(SymTag::Pow) || e.is(SymTag::Func))
    for (const SymExpr& a : e.args()) gather_singular(a, out);
}

// "t = 2" where the level is a t or a y plus a number, times a number;
// else "{level} = 0".
std::string level_name(const SymExpr& level) {
  std::optional<std::string> v;
  SymNum scale(1), shift(0);
  auto linear = [&](const SymExpr& term) {
    const auto [c, rest] = split_coefficient(term);
    if (rest.is(SymTag::Symbol)) {
      if (v) return false;
      v = rest.name();
      scale = c;
      return true;
    }
    if (rest.is(SymTag::Number) && rest.num().is_one()) {
      shift += c;
      return true;
    }
    return false;
  };
  bool plain = true;
  if (level.is(SymTag::Add)) {
    for (const SymExpr& term : level.args()) plain = plain && linear(term);
  } else {
    plain = linear(level);
  }
  if (plain && v && !scale.is_zero()) return fmt::format("{} = {}", *v, sig_text((-shift / scale).to_double(), 4));
  return fmt::format("{} = 0", sym_display(level));
}

}  // namespace

std::vector<NamedLevel> singular_lines(std::string_view f) {
  static const std::vector<std::string> kNames = {"t", "y"};
  PyResultOf<SymExpr> read = text_to_expression(make_str(f), kNames);
  if (!read.ok()) return {};
  std::vector<std::pair<SymExpr, bool>> found;
  gather_singular(read.value(), found);
  std::vector<NamedLevel> out;
  for (const auto& [level, parting] : found) {
    PyResult compiled = compile_f64_function(level, kNames);
    if (!compiled.ok() || float_function_of(compiled.value()) == nullptr) continue;
    // The value holds the compiled program the level evaluates.
    PathLevel evaluate = [F = compiled.value(), ff = float_function_of(compiled.value())](double, double t, double y,
                                                                                          double& value) {
      const double args[] = {t, y};
      return float_function_value(*ff, args, value);
    };
    out.push_back({std::move(evaluate),
                   fmt::format("{}, where {}", level_name(level),
                               parting ? "more than one solution of the equation passes through each point"
                                       : "f has no value")});
  }
  return out;
}

}  // namespace vq
