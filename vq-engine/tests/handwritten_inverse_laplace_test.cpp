/*
 * Runs the inverse Laplace helper through call_handwritten and compares the printed answer with a
 * literal string, so a value row pins f to its last printed digit along with the content and order
 * of the poles. Refusal rows pin the message for each bad input and check that the working mpf
 * precision is unchanged after the call. The closing checks leave arguments out, using
 * std::nullopt to mark a gap before a later argument.
 */
#include "handwritten/handwritten.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "py/text.h"
#include "test_values.h"

namespace vq {
namespace handwritten_inverse_laplace_test {

using testval::plain::show;

constexpr const char* kKey = "differential_equations:inverse_laplace";

PyResult call(const char* F, PyValue t) { return call_handwritten(kKey, {make_str(F), t}); }

// A repeated pole is listed once. Poles come by rising real part, and in a conjugate pair the one
// with the positive imaginary part is first. For 1/s^2 the function is t itself, hence 2.0 at t =
// 2; (s+1)/(s+1)^2 equals 1/(s+1), so at t = 1 it gives e^-1 = 0.367879441171.
TEST(InverseLaplace, ValuesAndPoles) {
  const struct {
    const char* F;
    double t;
    const char* expected;
  } cases[] = {
      {"1/(s+1)", 0, "{'f': 1.0, 'poles': [-1.0]}"},
      {"1/(s+1)", 1, "{'f': 0.367879441171, 'poles': [-1.0]}"},
      {"1/(s^2+1)", 1, "{'f': 0.841470984808, 'poles': [1j, -1j]}"},
      // Residues that cancel to the 0 they are exactly: f from its series at 0.
      {"1/(s^2+1)", 0, "{'f': 0.0, 'poles': [1j, -1j]}"},
      {"1/((s + 1e10)*(s + 2))", 1e-300, "{'f': 1e-300, 'poles': [-10000000000.0, -2.0]}"},
      {"1/s^2", 2, "{'f': 2.0, 'poles': [0.0]}"},
      {"(s+1)/(s+1)^2", 1, "{'f': 0.367879441171, 'poles': [-1.0]}"},
      {"1/((s-1)*(s+2))", 1, "{'f': 0.860982181741, 'poles': [-2.0, 1.0]}"},
      {"(s + 3)/(s^2 + 3s + 2)", 1, "{'f': 0.600423599106, 'poles': [-2.0, -1.0]}"},
      {"1/(s^2 + 4)", 2, "{'f': -0.378401247654, 'poles': [2j, -2j]}"},
      {"1/(s + 1)^2", 1, "{'f': 0.367879441171, 'poles': [-1.0]}"},
      {"1/(s^2 - 0.74s + 3.785)", 1, "{'f': 0.714786699919, 'poles': [(0.37+1.91j), (0.37-1.91j)]}"},
      {"s/((s+1)^3 (s^2+4))", 1.5, "{'f': 0.0944560164583, 'poles': [-1.0, 2j, -2j]}"},
      {"1/(s^5 s^5 + 1)", 0.5, "{'f': 5.38228891093e-09, 'poles': [(-0.951056516295+0.309016994375j), "
                            "(-0.951056516295-0.309016994375j), (-0.587785252292+0.809016994375j), "
                            "(-0.587785252292-0.809016994375j), 1j, -1j, (0.587785252292+0.809016994375j), "
                            "(0.587785252292-0.809016994375j), (0.951056516295+0.309016994375j), "
                            "(0.951056516295-0.309016994375j)]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(call(c.F, make_float(c.t))), c.expected) << c.F << " at " << c.t;
}

// One row breaks two rules at once to fix their order: s^6 s^6/(s^6 s^6 + 1) has degree 12 above
// and below, so it is improper and also past the limit of 10, and must be refused as improper.
// 1/((s+1)^7)^6 reaches degree 42 though no single exponent in it exceeds 7.
TEST(InverseLaplace, RefusalsInTheirOrder) {
  const struct {
    PyValue F;
    PyValue t;
    const char* message;
  } cases[] = {
      {make_str("1/(s+1)"), make_float(-1.0), "t must be >= 0"},
      {make_str("1/(s+1)"), make_none(), "every input must be a finite number"},
      {make_str("1/(s+1)"), make_str("1"), "every input must be a finite number"},
      {make_str("1/(s+1)"), make_bool(true), "every input must be a finite number"},
      {make_int(5), make_float(1.0), "the expression is missing"},
      {make_str("s/(s+1)"), make_float(1.0), "F(s) must be strictly proper (degree of numerator < degree of denominator)"},
      {make_str("s^6 s^6/(s^6 s^6 + 1)"), make_float(1.0),
       "F(s) must be strictly proper (degree of numerator < degree of denominator)"},
      {make_str("1/(s^5 s^6 + 1)"), make_float(1.0), "denominators up to degree 10 are supported"},
      {make_str("1/((s+1)^7)^6"), make_float(1.0), "denominators up to degree 10 are supported"},
      {make_str("pi/(s+1)"), make_float(1.0), "F(s) needs rational coefficients"},
      {make_str("exp(-s)/(s+1)"), make_float(1.0), "F(s) must be a rational function of s"},
      {make_str("x/(s+1)"), make_float(1.0), "cannot read the expression 'x/(s+1)': unknown name: x"},
      {make_str("0"), make_float(1.0), "F(s) is zero"},
      {make_str("s - s"), make_float(1.0), "F(s) is zero"},
  };
  for (const auto& c : cases) {
    // Read before the call so that a refusal which returned with a changed precision would show up
    // here, rather than in later mpf work.
    const uint64_t before = current_mp_prec();
    PyResult r = call_handwritten(kKey, {c.F, c.t});
    EXPECT_EQ(show(r), py_value_error(c.message).debug_text()) << py_repr(c.F);
    EXPECT_EQ(current_mp_prec(), before) << py_repr(c.F);
  }
  EXPECT_EQ(show(call("1/(s+1)", make_float(-0.0))), "{'f': 1.0, 'poles': [-1.0]}") << "-0.0 is not negative";
  EXPECT_EQ(show(call("1/(s+1)", make_int(0))), "{'f': 1.0, 'poles': [-1.0]}") << "an int t";
  // A t not given counts as None, which is checked before F.
  const std::vector<HelperArg> only_F = {make_str("1/(s+1)")};
  EXPECT_EQ(show(call_handwritten(kKey, HelperArgs(only_F))), "Value(\"every input must be a finite number\")");
  EXPECT_EQ(show(call_handwritten(kKey, HelperArgs())), "Value(\"every input must be a finite number\")");
  // With a usable t the checks get as far as F, and an absent F draws the same message as the int
  // 5 in the table.
  const std::vector<HelperArg> no_F = {std::nullopt, make_int(1)};
  EXPECT_EQ(show(call_handwritten(kKey, HelperArgs(no_F))), "Value(\"the expression is missing\")");
}

}  // namespace handwritten_inverse_laplace_test
}  // namespace vq
