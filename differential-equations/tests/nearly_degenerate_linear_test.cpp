// The linear-system and Laplace capabilities at nearly degenerate inputs:
// nearly double poles and roots, nearly singular and nearly defective
// matrices, a Routh array next to a zero, damping next to critical, s next
// to the abscissa and convolutions of nearly equal rates, each answer checked
// against its formula at 320 bits (nearly_degenerate.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nearly_degenerate.h"

namespace vq {
namespace nearly_degenerate_linear_test {

using namespace neardeg;

std::string number_text(double x) { return shortest(x); }

std::string list_text(const std::vector<double>& xs) {
  std::string out = "[";
  for (size_t i = 0; i < xs.size(); ++i) out += (i > 0 ? ", " : "") + number_text(xs[i]);
  return out + "]";
}

std::string matrix_text(const std::vector<std::vector<double>>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) out += (i > 0 ? ", " : "") + list_text(rows[i]);
  return out + "]";
}

// The first column of the Routh array of the coefficients (highest power
// first, leading one positive), or none at a zero in it.
std::optional<std::vector<Mp>> routh_column(const std::vector<double>& coefficients) {
  std::vector<std::vector<Mp>> rows(2);
  for (size_t i = 0; i < coefficients.size(); i += 2) rows[0].push_back(coefficients[i]);
  for (size_t i = 1; i < coefficients.size(); i += 2) rows[1].push_back(coefficients[i]);
  const size_t L = rows[0].size();
  while (rows[1].size() < L) rows[1].push_back(0.0);
  for (size_t step = 1; step + 1 < coefficients.size(); ++step) {
    const std::vector<Mp> a = rows[rows.size() - 2], b = rows.back();
    if (is_zero(b[0])) return std::nullopt;
    std::vector<Mp> row;
    for (size_t j = 0; j + 1 < L; ++j) row.push_back((b[0] * a[j + 1] - a[0] * b[j + 1]) / b[0]);
    row.push_back(0.0);
    rows.push_back(row);
  }
  std::vector<Mp> column;
  for (const std::vector<Mp>& row : rows) {
    if (is_zero(row[0])) return std::nullopt;
    column.push_back(row[0]);
  }
  return column;
}

// A cubic or quartic whose Routh array comes next to a zero: a3 next to a1 a2.
Draw routh_hurwitz(Xorshift& rng) {
  const double a1 = magnitude(rng, -1, 1), a2 = magnitude(rng, -1, 1);
  std::vector<double> c{1, a1, a2, near(rng, a1 * a2, 4, 15.5)};
  if (chance(rng, 40)) c.push_back(magnitude(rng, -3, 0));
  GivenInputs in{{"coeffs", list_text(c)}};
  const std::optional<std::vector<Mp>> column = routh_column(c);
  if (!column) return {in, {}, "the Routh array has a zero in its first column*"};
  std::vector<Expected> e;
  for (size_t i = 0; i < column->size(); ++i) e.push_back({"first_column[" + std::to_string(i) + "]", (*column)[i]});
  return {in, e, {}};
}

// A nearly singular 2x2 or 3x3 matrix: its characteristic polynomial.
Draw linear_system_stability(Xorshift& rng) {
  std::vector<std::vector<double>> A;
  std::vector<Expected> e;
  if (chance(rng, 50)) {
    const double a = sign(rng) * magnitude(rng, -1, 1), b = sign(rng) * magnitude(rng, -1, 1);
    const double c = sign(rng) * magnitude(rng, -1, 1), d = near(rng, b * c / a, 4, 15.5);
    A = {{a, b}, {c, d}};
    e = {{"char_poly[0]", 1}, {"char_poly[1]", -(Mp(a) + Mp(d))}, {"char_poly[2]", Mp(a) * Mp(d) - Mp(b) * Mp(c)}};
  } else {
    A.assign(3, std::vector<double>(3));
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) A[i][j] = sign(rng) * magnitude(rng, -1, 1);
    // The last row next to the sum of the first two.
    for (int j = 0; j < 3; ++j) A[2][j] = near(rng, A[0][j] + A[1][j], 4, 15.5);
    auto m = [&](int i, int j) { return Mp(A[i][j]); };
    const Mp tr = m(0, 0) + m(1, 1) + m(2, 2);
    const Mp minors = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0) + m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0) +
                      m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const Mp det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                   m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    e = {{"char_poly[0]", 1}, {"char_poly[1]", -tr}, {"char_poly[2]", minors}, {"char_poly[3]", -det}};
  }
  return {{{"A", matrix_text(A)}}, e, {}};
}

// A 2x2 matrix with nearly repeated eigenvalues, or nearly singular.
Draw phase_portrait_2x2(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -1, 1), d = sign(rng) * magnitude(rng, -1, 1);
  const double b = sign(rng) * magnitude(rng, -1, 1);
  const double c = chance(rng, 60) ? near(rng, -(a - d) * (a - d) / (4 * b), 3, 15.5) : near(rng, a * d / b, 3, 15.5);
  const Mp T = Mp(a) + Mp(d), D = Mp(a) * Mp(d) - Mp(b) * Mp(c);
  const Mp disc = T * T - 4 * D;
  std::vector<Expected> e{{"trace", T}, {"det", D}};
  if (Mp(0) < disc) {
    e.push_back({"lambda1", (T - msqrt(disc)) / 2});
    e.push_back({"lambda2", (T + msqrt(disc)) / 2});
  } else if (is_zero(disc)) {
    e.push_back({"lambda1", T / 2});
    e.push_back({"lambda2", T / 2});
  } else {
    const Mp im = msqrt(-disc) / 2;
    e.push_back({"lambda1.re", T / 2});
    e.push_back({"lambda1.im", im});
    e.push_back({"lambda2.re", T / 2});
    e.push_back({"lambda2.im", -im});
  }
  return {{{"A", matrix_text({{a, b}, {c, d}})}}, e, {}};
}

// y(t) of a y'' + b y' + c y = 0 from y(0) = y0, y'(0) = v0.
Mp free_motion(const Mp& a, const Mp& b, const Mp& c, const Mp& y0, const Mp& v0, const Mp& t) {
  const Mp m = -b / (2 * a);
  const Mp disc = b * b - 4 * a * c;
  const Mp v = v0 - m * y0;
  Mp C = 1, S = t;
  if (Mp(0) < disc) {
    const Mp w = msqrt(disc) / mabs(2 * a);
    C = mcosh(w * t);
    S = msinh(w * t) / w;
  } else if (disc < Mp(0)) {
    const Mp w = msqrt(-disc) / mabs(2 * a);
    C = mcos(w * t);
    S = msin(w * t) / w;
  }
  return mexp(m * t) * (y0 * C + v * S);
}

// Damping next to critical: b next to 2 sqrt(a c).
struct Oscillator {
  double a, b, c, t;
};
Oscillator near_critical(Xorshift& rng) {
  const double a = sign(rng) * magnitude(rng, -1, 1), c = (a < 0 ? -1 : 1) * magnitude(rng, -1, 1);
  const double b = sign(rng) * near(rng, (msqrt(Mp(a) * Mp(c)) * 2).to_double(), 3, 15.5);
  return {a, b, c, magnitude(rng, -2, 1)};
}

Draw ode_step_response(Xorshift& rng) {
  const Oscillator o = near_critical(rng);
  const Mp s = Mp(1) / Mp(o.c);
  const Mp yh = free_motion(o.a, o.b, o.c, -s, 0, o.t);
  std::vector<Expected> e{{"y", s + yh, 1e-13 * (mabs(s) + mabs(yh)).to_double()}};
  if (0 < o.b / o.a && 0 < o.c / o.a) e.push_back({"final_value", s});
  return {numbers({{"a", o.a}, {"b", o.b}, {"c", o.c}, {"t", o.t}}), e, {}};
}

Draw ode_impulse_response(Xorshift& rng) {
  const Oscillator o = near_critical(rng);
  return {numbers({{"a", o.a}, {"b", o.b}, {"c", o.c}, {"t", o.t}}),
          {{"h", free_motion(o.a, o.b, o.c, 0, Mp(1) / Mp(o.a), o.t)}},
          {}};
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
  const std::string alpha = typed(sign(rng) * magnitude(rng, -2, 3), 4);
  const Mp a = Mp::decimal(alpha);
  const double s = (a + mabs(a) * std::pow(10.0, -between(rng, 1, 12))).to_double();
  const Mp d = Mp(s) - a;
  switch (rng.below(3)) {
    case 0:
      return {"exp((" + alpha + ")*t)", s, Mp(1) / d, a};
    case 1:
      return {"t^2*exp((" + alpha + ")*t)", s, Mp(2) / (d * d * d), a};
    default: {
      const std::string beta = typed(magnitude(rng, -2, 1), 3);
      const Mp w = Mp::decimal(beta);
      return {"exp((" + alpha + ")*t)*cos((" + beta + ")*t)", s, d / (d * d + w * w), a};
    }
  }
}

const char* const kAbscissa = "the transform exists only for s > *";
const char* const kExponentRounding = "s lies too close to the exponent *";

Draw laplace_transform(Xorshift& rng) {
  const Transform x = near_abscissa(rng);
  GivenInputs in{{"f", x.f}, {"s", x.s}};
  if (x.sigma.to_double() >= x.s) return {in, {}, kAbscissa};
  return {in, {{"F", x.F}, {"sigma", x.sigma}}, {}};
}

Draw laplace_time_shift(Xorshift& rng) {
  const Transform x = near_abscissa(rng);
  const double c = magnitude(rng, -2, 0.3);
  GivenInputs in{{"f", x.f}, {"c", c}, {"s", x.s}};
  if (x.sigma.to_double() >= x.s) return {in, {}, kAbscissa};
  return {in, {{"F", mexp(-Mp(c) * Mp(x.s)) * x.F}, {"G", x.F}}, {}};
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
  const std::string p = typed(base, 4);
  const Mp P = Mp::decimal(p);
  const std::string q = shortest((P * P * (1 + std::pow(10.0, -between(rng, 3, 11)))).to_double());
  const Mp w = msqrt(Mp::decimal(q) - P * P);
  return {"1/(s^2 + 2*(" + p + ")*s + (" + q + "))", false, P, w};
}

Draw inverse_laplace_transform(Xorshift& rng) {
  const NearlyDoublePoles x = nearly_double_poles(rng);
  const double t = magnitude(rng, -2, 0.7);
  GivenInputs in{{"F", x.F}, {"t", t}};
  if (x.real) {
    const Mp f = (mexp(-x.p1 * Mp(t)) - mexp(-x.p2 * Mp(t))) / (x.p2 - x.p1);
    const Mp lo = x.p1 < x.p2 ? -x.p2 : -x.p1, hi = x.p1 < x.p2 ? -x.p1 : -x.p2;
    return {in, {{"f", f}, {"poles[0]", lo}, {"poles[1]", hi}}, {}};
  }
  return {in, {{"f", mexp(-x.p1 * Mp(t)) * msin(x.p2 * Mp(t)) / x.p2}}, {}};
}

Draw partial_fraction_residues(Xorshift& rng) {
  const NearlyDoublePoles x = nearly_double_poles(rng);
  GivenInputs in{{"F", x.F}};
  if (x.real) {
    // The residue at -p1 is 1/(p2 - p1); the poles ascend.
    const bool first_low = x.p2 < x.p1;
    const Mp r1 = Mp(1) / (x.p2 - x.p1);
    const Mp lo = first_low ? -x.p1 : -x.p2, hi = first_low ? -x.p2 : -x.p1;
    const Mp r_lo = first_low ? r1 : -r1, r_hi = first_low ? -r1 : r1;
    return {in, {{"poles[0]", lo}, {"poles[1]", hi}, {"residues[0]", r_lo}, {"residues[1]", r_hi}}, {}};
  }
  // At -p + i w the residue is 1/(2 i w) = -i/(2w); the pole with +w comes first.
  const Mp r = Mp(1) / (2 * x.p2);
  const double tiny = 1e-20 * r.to_double();
  return {in,
          {{"poles[0].re", -x.p1},
           {"poles[0].im", x.p2},
           {"poles[1].re", -x.p1},
           {"poles[1].im", -x.p2},
           {"residues[0].re", 0, tiny},
           {"residues[0].im", -r},
           {"residues[1].re", 0, tiny},
           {"residues[1].im", r}},
          {}};
}

// A nearly defective matrix [[l, 1], [e, l]] with e next to 0.
Draw linear_system_solution(Xorshift& rng) {
  const double l = sign(rng) * magnitude(rng, -1, 0.5), e = sign(rng) * magnitude(rng, -14, -4);
  const double x0 = sign(rng) * magnitude(rng, -1, 1), y0 = sign(rng) * magnitude(rng, -1, 1);
  const double t = magnitude(rng, -1, 0.7);
  const Mp w = msqrt(mabs(Mp(e)));
  const Mp C = Mp(0) < Mp(e) ? mcosh(w * Mp(t)) : mcos(w * Mp(t));
  const Mp S = (Mp(0) < Mp(e) ? msinh(w * Mp(t)) : msin(w * Mp(t))) / w;
  const Mp g = mexp(Mp(l) * Mp(t));
  const Mp x = g * (C * Mp(x0) + S * Mp(y0));
  const Mp y = g * (Mp(e) * S * Mp(x0) + C * Mp(y0));
  return {{{"A", matrix_text({{l, 1}, {e, l}})}, {"x0", list_text({x0, y0})}, {"t", t}},
          {{"x[0]", x}, {"x[1]", y}, {"x1", x}},
          {}};
}

// e^(a t) * e^(b t) with b typed next to a.
Draw convolution_integral(Xorshift& rng) {
  const auto [a, b] = typed_pair(rng, sign(rng) * magnitude(rng, -2, 0.3), 3, 12);
  const double t = magnitude(rng, -1, 0.7);
  const Mp A = Mp::decimal(a), B = Mp::decimal(b);
  const Mp value = (mexp(A * Mp(t)) - mexp(B * Mp(t))) / (A - B);
  return {{{"f", "exp((" + a + ")*t)"}, {"g", "exp((" + b + ")*t)"}, {"t", t}}, {{"value", value}}, {}};
}

const std::vector<Capability>& table() {
  static const std::vector<Capability> caps{
      {"routh_hurwitz", 200, routh_hurwitz, {}},
      {"linear_system_stability", 100, linear_system_stability, {}},
      {"phase_portrait_2x2", 200, phase_portrait_2x2, {}},
      {"ode_step_response", 300, ode_step_response, common_causes()},
      {"ode_impulse_response", 300, ode_impulse_response, common_causes()},
      {"laplace_transform", 200, laplace_transform, common_causes({kExponentRounding})},
      {"laplace_time_shift", 200, laplace_time_shift, common_causes({kExponentRounding})},
      {"inverse_laplace_transform", 60, inverse_laplace_transform, common_causes({"the result is lost to cancellation"})},
      {"partial_fraction_residues", 60, partial_fraction_residues, {"nearly repeated poles: *"}},
      {"linear_system_solution", 100, linear_system_solution, common_causes()},
      {"convolution_integral", 30, convolution_integral, {"the convolution integral did not converge"}},
  };
  return caps;
}

// Nearly double poles had been an engine defect (INTERNAL_ERROR): their
// residues, about the inverse of the poles' distance, are the answer, until
// the poles agree in the digits shown. s next to an exponent that its double
// does not hold exactly is refused; next to one it holds (-1e9), the answer
// is the transform at the double s, 1/(8389/8388608).
TEST(NearlyDegenerateLinear, NearlyDoublePolesAndTheAbscissa) {
  const std::string partial = "Partial fractions of a rational function (simple poles): ";
  const std::string transform = "Laplace transform of a function at a point: ";
  expect_named_answers({
      {"partial_fraction_residues", {{"F", std::string("1/((s + 1)*(s + 1.000001))")}},
       R"(SOLVED {"poles":[-1.000001,-1.0],"residues":[-1000000.0,1000000.0],"count":2})"},
      {"partial_fraction_residues", {{"F", std::string("1/(s^2 + 2*s + 1.000000001)")}},
       R"(SOLVED {"poles":[{"re":-1.0,"im":0.0000316227766017},{"re":-1.0,"im":-0.0000316227766017}],)"
       R"("residues":[{"re":0.0,"im":-15811.3883008},{"re":0.0,"im":15811.3883008}],"count":2})"},
      {"partial_fraction_residues", {{"F", std::string("1/((s + 1)*(s + 1.00000000001))")}},
       R"(SOLVED {"poles":[-1.00000000001,-1.0],"residues":[-100000000000.0,100000000000.0],"count":2})"},
      {"partial_fraction_residues", {{"F", std::string("1/((s + 1)*(s + 1.0000000000001))")}},
       "INVALID_INPUT " + partial +
           "nearly repeated poles: two poles agree in the 12 digits shown (use the inverse transform)."},
      {"inverse_laplace_transform", {{"F", std::string("1/((s + 1)*(s + 1.000001))")}, {"t", 1.0}},
       R"(SOLVED {"f":0.367879257232,"poles":[-1.000001,-1.0]})"},
      {"laplace_transform", {{"f", std::string("exp(-1e9*t)")}, {"s", -999999999.999}},
       R"(SOLVED {"F":999.953272142,"sigma":-1000000000.0})"},
      {"laplace_transform", {{"f", std::string("exp(-0.1*t)")}, {"s", -0.0999999}},
       "INVALID_INPUT " + transform +
           "s lies too close to the exponent -0.1 of f, whose rounding leaves s - a too few correct digits."},
      {"laplace_transform", {{"f", std::string("exp(-0.1*t)")}, {"s", -0.09}}, R"(SOLVED {"F":100.0,"sigma":-0.1})"},
  });
}

TEST(NearlyDegenerateLinear, AnswersHaveRightDigitsOrNameTheCause) { sweep_all(table(), 0x2545f4914f6cdd1dULL); }

}  // namespace nearly_degenerate_linear_test
}  // namespace vq
