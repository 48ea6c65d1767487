/*
 * Checks that an expression can be compiled into a callable value, called with positional
 * arguments, and traced back to its source through a registry. The mp flag given at compile time
 * selects double or multiple-precision evaluation, and the two differ in result kind and in what
 * they reject. Working precision and the registry outlive a single call, so the tests that touch
 * them restore the precision or run on a thread of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "numeric/mpprec.h"
#include "py/text.h"
#include "symbolic/pysym/compile.h"
#include "sym_test_util.h"
#include "test_values.h"

namespace pysym_compile_test {

using namespace vq::symtest;
using vq::PyResult;
using vq::PyValue;
using vq::SymExpr;
using vq::SymFunc;

using vq::testval::f;
using vq::testval::plain::show;

// A failed compile is recorded without stopping the test, and None is returned so that the error
// result is never dereferenced.
PyValue compiled(const SymExpr& e, std::vector<std::string> names, bool mp) {
  PyResult r = vq::compile_expression(e, std::move(names), mp);
  EXPECT_TRUE(r.ok()) << show(r);
  return r.ok() ? *r : vq::make_none();
}

TEST(PysymCompile, RefusesWhatItCannotEvaluate) {
  const SymExpr x = sym("x");
  struct Row {
    const char* label;
    SymExpr e;
    std::vector<std::string> names;
    const char* want;
  };
  // These errors come from compile_expression itself, before any argument is supplied. A symbol
  // missing from the name list is named in the message.
  const std::vector<Row> rows = {
      {"x*y over [x]", mul({x, sym("y")}), {"x"}, "Value(\"unexpected variable y\")"},
      {"zoo*x", mul({vq::sym_zoo(), x}), {"x"}, "Value(\"cannot evaluate ComplexInfinity\")"},
      {"x + nan", add({x, vq::sym_nan()}), {"x"}, "Value(\"cannot evaluate NaN\")"},
  };
  for (const Row& r : rows) EXPECT_EQ(show(vq::compile_expression(r.e, r.names, false)), r.want) << r.label;
}

TEST(PysymCompile, CallsEvaluateAtPositionalArguments) {
  const SymExpr x = sym("x");
  // y is declared but unused, so calls with one or two arguments both give 9.0; only the missing x
  // makes the empty call fail.
  const PyValue square = compiled(pw(x, num(2)), {"x", "y"}, false);
  const PyValue recip = compiled(pw(x, num(-1)), {"x"}, false);
  const PyValue root = compiled(sqrt_of(x), {"x"}, false);
  const PyValue root_mp = compiled(sqrt_of(x), {"x"}, true);
  const PyValue log = compiled(ap(SymFunc::Log, x), {"x"}, false);
  const PyValue log_mp = compiled(ap(SymFunc::Log, x), {"x"}, true);
  const PyValue grow = compiled(ap(SymFunc::Exp, x), {"x"}, false);
  const PyValue twice = compiled(x, {"x", "x"}, false);
  // fn is a reference to one of the locals above, so the rows must not outlive them.
  struct Row {
    const char* label;
    const PyValue& fn;
    std::vector<PyValue> args;
    const char* want;
  };
  // The same input can end differently on the two paths: log(0) is an error in doubles but -inf
  // with mp. Arguments are converted first, so the Fraction 9/4 gives the float 1.5. exp(1000)
  // exceeds the largest double, about 1.8e308.
  const std::vector<Row> rows = {
      {"x**2 at (3)", square, {vq::make_int(3)}, "9.0"},
      {"x**2 at (3, 100)", square, {vq::make_int(3), vq::make_int(100)}, "9.0"},
      {"x**2 at ()", square, {}, "Value(\"the expression is not defined there (ValueError)\")"},
      {"1/x at 0", recip, {f(0.0)}, "Value(\"the expression is not defined there (ZeroDivisionError)\")"},
      {"sqrt(x) at -1", root, {f(-1.0)}, "Value(\"the expression is not defined there (ValueError)\")"},
      {"sqrt(x) at -1, mp", root_mp, {f(-1.0)}, "Value(\"the expression is not real there\")"},
      {"log(x) at 0", log, {f(0.0)}, "Value(\"the expression is not defined there (ValueError)\")"},
      {"log(x) at 0, mp", log_mp, {f(0.0)}, "-inf"},
      {"exp(x) at 1000", grow, {f(1000.0)}, "Value(\"the expression is not defined there (OverflowError)\")"},
      {"a str argument", root, {vq::make_str("4")}, "Type(\"a number is required\")"},
      {"a Fraction argument", root, {vq::make_fraction(vq::Rational(vq::BigInt(9), vq::BigInt(4)))}, "1.5"},
      {"a repeated name takes its first position", twice, {f(1.0), f(2.0)}, "1.0"},
  };
  for (const Row& r : rows) EXPECT_EQ(show(vq::call_value(r.fn, r.args)), r.want) << r.label;
}

TEST(PysymCompile, MultiplePrecisionPathAnswersWithMpf) {
  const PyValue root_mp = compiled(sqrt_of(sym("x")), {"x"}, true);
  const PyValue root = compiled(sqrt_of(sym("x")), {"x"}, false);
  const uint64_t before = vq::mp_set_precision(100);
  const std::vector<PyValue> complex_arg{vq::make_complex(1, 1)};
  const std::vector<PyValue> real_arg{f(2.0)};
  const std::string complex_result = show(vq::call_value(root_mp, complex_arg));
  const vq::PyResult real_value = vq::call_value(root_mp, real_arg);
  const std::string real_result = show(real_value);
  const std::string double_result = show(vq::call_value(root, real_arg));
  // The results are computed and formatted before this point, and the assertions come after it.
  // ASSERT_TRUE returns from the test on failure and would otherwise leave the precision at 100
  // for later tests.
  vq::mp_restore_precision(before);
  EXPECT_EQ(complex_result, "Type(\"a number is required\")");
  ASSERT_TRUE(real_value.ok());
  EXPECT_EQ(real_value->kind(), vq::PyKind::Mpf);
  // The digits equal those of the double result, so the kind and the mpf wrapper are what tell the
  // two paths apart.
  EXPECT_EQ(real_result, "mpf('1.4142135623730951')");
  // Without the flag the working precision does not matter.
  EXPECT_EQ(double_result, "1.4142135623730951");
}

TEST(PysymCompile, RegistryKeepsAtMost4096LiveFunctions) {
  // Apart from all_first_found, which is AND-ed over a loop, the flags start at the opposite of
  // the expected value, so a step that never ran shows up as a failure.
  struct Seen {
    bool all_first_found = true;
    bool last_found = true;
    bool after_release_found = false;
    bool released_found = true;
    std::string expr;
    std::string names;
    bool plain_function_found = true;
  } seen;
  // The registry is per thread: a new thread starts with an empty one.
  std::thread worker([&seen] {
    std::vector<PyValue> live;
    for (size_t k = 0; k < vq::kCompiledRegistryLimit; ++k) {
      // live keeps the functions referenced; dropped ones would leave dead entries and free room.
      // The factor starts at 2, so the expressions run 2*t, 3*t and so on, all distinct.
      live.push_back(*vq::compile_expression(mul({num(static_cast<int64_t>(k) + 2), sym("t")}), {"t"}, false));
    }
    for (const PyValue& fn : live) seen.all_first_found &= vq::compiled_registry_lookup(fn).has_value();
    // Compiling still succeeds when the registry is full; the function is merely not recorded.
    const PyValue extra = *vq::compile_expression(sym("t"), {"t"}, false);
    seen.last_found = vq::compiled_registry_lookup(extra).has_value();
    // Releasing one makes room at the next compile, which clears the dead entry.
    live.erase(live.begin() + 10);
    const PyValue again = *vq::compile_expression(sqrt_of(sym("u")), {"u", "v"}, true);
    std::optional<vq::CompiledSource> src = vq::compiled_registry_lookup(again);
    seen.after_release_found = src.has_value();
    if (src) {
      seen.expr = vq::py_repr(vq::sym_expr_value(src->expr));
      for (const std::string& n : src->names) seen.names += n + ";";
    }
    // extra was compiled while the registry was full, and it is not added afterwards when room
    // appears.
    seen.released_found = vq::compiled_registry_lookup(extra).has_value();
    seen.plain_function_found =
        vq::compiled_registry_lookup(vq::make_function([](vq::PyArgs) -> PyResult { return vq::make_none(); }))
            .has_value();
  });
  // The worker writes to seen by reference, so it must finish before the checks read it; the join
  // also makes a lock unnecessary.
  worker.join();
  EXPECT_TRUE(seen.all_first_found);
  EXPECT_FALSE(seen.last_found);
  EXPECT_TRUE(seen.after_release_found);
  EXPECT_EQ(seen.expr, "sqrt(u)");
  EXPECT_EQ(seen.names, "u;v;");
  EXPECT_FALSE(seen.released_found);
  EXPECT_FALSE(seen.plain_function_found);
}

}  // namespace pysym_compile_test
