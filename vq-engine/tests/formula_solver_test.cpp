/*
 * Exercises the relation solver below the request layer: plain numbers go in by symbol name, and
 * either a value with an error bound or one typed failure comes out. The tests follow how
 * candidates from the forms are merged, checked against sign rules and the range of a double,
 * refined by Newton steps and weighed against their rounding error. Others check the residual
 * functions and the step that turns each type of failure into an outcome code and a message.
 * Relations come from the model pack or from tiny JSON documents, which isolate one behaviour at a
 * time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/formula.h"
#include "formula_model.h"
#include "engine/pack.h"

namespace vq {
namespace formula_solver_test {

using formulatest::load_document;
using formulatest::model;

// The reference points into the pack, so the pack must outlive it; the tests therefore hold the
// pack in a local variable and never pass a temporary.
const RelationSpec& relation(const Pack& p, std::string_view key) {
  const RelationSpec* r = find_capability(p.relations, key);
  EXPECT_NE(r, nullptr) << key;
  return *r;
}

// A document of one relation "r" over the dimensionless quantities of
// `symbols` (a JSON object), with the given forms and residual terms.
Pack one_relation(const std::string& symbols, const std::string& order, const std::string& forms,
                  const std::string& residual) {
  // In the expressions {"s"} is a symbol, {"n"} a number, {"q": [1, 2]} the fraction 1/2 and {"f",
  // "a"} a function with its arguments. The lhs is fixed as "x", which does not hinder the tests
  // that solve for "q" or "s", because solve_relation is told its target by name.
  return load_document(R"({"kinds": {"number": {"dim": [], "unit": "1"}}, "relations": [{"key": "r",
      "name": "R", "lhs": "x", "dimensions_consistent": true, "symbols": )" +
                       symbols + R"(, "order": )" + order + R"(, "forms": )" + forms +
                       R"(, "residual_terms": )" + residual + R"(, "residual_bounded": []}]})");
}

// Serves failure messages only. std::to_string prints six decimals, so a value such as 1e-7 shows
// as 0.000000; the checks compare the number itself.
std::string show(const RelationResult& r) {
  if (r.ok()) return "Ok(" + std::to_string(r->value) + ")";
  // The generic lambda is called with the alternative the variant holds, so typeid names the
  // actual failure type. The spelling of that name depends on the compiler.
  return std::visit([](const auto& f) { return std::string(typeid(f).name()); }, r.error());
}

// Covers the order of decisions as well: a given value that breaks its sign rule is reported as
// such, and the target's own rule is applied to the candidates that come out.
TEST(RelationSolverTest, DecisionsOnTheModel) {
  const Pack p = model();
  const RelationSpec& square = relation(p, "square");
  const RelationSpec& growth = relation(p, "growth");
  const RelationSpec& motion = relation(p, "uniform_motion");

  // Two admissible values, in the order the forms give them.
  auto two = solve_relation(square, "x", {{"A", 4}});
  // Fatal, because error() is read below and there is a failure to read only when ok() is false.
  ASSERT_FALSE(two.ok()) << show(two);
  // get_if gives null for any other type of failure, and otherwise a pointer into `two`, valid as
  // long as that result lives.
  auto* several = std::get_if<SeveralValues>(&two.error());
  ASSERT_NE(several, nullptr) << show(two);
  EXPECT_EQ(several->name, "x");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(several->values, (std::vector<double>{2, -2}));

  // A negative side is accepted as an input, since x has no sign rule that forbids it: (-3)^2 = 9.
  auto area = solve_relation(square, "A", {{"x", -3}});
  ASSERT_TRUE(area.ok()) << show(area);
  EXPECT_EQ(area->value, 9);

  // A negative area is a given value that breaks its sign rule.
  auto bad_area = solve_relation(square, "x", {{"A", -4}});
  // The square root of -4 has no real value either, but the broken rule of the given A takes
  // precedence and names the input to blame.
  ASSERT_FALSE(bad_area.ok());
  auto* sv = std::get_if<SignViolated>(&bad_area.error());
  ASSERT_NE(sv, nullptr);
  EXPECT_EQ(sv->name, "A");
  EXPECT_EQ(sv->value, -4);

  // exp(1000): beyond the double range, its size estimated in decimal digits.
  auto huge = solve_relation(growth, "N", {{"N0", 1}, {"k", 1}, {"t", 1000}});
  ASSERT_FALSE(huge.ok());
  auto* out = std::get_if<OutOfRange>(&huge.error());
  ASSERT_NE(out, nullptr) << show(huge);
  // The estimate is a decimal exponent, not a value: log10(exp(1000)) = 1000 / ln 10 = 434.294.
  EXPECT_NEAR(out->estimate, 434.29448190325, 1e-9);

  // The same failure type covers results that are too small; the negative sign of the estimate
  // tells the two apart.
  auto tiny = solve_relation(growth, "N", {{"N0", 1}, {"k", -1}, {"t", 1000}});
  ASSERT_FALSE(tiny.ok());
  out = std::get_if<OutOfRange>(&tiny.error());
  ASSERT_NE(out, nullptr) << show(tiny);
  EXPECT_NEAR(out->estimate, -434.29448190325, 1e-9);

  // exp(-740) is subnormal: too small to carry its digits, so its estimate
  // is only as good as the few bits left.
  auto sub = solve_relation(growth, "N", {{"N0", 1}, {"k", -1}, {"t", 740}});
  ASSERT_FALSE(sub.ok());
  out = std::get_if<OutOfRange>(&sub.error());
  ASSERT_NE(out, nullptr) << show(sub);
  // The value is about 4.2e-322, some 85 steps of the smallest subnormal, 4.9e-324. Rounding by
  // half a step shifts it by up to 0.6 percent, or about 0.0026 in the decimal exponent, which the
  // tolerance of 5e-3 allows for.
  EXPECT_NEAR(out->estimate, -740 / std::log(10.0), 5e-3);
  // The exact exponent is -321.38, far enough from a whole number that the lost bits cannot change
  // its floor, which is the exponent shown to the user.
  EXPECT_EQ(std::floor(out->estimate), -322);

  // Too large and of the wrong sign at once. The estimate describes the magnitude only, so the
  // sign travels in a field of its own.
  auto negative_huge = solve_relation(growth, "N", {{"N0", -1}, {"k", 1}, {"t", 1000}});
  ASSERT_FALSE(negative_huge.ok());
  auto* wrong = std::get_if<OutOfRangeWrongSign>(&negative_huge.error());
  ASSERT_NE(wrong, nullptr) << show(negative_huge);
  EXPECT_EQ(wrong->sign, -1);
  EXPECT_NEAR(wrong->estimate, 434.29448190325, 1e-9);

  // With t = 0 the exponential is 1 and N equals N0 = -3. N0 may be negative but N must be
  // positive, so the fault lies with the target and the rejected candidate is listed.
  auto negative = solve_relation(growth, "N", {{"N0", -3}, {"k", 1}, {"t", 0}});
  ASSERT_FALSE(negative.ok());
  auto* target_sign = std::get_if<TargetSignViolated>(&negative.error());
  ASSERT_NE(target_sign, nullptr) << show(negative);
  EXPECT_EQ(target_sign->values, std::vector<double>{-3});

  // k = ln 2 would satisfy these inputs, but candidates come from the relation's forms; the
  // equation is not searched for roots, and a target without a candidate ends as NoRealValue.
  auto no_forms = solve_relation(growth, "k", {{"N0", 1}, {"N", 2}, {"t", 1}});
  ASSERT_FALSE(no_forms.ok());
  EXPECT_TRUE(std::holds_alternative<NoRealValue>(no_forms.error()));

  // log of a negative ratio is complex: no real value.
  auto complex = solve_relation(growth, "t", {{"N0", 1}, {"N", -2}, {"k", 1}});
  ASSERT_FALSE(complex.ok());
  // N itself has a sign rule, so the failure names the given value and not the logarithm.
  EXPECT_TRUE(std::holds_alternative<SignViolated>(complex.error())) << "N must be positive";
  // Moving the minus to N0, which has no such rule, makes the same negative ratio reach the
  // logarithm: ln(2 / -1).
  auto complex2 = solve_relation(growth, "t", {{"N0", -1}, {"N", 2}, {"k", 1}});
  ASSERT_FALSE(complex2.ok());
  EXPECT_TRUE(std::holds_alternative<NoRealValue>(complex2.error())) << show(complex2);

  // A time that comes out negative breaks the target's rule.
  auto back = solve_relation(motion, "t", {{"d", 10}, {"v", -2}});
  ASSERT_FALSE(back.ok());
  target_sign = std::get_if<TargetSignViolated>(&back.error());
  ASSERT_NE(target_sign, nullptr) << show(back);
  EXPECT_EQ(target_sign->values, std::vector<double>{-5});
}

// Each relation here offers more than one way to a value: several forms, a variant of a form, or
// an alternative to it.
TEST(RelationSolverTest, FormsVariantsAndAlternatives) {
  // Near-duplicate forms give one value; the second lies within 1e-6.
  Pack dup = one_relation(R"({"x": {"kind": "number"}, "y": {"kind": "number"}})", R"(["x", "y"])",
                          R"({"x": [{"form": {"s": "y"}, "terms": [], "bounded_terms": []},
                                    {"form": {"*": [{"s": "y"}, {"n": 1.0000000001}]}, "terms": [], "bounded_terms": []}]})",
                          R"([{"s": "x"}, {"*": [{"n": -1}, {"s": "y"}]}])");
  auto one = solve_relation(dup.relations[0], "x", {{"y", 2}});
  ASSERT_TRUE(one.ok()) << show(one);
  // The candidates are 2 and 2.0000000002. They merge into one, and the value of the first form is
  // kept unaltered, not an average.
  EXPECT_EQ(one->value, 2);

  // Two real roots count as one when they lie within 1e-6 (of max(|x|, 1)):
  // x^2 = c has +-1e-7 at c = 1e-14 (one value), +-1e-5 at c = 1e-10 (two).
  Pack square = one_relation(R"({"x": {"kind": "number"}, "c": {"kind": "number"}})", R"(["x", "c"])",
                             R"({"x": [{"form": {"^": [{"s": "c"}, {"q": [1, 2]}]}, "terms": [], "bounded_terms": []},
                                       {"form": {"*": [{"n": -1}, {"^": [{"s": "c"}, {"q": [1, 2]}]}]}, "terms": [],
                                        "bounded_terms": []}]})",
                             R"([{"^": [{"s": "x"}, {"n": 2}]}, {"*": [{"n": -1}, {"s": "c"}]}])");
  auto close_roots = solve_relation(square.relations[0], "x", {{"c", 1e-14}});
  ASSERT_TRUE(close_roots.ok()) << show(close_roots);
  // The roots are 2e-7 apart, inside the tolerance of 1e-6, and the positive one wins because its
  // form comes first.
  EXPECT_EQ(close_roots->value, 1e-7);
  // Here the roots are 2e-5 apart, twenty times the tolerance, so both stay.
  auto apart = solve_relation(square.relations[0], "x", {{"c", 1e-10}});
  ASSERT_FALSE(apart.ok());
  EXPECT_TRUE(std::holds_alternative<SeveralValues>(apart.error())) << show(apart);

  // 1 - cos(x) cancels to 0 at x = 1e-8; the variant 2 sin(x/2)^2 keeps every digit.
  Pack versine = one_relation(
      R"({"q": {"kind": "number"}, "x": {"kind": "number"}})", R"(["q", "x"])",
      R"({"q": [{"form": {"+": [{"n": 1}, {"*": [{"n": -1}, {"f": "cos", "a": [{"s": "x"}]}]}]},
                 "variants": [{"*": [{"n": 2}, {"^": [{"f": "sin", "a": [{"*": [{"q": [1, 2]}, {"s": "x"}]}]}, {"n": 2}]}]}],
                 "terms": [], "bounded_terms": []}]})",
      R"([{"s": "q"}, {"n": -1}, {"f": "cos", "a": [{"s": "x"}]}])");
  // cos(1e-8) is 1 - 5e-17, closer to 1 than to the next double below it, so the main form yields
  // 0. The variant computes 2 * (5e-9)^2 = 5e-17 without a subtraction.
  auto q = solve_relation(versine.relations[0], "q", {{"x", 1e-8}});
  ASSERT_TRUE(q.ok()) << show(q);
  EXPECT_DOUBLE_EQ(q->value, 5e-17);
  // The bound shows which expression was used: a subtraction from 1 would carry an error near
  // 1e-16, larger than the result.
  EXPECT_LT(q->error, 1e-30);

  // sin(x)/x has no value at 0; the alternative gives the limit.
  Pack sinc = one_relation(
      R"({"s": {"kind": "number"}, "x": {"kind": "number"}})", R"(["s", "x"])",
      R"({"s": [{"form": {"*": [{"f": "sin", "a": [{"s": "x"}]}, {"^": [{"s": "x"}, {"n": -1}]}]},
                 "alt": {"n": 1}, "terms": [], "bounded_terms": []}]})",
      R"([{"*": [{"s": "s"}, {"s": "x"}]}, {"*": [{"n": -1}, {"f": "sin", "a": [{"s": "x"}]}]}])");
  // At x = 0 the residual s x - sin(x) vanishes for every s, so it cannot tell a right value from
  // a wrong one; the value rests on the alternative alone.
  auto s0 = solve_relation(sinc.relations[0], "s", {{"x", 0}});
  ASSERT_TRUE(s0.ok()) << show(s0);
  EXPECT_EQ(s0->value, 1);
  auto s1 = solve_relation(sinc.relations[0], "s", {{"x", 2}});
  ASSERT_TRUE(s1.ok()) << show(s1);
  // Where the main form has a value it is used, and the constant 1 of the alternative plays no
  // part.
  EXPECT_EQ(s1->value, std::sin(2.0) / 2.0);
}

TEST(RelationSolverTest, NewtonRefinementAndNoise) {
  // The form is off the root of x^2 = y by `offset`; a step of more than a
  // thousandth of the value is refused, so only the small offset is polished.
  auto forms_with = [](double factor) {
    return one_relation(
        R"({"x": {"kind": "number", "sign": "positive"}, "y": {"kind": "number"}})", R"(["x", "y"])",
        R"({"x": [{"form": {"*": [{"n": )" + std::to_string(factor) +
            R"(}, {"^": [{"s": "y"}, {"q": [1, 2]}]}]}, "terms": [], "bounded_terms": []}]})",
        R"([{"*": [{"s": "x"}, {"s": "x"}]}, {"*": [{"n": -1}, {"s": "y"}]}])");
  };
  Pack near = forms_with(1.00005);
  // The form gives 2.0001. The residual x^2 - 4 is 0.00040001 and the slope 4.0002, so the step is
  // about 1e-4, a relative change of 5e-5 and within the limit. One step alone would leave
  // 2.0000000025, so the exact 2 expected here takes a further one.
  auto polished = solve_relation(near.relations[0], "x", {{"y", 4}});
  ASSERT_TRUE(polished.ok()) << show(polished);
  EXPECT_EQ(polished->value, 2);

  Pack far = forms_with(1.05);
  // The form gives 2.1 and the step would be 0.41 / 4.2, about 0.098 or 4.6 percent. Without the
  // step 2.1 does not satisfy x^2 = 4, so the candidate is dropped and no value remains.
  auto refused = solve_relation(far.relations[0], "x", {{"y", 4}});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(std::holds_alternative<NoRealValue>(refused.error())) << show(refused);

  // a - b with a = 1e16 + 2, b = 1e16: the rounding bound exceeds the value,
  // which cannot be told from zero.
  auto noise_doc = [](const char* sign) {
    return one_relation(std::string(R"({"x": {"kind": "number", "sign": ")") + sign +
                            R"("}, "a": {"kind": "number"}, "b": {"kind": "number"}})",
                        R"(["x", "a", "b"])",
                        R"({"x": [{"form": {"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}, "terms": [], "bounded_terms": []}]})",
                        R"([{"s": "x"}, {"*": [{"n": -1}, {"s": "a"}]}, {"s": "b"}])");
  };
  Pack any = noise_doc("any");
  // Doubles near 1e16 are 2 apart, so 1e16 + 2 is held exactly and the subtraction gives 2, no
  // more than one step of the operands.
  auto zero = solve_relation(any.relations[0], "x", {{"a", 1e16 + 2}, {"b", 1e16}});
  ASSERT_TRUE(zero.ok()) << show(zero);
  EXPECT_EQ(zero->value, 0);
  // The value becomes 0, and the bound still covers the computed difference of 2.
  EXPECT_GE(zero->error, 2);
  Pack positive = noise_doc("positive");
  auto not_positive = solve_relation(positive.relations[0], "x", {{"a", 1e16 + 2}, {"b", 1e16}});
  ASSERT_FALSE(not_positive.ok());
  auto* ts = std::get_if<TargetSignViolated>(&not_positive.error());
  ASSERT_NE(ts, nullptr) << show(not_positive);
  // The rule is applied after the value has been set to zero, so the list holds 0 and not 2;
  // "positive" excludes zero.
  EXPECT_EQ(ts->values, std::vector<double>{0});

  // log1p of a cancelled difference: no digit survives.
  Pack lp = one_relation(
      R"({"x": {"kind": "number"}, "a": {"kind": "number"}, "b": {"kind": "number"}})", R"(["x", "a", "b"])",
      R"({"x": [{"form": {"f": "log1p", "a": [{"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}]}, "terms": [], "bounded_terms": []}]})",
      R"([{"s": "x"}])");
  // Both operands are the same double, so their difference is 0. Unlike the plain difference
  // above, which is accepted as zero, the result behind a function is reported as Unreliable.
  auto unreliable = solve_relation(lp.relations[0], "x", {{"a", 0.1 + 0.2}, {"b", 0.30000000000000004}});
  ASSERT_FALSE(unreliable.ok());
  EXPECT_TRUE(std::holds_alternative<Unreliable>(unreliable.error())) << show(unreliable);
}

// The residual terms are the equation with everything on one side, here d - v t, so a sum of zero
// means that the values fit together.
TEST(RelationSolverTest, ResidualCheckAndTerms) {
  const Pack p = model();
  const RelationSpec& motion = relation(p, "uniform_motion");
  auto exact = residual_check(motion, {{"d", 6}, {"v", 2}, {"t", 3}});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->r, 0);
  auto off = residual_check(motion, {{"d", 7}, {"v", 2}, {"t", 3}});
  ASSERT_TRUE(off.has_value());
  // The residual is relative: the sum 7 - 6 = 1 is divided by the sum of the magnitudes, 7 + 6 =
  // 13, which makes it independent of the units.
  EXPECT_DOUBLE_EQ(off->r, 1.0 / 13.0);
  EXPECT_FALSE(residual_check(motion, {{"d", 7}, {"v", 2}}).has_value()) << "t has no value";
  // The named symbol takes the value passed last, and the map supplies the others. The first part
  // of the result is the plain signed sum, not divided by anything: 5 - 2 * 3 = -1.
  auto at = sum_terms_at(motion.residual_terms, {{"v", 2}, {"t", 3}}, "d", 5);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->first, -1);
}

// Builds failures by hand, so the wording can be checked for combinations that no solve above
// produces, such as symbols the relation does not have.
TEST(RelationExplainTest, TextsOfTheSevenKinds) {
  const Pack p = model();
  const RelationSpec& growth = relation(p, "growth");
  const RelationSpec& square = relation(p, "square");
  const RelationSpec& motion = relation(p, "uniform_motion");
  struct Case {
    const RelationSpec* relation;
    // Mind the order of the members: SignViolated starts with the value and ends with the name,
    // while TargetSignViolated starts with the name.
    RelationFailure failure;
    // The caller's own words for the given values, by symbol. With an entry the message quotes it,
    // as "-2 min"; without one it prints the number to four significant digits with its unit, as
    // "-4.568 m^2".
    ValueTexts texts;
    const char* code;
    const char* message;
  };
  // An unknown symbol leads to a shorter text without description or unit. Exponents are the floor
  // of the estimate: 434.29 gives 1e434, -321.37 gives 1e-322 and -400.5 gives 1e-401. The sign of
  // the estimate picks the wording, and an estimate of 0 counts as too large. A population has no
  // unit, so nothing follows its number, whereas the growth rate is followed by 1/s.
  const Case cases[] = {
      {&motion, SignViolated{-2, "t"}, {{"t", "-2 min"}}, "INVALID_INPUT",
       "Uniform motion: elapsed time (t) must be greater than zero, but it was given as -2 min. Check this input."},
      {&square, SignViolated{-4.56789, "A"}, {}, "INVALID_INPUT",
       "Square: area (A) must be zero or more, but it was given as -4.568 m^2. Check this input."},
      {&growth, SignViolated{-1, "nope"}, {}, "INVALID_INPUT", "Exponential growth: nope = -1 violates ''."},
      {&motion, TargetSignViolated{"t", {-5, 3}}, {}, "INVALID_INPUT",
       "Uniform motion: with these inputs, elapsed time (t) would come out as -5 s, which is impossible: it must be greater than zero. These inputs cannot all hold at once: check each value and its unit."},
      {&motion, TargetSignViolated{"t", {}}, {}, "INVALID_INPUT", "Uniform motion: no admissible real value for t."},
      {&motion, NoRealValue{"v"}, {}, "INVALID_INPUT",
       "Uniform motion: with these inputs, no real value of speed (v) satisfies the formula (it would need, for example, the square root or logarithm of a negative number, or a division by zero). These inputs cannot all hold at once: check each value and its unit."},
      {&square, SeveralValues{"x", {2, -2.123456}}, {}, "AMBIGUOUS",
       "Square: these inputs allow 2 values of side (x): 2 m, -2.123 m. The formula alone cannot choose between them; use a capability or a condition that tells them apart."},
      {&square, SeveralValues{"y", {2, -2.123456}}, {}, "AMBIGUOUS",
       "Square: 2 admissible values for y (2, -2.12346); the branch is not determined."},
      {&growth, OutOfRange{434.2944819032518, "N"}, {}, "OUT_OF_SCOPE",
       "Exponential growth: with these inputs, population (N) comes out at about 1e434, larger than the largest number this program can represent (about 1e308)."},
      {&growth, OutOfRange{-321.37, "N"}, {}, "OUT_OF_SCOPE",
       "Exponential growth: with these inputs, population (N) comes out at about 1e-322, smaller than the smallest number this program can represent (about 1e-308): it is effectively zero."},
      {&growth, OutOfRange{0, "k"}, {}, "OUT_OF_SCOPE",
       "Exponential growth: with these inputs, growth rate (k) comes out at about 1e0 1/s, larger than the largest number this program can represent (about 1e308)."},
      {&square, OutOfRange{-400.5, "x"}, {}, "OUT_OF_SCOPE",
       "Square: with these inputs, side (x) comes out at about 1e-401 m, smaller than the smallest number this program can represent (about 1e-308): it is effectively zero."},
      {&growth, OutOfRange{500, "zz"}, {}, "OUT_OF_SCOPE", "Exponential growth: no admissible real value for zz."},
      {&growth, Unreliable{"N"}, {}, "OUT_OF_SCOPE",
       "Exponential growth: with these inputs population (N) cannot be computed reliably: nearly equal quantities cancel in the formula and no digit of the result survives in double precision. Check each value and its unit."},
      {&growth, Unreliable{"zz"}, {}, "OUT_OF_SCOPE", "Exponential growth: zz cannot be computed reliably."},
      {&growth, OutOfRangeWrongSign{-1, 434.29, "N"}, {}, "INVALID_INPUT",
       "Exponential growth: with these inputs, population (N) would come out at about -1e434, which is impossible: it must be greater than zero. These inputs cannot all hold at once: check each value and its unit."},
      {&growth, OutOfRangeWrongSign{1, 400.1, "t"}, {}, "INVALID_INPUT",
       "Exponential growth: with these inputs, time (t) would come out at about 1e400 s, which is impossible: it must be zero or more. These inputs cannot all hold at once: check each value and its unit."},
  };
  for (const Case& c : cases) {
    Outcome o = relation_failure_outcome(*c.relation, p, c.failure, c.texts);
    // The expected message doubles as the label, since several rows share the same code.
    EXPECT_EQ(o.outcome, c.code) << c.message;
    EXPECT_EQ(o.message, c.message);
  }
}

}  // namespace formula_solver_test
}  // namespace vq
