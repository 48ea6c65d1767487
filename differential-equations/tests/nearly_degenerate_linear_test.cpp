// The linear-system and Laplace capabilities at nearly degenerate inputs:
// nearly double poles and roots, nearly singular and nearly defective
// matrices, a Routh array next to a zero, damping next to critical, s next
// to the abscissa and convolutions of nearly equal rates, each answer checked
// against its formula at 320 bits (nearly_degenerate.h).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "answer_text.h"
#include "nearly_degenerate.h"

namespace vq {
namespace nearly_degenerate_linear_test {

using namespace neardeg;
using answertest::expect_answers;

std::string list_text(const std::vector<double>& xs) {
  std::string out = "[";
  for (size_t i = 0; i < xs.size(); ++i) out += (i > 0 ? ", " : "") + shortest(xs[i]);
  return out + "]";
}

std::string matrix_text(const std::vector<std::vector<double>>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) out += (i > 0 ? ", " : "") + list_text(rows[i]);
  return out + "]";
}

// The first column of the Routh array of the coefficients as typed (highest
// power first, leading one positive), or none at a zero in it.
std::optional<std::vector<Mp>> routh_column(const std::vector<double>& coefficients) {
  std::vector<std::vector<Mp>> rows(2);
  for (size_t i = 0; i < coefficients.size(); i += 2) rows[0].push_back(typed(coefficients[i]));
  for (size_t i = 1; i < coefficients.size(); i += 2) rows[1].push_back(typed(coefficients[i]));
  const size_t L = rows[0].size();
  while (rows[1].size() < L) rows[1].push_back(0.0);
  for (size_t step = 1; step + 1 < coefficients.size(); ++step) {
    const std::vector<Mp> a = rows[rows.size() - 2], b = rows.back();
    if (b[0].is_zero()) return std::nullopt;
    std::vector<Mp> row;
    for (size_t j = 0; j + 1 < L; ++j) row.push_back((b[0] * a[j + 1] - a[0] * b[j + 1]) / b[0]);
    row.push_back(0.0);
    rows.push_back(row);
  }
  std::vector<Mp> column;
  for (const std::vector<Mp>& row : rows) {
    if (row[0].is_zero()) return std::nullopt;
    column.push_back(row[0]);
  }
  return column;
}

// A cubic or quartic whose Routh array comes next to a zero: a3 next to a1 a2.
Case routh_hurwitz(Xorshift& rng) {
  const double a1 = magnitude(rng, -1, 1), a2 = magnitude(rng, -1, 1);
  std::vector<double> c{1, a1, a2, next_to(rng, a1 * a2, 4, 15.5)};
  if (chance(rng, 40)) c.push_back(magnitude(rng, -3, 0));
  const JsonObject in{str("coeffs", list_text(c))};
  const std::optional<std::vector<Mp>> column = routh_column(c);
  if (!column) return refused(in, "the Routh array has a zero in its first column*");
  return {in, {numbers("first_column", *column)}};
}

// A nearly singular 2x2 or 3x3 matrix: its characteristic polynomial.
Case linear_system_stability(Xorshift& rng) {
  std::vector<std::vector<double>> A;
  std::vector<Expected> e;
  if (chance(rng, 50)) {
    const double a = sign(rng) * magnitude(rng, -1, 1), b = sign(rng) * magnitude(rng, -1, 1);
    const double c = sign(rng) * magnitude(rng, -1, 1), d = next_to(rng, b * c / a, 4, 15.5);
    A = {{a, b}, {c, d}};
    e = {numbers("char_poly", {1, -(typed(a) + typed(d)), typed(a) * typed(d) - typed(b) * typed(c)})};
  } else {
    A.assign(3, std::vector<double>(3));
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) A[i][j] = sign(rng) * magnitude(rng, -1, 1);
    // The last row next to the sum of the first two.
    for (int j = 0; j < 3; ++j) A[2][j] = next_to(rng, A[0][j] + A[1][j], 4, 15.5);
    auto m = [&](int i, int j) { return typed(A[i][j]); };
    const Mp tr = m(0, 0) + m(1, 1) + m(2, 2);
    const Mp minors = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0) + m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0) +
                      m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const Mp det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                   m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    e = {numbers("char_poly", {1, -tr, minors, -det})};
  }
  return {{str("A", matrix_text(A))}, e};
}

// A 2x2 matrix with nearly repeated eigenvalues, or nearly singular.
Case phase_portrait_2x2(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -1, 1), d = sign(rng) * magnitude(rng, -1, 1);
  const double b = sign(rng) * magnitude(rng, -1, 1);
  const double c = chance(rng, 60) ? next_to(rng, -(a - d) * (a - d) / (4 * b), 3, 15.5) : next_to(rng, a * d / b, 3, 15.5);
  const Mp T = typed(a) + typed(d), D = typed(a) * typed(d) - typed(b) * typed(c);
  const Mp disc = T * T - 4 * D;
  std::vector<Expected> e{number("trace", T), number("det", D)};
  if (Mp(0) < disc) {
    e.push_back(number("lambda1", (T - sqrt(disc)) / 2));
    e.push_back(number("lambda2", (T + sqrt(disc)) / 2));
  } else if (disc.is_zero()) {
    e.push_back(number("lambda1", T / 2));
    e.push_back(number("lambda2", T / 2));
  } else {
    const Mp im = sqrt(-disc) / 2;
    e.push_back(complex("lambda1", T / 2, im));
    e.push_back(complex("lambda2", T / 2, -im));
  }
  return {{str("A", matrix_text({{a, b}, {c, d}}))}, e};
}

// y(t) of a y'' + b y' + c y = 0 from y(0) = y0, y'(0) = v0.
Mp free_motion(const Mp& a, const Mp& b, const Mp& c, const Mp& y0, const Mp& v0, const Mp& t) {
  const Mp m = -b / (2 * a);
  const Mp disc = b * b - 4 * a * c;
  const Mp v = v0 - m * y0;
  Mp C = 1, S = t;
  if (Mp(0) < disc) {
    const Mp w = sqrt(disc) / abs(2 * a);
    C = cosh(w * t);
    S = sinh(w * t) / w;
  } else if (disc < Mp(0)) {
    const Mp w = sqrt(-disc) / abs(2 * a);
    C = cos(w * t);
    S = sin(w * t) / w;
  }
  return exp(m * t) * (y0 * C + v * S);
}

// Damping next to critical: b next to 2 sqrt(a c).
struct Oscillator {
  double a, b, c, t;
};
Oscillator near_critical(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -1, 1), c = (a < 0 ? -1 : 1) * magnitude(rng, -1, 1);
  const double b = sign(rng) * next_to(rng, (sqrt(Mp(a) * Mp(c)) * 2).to_double(), 3, 15.5);
  return {a, b, c, magnitude(rng, -2, 1)};
}

Case ode_step_response(Xorshift& rng) {
  const Oscillator o = near_critical(rng);
  const Mp s = Mp(1) / typed(o.c);
  const Mp yh = free_motion(typed(o.a), typed(o.b), typed(o.c), -s, 0, typed(o.t));
  Case out{{num("a", o.a), num("b", o.b), num("c", o.c), num("t", o.t)},
           {number("y", s + yh, (abs(s) + abs(yh)).to_double())}};
  if (0 < o.b / o.a && 0 < o.c / o.a) out.expected.push_back(number("final_value", s));
  return out;
}

Case ode_impulse_response(Xorshift& rng) {
  const Oscillator o = near_critical(rng);
  return {{num("a", o.a), num("b", o.b), num("c", o.c), num("t", o.t)},
          {number("h", free_motion(typed(o.a), typed(o.b), typed(o.c), 0, Mp(1) / typed(o.a), typed(o.t)))}};
}

// f with an exponent typed in its text and s just right of it: the
// transform and the abscissa.
struct Transform {
  std::string f;
  double s;
  Mp F;
  Mp sigma;
};
Transform near_abscissa(Xorshift& rng) {
  const std::string alpha = typed_text(sign(rng) * magnitude(rng, -2, 3), 4);
  const Mp a = Mp::decimal(alpha);
  const double s = (a + abs(a) * std::pow(10.0, -between(rng, 1, 12))).to_double();
  const Mp d = typed(s) - a;
  switch (rng.below(3)) {
    case 0:
      return {"exp((" + alpha + ")*t)", s, Mp(1) / d, a};
    case 1:
      return {"t^2*exp((" + alpha + ")*t)", s, Mp(2) / (d * d * d), a};
    default: {
      const std::string beta = typed_text(magnitude(rng, -2, 1), 3);
      const Mp w = Mp::decimal(beta);
      return {"exp((" + alpha + ")*t)*cos((" + beta + ")*t)", s, d / (d * d + w * w), a};
    }
  }
}

const char* const kAbscissa = "the transform exists only for s > *";

Case laplace_transform(Xorshift& rng) {
  const Transform x = near_abscissa(rng);
  const JsonObject in{str("f", x.f), num("s", x.s)};
  if (x.sigma.to_double() >= x.s) return refused(in, kAbscissa);
  return {in, {number("F", x.F), number("sigma", x.sigma)}};
}

Case laplace_time_shift(Xorshift& rng) {
  const Transform x = near_abscissa(rng);
  const double c = magnitude(rng, -2, 0.3);
  const JsonObject in{str("f", x.f), num("c", c), num("s", x.s)};
  if (x.sigma.to_double() >= x.s) return refused(in, kAbscissa);
  return {in, {number("F", exp(-typed(c) * typed(x.s)) * x.F), number("G", x.F)}};
}

// F(s) over two nearly equal real poles, or a quadratic nearly a square.
struct NearlyDoublePoles {
  std::string F;
  bool real;
  Mp p1, p2;  // the poles -p1 and -p2 (real), or the roots' -p and w (complex: -p +- i w)
};
NearlyDoublePoles nearly_double_poles(Xorshift& rng) {
  const double base = sign(rng) * magnitude(rng, -1, 1);
  if (chance(rng, 60)) {
    const auto [a, b] = typed_pair(rng, base, 3, 11);
    return {"1/((s + (" + a + "))*(s + (" + b + ")))", true, Mp::decimal(a), Mp::decimal(b)};
  }
  // s^2 + 2 p s + q with q next to p^2, above it: a complex pair -p +- i w.
  const std::string p = typed_text(base, 4);
  const Mp P = Mp::decimal(p);
  const std::string q = shortest((P * P * (1 + std::pow(10.0, -between(rng, 3, 11)))).to_double());
  const Mp w = sqrt(Mp::decimal(q) - P * P);
  return {"1/(s^2 + 2*(" + p + ")*s + (" + q + "))", false, P, w};
}

Case inverse_laplace_transform(Xorshift& rng) {
  const NearlyDoublePoles x = nearly_double_poles(rng);
  const double t = magnitude(rng, -2, 0.7);
  const JsonObject in{str("F", x.F), num("t", t)};
  if (x.real) {
    const Mp f = (exp(-x.p1 * Mp(t)) - exp(-x.p2 * Mp(t))) / (x.p2 - x.p1);
    const Mp lo = x.p1 < x.p2 ? -x.p2 : -x.p1, hi = x.p1 < x.p2 ? -x.p1 : -x.p2;
    return {in, {number("f", f), numbers("poles", {lo, hi})}};
  }
  return {in, {number("f", exp(-x.p1 * Mp(t)) * sin(x.p2 * Mp(t)) / x.p2)}};
}

Case partial_fraction_residues(Xorshift& rng) {
  const NearlyDoublePoles x = nearly_double_poles(rng);
  const JsonObject in{str("F", x.F)};
  if (x.real) {
    // The residue at -p1 is 1/(p2 - p1); the poles ascend.
    const bool first_low = x.p2 < x.p1;
    const Mp r1 = Mp(1) / (x.p2 - x.p1);
    const Mp lo = first_low ? -x.p1 : -x.p2, hi = first_low ? -x.p2 : -x.p1;
    const Mp r_lo = first_low ? r1 : -r1, r_hi = first_low ? -r1 : r1;
    return {in, {numbers("poles", {lo, hi}), numbers("residues", {r_lo, r_hi})}};
  }
  // At -p + i w the residue is 1/(2 i w) = -i/(2w); the pole with +w comes first.
  const Mp r = Mp(1) / (2 * x.p2);
  return {in,
          {complex("poles[0]", -x.p1, x.p2), complex("poles[1]", -x.p1, -x.p2), complex("residues[0]", 0, -r),
           complex("residues[1]", 0, r)}};
}

// A nearly defective matrix [[l, 1], [e, l]] with e next to 0.
Case linear_system_solution(Xorshift& rng) {
  const double l = sign(rng) * magnitude(rng, -1, 0.5), e = sign(rng) * magnitude(rng, -14, -4);
  const double x0 = sign(rng) * magnitude(rng, -1, 1), y0 = sign(rng) * magnitude(rng, -1, 1);
  const double t = magnitude(rng, -1, 0.7);
  const Mp w = sqrt(abs(Mp(e)));
  const Mp C = Mp(0) < Mp(e) ? cosh(w * Mp(t)) : cos(w * Mp(t));
  const Mp S = (Mp(0) < Mp(e) ? sinh(w * Mp(t)) : sin(w * Mp(t))) / w;
  const Mp g = exp(Mp(l) * Mp(t));
  const Mp x = g * (C * Mp(x0) + S * Mp(y0));
  const Mp y = g * (Mp(e) * S * Mp(x0) + C * Mp(y0));
  return {{str("A", matrix_text({{l, 1}, {e, l}})), str("x0", list_text({x0, y0})), num("t", t)},
          {numbers("x", {x, y}), number("x1", x)}};
}

// e^(a t) * e^(b t) with b typed next to a.
Case convolution_integral(Xorshift& rng) {
  const auto [a, b] = typed_pair(rng, sign(rng) * magnitude(rng, -2, 0.3), 3, 12);
  const double t = magnitude(rng, -1, 0.7);
  const Mp A = Mp::decimal(a), B = Mp::decimal(b);
  const Mp value = (exp(A * typed(t)) - exp(B * typed(t))) / (A - B);
  return {{str("f", "exp((" + a + ")*t)"), str("g", "exp((" + b + ")*t)"), num("t", t)}, {number("value", value)}};
}

// ---- Requests met ----

// The portrait of [[a, b], [c, d]] from the exact trace and determinant of
// its entries as typed.
Case portrait_case(double a, double b, double c, double d) {
  const Mp T = typed(a) + typed(d), D = typed(a) * typed(d) - typed(b) * typed(c);
  const Mp disc = T * T - 4 * D;
  std::vector<Expected> e{number("trace", T), number("det", D)};
  if (Mp(0) < disc) {
    // The eigenvalue of larger size without cancellation, the other from D.
    const Mp big = (T + (T.sign() < 0 ? -sqrt(disc) : sqrt(disc))) / 2;
    Mp l1 = big, l2 = big.is_zero() ? big : D / big;
    if (l2 < l1) std::swap(l1, l2);
    e.push_back(number("lambda1", l1));
    e.push_back(number("lambda2", l2));
  } else if (disc.is_zero()) {
    e.push_back(number("lambda1", T / 2));
    e.push_back(number("lambda2", T / 2));
  } else {
    e.push_back(complex("lambda1", T / 2, sqrt(-disc) / 2));
    e.push_back(complex("lambda2", T / 2, -sqrt(-disc) / 2));
  }
  return answer_or_refusal({str("A", matrix_text({{a, b}, {c, d}}))}, e);
}

// k/((s - p1)(s - p2)) with the poles as decimals: the poles ascending and
// their residues, due to be refused where one lies beyond the doubles.
Case residues_case(double k, const std::string& p1, const std::string& p2) {
  const Mp K(k), P1 = Mp::decimal(p1), P2 = Mp::decimal(p2);
  const Mp lo = P1 < P2 ? P1 : P2, hi = P1 < P2 ? P2 : P1;
  const std::string F = number_text(k) + "/((s - (" + p1 + "))*(s - (" + p2 + ")))";
  return answer_or_refusal({str("F", F)}, {numbers("poles", {lo, hi}), numbers("residues", {K / (lo - hi), K / (hi - lo)}),
                                          number("count", Mp(2))});
}

// ---- Inputs across the whole double range ----

// An input of any size the doubles hold in half the draws (subnormal, next
// to 1e-300 or 1e300, the largest double), an ordinary one in the others.
double wide_value(Xorshift& rng) { return chance(rng, 50) ? any_signed(rng) : sign(rng) * magnitude(rng, -1, 1); }
double wide_positive(Xorshift& rng) { return chance(rng, 50) ? any_size(rng) : magnitude(rng, -1, 1); }

// The case, due to be refused where an expected number lies beyond the doubles.
Case or_refused(Case c) {
  if (c.unanswerable) return c;
  return answer_or_refusal(std::move(c.inputs), std::move(c.expected));
}

Case routh_at_any_size(Xorshift& rng) {
  std::vector<double> c(2 + rng.below(4));
  for (double& x : c) x = wide_value(rng);
  if (c[0] == 0) c[0] = 1;
  if (c[0] < 0)
    for (double& x : c) x = -x;
  const JsonObject in{str("coeffs", list_text(c))};
  const std::optional<std::vector<Mp>> column = routh_column(c);
  if (!column) return refused(in, "the Routh array has a zero in its first column*");
  return or_refused({in, {numbers("first_column", *column)}});
}

Case stability_at_any_size(Xorshift& rng) {
  const double a = wide_value(rng), b = wide_value(rng), c = wide_value(rng), d = wide_value(rng);
  return or_refused({{str("A", matrix_text({{a, b}, {c, d}}))},
                     {numbers("char_poly", {1, -(typed(a) + typed(d)), typed(a) * typed(d) - typed(b) * typed(c)})}});
}

Case portrait_at_any_size(Xorshift& rng) {
  const double a = wide_value(rng), b = wide_value(rng), c = wide_value(rng), d = wide_value(rng);
  return portrait_case(a, b, c, d);
}

// cosh(w t) and sinh(w t) / w for w = sqrt(q), cos(w t) and sin(w t) / w for
// w = sqrt(-q), and 1 and t at q = 0: the solution of u'' = q u from u = 1 and
// from u' = 1.
std::pair<Mp, Mp> unit_solutions(const Mp& q, const Mp& t) {
  if (Mp(0) < q) {
    const Mp w = sqrt(q);
    return {cosh(w * t), sinh(w * t) / w};
  }
  if (q < Mp(0)) {
    const Mp w = sqrt(-q);
    return {cos(w * t), sin(w * t) / w};
  }
  return {Mp(1), t};
}

// y(t) of a y'' + b y' + c y = 0 from y(0) = y0, y'(0) = v0, with two real
// roots far apart each taken with its own exponential, and the size of the
// terms added.
std::pair<Mp, double> free_motion_at_any_size(const Mp& a, const Mp& b, const Mp& c, const Mp& y0, const Mp& v0,
                                              const Mp& t) {
  const Mp m = -b / (2 * a);
  const Mp q = (b * b - 4 * a * c) / (4 * a * a);
  if (Mp(0) < q && abs(sqrt(q) * t) >= Mp(1)) {
    const Mp w = sqrt(q);
    const Mp big = m.sign() < 0 ? m - w : m + w, other = c / a / big;
    const Mp C1 = (v0 - other * y0) / (big - other), C2 = (big * y0 - v0) / (big - other);
    const Mp T1 = C1 * exp(big * t), T2 = C2 * exp(other * t);
    return {T1 + T2, (abs(T1) + abs(T2)).to_double()};
  }
  const Mp v = v0 - m * y0;
  const auto [C, S] = unit_solutions(q, t);
  const Mp E = exp(m * t);
  return {E * (y0 * C + v * S), (abs(E) * (abs(y0 * C) + abs(v * S))).to_double()};
}

Case step_at_any_size(double a, double b, double c, double t) {
  const Mp s = Mp(1) / typed(c);
  const auto [yh, terms] = free_motion_at_any_size(typed(a), typed(b), typed(c), -s, 0, typed(t));
  Case out{{num("a", a), num("b", b), num("c", c), num("t", t)}, {number("y", s + yh, abs(s).to_double() + terms)}};
  if (0 < b / a && 0 < c / a) out.expected.push_back(number("final_value", s));
  return or_refused(std::move(out));
}

Case impulse_at_any_size(double a, double b, double c, double t) {
  const auto [h, terms] = free_motion_at_any_size(typed(a), typed(b), typed(c), 0, Mp(1) / typed(a), typed(t));
  return or_refused({{num("a", a), num("b", b), num("c", c), num("t", t)}, {number("h", h, terms)}});
}

// f = c exp(alpha t) with its exponent and factor typed at any size.
Case transform_at_any_size(double c, double alpha, double s) {
  const JsonObject in{str("f", number_text(c) + "*exp(" + number_text(alpha) + "*t)"), num("s", s)};
  const Mp A = typed(alpha), C = typed(c);
  if (!(A < Mp(s))) return refused(in, kAbscissa);
  return or_refused({in, {number("F", C / (typed(s) - A)), number("sigma", A)}});
}

// The same f delayed by c: e^(-cs) times its transform.
Case shift_at_any_size(double coefficient, double alpha, double c, double s) {
  const JsonObject in{str("f", number_text(coefficient) + "*exp(" + number_text(alpha) + "*t)"), num("c", c),
                      num("s", s)};
  const Mp A = typed(alpha), C = typed(coefficient);
  if (!(A < Mp(s))) return refused(in, kAbscissa);
  const Mp G = C / (typed(s) - A);
  return or_refused({in, {number("F", exp(-typed(c) * typed(s)) * G), number("G", G)}});
}

// F(s) = k/((s - p1)(s - p2)) with its numbers typed at any size.
struct TwoPoles {
  std::string F;
  Mp k, p1, p2;
};
struct TwoPoleDraw {
  double k, p1, p2;
};
TwoPoleDraw draw_two_poles(Xorshift& rng) {
  const double k = wide_value(rng), p1 = wide_value(rng);
  double p2 = chance(rng, 30) ? next_to(rng, p1, 3, 13) : wide_value(rng);
  if (!std::isfinite(p2)) p2 = p1;
  return {k == 0 ? 1 : k, p1, p2};
}
TwoPoles two_poles(const TwoPoleDraw& d) {
  return {number_text(d.k) + "/((s - " + number_text(d.p1) + ")*(s - " + number_text(d.p2) + "))", typed(d.k),
          typed(d.p1), typed(d.p2)};
}

Case inverse_at_any_size(const TwoPoleDraw& d, double t) {
  const TwoPoles x = two_poles(d);
  const JsonObject in{str("F", x.F), num("t", t)};
  const Mp T(t);
  const Mp lo = x.p1 < x.p2 ? x.p1 : x.p2, hi = x.p1 < x.p2 ? x.p2 : x.p1;
  if (x.p1 == x.p2) return or_refused({in, {number("f", x.k * T * exp(x.p1 * T)), numbers("poles", {x.p1})}});
  const Mp T1 = x.k * exp(x.p1 * T) / (x.p1 - x.p2), T2 = x.k * exp(x.p2 * T) / (x.p2 - x.p1);
  return or_refused({in, {number("f", T1 + T2, (abs(T1) + abs(T2)).to_double()), numbers("poles", {lo, hi})}});
}

Case residues_at_any_size(Xorshift& rng) {
  const TwoPoles x = two_poles(draw_two_poles(rng));
  const JsonObject in{str("F", x.F)};
  if (x.p1 == x.p2) return refused(in, "repeated poles: *");
  const Mp lo = x.p1 < x.p2 ? x.p1 : x.p2, hi = x.p1 < x.p2 ? x.p2 : x.p1;
  const Mp r_lo = x.k / (lo - hi);
  return or_refused({in, {numbers("poles", {lo, hi}), numbers("residues", {r_lo, -r_lo}), number("count", Mp(2))}});
}

// e^(A t) x0 of a 2x2 matrix: e^(m t) (C x0 + S (A - m I) x0), m half the
// trace, C and S the basis pair of w^2 = m^2 - det; at the inputs as typed
// (t = 5e-324 is not the double 4.94e-324).
Case solution_at_any_size(double a, double b, double c, double d, double x0, double y0, double t) {
  const Mp A = typed(a), B = typed(b), C = typed(c), D = typed(d), T = typed(t), X = typed(x0), Y = typed(y0);
  const Mp m = (A + D) / 2, q = m * m - (A * D - B * C);
  const JsonObject in{str("A", matrix_text({{a, b}, {c, d}})), str("x0", list_text({x0, y0})), num("t", t)};
  if (Mp(0) < q && abs(sqrt(q) * T) >= Mp(1)) {
    // Two real eigenvalues, each with its own exponential: e^(m t) and
    // cosh(w t) may each leave the range where their product does not.
    // e^(At) = (e^(l1 t) (A - l2) - e^(l2 t) (A - l1)) / (l1 - l2).
    const Mp w = sqrt(q);
    const Mp l1 = m.sign() < 0 ? m - w : m + w, l2 = (A * D - B * C) / l1;
    const Mp e1 = exp(l1 * T) / (l1 - l2), e2 = exp(l2 * T) / (l1 - l2);
    const Mp x1 = e1 * ((A - l2) * X + B * Y), x2 = -e2 * ((A - l1) * X + B * Y);
    const Mp y1 = e1 * (C * X + (D - l2) * Y), y2 = -e2 * (C * X + (D - l1) * Y);
    const double scale = (abs(x1) + abs(x2) + abs(y1) + abs(y2)).to_double();
    return or_refused({in, {numbers("x", {x1 + x2, y1 + y2}, scale), number("x1", x1 + x2, scale)}});
  }
  const auto [Cb, Sb] = unit_solutions(q, T);
  const Mp E = exp(m * T);
  const Mp x = E * (Cb * X + Sb * ((A - m) * X + B * Y)), y = E * (Cb * Y + Sb * (C * X + (D - m) * Y));
  const double scale = (abs(E) * (abs(Cb) * (abs(X) + abs(Y)) + abs(Sb) * (abs(A - m) * abs(X) + abs(B * Y) +
                                                                           abs(C * X) + abs(D - m) * abs(Y))))
                           .to_double();
  return or_refused({in, {numbers("x", {x, y}, scale), number("x1", x, scale)}});
}

Case convolution_at_any_size(double a, double b, double t) {
  const Mp A = typed(a), B = typed(b), T = typed(t);
  const JsonObject in{str("f", "exp(" + number_text(a) + "*t)"), str("g", "exp(" + number_text(b) + "*t)"), num("t", t)};
  // (e^(at) - e^(bt))/(a - b) = e^(Mt) (1 - e^(-(M - m) t))/(M - m) with M
  // the larger rate: no difference of nearly equal exponentials, however
  // close the rates or short the time, and no product of one beyond every
  // range with one below it.
  if (A == B) return or_refused({in, {number("value", T * exp(A * T))}});
  const Mp M = max(A, B), m = A < B ? A : B;
  return or_refused({in, {number("value", -exp(M * T) * expm1((m - M) * T) / (M - m))}});
}

// The capabilities with inputs across the whole double range: each may refuse
// a value beyond the doubles, one lost to cancellation, or one of its own
// limits.
const std::vector<Generator>& edge_generators() {
  static const Causes causes = common_causes({"the solution overflows", "the result is lost to cancellation",
                                              "s lies too close to the exponent *",
                                              "nearly repeated poles: *",
                                              "the convolution integral did not converge",
                                              "a component is lost to cancellation (it is near zero)",
                                              "the Routh array has a zero in its first column*",
                                              "a coefficient of f is smaller than the smallest number *",
                                              "the expression is not defined there (OverflowError)"});
  static const std::vector<Generator> table{
      {"routh_hurwitz", "subnormal and huge coefficients", routh_at_any_size, causes},
      {"linear_system_stability", "subnormal and huge entries", stability_at_any_size, causes},
      {"phase_portrait_2x2", "subnormal and huge entries", portrait_at_any_size, causes},
      {"ode_step_response", "subnormal and huge inputs",
       [](Xorshift& rng) {
         double a = wide_value(rng), c = wide_value(rng);
         if (a == 0) a = 1;
         if (c == 0) c = -1;
         const double b = wide_value(rng), t = wide_positive(rng);
         return settled_case([&] { return step_at_any_size(a, b, c, t); });
       },
       causes},
      {"ode_impulse_response", "subnormal and huge inputs",
       [](Xorshift& rng) {
         double a = wide_value(rng);
         if (a == 0) a = 1;
         const double b = wide_value(rng), c = wide_value(rng), t = wide_positive(rng);
         return settled_case([&] { return impulse_at_any_size(a, b, c, t); });
       },
       causes},
      {"laplace_transform", "subnormal and huge exponents and s",
       [](Xorshift& rng) { return transform_at_any_size(wide_value(rng), wide_value(rng), wide_value(rng)); }, causes},
      {"laplace_time_shift", "subnormal and huge exponents, delays and s",
       [](Xorshift& rng) {
         return shift_at_any_size(wide_value(rng), wide_value(rng), wide_positive(rng), wide_value(rng));
       },
       causes},
      {"inverse_laplace_transform", "subnormal, huge and nearly double poles",
       [](Xorshift& rng) {
         const TwoPoleDraw d = draw_two_poles(rng);
         const double t = wide_positive(rng);
         return settled_case([&] { return inverse_at_any_size(d, t); });
       },
       causes},
      {"partial_fraction_residues", "subnormal, huge and nearly double poles", residues_at_any_size, causes},
      {"linear_system_solution", "subnormal and huge entries",
       [](Xorshift& rng) {
         const double a = wide_value(rng), b = wide_value(rng), c = wide_value(rng), d = wide_value(rng);
         const double x0 = wide_value(rng), y0 = wide_value(rng), t = wide_value(rng);
         return settled_case([&] { return solution_at_any_size(a, b, c, d, x0, y0, t); });
       },
       causes},
      {"convolution_integral", "subnormal and huge rates",
       [](Xorshift& rng) {
         const double a = wide_value(rng), b = wide_value(rng), t = wide_positive(rng);
         return settled_case([&] { return convolution_at_any_size(a, b, t); });
       },
       causes, 30},
  };
  return table;
}

// A Routh array, a characteristic polynomial and a 2x2 portrait have an
// answer for every draw; the closed forms may refuse a value beyond the
// doubles or lost to cancellation, the transforms an s closer to the
// exponent than its rounding, the residues poles that agree in the digits
// shown.
const std::vector<Generator>& generators() {
  static const std::vector<Generator> table{
      {"routh_hurwitz", "a3 next to a1 a2: the array next to a zero", routh_hurwitz, kNoCause, 200},
      {"linear_system_stability", "a nearly singular matrix", linear_system_stability, kNoCause, 100},
      {"phase_portrait_2x2", "nearly repeated eigenvalues, or nearly singular", phase_portrait_2x2, kNoCause, 200},
      {"ode_step_response", "damping next to critical", ode_step_response, common_causes(), 300},
      {"ode_impulse_response", "damping next to critical", ode_impulse_response, common_causes(), 300},
      {"laplace_transform", "s just right of the abscissa", laplace_transform, common_causes(), 200},
      {"laplace_time_shift", "s just right of the abscissa", laplace_time_shift, common_causes(), 200},
      {"inverse_laplace_transform", "nearly double poles", inverse_laplace_transform,
       common_causes({"the result is lost to cancellation"}), 60},
      {"partial_fraction_residues", "nearly double poles", partial_fraction_residues, {"nearly repeated poles: *"},
       60},
      {"linear_system_solution", "a nearly defective matrix", linear_system_solution, common_causes(), 100},
      {"convolution_integral", "nearly equal rates", convolution_integral,
       {"the convolution integral did not converge"}, 30},
  };
  return table;
}

// Nearly double poles had been an engine defect (INTERNAL_ERROR): their
// residues, about the inverse of the poles' distance, are the answer, until
// the poles agree in the digits shown. s next to an exponent that its double
// does not hold exactly is refused; next to one it holds (-1e9), the answer
// is the transform at the double s, 1/(8389/8388608).
TEST(NearlyDegenerateLinear, NearlyDoublePolesAndTheAbscissa) {
  expect_answers("partial_fraction_residues", {
      {R"j({"F": "1/((s + 1)*(s + 1.000001))"})j",
       R"j(SOLVED {"poles":[-1.000001,-1.0],"residues":[-1000000.0,1000000.0],"count":2})j"},
      {R"j({"F": "1/(s^2 + 2*s + 1.000000001)"})j",
       R"j(SOLVED {"poles":[{"re":-1.0,"im":0.0000316227766017},{"re":-1.0,"im":-0.0000316227766017}],)j"
       R"j("residues":[{"re":0.0,"im":-15811.3883008},{"re":0.0,"im":15811.3883008}],"count":2})j"},
      {R"j({"F": "1/((s + 1)*(s + 1.00000000001))"})j",
       R"j(SOLVED {"poles":[-1.00000000001,-1.0],"residues":[-100000000000.0,100000000000.0],"count":2})j"},
      {R"j({"F": "1/((s + 1)*(s + 1.0000000000001))"})j",
       "INVALID_INPUT nearly repeated poles: two poles agree in the 12 digits shown (use the inverse transform)"},
  });
  expect_answers("inverse_laplace_transform", {
      {R"j({"F": "1/((s + 1)*(s + 1.000001))", "t": 1.0})j", R"j(SOLVED {"f":0.367879257232,"poles":[-1.000001,-1.0]})j"},
  });
  expect_answers("laplace_transform", {
      // s as typed, a thousandth and a ten-millionth right of the exponent.
      {R"j({"f": "exp(-1e9*t)", "s": -999999999.999})j", R"j(SOLVED {"F":1000.0,"sigma":-1000000000.0})j"},
      {R"j({"f": "exp(-0.1*t)", "s": -0.0999999})j", R"j(SOLVED {"F":10000000.0,"sigma":-0.1})j"},
      {R"j({"f": "exp(-0.1*t)", "s": -0.09})j", R"j(SOLVED {"F":100.0,"sigma":-0.1})j"},
  });
}

// f(t) of N/((s - p_1) ... (s - p_k)) for distinct poles given as decimals,
// and a double pole: the sum of the residues, each N(p)/Q'(p) e^(pt), and
// for a double pole its derivative term, at the reference's width.
Mp five_pole_inverse(const std::vector<std::string>& poles, double t) {
  // F = (-4 - 2 s)/((s - p0)^2 (s - p1)(s - p2)(s - p3)), p0 the double pole.
  std::vector<Mp> p;
  for (const std::string& x : poles) p.push_back(Mp::decimal(x));
  const Mp T(t);
  const auto N = [](const Mp& s) { return Mp(-4) - Mp(2) * s; };
  Mp f(0);
  for (size_t i = 1; i < p.size(); ++i) {
    Mp rest = pow(p[i] - p[0], 2);
    for (size_t j = 1; j < p.size(); ++j)
      if (j != i) rest = rest * (p[i] - p[j]);
    f = f + N(p[i]) / rest * exp(p[i] * T);
  }
  // At the double pole: d/ds [N(s) e^(st) / R(s)] at p0, R = prod (s - p_j).
  Mp R(1), dR_over_R(0);
  for (size_t j = 1; j < p.size(); ++j) {
    R = R * (p[0] - p[j]);
    dR_over_R = dR_over_R + Mp(1) / (p[0] - p[j]);
  }
  const Mp g = N(p[0]) / R;
  f = f + exp(p[0] * T) * (Mp(-2) / R + g * T - g * dR_over_R);
  return f;
}

// Requests at the edges of the doubles that met the internal error or wrong
// digits, each against its reference.
TEST(NearlyDegenerateLinear, RequestsAtTheEdgesOfTheDoubles) {
  const std::vector<std::string> poles{"2.5", "2.5000000000025", "0.5", "-0.75"};
  const double t = 0.010176558309123413;
  expect_met_requests_right({
      // A double pole 2.5e-12 from a simple one: residues of 1e23 that cancel
      // to 3.6e-7, taken from the poles as found and summed at the digits
      // they need.
      {"inverse_laplace_transform",
       settled_case([&] {
         return Case{{str("F", "((-4)*s^0 + (-2)*s^1)/((s - (2.5))*(s - (2.5))*(s - (2.5000000000025))*(s - (0.5))*(s - "
                               "(-0.75)))"),
                      num("t", t)},
                     {number("f", five_pole_inverse(poles, t))}};
       })},
      // A trace of 0 and a determinant of -1e-600: eigenvalues +-1e-300.
      {"phase_portrait_2x2", portrait_case(1e-300, 2.5e-310, -2.2250738585072014e-308, -1e-300)},
      // Poles next to 1e-308, 1e-155 and 1e150: no longer zeroed or left
      // unconverged by the root finder, and F evaluated without leaving the
      // doubles.
      {"partial_fraction_residues", residues_case(1, "1e-308", "0")},
      {"partial_fraction_residues", residues_case(1, "1.58113883008418966e-155", "-1.58113883008418966e-155")},
      {"partial_fraction_residues", residues_case(1, "1e150", "-1e150")},
      {"partial_fraction_residues", residues_case(-2, "-2.2250738585072014e-308", "1.7976931348623157e308")},
      // Residues beyond the doubles are refused, not shown as 0.
      {"partial_fraction_residues", residues_case(5.653703432068955, "3.00409183592794e-310", "3.00544407530323e-310")},
      // A step response whose free motion cancels 1/c into digits 256 bits
      // leave unsettled: worked out wider, no longer refused.
      {"ode_step_response",
       settled_case([] { return step_at_any_size(-1e200, -1e200, -7.243423324911129e-150, 0.5); })},
  });
}

// Requests whose doubles overflow in a step (cosh or e^(alpha t) before what
// scales it back), whose terms cancel past the guard or to the 0 of their
// rounding, or whose residues cancel past the most digits they are summed
// at, where the exact inputs answer: each against its reference at widths
// far apart, every digit due (0 only for a value below the doubles). All
// were refused, or shown as 0, before.
TEST(NearlyDegenerateLinear, RequestsTheExactInputsAnswer) {
  const auto exact = [](const std::function<Case()>& make) { return every_digit(settled_case(make)); };
  // F = 1/((s + 1e10)(s + 2)): f = (e^(-2t) - e^(-1e10 t))/(1e10 - 2).
  const TwoPoleDraw far_poles{1, -1e10, -2};
  // G = 1/(s + 2)^2 - 1000/(s + 2) of t e^(-2t) - 1000 e^(-2t), which
  // cancel to 1e-7 of their terms at s = -1.9989999999 as typed, delayed by
  // 1.
  const auto delayed = [] {
    const Mp s = typed(-1.9989999999), d = s + Mp(2);
    const Mp G = Mp(1) / (d * d) - Mp(1000) / d;
    return Case{{str("f", "t*exp(-2*t) - 1000*exp(-2*t)"), num("c", 1), num("s", -1.9989999999)},
                {number("F", exp(-s) * G), number("G", G)}};
  };
  expect_met_requests_right({
      // cosh(1500) times e^(-1500): y = 3.33e-4.
      {"ode_step_response", exact([] { return step_at_any_size(1, 3000, 1, 1); })},
      {"ode_impulse_response", exact([] { return impulse_at_any_size(1, 3000, 1, 1); })},
      // 1/c and the free motion cancelling past the guard, to a value 1e-153
      // of them, and to the 0 they are at t = 0.
      {"ode_step_response", exact([] {
         return step_at_any_size(-2.3726941953298804, -4560.0, 2.9620661738773127e-06, 0.06101760540519998);
       })},
      {"ode_step_response", exact([] { return step_at_any_size(1.28e159, -7.867530878382095e-07, -0.128, 4347.0); })},
      {"ode_step_response", exact([] { return step_at_any_size(1, 2, 1e-6, 0); })},
      {"ode_impulse_response", exact([] {
         return impulse_at_any_size(-2.377665145865066e-142, -4745.0, -2.496668055304979, 0.10983290837313708);
       })},
      // Next to critical damping over a long time the phase's rounding cost
      // the twelfth digit of a value of 1e162.
      {"ode_step_response",
       exact([] { return step_at_any_size(2.53, -0.982372083055022, 0.09536115048472847, 1890.0); })},
      {"ode_impulse_response", exact([] {
         return impulse_at_any_size(0.034014351450690046, -2.72, 54.377048231690736, 5.397857533952721);
       })},
      // Residues of 1e-10 that cancel to f(0) = 0, to the subnormal 5e-324
      // and to 1e-300.
      {"inverse_laplace_transform", exact([&] { return inverse_at_any_size(far_poles, 0); })},
      {"inverse_laplace_transform", exact([&] { return inverse_at_any_size(far_poles, 5e-324); })},
      {"inverse_laplace_transform", exact([&] { return inverse_at_any_size(far_poles, 1e-300); })},
      {"laplace_time_shift", exact(delayed)},
  });
  // As the requests were typed.
  expect_answers("inverse_laplace_transform", {
      {R"j({"F": "1/((s + 1e10)*(s + 2))", "t": 0})j", R"j(SOLVED {"f":0.0,"poles":[-10000000000.0,-2.0]})j"},
      {R"j({"F": "1/((s + 1e10)*(s + 2))", "t": 1e-300})j", R"j(SOLVED {"f":1e-300,"poles":[-10000000000.0,-2.0]})j"},
  });
  // Terms that cancel to digits their doubles do not hold, summed from the
  // numbers as typed: 1e6 - 1000.0000001 * 1000.
  expect_answers("laplace_transform", {
      {R"j({"f": "t*exp(-t) - 1000.0000001*exp(-t)", "s": -0.999})j", R"j(SOLVED {"F":-0.0001,"sigma":-1.0})j"},
  });
}

TEST(NearlyDegenerateLinear, AnswersHaveRightDigitsOrNameTheCause) {
  // Every capability draws from the one seed.
  expect_every_answer_right(generators(), 0x2545f4914f6cdd1dULL, Seeds::Shared);
}

TEST(NearlyDegenerateLinear, AnswersAtTheEdgesOfTheDoublesHaveRightDigitsOrNameTheCause) {
  expect_every_answer_right(edge_generators(), 0xed9e5);
}

// Convolutions whose value is small beside their integrands (t with cos 5t
// at t = 20, (1 - cos 100)/25) or that cancel in doubles (1 - cos u next to
// 0), or run over hundreds of periods, and transforms whose terms cancel
// (e^-t - e^(-1.000000001 t) at s = 1, sin t - sin 1.0000001 t, e^(-pi t)
// sin(sqrt(2) t) less the same of their decimals), each against its value
// worked out offline at 30 and at 60 digits: every digit due. They were
// shown with wrong digits, as 0.0, or refused. A t or s typed with 25 digits
// (t next to pi, where the convolution of cos and 1 is sin t; s next to the
// zero 0.1 of the transform) is taken at those digits, not at its double's
// shortest decimal, whose answer is 2.4e-16 or 0.
TEST(NearlyDegenerateLinear, SmallValuesOfTheFunctionsAsTyped) {
  const auto convolution = [](const char* f, const char* g, double t, const char* value) {
    return every_digit(Case{{str("f", f), str("g", g), num("t", t)}, {number("value", Mp::decimal(value))}});
  };
  const auto transform = [](const char* f, double s, const char* F, const char* sigma) {
    return every_digit(
        Case{{str("f", f), num("s", s)}, {number("F", Mp::decimal(F)), number("sigma", Mp::decimal(sigma))}});
  };
  const auto shift = [](const char* f, double c, double s, const char* F, const char* G) {
    return every_digit(
        Case{{str("f", f), num("c", c), num("s", s)}, {number("F", Mp::decimal(F)), number("G", Mp::decimal(G))}});
  };
  // The same with the number typed as a text of more digits than a double holds.
  const auto typed_t = [](const char* f, const char* g, const char* t, const char* value) {
    return every_digit(Case{{str("f", f), str("g", g), str("t", t)}, {number("value", Mp::decimal(value))}});
  };
  const auto typed_s = [](const char* f, const char* s, const char* F, const char* sigma) {
    return every_digit(
        Case{{str("f", f), str("s", s)}, {number("F", Mp::decimal(F)), number("sigma", Mp::decimal(sigma))}});
  };
  const auto typed_shift = [](const char* f, double c, const char* s, const char* F, const char* G) {
    return every_digit(
        Case{{str("f", f), num("c", c), str("s", s)}, {number("F", Mp::decimal(F)), number("G", Mp::decimal(G))}});
  };
  expect_met_requests_right({
      {"convolution_integral", convolution("t", "cos(5*t)", 20, "0.005507245108492642635922")},
      {"convolution_integral", convolution("1 - cos(t)", "1", 0.001, "1.66666658333333531746e-10")},
      {"convolution_integral", convolution("sin(t)", "cos(2*t)", 300, "0.3256422865180739478478")},
      {"convolution_integral", convolution("exp(-0.1*t)", "sin(3*t)", 250.5, "0.2563707376687343442223")},
      {"laplace_transform", transform("exp(-t) - exp(-1.000000001*t)", 1, "2.499999998750000000625e-10", "-1")},
      {"laplace_transform", transform("sin(t) - sin(1.0000001*t)", 1, "2.4999997500000125e-15", "0")},
      // Exponents of pi and a root, next to their decimals.
      {"laplace_transform", transform("exp(-pi*t)*sin(sqrt(2)*t) - exp(-3.1415926*t)*sin(1.4142135*t)", 0.5,
                                      "6.458535421635281760316798e-10", "-3.1415926")},
      {"laplace_time_shift", shift("exp(-t) - exp(-1.000000001*t)", 0.5, 1, "1.516326648523420234748e-10",
                                   "2.499999998750000000625e-10")},
      {"laplace_time_shift", shift("sin(t) - sin(1.0000001*t)", 2.5, 0.1, "7.558207042887748520553e-8",
                                   "9.704929947656163664016e-8")},
      {"convolution_integral",
       typed_t("cos(t)", "1", "3.141592653589793238462643", "3.832795028841971693993751058209749446e-25")},
      {"laplace_transform", typed_s("exp(-t) - 2*exp(-2.1*t)", "0.1000000000000000000000001",
                                    "-4.132231404958677685950412659654395192e-26", "-1")},
      {"laplace_time_shift", typed_shift("exp(-t) - 2*exp(-2.1*t)", 1, "0.1000000000000000000000001",
                                         "-3.738997595189915591587805147007331307e-26",
                                         "-4.132231404958677685950412659654395192e-26")},
  });
}

}  // namespace nearly_degenerate_linear_test
}  // namespace vq
