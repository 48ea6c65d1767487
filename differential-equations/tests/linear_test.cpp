/*
 * Checks the linear differential-equation procedures on two levels. The direct tests call
 * characteristic_polynomial, routh_array and check_partial_fractions and compare the printed
 * result, or the printed error, with a fixed string. The other tests build tables of Case rows and
 * pass them to expect_answers, which runs solve on the model engine and compares the values as
 * JSON text or the refusal message. Because both levels compare text, a change of digits, of
 * output order or of wording fails a test. The rows don't depend on one another; the last test
 * also checks that the working precision, which is shared, is back at its usual value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "base/json.h"
#include "engine/engine.h"
#include "procedures/linear/linear.h"
#include "py/pyfrac.h"
#include "numeric/mpprec.h"
#include "py/text.h"
#include "subject.h"

namespace vq {
namespace linear_test {

// Keeps the pairs in the order they are written and checks nothing, so a wrong or repeated name
// goes to solve as it stands. One call may mix text and numbers, as the rows with a matrix as text
// and a time as a double do.
GivenInputs given(std::initializer_list<std::pair<const char*, InputValue>> items) {
  GivenInputs in;
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}

// The values of an answer as one JSON object: output name -> value.
std::string values_text(const Outcome& o) {
  // The members are pushed in the order of o.values and compared as text later, so an expected
  // string fixes the order of the outputs as well as their digits.
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return json_write(JsonValue(std::move(members))).text;
}

// Folds success and failure into one string, which lets a single table hold answers and errors
// side by side: a list prints as "[Fraction(1, 1), ...]", an error as "Value(...)", "Index" or
// "Overflow". The value is read only after ok(), so an unexpected error shows up as a text
// difference.
std::string show(const PyResult& r) { return r.ok() ? py_repr(r.value()) : r.error().debug_text(); }

// Each number becomes a Float, also one written as 1, so the Fractions in the expected strings are
// made by the procedure under test and not by the table.
PyValue floats(std::initializer_list<double> xs) {
  std::vector<PyValue> items;
  for (double x : xs) items.push_back(make_float(x));
  return make_list(std::move(items));
}

// The rows may differ in length and nothing here objects: the ragged {{1, 2}, {3}} of the
// characteristic polynomial test depends on that to reach its "Index" error.
PyValue rows(std::initializer_list<std::initializer_list<double>> m) {
  std::vector<PyValue> items;
  for (auto row : m) items.push_back(floats(row));
  return make_list(std::move(items));
}

// Bare text, as expect_answers wants it after the procedure's name. The three constants that
// follow carry the Value("...") wrapper instead, because they are compared with what show prints.
constexpr const char* kNotFinite = "the result is not finite (it overflows)";
// The case where the zero comes before the last row and the constant coefficient is not 0, as for
// s^2 + 4: the column starts 1, 0 and the roots are +-2i.
constexpr const char* kZeroInColumn =
    "Value(\"the Routh array has a zero in its first column (a root on or symmetric about the imaginary axis): "
    "this version decides regular cases only\")";
// The last entry of the first column equals the constant coefficient, so a zero met only there
// means a root at 0. For s^2 + 2s the column is 1, 2, 0 and the roots are 0 and -2.
constexpr const char* kZeroAtEnd =
    "Value(\"the Routh array has a zero in its first column: this version decides regular cases only; it is the "
    "polynomial's constant coefficient, so s = 0 is a root: the polynomial is not stable\")";
// A zero met before the last row where the constant coefficient is 0.
constexpr const char* kZeroConstantInColumn =
    "Value(\"the Routh array has a zero in its first column (a root on or symmetric about the imaginary axis): "
    "this version decides regular cases only; the polynomial's constant coefficient is 0, so s = 0 is a root: the "
    "polynomial is not stable\")";
// A tail without wrapper, to be put after the text that names the cause. Comparisons with show add
// the closing quote and bracket themselves; comparisons with a message of solve add nothing.
constexpr const char* kNotStableUncounted =
    ": the polynomial is not stable, but this version counts right-half-plane roots in regular cases only";

// The coefficients come highest power first and start with 1. For a 2x2 matrix they are 1, minus
// the trace, the determinant: {{1, 2}, {3, 4}} gives 1, -5 and 4 - 6 = -2. In the {{-0.9, 0.1},
// {-0.27, 0.03}} row the products -0.027 and 0.027 cancel to an exact 0, which only arithmetic on
// the decimals as typed guarantees. The size is the number of rows: a third column beside two rows
// changes nothing, a row that is too short is an "Index" error, and the empty matrix gives the
// constant 1.
TEST(CharacteristicPolynomial, ExactFaddeevLeVerrier) {
  const struct {
    PyValue A;
    // What show prints: the list of Fractions, or the error for the rows that fail.
    const char* expected;
  } cases[] = {
      {rows({{2.0}}), "[Fraction(1, 1), Fraction(-2, 1)]"},
      {rows({{0, 1}, {-1, 0}}), "[Fraction(1, 1), Fraction(0, 1), Fraction(1, 1)]"},
      {rows({{-1, 2, 0}, {0, -3, 1}, {1, 0, -2}}), "[Fraction(1, 1), Fraction(6, 1), Fraction(11, 1), Fraction(4, 1)]"},
      {rows({{1, 2}, {3, 4}}), "[Fraction(1, 1), Fraction(-5, 1), Fraction(-2, 1)]"},
      // Entries as typed: 0.1 is 1/10, not its double.
      {rows({{0.1}}), "[Fraction(1, 1), Fraction(-1, 10)]"},
      {rows({{-0.9, 0.1}, {-0.27, 0.03}}), "[Fraction(1, 1), Fraction(87, 100), Fraction(0, 1)]"},
      {rows({{1, 2, 9}, {0, 3, 7}, {0, 0, 4}}), "[Fraction(1, 1), Fraction(-8, 1), Fraction(19, 1), Fraction(-12, 1)]"},
      {make_list({}), "[Fraction(1, 1)]"},
      {rows({{1, 2, 5}, {3, 4, 6}}), "[Fraction(1, 1), Fraction(-5, 1), Fraction(-2, 1)]"},
      {rows({{1, 2}, {3}}), "Index"},
      {rows({{1, 2}, {3, std::numeric_limits<double>::quiet_NaN()}}), "Value(\"cannot convert NaN to integer ratio\")"},
  };
  // The matrix is streamed after the comparison because each row fails on this same line, and the
  // two strings alone don't tell which input was used.
  for (const auto& c : cases) EXPECT_EQ(show(characteristic_polynomial(c.A)), c.expected) << py_repr(c.A);
}

// The recurrence as written, in exact rationals: what the integer form of
// characteristic_polynomial must give, Fraction for Fraction.
std::string rational_faddeev_leverrier(const std::vector<std::vector<Rational>>& A) {
  const size_t n = A.size();
  // M starts as the zero matrix, so the product vanishes in the first round and M becomes the
  // identity.
  std::vector<std::vector<Rational>> M(n, std::vector<Rational>(n));
  // The leading coefficient 1 is also the one that the first round adds on the diagonal.
  std::vector<Rational> c{Rational(1)};
  for (size_t k = 1; k <= n; ++k) {
    // A separate matrix is needed: each new entry reads a whole column of the old M, and writing
    // in place would mix entries of two rounds.
    std::vector<std::vector<Rational>> next(n, std::vector<Rational>(n));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        Rational sum;
        for (size_t l = 0; l < n; ++l) sum += A[i][l] * M[l][j];
        // c.back() is still the coefficient of the round before, since the new one is pushed only
        // after the trace is known.
        if (i == j) sum += c.back();
        next[i][j] = sum;
      }
    M = std::move(next);
    // Only the diagonal of A M enters the trace, so n^2 products are enough and the full product
    // is not formed.
    Rational trace;
    for (size_t i = 0; i < n; ++i)
      for (size_t l = 0; l < n; ++l) trace += A[i][l] * M[l][i];
    // k starts at 1, so the divisor is not 0, and the division is exact in Rational. The cast
    // gives Rational the signed integer it is built from elsewhere in this test.
    c.push_back(-trace / Rational(static_cast<int64_t>(k)));
  }
  std::vector<PyValue> out;
  // Whole numbers are wrapped as Fractions too, so that 1 prints as "Fraction(1, 1)", the way
  // characteristic_polynomial prints it. The two texts could not be equal otherwise.
  for (const Rational& q : c) out.push_back(make_fraction(q));
  return py_repr(make_list(std::move(out)));
}

// Random matrices of every size, with entries of the kinds a request gives:
// floats of many magnitudes (each taken as typed, its shortest decimal),
// ints, and Fractions with odd denominators; a fixed seed.
TEST(CharacteristicPolynomial, IntegerRecurrenceGivesTheRationalOnesFractions) {
  // The state must not start at 0: shifts and exclusive-ors turn 0 into 0 again, and each draw
  // would be the same. From a fixed nonzero start the 120 matrices are the same on each run, so a
  // failure can be repeated.
  uint64_t state = 0x9e3779b97f4a7c15ull;
  // Captures state by reference, so each call moves the sequence on. An extra call, or one in a
  // different place, changes all the matrices after it.
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // The sizes run through 1 to 8 in turn, which gives 15 matrices of each size.
  for (int trial = 0; trial < 120; ++trial) {
    const size_t n = 1 + trial % 8;
    std::vector<PyValue> rows_of_values;
    // Holds the same entries as rows_of_values, as Rationals for the reference recurrence. The two
    // are filled in the same inner loop and have to stay in step.
    std::vector<std::vector<Rational>> exact(n);
    for (size_t i = 0; i < n; ++i) {
      std::vector<PyValue> row;
      for (size_t j = 0; j < n; ++j) {
        // One draw decides both the kind of the entry and its value: two high bits pick the kind,
        // lower bits give numerator, denominator, sign and exponent. Two of the four kinds fall to
        // the default branch, so about half of the entries are floats.
        const uint64_t r = next();
        PyValue v;
        switch ((r >> 60) % 4) {
          case 0:
            // Gives -9 to 9, with 0 among them. The cast has to come before the subtraction: r is
            // unsigned, and 3 - 9 would wrap round to a huge number.
            v = make_int(static_cast<int64_t>(r % 19) - 9);
            break;
          case 1:
            // The numerator runs from -20 to 20 and the denominator from 1 to 9; the + 1 keeps a
            // zero denominator out. Rational can reduce the pair, so 6 over 4 stands for 3/2.
            v = make_fraction(Rational(static_cast<int64_t>(r % 41) - 20, static_cast<int64_t>((r >> 8) % 9) + 1));
            break;
          default: {
            // A double from its bits: any sign, mantissa and an exponent
            // from 2^-40 to 2^20, and now and then a subnormal.
            const double mantissa = static_cast<double>(r >> 11) / 9007199254740992.0;
            // The mantissa is below 1, so with -1070 the product lies under the smallest normal
            // double, 2^-1022, and is a subnormal or 0. That happens in trials 0, 17, 34 up to
            // 119, whose sizes are 1, 2, 3 up to 8, so each size meets such a matrix once. In the
            // other trials the exponent runs from -40 to 20.
            const int exponent = trial % 17 == 0 ? -1070 : static_cast<int>((r >> 4) % 61) - 40;
            // The sign comes from the lowest bit of r, which the shift by 11 drops from the
            // mantissa, so sign and magnitude don't depend on the same bits.
            v = make_float(std::ldexp((r & 1) ? -mantissa : mantissa, exponent));
          }
        }
        row.push_back(v);
        // The reference has to read a float the way the procedure does, by its shortest decimal.
        // With the binary value of the double, 0.1 would not be 1/10 and the two results would
        // differ although both recurrences were right. The result is dereferenced without a test
        // because the floats built here are finite.
        exact[i].push_back(v.is(PyKind::Float) ? *rational_from_float_repr(v.as_float())
                           : v.is(PyKind::Int)  ? Rational(v.as_int())
                                                : v.as_fraction());
      }
      rows_of_values.push_back(make_list(std::move(row)));
    }
    const PyValue A = make_list(std::move(rows_of_values));
    // Equal text means equal Fractions, coefficient by coefficient, with no tolerance. The matrix
    // is printed on failure, so that it can be tried alone without replaying the random sequence.
    EXPECT_EQ(show(characteristic_polynomial(A)), rational_faddeev_leverrier(exact)) << py_repr(A);
  }
}

// The result is a pair: the first column, and the number of its sign changes, which is the number
// of roots in the right half plane. For 1, 6, 11, 6 the third entry is (6*11 - 1*6)/6 = 10 and no
// sign changes; for 1, 1, 2, 8 it is (1*2 - 1*8)/1 = -6, so the signs + + - + change twice. A
// negative leading coefficient turns all signs first (-1, 2, -3 gives 1, -2, 3), and leading zeros
// are dropped before the degree is taken.
TEST(RouthArray, FirstColumnAndSignChanges) {
  const struct {
    PyValue coeffs;
    // A std::string and not a pointer, because some rows join their text from pieces at run time
    // and the row has to own the result.
    std::string expected;
  } cases[] = {
      {floats({1, 6, 11, 6}), "([Fraction(1, 1), Fraction(6, 1), Fraction(10, 1), Fraction(6, 1)], 0)"},
      {floats({1, 1, 2, 8}), "([Fraction(1, 1), Fraction(1, 1), Fraction(-6, 1), Fraction(8, 1)], 2)"},
      {floats({1, 7, 11, 6}), "([Fraction(1, 1), Fraction(7, 1), Fraction(71, 7), Fraction(6, 1)], 0)"},
      {floats({1, 2, 3, 4, 5}),
       "([Fraction(1, 1), Fraction(2, 1), Fraction(1, 1), Fraction(-6, 1), Fraction(5, 1)], 2)"},
      {floats({-1, -6, -11, -6}), "([Fraction(1, 1), Fraction(6, 1), Fraction(10, 1), Fraction(6, 1)], 0)"},
      {floats({-1, 2, -3}), "([Fraction(1, 1), Fraction(-2, 1), Fraction(3, 1)], 2)"},
      {floats({0, 0, 2, 3}), "([Fraction(2, 1), Fraction(3, 1)], 0)"},
      {floats({1, -2}), "([Fraction(1, 1), Fraction(-2, 1)], 1)"},
      {floats({2, 4}), "([Fraction(2, 1), Fraction(4, 1)], 0)"},
      {floats({0.1, 0.2}), "([Fraction(1, 10), Fraction(1, 5)], 0)"},
      {floats({1, 0, 4}), kZeroInColumn},
      {floats({1, 1, 1, 1}), kZeroInColumn},
      // A constant coefficient of 0 makes s = 0 a root wherever the column
      // meets its zero: s^3, s^3 + 2s^2 = s^2 (s + 2), s^3 + 2s = s (s^2 +
      // 2), s^2, s^4 + s^3 + s^2 + s.
      {floats({1, 0, 0, 0}), kZeroConstantInColumn},
      {floats({1, 2, 0, 0}), kZeroConstantInColumn},
      {floats({1, 0, 2, 0}), kZeroConstantInColumn},
      {floats({1, 0, 0}), kZeroConstantInColumn},
      {floats({1, 1, 1, 1, 0}), kZeroConstantInColumn},
      // A zero in the column says where it comes from; only roots on or
      // mirrored across the axis (s^4 + s^2 + 1, whose roots are +-1/2 +-
      // i sqrt(3)/2; (s^2 + 1)(s^2 + s + 1)) are named as its cause.
      {floats({1, 0, 1, 0, 1}), kZeroInColumn},
      {floats({1, 1, 2, 1, 1}), kZeroInColumn},
      {floats({1, 0, 2, 1}),
       std::string("Value(\"the polynomial's coefficient of s^2 is 0, a zero in the first column of the Routh array") +
           kNotStableUncounted + "\")"},
      {floats({1, 1, 1, 1, 1}),
       std::string("Value(\"the Routh array has a zero at the start of its row of s^2, in its first column") +
           kNotStableUncounted + "\")"},
      // A zero that ends the column is the constant coefficient: s = 0 is a
      // root. Just off 0 either side the column counts its sign.
      {floats({1, 0}), kZeroAtEnd},
      {floats({1, 2, 0}), kZeroAtEnd},
      {floats({1, 2, 3, 0}), kZeroAtEnd},
      {floats({1, 2, 0.000001}), "([Fraction(1, 1), Fraction(2, 1), Fraction(1, 1000000)], 0)"},
      {floats({1, 2, -0.000001}), "([Fraction(1, 1), Fraction(2, 1), Fraction(-1, 1000000)], 1)"},
      {floats({}), "Value(\"the polynomial needs degree >= 1\")"},
      {floats({7}), "Value(\"the polynomial needs degree >= 1\")"},
      {floats({0, 0, 0}), "Value(\"the polynomial needs degree >= 1\")"},
      {floats({1, std::numeric_limits<double>::infinity()}), "Overflow"},
  };
  for (const auto& c : cases) {
    // Printed before the call: turning the signs or dropping leading zeros in place would alter
    // the caller's list, and only a copy taken beforehand can show it.
    const std::string before = py_repr(c.coeffs);
    // No name is passed for the variable here, so the messages of these rows speak of s; the call
    // after the loop passes its own.
    EXPECT_EQ(show(routh_array(c.coeffs)), c.expected) << before;
    EXPECT_EQ(py_repr(c.coeffs), before) << "the caller's list is left alone";
  }
  // The characteristic polynomial of a matrix names its powers in λ.
  EXPECT_EQ(show(routh_array(floats({1, 0, -3, -2}), "λ")),
            std::string("Value(\"the polynomial's coefficient of λ^2 is 0, a zero in the first column of the Routh "
                        "array") + kNotStableUncounted + "\")");
}

// One row for expect_answers. The rows are filled by position, so the order of the fields matters,
// and outcome stands last because its default lets the solved rows leave it out.
struct Case {
  // Names the procedure for solve, and is also the key by which expect_answers finds the name that
  // starts a refusal message.
  const char* key;
  GivenInputs in;
  std::string values;  // SOLVED: the values as JSON; INVALID_INPUT: the message after the name
  // Only shown when a row fails. It is a plain pointer, so its text must outlive the row; the
  // tables use string literals.
  const char* label;
  const char* outcome = "SOLVED";
};

// Runs the rows in order. A wrong outcome ends the whole call, so the rows after it are not tried,
// while wrong values are reported and the loop goes on. The ASSERT macros leave only this
// function, which must return void for them; the calling test continues after it. For an outcome
// other than SOLVED or INVALID_INPUT only the outcome itself is compared.
void expect_answers(const std::vector<Case>& cases) {
  const Engine& engine = model_engine();
  for (const Case& c : cases) {
    // The comparisons sit on the same lines for all rows, so key and label are attached to each
    // failure. The trace ends with the loop's body, which keeps one row's label off the next.
    SCOPED_TRACE(std::string(c.key) + ": " + c.label);
    Outcome o = solve(engine, c.key, c.in, std::nullopt);
    // This has to stop the row: with another outcome, neither the values nor the message would
    // mean what the branches that follow expect. The message is streamed because it tells why an
    // answer was refused.
    ASSERT_EQ(o.outcome, c.outcome) << o.message;
    if (o.outcome == "SOLVED") {
      // A solved answer carries no message at all, so a remark added to a good answer fails here.
      EXPECT_EQ(o.message, "");
      EXPECT_EQ(values_text(o), c.values);
    } else if (o.outcome == "INVALID_INPUT") {
      // A refusal reads "name: text." with the procedure's own name in front. The name is looked
      // up by key, so the tables hold only the text between the colon and the full stop, and
      // renaming a procedure doesn't touch them.
      const ProcedureSpec* p = find_capability(engine.pack.procedures, c.key);
      // The pointer is read in the next statement, so an unknown key must end the call here.
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(o.message, p->name + ": " + c.values + ".");
    }
  }
}

// Tests the same decision by two ways in: routh_hurwitz takes the coefficients,
// linear_system_stability takes a matrix and goes through its characteristic polynomial. Most
// refusals for a matrix therefore need a wording of their own, in eigenvalues and λ, beside the
// one for a polynomial. The strings are bare messages, without the wrapper of the constants at the
// top.
TEST(LinearStability, AnswersThroughSolve) {
  // Also what a matrix gets when 0 is not an eigenvalue: [[0, 1], [-1, 0]] has λ^2 + 1, whose
  // column starts 1, 0.
  const std::string zero_in_column =
      "the Routh array has a zero in its first column (a root on or symmetric about the imaginary axis): this version "
      "decides regular cases only";
  // Chosen when the column is nonzero down to its last row: 1, 2, 3, 0 has the column 1, 2, 3, 0,
  // where (2*3 - 1*0)/2 = 3.
  const std::string zero_at_end =
      "the Routh array has a zero in its first column: this version decides regular cases only; it is the "
      "polynomial's constant coefficient, so s = 0 is a root: the polynomial is not stable";
  // The matrix form of the message before. [[-1, 0], [0, 0]] has λ^2 + λ, with the column 1, 1, 0,
  // and its zero eigenvalue is named instead of a root s = 0.
  const std::string zero_eigenvalue =
      "the Routh array has a zero in its first column: this version decides regular cases only; it is the "
      "characteristic polynomial's constant coefficient, so λ = 0 is an eigenvalue: the system is not "
      "asymptotically stable";
  // Chosen when the zero comes early and the constant coefficient is 0 as well. For s^3 + 2s^2 the
  // third entry is (2*0 - 1*0)/2 = 0, one row before the end.
  const std::string zero_constant_inside =
      "the Routh array has a zero in its first column (a root on or symmetric about the imaginary axis): this version "
      "decides regular cases only; the polynomial's constant coefficient is 0, so s = 0 is a root: the polynomial is "
      "not stable";
  // The matrix form of the message before. The zero 2x2 matrix has λ^2, whose column meets its
  // zero in the second of three rows.
  const std::string zero_eigenvalue_inside =
      "the Routh array has a zero in its first column (a root on or symmetric about the imaginary axis): this version "
      "decides regular cases only; the characteristic polynomial's constant coefficient is 0, so λ = 0 is an "
      "eigenvalue: the system is not asymptotically stable";
  // In a cubic the second entry of the column is the coefficient of s^2 itself, so for s^3 + 2s +
  // 1 the message can name the missing coefficient.
  const std::string zero_coefficient =
      "the polynomial's coefficient of s^2 is 0, a zero in the first column of the Routh array" +
      std::string(kNotStableUncounted);
  // Here no coefficient is 0; the zero is worked out. For 1, 1, 1, 1, 1 the third entry is (1*1 -
  // 1*1)/1 = 0, so the message names the row and not a coefficient.
  const std::string zero_entry =
      "the Routh array has a zero at the start of its row of s^2, in its first column" + std::string(kNotStableUncounted);
  // Rows beside a refusal move one number slightly to show that only an exact zero is refused:
  // with 1, 0.000001, 2, 1 the third entry is 2 - 1000000 = -999998 and two roots are counted. A
  // leading 0, also -0.0, is refused here, while routh_array called directly drops it. Values are
  // exact until they are written with 12 significant digits: 71/7 becomes 10.1428571429. For the
  // singular matrix the characteristic polynomial ends in 0, which only the last row of the column
  // shows.
  expect_answers({
      {"routh_hurwitz", given({{"coeffs", std::string("1, 6, 11, 6")}}),
       R"({"stable":true,"rhp_roots":0,"first_column":[1.0,6.0,10.0,6.0]})", "worked example"},
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 1, 2, 8]")}}),
       R"({"stable":false,"rhp_roots":2,"first_column":[1.0,1.0,-6.0,8.0]})", "two roots on the right"},
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 7, 11, 6]")}}),
       R"({"stable":true,"rhp_roots":0,"first_column":[1.0,7.0,10.1428571429,6.0]})", "71/7 rounded"},
      {"routh_hurwitz", given({{"coeffs", std::string("[-1, -6, -11, -6]")}}),
       R"({"stable":true,"rhp_roots":0,"first_column":[1.0,6.0,10.0,6.0]})", "negated polynomial"},
      {"routh_hurwitz", given({{"coeffs", std::string("[-1, 2, -3]")}}),
       R"({"stable":false,"rhp_roots":2,"first_column":[1.0,-2.0,3.0]})", "negative leading coefficient"},
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 0, 4]")}}), zero_in_column, "roots on the axis",
       "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 2, 0]")}}), zero_at_end, "root at 0", "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, 2, 3, 0")}}), zero_at_end, "cubic with a root at 0",
       "INVALID_INPUT"},
      // The constant coefficient 0 is named wherever the column meets its
      // zero, also before the last row.
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 2, 0, 0]")}}), zero_constant_inside, "double root at 0",
       "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 0, 2, 0]")}}), zero_constant_inside,
       "roots 0 and +-i sqrt 2", "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 0, 0]")}}), zero_constant_inside, "s^2", "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("[1, 2, 0, 0.000001]")}}),
       R"({"stable":false,"rhp_roots":2,"first_column":[1.0,2.0,-5e-7,1e-6]})", "constant just above 0"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, 2, 3, 0.000001")}}),
       R"({"stable":true,"rhp_roots":0,"first_column":[1.0,2.0,2.9999995,1e-6]})", "constant just above 0"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, 2, 3, -0.000001")}}),
       R"({"stable":false,"rhp_roots":1,"first_column":[1.0,2.0,3.0000005,-1e-6]})", "constant just below 0"},
      // A zero that no root on or across the axis makes: not stable, and
      // its cause named; a coefficient or entry just off 0 either side is
      // counted.
      {"routh_hurwitz", given({{"coeffs", std::string("1, 0, 2, 1")}}), zero_coefficient, "missing s^2",
       "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, 0.000001, 2, 1")}}),
       R"({"stable":false,"rhp_roots":2,"first_column":[1.0,1e-6,-999998.0,1.0]})", "small s^2 coefficient"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, -0.000001, 2, 1")}}),
       R"({"stable":false,"rhp_roots":2,"first_column":[1.0,-1e-6,1000002.0,1.0]})", "small negative s^2 coefficient"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, 1, 1, 1, 1")}}), zero_entry, "fifth roots of unity",
       "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, 1, 1.000001, 1, 1")}}),
       R"({"stable":false,"rhp_roots":2,"first_column":[1.0,1.0,1e-6,-999999.0,1.0]})", "entry just above 0"},
      {"routh_hurwitz", given({{"coeffs", std::string("1, 1, 0.999999, 1, 1")}}),
       R"({"stable":false,"rhp_roots":2,"first_column":[1.0,1.0,-1e-6,1000001.0,1.0]})", "entry just below 0"},
      {"routh_hurwitz", given({{"coeffs", std::string("[0, 1, 2]")}}), "the leading coefficient must not be 0",
       "leading zero", "INVALID_INPUT"},
      {"routh_hurwitz", given({{"coeffs", std::string("[-0.0, 1]")}}), "the leading coefficient must not be 0",
       "leading negative zero", "INVALID_INPUT"},

      {"linear_system_stability", given({{"A", std::string("[[-1, 2, 0], [0, -3, 1], [1, 0, -2]]")}}),
       R"({"stable":true,"unstable_eigenvalues":0,"char_poly":[1.0,6.0,11.0,4.0]})", "worked example"},
      {"linear_system_stability", given({{"A", std::string("[[1, 2], [3, 4]]")}}),
       R"({"stable":false,"unstable_eigenvalues":1,"char_poly":[1.0,-5.0,-2.0]})", "saddle"},
      {"linear_system_stability", given({{"A", std::string("[[-1, 0], [0, -2]]")}}),
       R"({"stable":true,"unstable_eigenvalues":0,"char_poly":[1.0,3.0,2.0]})", "diagonal"},
      {"linear_system_stability", given({{"A", std::string("[[2]]")}}),
       R"({"stable":false,"unstable_eigenvalues":1,"char_poly":[1.0,-2.0]})", "1x1 unstable"},
      {"linear_system_stability", given({{"A", std::string("[[-3]]")}}),
       R"({"stable":true,"unstable_eigenvalues":0,"char_poly":[1.0,3.0]})", "1x1 stable"},
      {"linear_system_stability", given({{"A", std::string("[[0]]")}}),
       "an eigenvalue lies on the imaginary axis: linear stability is not decided by eigenvalue signs", "1x1 zero",
       "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[0, 1], [-1, 0]]")}}), zero_in_column, "center",
       "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[0, 0], [0, 0]]")}}), zero_eigenvalue_inside,
       "zero matrix", "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[0, 1], [0, 0]]")}}), zero_eigenvalue_inside,
       "nilpotent", "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[-2, 0, 0], [0, 0, 1], [0, -1, 0]]")}}),
       zero_in_column, "eigenvalues -2 and +-i", "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[0, 1, 0], [-2, 0, 0], [0, 0, 0]]")}}),
       zero_eigenvalue_inside, "eigenvalues 0 and +-i sqrt 2", "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[-1, 2, 0], [1, -3, 1], [1, 0, -2]]")}}), zero_eigenvalue,
       "singular", "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[-1, 0], [0, 0]]")}}), zero_eigenvalue,
       "eigenvalues -1 and 0", "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[-1, 0], [0, -0.000001]]")}}),
       R"({"stable":true,"unstable_eigenvalues":0,"char_poly":[1.0,1.000001,1e-6]})", "eigenvalue just below 0"},
      {"linear_system_stability", given({{"A", std::string("[[-1, 0], [0, 0.000001]]")}}),
       R"({"stable":false,"unstable_eigenvalues":1,"char_poly":[1.0,0.999999,-1e-6]})", "eigenvalue just above 0"},
      // λ^3 - 3λ - 2: no λ^2, as the eigenvalues 2, -1, -1 sum to 0.
      {"linear_system_stability", given({{"A", std::string("[[2, 0, 0], [0, -1, 0], [0, 0, -1]]")}}),
       "the polynomial's coefficient of λ^2 is 0, a zero in the first column of the Routh array" +
           std::string(kNotStableUncounted),
       "eigenvalues summing to 0", "INVALID_INPUT"},
      {"linear_system_stability", given({{"A", std::string("[[2, 0, 0], [0, -1.000001, 0], [0, 0, -1]]")}}),
       R"({"stable":false,"unstable_eigenvalues":1,"char_poly":[1.0,1e-6,-3.000001,-2.000002]})",
       "eigenvalues summing to just above 0"},
      {"linear_system_stability", given({{"A", std::string("[[1, 2, 3], [4, 5, 6]]")}}),
       "A must be square, of size 1 to 8", "2x3", "INVALID_INPUT"},
  });
}

// The type follows from the trace T, the determinant D and the sign of T^2 - 4D. For [[0, 1], [-2,
// -3]] T = -3, D = 2 and T^2 - 4D = 1, so the eigenvalues are (-3 -+ 1)/2 = -2 and -1, both
// negative: a stable node. Real eigenvalues are listed in ascending order, a complex pair with its
// positive imaginary part first. When T^2 - 4D is 0 the type also depends on whether A is a
// multiple of the identity (a star) or not (a degenerate node).
TEST(PhasePortrait, AnswersThroughSolve) {
  auto A = [](const char* text) { return given({{"A", std::string(text)}}); };
  // Within this test the name rows means this table and hides the helper of that name; the
  // matrices here are text, as a request would type them.
  const struct {
    const char* A;
    // Raw strings with the delimiter j: values such as "unstable star (proper node)" contain a
    // bracket followed by a quote, which would end a plain raw string in the middle.
    const char* values;
  } rows[] = {
      {"[[0, 1], [-2, -3]]",
       R"j({"type":"stable node","stability":"asymptotically stable","lambda1":-2.0,"lambda2":-1.0,"trace":-3.0,"det":2.0})j"},
      {"[[1, 2], [3, 0]]",
       R"j({"type":"saddle","stability":"unstable","lambda1":-2.0,"lambda2":3.0,"trace":1.0,"det":-6.0})j"},
      {"[[1, 1], [-2, -3]]",
       R"j({"type":"saddle","stability":"unstable","lambda1":-2.41421356237,"lambda2":0.414213562373,"trace":-2.0,"det":-1.0})j"},
      {"[[1, -5], [1, 1]]",
       R"j({"type":"unstable spiral","stability":"unstable","lambda1":{"re":1.0,"im":2.2360679775},)j"
       R"j("lambda2":{"re":1.0,"im":-2.2360679775},"trace":2.0,"det":6.0})j"},
      {"[[0, 2], [-2, -3]]",
       R"j({"type":"stable spiral","stability":"asymptotically stable","lambda1":{"re":-1.5,"im":1.32287565553},)j"
       R"j("lambda2":{"re":-1.5,"im":-1.32287565553},"trace":-3.0,"det":4.0})j"},
      {"[[0, 1], [-1, 0]]",
       R"j({"type":"center","stability":"stable (not asymptotically)","lambda1":{"re":0.0,"im":1.0},)j"
       R"j("lambda2":{"re":0.0,"im":-1.0},"trace":0.0,"det":1.0})j"},
      {"[[2, 0], [0, 2]]",
       R"j({"type":"unstable star (proper node)","stability":"unstable","lambda1":2.0,"lambda2":2.0,"trace":4.0,"det":4.0})j"},
      {"[[-1, 1], [0, -1]]",
       R"j({"type":"stable degenerate node","stability":"asymptotically stable","lambda1":-1.0,"lambda2":-1.0,)j"
       R"j("trace":-2.0,"det":1.0})j"},
      {"[[1, 0], [0, 0]]",
       R"j({"type":"degenerate (line of equilibria)","stability":"unstable","lambda1":0.0,"lambda2":1.0,"trace":1.0,"det":0.0})j"},
      {"[[-1, 0], [0, 0]]",
       R"j({"type":"degenerate (line of equilibria)","stability":"stable (not asymptotically)","lambda1":-1.0,)j"
       R"j("lambda2":0.0,"trace":-1.0,"det":0.0})j"},
      {"[[0, 1], [0, 0]]",
       R"j({"type":"degenerate (shear)","stability":"unstable","lambda1":0.0,"lambda2":0.0,"trace":0.0,"det":0.0})j"},
      {"[[0, 0], [0, 0]]",
       R"j({"type":"degenerate (every point an equilibrium)","stability":"stable (not asymptotically)","lambda1":0.0,)j"
       R"j("lambda2":0.0,"trace":0.0,"det":0.0})j"},
      // The exact discriminant is 0 and A is scalar: the eigenvalue is real and
      // repeated, as the type says. The float trace and determinant gave the
      // complex pair 0.1 +- 9.12506037497e-10i, and -935.784 +- 4.72e-6i.
      {"[[0.1, 0], [0, 0.1]]",
       R"j({"type":"unstable star (proper node)","stability":"unstable","lambda1":0.1,"lambda2":0.1,)j"
       R"j("trace":0.2,"det":0.01})j"},
      {"[[-935.784, 0], [0, -935.784]]",
       R"j({"type":"stable star (proper node)","stability":"asymptotically stable","lambda1":-935.784,)j"
       R"j("lambda2":-935.784,"trace":-1871.568,"det":875691.694656})j"},
      // A real pair next to the repeated root keeps the digits of the exact
      // discriminant 4e-14 (the rounded determinant 1.0 gave 0.99999990004
      // and 1.00000009996), and the determinant those that put T^2 - 4D on
      // its side: 2 and 1 would write a repeated root.
      {"[[1, 1e-7], [1e-7, 1]]",
       R"j({"type":"unstable node","stability":"unstable","lambda1":0.9999999,"lambda2":1.0000001,)j"
       R"j("trace":2.0,"det":0.99999999999999})j"},
  };
  // The table is copied into Case rows so that the refusals can be added to the same list and run
  // by one call.
  std::vector<Case> cases;
  // The matrix text serves as the label too. Both are literals, so the pointers kept in the rows
  // stay valid after the loop.
  for (const auto& row : rows) cases.push_back({"phase_portrait_2x2", A(row.A), row.values, row.A});
  // Shape is checked for rows and columns alike: 2x3, 3x3 and 1x2 get the same refusal, whether
  // the matrix is too large or too small.
  cases.push_back({"phase_portrait_2x2", A("[[1, 2, 3], [3, 0, 1]]"), "A must be a 2x2 matrix", "2x3", "INVALID_INPUT"});
  cases.push_back({"phase_portrait_2x2", A("[[1, 2, 3], [3, 0, 1], [1, 1, 1]]"), "A must be a 2x2 matrix", "3x3",
                   "INVALID_INPUT"});
  cases.push_back({"phase_portrait_2x2", A("[[1, 2]]"), "A must be a 2x2 matrix", "1x2", "INVALID_INPUT"});
  // A determinant beyond the doubles (the runtime's Overflow, an internal
  // error).
  cases.push_back({"phase_portrait_2x2", A("[[0, -1.7e308], [-2, -3]]"), kNotFinite, "det -3.4e308", "INVALID_INPUT"});
  expect_answers(cases);
  // expect_answers looks at the named values and the message only, so the single main value needs
  // a check of its own: 0 + -3 = -3, compared as a number.
  EXPECT_EQ(solve(model_engine(), "phase_portrait_2x2", A("[[0, 1], [-2, -3]]"), std::nullopt).value, -3.0)
      << "the trace is the main value";
}

// Both responses belong to a y'' + b y' + c y with a system at rest before. For a = 1, b = 2, c =
// 5 the roots are -1 +- 2i; at t = 1 the step response is (1 - e^-1 (cos 2 + sin(2)/2))/5 =
// 0.197167... and the impulse response e^-1 sin(2)/2 = 0.167255... The final value 1/c is written
// only for a stable equation, so the undamped, unstable and saddle rows have no such output.
TEST(LinearResponses, AnswersThroughSolve) {
  // All four inputs go in as doubles, also the tiny ones, so the rows near the limits of the
  // double range get just the value the literal has.
  auto abct = [](double a, double b, double c, double t) { return given({{"a", a}, {"b", b}, {"c", c}, {"t", t}}); };
  const std::string cancelled = "the result is lost to cancellation between large terms (ill-conditioned inputs)";
  // The step response needs c != 0, as its level is 1/c; the impulse response doesn't, and c = 0
  // gives (1 - e^-2)/2 = 0.432332... For early times the expected digits can be checked by the
  // first terms of the series: with a = 1, b = 2 and t = 0.001, t^2/2 - t^3/3 = 5e-7 - 3.333e-10 =
  // 4.99667e-7. The overflow rows expect a refusal, not an infinity, with one wording for 1/c and
  // another for an exponent that is too large.
  expect_answers({
      {"ode_step_response", abct(1, 2, 5, 1), R"({"y":0.197167190211,"final_value":0.2})", "worked example"},
      {"ode_step_response", abct(1, 3, 5, 1), R"({"y":0.163689229928,"final_value":0.2})", "b = 3"},
      {"ode_step_response", abct(1, 2, 6, 1), R"({"y":0.182940915459,"final_value":0.166666666667})", "c = 6"},
      {"ode_step_response", abct(1, 2, 5, 0), R"({"y":0.0,"final_value":0.2})", "t = 0"},
      // 1/c and the free motion from -1/c cancel to the 0 they are exactly.
      {"ode_step_response", abct(1, 2, 1e-6, 0), R"({"y":0.0,"final_value":1000000.0})", "t = 0 with a tiny c"},
      {"ode_step_response", abct(1, 0, 4, 1), R"({"y":0.354036709137})", "undamped: no final value"},
      {"ode_step_response", abct(1, -1, 2, 1), R"({"y":0.599763613359})", "unstable"},
      {"ode_step_response", abct(1, 2, -3, 1), R"({"y":0.350386046145})", "saddle"},
      {"ode_step_response", abct(-1, -2, -5, 1), R"({"y":-0.197167190211,"final_value":-0.2})", "all negated"},
      {"ode_step_response", abct(1, 2, 1, 1), R"({"y":0.264241117657,"final_value":1.0})", "critically damped"},
      {"ode_step_response", abct(1, 3, 2, 1), R"({"y":0.199788200447,"final_value":0.5})", "overdamped"},
      // Early on 1/c and the free motion cancel: y from the series in t
      // (50-digit references).
      {"ode_step_response", abct(5, 0, 1, 1), R"({"y":0.09834440485})", "undamped, 1 - cos cancels"},
      {"ode_step_response", abct(4, 5, 4, 0.25), R"({"y":0.00702259614352,"final_value":0.25})", "early, damped"},
      {"ode_step_response", abct(1, 2, 5, 0.001), R"({"y":4.996666251e-7,"final_value":0.2})", "t^2/(2a) early"},
      {"ode_step_response", abct(1, 2, 1, 1e-6), R"({"y":4.99999666667e-13,"final_value":1.0})",
       "critically damped, very early"},
      // Stability from the signs of a, b and c: c/a underflows to 0 here.
      {"ode_step_response", abct(-1e150, -1, -1.7002971744525245e-300, 0.5),
       R"({"y":-1.25e-151,"final_value":-5.8813248356e+299})", "c/a below the doubles"},
      {"ode_step_response", abct(5, 2.3266794492608007e-50, 5e-324, 0.5), "the result is not finite (it overflows)",
       "stable, with 1/c beyond the doubles", "INVALID_INPUT"},
      {"ode_step_response", abct(1, 2, 0, 1), "needs a != 0, c != 0 and t >= 0", "c = 0", "INVALID_INPUT"},
      {"ode_step_response", abct(0, 2, 5, 1), "needs a != 0, c != 0 and t >= 0", "a = 0", "INVALID_INPUT"},
      {"ode_step_response", abct(1, 2, 5, -1), "needs a != 0, c != 0 and t >= 0", "t < 0", "INVALID_INPUT"},

      {"ode_impulse_response", abct(1, 2, 5, 1), R"({"h":0.16725591462})", "worked example"},
      {"ode_impulse_response", abct(1, 3, 5, 1), R"({"h":0.134037604823})", "b = 3"},
      {"ode_impulse_response", abct(1, 2, 6, 1), R"({"h":0.129436508088})", "c = 6"},
      {"ode_impulse_response", abct(1, 2, 5, 0), R"({"h":0.0})", "t = 0"},
      {"ode_impulse_response", abct(-1, -2, -5, 1), R"({"h":-0.16725591462})", "all negated"},
      {"ode_impulse_response", abct(1, 2, 1, 1), R"({"h":0.367879441171})", "critically damped"},
      {"ode_impulse_response", abct(1, 3, 2, 1), R"({"h":0.232544157935})", "overdamped"},
      {"ode_impulse_response", abct(1, 2, 0, 1), R"({"h":0.432332358382})", "c = 0 is accepted"},
      {"ode_impulse_response", abct(1, 2, 5, -1), "needs a != 0 and t >= 0", "t < 0", "INVALID_INPUT"},
      {"ode_impulse_response", abct(1, -2, 5, 1000), "the result overflows (exponent too large)",
       "unstable at a large time", "INVALID_INPUT"},
  });
}

// Covers the transform, its time shift, the inverse transform and the solution of a linear system.
// The worked examples of the last two share a number: (s + 3)/(s^2 + 3s + 2) at t = 1 and the
// first component for [[0, 1], [-2, -3]] from x0 = (1, 0) are both 2/e - 1/e^2 = 0.600423...,
// found by different procedures.
TEST(LaplaceTransforms, AnswersThroughSolve) {
  // The function goes in as text and the point s as a double; the two helpers after it do the same
  // for the delay c and for the time t.
  auto fs = [](const char* f, double s) { return given({{"f", std::string(f)}, {"s", s}}); };
  auto fcs = [](const char* f, double c, double s) { return given({{"f", std::string(f)}, {"c", c}, {"s", s}}); };
  auto Ft = [](const char* F, double t) { return given({{"F", std::string(F)}, {"t", t}}); };
  // A transform is written with its abscissa sigma and refused unless s > sigma: t^2 exp(3t) at s
  // = 5 gives 2/(5 - 3)^3 = 0.25, at s = 3 exp(3t) is refused. In the time shift G is the
  // transform itself and F is e^(-cs) G. Results too small become 0.0, results too large are
  // refused. The inverse lists each distinct pole once, real ones first in ascending order, then
  // complex pairs. In the system rows x1 repeats the first component of x.
  expect_answers({
      {"laplace_transform", fs("t^2*exp(3*t)", 5), R"({"F":0.25,"sigma":3.0})", "worked example"},
      {"laplace_transform", fs("t^2 e^(4t)", 5), R"({"F":2.0,"sigma":4.0})", "check question"},
      {"laplace_transform", fs("sin(2t)", 1), R"({"F":0.4,"sigma":0.0})", "a conjugate pair sums to a real value"},
      {"laplace_transform", fs("sin(3t)", 1), R"({"F":0.3,"sigma":0.0})", "sin(3t)"},
      {"laplace_transform", fs("exp(-2t)", -1), R"({"F":1.0,"sigma":-2.0})", "s may be negative"},
      // c e^-t at s = 1 is c/2 exactly: at the half unit of its twelfth digit
      // (0.1234567890125, whose nearest double lies below it), 1e-16 either
      // side of it, within the doubles' bound of their rounding, and 1e-14
      // beyond it.
      {"laplace_transform", fs("0.246913578025*exp(-t)", 1), R"({"F":0.123456789012,"sigma":-1.0})",
       "on the half unit"},
      {"laplace_transform", fs("0.2469135780250002*exp(-t)", 1), R"({"F":0.123456789013,"sigma":-1.0})",
       "1e-16 above it"},
      {"laplace_transform", fs("0.2469135780249998*exp(-t)", 1), R"({"F":0.123456789012,"sigma":-1.0})",
       "1e-16 below it"},
      {"laplace_transform", fs("0.24691357802502*exp(-t)", 1), R"({"F":0.123456789013,"sigma":-1.0})",
       "1e-14 above it"},
      {"laplace_transform", fs("1", 3), R"({"F":0.333333333333,"sigma":0.0})", "rounded to 12 digits"},
      // Powers of t up to the declared 12 read as typed (t^9 to t^12 were
      // "only small rational exponents are allowed").
      {"laplace_transform", fs("t^12", 2), R"({"F":58471.875,"sigma":0.0})", "12!/2^13"},
      {"laplace_transform", fs("t^13", 2), "powers of t up to 12 are supported", "t^13", "INVALID_INPUT"},
      {"laplace_transform", fs("t^2*exp(3*t)", 1e300), R"({"F":0.0,"sigma":3.0})", "2/(s - 3)^3 underflows"},
      {"laplace_transform", fs("exp(3t)", 2), "the transform exists only for s > 3", "left of the abscissa",
       "INVALID_INPUT"},
      {"laplace_transform", fs("exp(3t)", 3), "the transform exists only for s > 3", "on the abscissa",
       "INVALID_INPUT"},
      {"laplace_transform", fs("exp(-2t)", -3), "the transform exists only for s > -2", "negative abscissa",
       "INVALID_INPUT"},
      {"laplace_transform", fs("exp(t/2)", 0), "the transform exists only for s > 0.5", "abscissa 0.5",
       "INVALID_INPUT"},
      // The abscissa with the digits that tell it from s.
      {"laplace_transform", fs("exp(2.0000001*t)", 2), "the transform exists only for s > 2.0000001",
       "just left of the abscissa", "INVALID_INPUT"},
      {"laplace_transform", fs("exp(3t)", 2.9999999), "the transform exists only for s > 3", "s just below 3",
       "INVALID_INPUT"},
      {"laplace_transform", fs("exp(2.0000001*t)", 2.0000002), R"({"F":10000000.0,"sigma":2.0000001})",
       "just right of the abscissa"},
      {"laplace_transform", fs("log(t)", 2), "supported: sums of c t^n e^{a t} sin/cos/sinh/cosh(b t)",
       "the helper's refusal", "INVALID_INPUT"},
      {"laplace_transform", fs("t - t", 2), "the function is identically zero", "no terms", "INVALID_INPUT"},

      {"laplace_time_shift", fcs("t", 2, 1), R"({"F":0.135335283237,"G":1.0})", "worked example"},
      {"laplace_time_shift", fcs("t", 3, 1), R"({"F":0.0497870683679,"G":1.0})", "c = 3"},
      {"laplace_time_shift", fcs("t", 0, 1), R"({"F":1.0,"G":1.0})", "no delay"},
      {"laplace_time_shift", fcs("1", 1000, 1), R"({"F":0.0,"G":1.0})", "the exponential underflows"},
      {"laplace_time_shift", fcs("log(t)", -2, 1), "the delay c must be >= 0", "the delay before f",
       "INVALID_INPUT"},
      {"laplace_time_shift", fcs("exp(3t)", 1, 2), "the transform exists only for s > 3", "left of the abscissa",
       "INVALID_INPUT"},
      // e^(-cs) and 1/s^2 beyond the double range: input errors (the first was
      // an internal error, the runtime's Overflow; the second a division by
      // zero); 1/s^3 below it is 0.0 (it was the runtime's Overflow of s^3).
      {"laplace_time_shift", fcs("exp(-5t)", 1000, -1), kNotFinite, "e^(-cs) overflows", "INVALID_INPUT"},
      {"laplace_time_shift", fcs("t", 2, 1e-300), kNotFinite, "1/s^2 overflows", "INVALID_INPUT"},
      {"laplace_time_shift", fcs("t", 2, 1e300), R"({"F":0.0,"G":0.0})", "1/s^2 underflows"},

      {"inverse_laplace_transform", Ft("(s + 3)/(s^2 + 3s + 2)", 1), R"({"f":0.600423599106,"poles":[-2.0,-1.0]})",
       "worked example, 2/e - 1/e^2"},
      {"inverse_laplace_transform", Ft("1/(s^2 + 4)", 2),
       R"({"f":-0.378401247654,"poles":[{"re":0.0,"im":2.0},{"re":0.0,"im":-2.0}]})", "sin(4)/2"},
      {"inverse_laplace_transform", Ft("1/(s + 1)^2", 1), R"({"f":0.367879441171,"poles":[-1.0]})", "double pole"},
      {"inverse_laplace_transform", Ft("s^2/(s + 1)", 1),
       "F(s) must be strictly proper (degree of numerator < degree of denominator)", "improper", "INVALID_INPUT"},
      {"inverse_laplace_transform", Ft("1/(s + 1)", -1), "t must be >= 0", "negative time", "INVALID_INPUT"},
      // Texts within the declared 200 characters and degree 10: the first was
      // "expression too complex", the second "only small rational exponents
      // are allowed", the third "denominators up to degree 10 are supported"
      // (its fractions over the product of their denominators, s^55).
      {"inverse_laplace_transform",
       Ft("(-s^5 + 9*s^4 - 5*s^3 - 4*s^2 - 5*s + 5)/((s - (-5/2))*(s - (-3/1))*(s^2 + (2)*s + 11)*(s - (5/1))*"
          "(s - (3/2))*(s - (-4))^2)",
          6),
       R"({"f":23968973351.5,"poles":[-4.0,-3.0,-2.5,1.5,5.0,{"re":-1.0,"im":3.16227766017},)"
       R"({"re":-1.0,"im":-3.16227766017}]})",
       "124 characters, degree 8"},
      {"inverse_laplace_transform", Ft("1/(s^10 + 1)", 1),
       R"({"f":2.75573192239e-6,"poles":[{"re":-0.951056516295,"im":0.309016994375},)"
       R"({"re":-0.951056516295,"im":-0.309016994375},{"re":-0.587785252292,"im":0.809016994375},)"
       R"({"re":-0.587785252292,"im":-0.809016994375},{"re":0.0,"im":1.0},{"re":0.0,"im":-1.0},)"
       R"({"re":0.587785252292,"im":0.809016994375},{"re":0.587785252292,"im":-0.809016994375},)"
       R"({"re":0.951056516295,"im":0.309016994375},{"re":0.951056516295,"im":-0.309016994375}]})",
       "s^10 typed, t^9/9! - t^19/19! + ..."},
      {"inverse_laplace_transform", Ft("1/s + 1/s^2 + 1/s^3 + 1/s^4 + 1/s^5 + 1/s^6 + 1/s^7 + 1/s^8 + 1/s^9 + 1/s^10", 1),
       R"({"f":2.71828152557,"poles":[0.0]})", "partial fractions over their common denominator s^10"},
      {"inverse_laplace_transform", Ft("1/(s^10 + 1)^2", 1), "denominators up to degree 10 are supported",
       "degree 20", "INVALID_INPUT"},

      {"linear_system_solution",
       given({{"A", std::string("[[0, 1], [-2, -3]]")}, {"x0", std::string("1, 0")}, {"t", 1.0}}),
       R"({"x":[0.600423599106,-0.46508831587],"x1":0.600423599106})", "worked example"},
      {"linear_system_solution",
       given({{"A", std::string("[[0, 1], [-2, -3]]")}, {"x0", std::string("[1, 0, 2]")}, {"t", 1.0}}),
       "x0 needs one entry per row of A", "x0 too long", "INVALID_INPUT"},
      {"linear_system_solution",
       given({{"A", std::string("[[0, 0], [0, 0]]")}, {"x0", std::string("[1, 0]")}, {"t", 1.0}}),
       R"({"x":[1.0,0.0],"x1":1.0})", "an exactly zero component: nothing cancels"},
      {"linear_system_solution",
       given({{"A", std::string("[[0, 1], [-2, -3]]")}, {"x0", std::string("[1, 0]")}, {"t", 0.0}}),
       R"({"x":[1.0,0.0],"x1":1.0})", "t = 0 gives x0 exactly"},
      // A component tiny beside the others is worked out from the inputs as
      // typed: sin t of t = 3.141592653589793 (the double 1.2246e-16 from
      // pi, the decimal 2.3846e-16), -2t + 3t^2 of t = 1e-17, and 5e-324
      // times 1 - 0 of t = 5e-324 (its double 4.94e-324).
      {"linear_system_solution",
       given({{"A", std::string("[[0, 1], [-1, 0]]")}, {"x0", std::string("[0, 1]")}, {"t", 3.141592653589793}}),
       R"({"x":[2.38462643383e-16,-1.0],"x1":2.38462643383e-16})", "sin(pi) of the decimal typed"},
      {"linear_system_solution",
       given({{"A", std::string("[[0, 1], [-2, -3]]")}, {"x0", std::string("[1, 0]")}, {"t", std::string("1e-17")}}),
       R"({"x":[1.0,-2e-17],"x1":1.0})", "a short time"},
      {"linear_system_solution",
       given({{"A", std::string("[[0, 1], [-2, -3]]")}, {"x0", std::string("[1, 0]")}, {"t", std::string("5e-324")}}),
       R"({"x":[1.0,-1e-323],"x1":1.0})", "a subnormal time"},
      {"linear_system_solution",
       given({{"A", std::string("[[0, 1], [-2, -3]]")}, {"x0", std::string("[1, 0]")}, {"t", std::string("1")}}),
       R"({"x":[0.600423599106,-0.46508831587],"x1":0.600423599106})", "the worked example"},
      {"linear_system_solution",
       given({{"A", std::string("[[0, 0], [0, 0]]")}, {"x0", std::string("[0, 0]")}, {"t", 1.0}}),
       R"({"x":[0.0,0.0],"x1":0.0})", "the zero state"},
      {"linear_system_solution",
       given({{"A", std::string("[[1, 2, 3], [4, 5, 6]]")}, {"x0", std::string("[1, 0]")}, {"t", 1.0}}),
       "A must be square, of size 1 to 6", "not square", "INVALID_INPUT"},
  });
}

// Poles and residues are parallel lists. For (s + 3)/((s + 1)(s + 2)) the residue at -2 is (-2 +
// 3)/(-2 + 1) = -1 and at -1 it is (-1 + 3)/(-1 + 2) = 2. Real poles come first in ascending
// order, then complex pairs with the positive imaginary part first, and the residues of such a
// pair are conjugates of each other.
TEST(PartialFractions, AnswersThroughSolveWithTheirCheck) {
  auto F = [](const char* text) { return given({{"F", std::string(text)}}); };
  // Judged after common factors are divided out and for F as a whole: one double pole beside
  // simple ones is enough for the refusal.
  const std::string repeated = "repeated poles: this capability lists simple poles only (use the inverse transform)";
  const std::string improper = "F(s) must be strictly proper (degree of numerator < degree of denominator)";
  // count is the number of poles after reduction: (s + 1)/(s^2 + 3s + 2) is 1/(s + 2), so one pole
  // is listed and not two. The order of the refusals shows as well: pi*s^2 is both improper and
  // not rational in its coefficients, and the message is about the coefficients. A constant such
  // as 5 counts as improper because both degrees are 0, while 0 has a message of its own.
  expect_answers({
      {"partial_fraction_residues", F("(s + 3)/(s^2 + 3s + 2)"), R"({"poles":[-2.0,-1.0],"residues":[-1.0,2.0],"count":2})",
       "worked example"},
      {"partial_fraction_residues", F("(s + 4)/(s^2 + 3s + 2)"), R"({"poles":[-2.0,-1.0],"residues":[-2.0,3.0],"count":2})",
       "check question"},
      {"partial_fraction_residues", F("(s + 3)/(s^2 + 3s + 3)"),
       R"({"poles":[{"re":-1.5,"im":0.866025403784},{"re":-1.5,"im":-0.866025403784}],)"
       R"("residues":[{"re":0.5,"im":-0.866025403784},{"re":0.5,"im":0.866025403784}],"count":2})",
       "complex pair, positive imaginary part first"},
      {"partial_fraction_residues", F("1/s"), R"({"poles":[0.0],"residues":[1.0],"count":1})", "pole at 0"},
      {"partial_fraction_residues", F("(s + 1)/(s^2 + 3s + 2)"), R"({"poles":[-2.0],"residues":[1.0],"count":1})",
       "common factor divided out"},
      {"partial_fraction_residues", F("1/((s - 1)(s^2 + 1))"),
       R"({"poles":[1.0,{"re":0.0,"im":1.0},{"re":0.0,"im":-1.0}],)"
       R"("residues":[0.5,{"re":-0.25,"im":0.25},{"re":-0.25,"im":-0.25}],"count":3})",
       "real poles before complex ones"},
      // Its poles are the first fixed test point of the check: another point
      // stands in there, so the answer passes its own check.
      {"partial_fraction_residues", F("1/(s^2 - 0.74s + 3.785)"),
       R"({"poles":[{"re":0.37,"im":1.91},{"re":0.37,"im":-1.91}],)"
       R"("residues":[{"re":0.0,"im":-0.261780104712},{"re":0.0,"im":0.261780104712}],"count":2})",
       "a pole on a test point"},
      // The fractions cancel to a much smaller F at the check's points: the
      // 12-digit answer passes all the same.
      {"partial_fraction_residues", F("1/((s + 1)(s + 2)(s + 3)(s + 4)(s + 5))"),
       R"({"poles":[-5.0,-4.0,-3.0,-2.0,-1.0],)"
       R"("residues":[0.0416666666667,-0.166666666667,0.25,-0.166666666667,0.0416666666667],"count":5})",
       "five poles"},
      {"partial_fraction_residues", F("1/(s^3*s^3 + 1)"),
       R"({"poles":[{"re":-0.866025403784,"im":0.5},{"re":-0.866025403784,"im":-0.5},{"re":0.0,"im":1.0},)"
       R"({"re":0.0,"im":-1.0},{"re":0.866025403784,"im":0.5},{"re":0.866025403784,"im":-0.5}],)"
       R"("residues":[{"re":0.144337567297,"im":-0.0833333333333},{"re":0.144337567297,"im":0.0833333333333},)"
       R"({"re":0.0,"im":-0.166666666667},{"re":0.0,"im":0.166666666667},)"
       R"({"re":-0.144337567297,"im":-0.0833333333333},{"re":-0.144337567297,"im":0.0833333333333}],"count":6})",
       "six poles on the unit circle"},
      // 124 characters and degree 8 (this was "expression too complex"):
      // read, then refused for its double pole as any such F.
      {"partial_fraction_residues",
       F("(-s^5 + 9*s^4 - 5*s^3 - 4*s^2 - 5*s + 5)/((s - (-5/2))*(s - (-3/1))*(s^2 + (2)*s + 11)*(s - (5/1))*"
         "(s - (3/2))*(s - (-4))^2)"),
       repeated, "124 characters with a double pole", "INVALID_INPUT"},
      {"partial_fraction_residues", F("1/(s^10 - 1)"),
       R"({"poles":[-1.0,1.0,{"re":-0.809016994375,"im":0.587785252292},{"re":-0.809016994375,"im":-0.587785252292},)"
       R"({"re":-0.309016994375,"im":0.951056516295},{"re":-0.309016994375,"im":-0.951056516295},)"
       R"({"re":0.309016994375,"im":0.951056516295},{"re":0.309016994375,"im":-0.951056516295},)"
       R"({"re":0.809016994375,"im":0.587785252292},{"re":0.809016994375,"im":-0.587785252292}],)"
       R"("residues":[-0.1,0.1,{"re":-0.0809016994375,"im":0.0587785252292},{"re":-0.0809016994375,"im":-0.0587785252292},)"
       R"({"re":-0.0309016994375,"im":0.0951056516295},{"re":-0.0309016994375,"im":-0.0951056516295},)"
       R"({"re":0.0309016994375,"im":0.0951056516295},{"re":0.0309016994375,"im":-0.0951056516295},)"
       R"({"re":0.0809016994375,"im":0.0587785252292},{"re":0.0809016994375,"im":-0.0587785252292}],"count":10})",
       "s^10 typed (was only small rational exponents are allowed)"},
      {"partial_fraction_residues", F("1/(s + 1)^2"), repeated, "double pole", "INVALID_INPUT"},
      {"partial_fraction_residues", F("1/(s^3 + 4s^2 + 5s + 2)"), repeated, "a double pole beside a simple one",
       "INVALID_INPUT"},
      {"partial_fraction_residues", F("0"), "F(s) is zero", "zero", "INVALID_INPUT"},
      {"partial_fraction_residues", F("5"), improper, "a constant", "INVALID_INPUT"},
      {"partial_fraction_residues", F("s/(s + 1)"), improper, "equal degrees", "INVALID_INPUT"},
      {"partial_fraction_residues", F("exp(-s)/(s + 1)"), "F(s) must be a rational function of s", "a delay",
       "INVALID_INPUT"},
      {"partial_fraction_residues", F("1/(s^2 + pi)"), "F(s) must be a rational function of s",
       "an irrational denominator is not split", "INVALID_INPUT"},
      {"partial_fraction_residues", F("pi*s^2"), "F(s) needs rational coefficients", "before properness",
       "INVALID_INPUT"},
  });
}

// The check compares the partial-fraction sum with F at fixed points; an
// answer with a wrong residue, a missing pole or a NaN is never accepted.
TEST(PartialFractions, CheckRefusesWrongAnswers) {
  // The check is called directly with outputs made up by hand, so it meets wrong answers that
  // would not come out of solve. It returns a number: 0.0 for agreement, larger for a worse
  // answer.
  const PyValue inputs = make_dict({{make_str("F"), make_str("(s + 3)/(s^2 + 3s + 2)")}});
  // count is passed separately from the lists, so that a row can make it disagree with them.
  auto outputs = [](PyValue poles, PyValue residues, int64_t count) {
    return make_dict({{make_str("poles"), std::move(poles)},
                      {make_str("residues"), std::move(residues)},
                      {make_str("count"), make_int(count)}});
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The right answer must give exactly 0.0, which makes it the baseline for the wrong ones that
  // follow.
  EXPECT_EQ(show(check_partial_fractions(inputs, outputs(floats({-2, -1}), floats({-1, 2}), 2))), "0.0");
  // A residue wrong by 0.001 changes the sum by 0.001/(s + 1). Only a lower bound is tested, since
  // the size of the error depends on the points at which the check compares.
  EXPECT_GT(check_partial_fractions(inputs, outputs(floats({-2, -1}), floats({-1, 2.001}), 2))->as_float(), 1e-9);
  // Both lists are short by one and count agrees with them, so only the comparison of the sum with
  // F can notice the pole that is gone.
  EXPECT_GT(check_partial_fractions(inputs, outputs(floats({-2}), floats({-1}), 1))->as_float(), 1e-9) << "missing pole";
  // Poles and residues are right and only count is wrong: the expected value equals (3 - 2)/3. A
  // claimed count thus matters even when the sum agrees with F.
  EXPECT_EQ(show(check_partial_fractions(inputs, outputs(floats({-2, -1}), floats({-1, 2}), 3))), "0.3333333333333333")
      << "a count that is not the number of poles";
  // A comparison with NaN is false, so a NaN handed back as the error would slip past a test of
  // the form "error > limit". The check has to turn it into an ordinary number, here 1.0.
  EXPECT_EQ(show(check_partial_fractions(inputs, outputs(floats({-2, -1}), floats({nan, 2}), 2))), "1.0")
      << "a NaN residue";
  // Where the fractions cancel, a residue wrong in its seventh digit is still
  // refused.
  const PyValue five = make_dict({{make_str("F"), make_str("1/((s + 1)(s + 2)(s + 3)(s + 4)(s + 5))")}});
  // The residues in the next calls follow this order. At -5 the other factors are -4, -3, -2 and
  // -1, with product 24, hence 1/24; at -4 they give -6, hence -1/6; at -3 they give 4, hence
  // 0.25.
  const PyValue five_poles = floats({-5, -4, -3, -2, -1});
  // 1/24 and 1/6 have no exact double, and the fractions cancel strongly at the points compared,
  // yet the result must be exactly 0.0: differences of the size of rounding must not be reported
  // as an error.
  EXPECT_EQ(show(check_partial_fractions(
                five, outputs(five_poles, floats({1 / 24.0, -1 / 6.0, 0.25, -1 / 6.0, 1 / 24.0}), 5))),
            "0.0");
  // The middle residue is off by 1e-7 and nothing else is changed. Together with the call before,
  // this holds the allowance for cancellation between two sides: wide enough for rounding, too
  // narrow for a wrong digit.
  EXPECT_GT(check_partial_fractions(
                five, outputs(five_poles, floats({1 / 24.0, -1 / 6.0, 0.2500001, -1 / 6.0, 1 / 24.0}), 5))
                ->as_float(),
            1e-9);
  // The outputs are right, so the missing F is the only thing that can fail. It comes back as an
  // error, with the key in quotes as Python prints it, and not as a number that could be taken for
  // a verdict.
  EXPECT_EQ(show(check_partial_fractions(make_dict({}), outputs(floats({-2, -1}), floats({-1, 2}), 2))),
            "Key(\"'F'\")");
}

// The value is the integral over u from 0 to t of f(u) g(t - u). It is found numerically, so
// besides unreadable input the table needs rows for too much work, for a point where a function is
// undefined and for an integral that doesn't settle.
TEST(Convolution, AnswersThroughSolve) {
  // Both functions go in as text in the variable t, the upper limit as a double.
  auto fgt = [](const char* f, const char* g, double t) {
    return given({{"f", std::string(f)}, {"g", std::string(g)}, {"t", t}});
  };
  // At t = 0 the interval is empty and the answer is 0.0 even for "x" and "y", which are unknown
  // names; with t = 1 the name x is refused. The functions are evaluated over the whole interval,
  // so with t = 1 sqrt(t - 0.5) meets arguments below 0.5, and 1/(t - 0.5) has its pole inside. By
  // hand, the first row is (0.909297 + 0.416147 + 0.135335)/2 = 0.730390.
  expect_answers({
      {"convolution_integral", fgt("exp(-t)", "sin(t)", 2), R"({"value":0.730389773305})",
       "worked example, (sin 2 - cos 2 + e^-2)/2"},
      {"convolution_integral", fgt("1", "1", 1.7), R"({"value":1.7})", "1 * 1 = t"},
      {"convolution_integral", fgt("x", "y", 0), R"({"value":0.0})", "t = 0 reads neither function"},
      {"convolution_integral", fgt("exp(-t)", "sin(t)", -1), "t must be >= 0", "negative time", "INVALID_INPUT"},
      // Over [0, 1e308] the oscillation of sin(t) takes some 1e306 panels.
      {"convolution_integral", fgt("exp(-t)", "sin(t)", 1e308),
       "the convolution integral takes more work than one answer allows", "t = 1e308", "INVALID_INPUT"},
      {"convolution_integral", fgt("x", "sin(t)", 1), "cannot read the expression 'x': unknown name: x",
       "another variable", "INVALID_INPUT"},
      {"convolution_integral", fgt("1", "sqrt(t - 0.5)", 1), "the expression is not defined there (ValueError)",
       "undefined at a node", "INVALID_INPUT"},
      {"convolution_integral", fgt("1", "1/(t - 0.5)", 1), "the convolution integral did not converge",
       "a pole inside [0, t]", "INVALID_INPUT"},
      // Values next to a half unit of the twelfth digit, closer than the
      // doubles' bound of their rounding, take their digits from the sum
      // worked out wide: 0.3747378214925044 and -0.0212019052811446712 (by
      // 40-digit quadrature).
      {"convolution_integral", fgt("cos(1.954*t)", "sin(2.915*t)", 0.999152), R"({"value":0.374737821493})",
       "0.004 units of the twelfth digit above its half"},
      {"convolution_integral", fgt("exp(-t/2)*cos(2*t)", "1", 2.5), R"({"value":-0.0212019052811})",
       "0.05 units below its half"},
  });
  // The precision is a setting that outlives a call, and 53 bits is that of a double. The test
  // comes after the whole table, which includes rows worked out at a higher precision and rows
  // that end in a refusal, so it also catches an early exit that leaves the setting raised and
  // would change later results.
  EXPECT_EQ(current_mp_prec(), 53u) << "the working precision is put back";
}

}  // namespace linear_test
}  // namespace vq
