/*
 * Tests the link between the model document, the engine built from it and the native procedures
 * that answer its capabilities. The engine must be a single object for all threads, and its pack
 * must match the embedded document read independently as plain JSON. Procedure rows are then
 * compared with the document in both directions, and the dispatcher is called with good, unknown
 * and incomplete requests to see which kind of result comes back. The remaining tests cover the
 * numeric guards and the per-thread symbols that procedures use.
 */
#include "subject.h"
#include "procedures/toolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/json.h"
#include "engine/pack.h"
#include "procedures.h"
#include "py/compare.h"
#include "py/text.h"
#include "symbolic/sym.h"

namespace vq {
namespace subject_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(ModelEngine, BuiltOnceForThreadsArrivingTogether) {
  constexpr int kThreads = 8;
  // The vectors have their full size before any thread starts, so each thread writes only to its
  // own index and no lock is needed.
  std::vector<const Engine*> seen(kThreads, nullptr);
  std::vector<size_t> procedures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // The threads ask for the engine without any coordination between them. Equal addresses
      // prove that they share one object, and equal procedure counts that none of them saw it half
      // loaded.
      const Engine& e = model_engine();
      seen[i] = &e;
      procedures[i] = e.pack.procedures.size();
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]) << i;
    EXPECT_EQ(procedures[i], procedures[0]) << i;
  }
  EXPECT_EQ(&model_engine(), seen[0]);
}

TEST(ModelEngine, HooksFilledAndPackExactlyTheCarriedDocument) {
  const Engine& e = model_engine();
  EXPECT_EQ(e.procedure_hook, &run_native_procedure);
  EXPECT_NE(e.figure_hook, nullptr);

  // The engine's pack against the carried document read as plain JSON, not
  // against a second load through the same reader.
  const JsonParseResult doc = json_parse(embedded_model_document());
  ASSERT_TRUE(doc.message.empty()) << doc.message;
  const JsonValue* procedures = doc.value.find("procedures");
  ASSERT_NE(procedures, nullptr);
  // The sizes must agree before the loop indexes both lists by the same i, and the check for an
  // empty pack keeps the loop from passing without comparing anything.
  ASSERT_EQ(e.pack.procedures.size(), procedures->items().size());
  ASSERT_FALSE(e.pack.procedures.empty());
  for (size_t i = 0; i < procedures->items().size(); ++i) {
    const JsonValue* key = procedures->items()[i].find("key");
    ASSERT_NE(key, nullptr) << i;
    EXPECT_EQ(e.pack.procedures[i].key, key->as_string()) << i;
  }
  EXPECT_EQ(e.pack.kinds.size(), doc.value.find("kinds")->members().size());
  EXPECT_EQ(e.pack.labels.size(), doc.value.find("labels")->members().size());
  EXPECT_EQ(e.pack.forms.size(), doc.value.find("forms")->items().size());
  EXPECT_EQ(e.pack.model, doc.value.find("model")->as_string());

  // A key of the document reaches its procedure through the hook.
  CoercedInputs in{{"a", 1.0}, {"b", 3.0}, {"c", 2.0}};
  // Goes through the engine's hook rather than the function itself. The six outputs are the two
  // roots, the discriminant, the roots type, the damping text and the solution form.
  NativeResult r = e.procedure_hook("characteristic_roots", in);
  ASSERT_TRUE(std::holds_alternative<NativeAnswered>(r));
  EXPECT_EQ(std::get<NativeAnswered>(r).outputs.size(), 6u);
}

// Every procedure row is a capability of the document with the document's
// inputs in the document's order, and every documented capability has a row.
TEST(Dispatcher, RowsAgreeWithTheDocument) {
  const Pack& pack = model_engine().pack;
  // Holds views, not copies, so the text behind the row keys has to outlive the set. A failed
  // insert reveals two rows with one key.
  std::set<std::string_view> row_keys;
  for (const ProcedureRow* row : procedure_rows()) {
    SCOPED_TRACE(std::string(row->key));
    EXPECT_TRUE(is_capability_key(row->key));
    EXPECT_TRUE(row_keys.insert(row->key).second) << "two rows";
    EXPECT_NE(row->run, nullptr);
    const ProcedureSpec* spec = find_capability(pack.procedures, row->key);
    ASSERT_NE(spec, nullptr) << "row without a record in the document";
    // Equal counts are asserted first because the loop reads both input lists by position. Order
    // matters as well as names: swapping two inputs in a row fails here.
    ASSERT_EQ(row->input_count(), spec->inputs.size());
    for (size_t i = 0; i < spec->inputs.size(); ++i) {
      EXPECT_EQ(row->inputs[i].symbol, spec->inputs[i].symbol) << i;
      // The row records whether an input is optional and the document whether it is required,
      // hence the negation.
      EXPECT_EQ(row->inputs[i].optional, !spec->inputs[i].required) << i;
    }
  }
  // The loop above finds rows without a capability; this one finds capabilities without a row.
  for (const ProcedureSpec& spec : pack.procedures) EXPECT_TRUE(row_keys.contains(spec.key)) << spec.key;
}

// The inputs are complete for characteristic_roots, so for the misspelt keys the failure comes
// from the key alone. Keys are matched exactly, with no trimming and no folding of case.
TEST(Dispatcher, FailsForKeysItCannotRun) {
  const CoercedInputs in{{"a", 1.0}, {"b", 3.0}, {"c", 2.0}};
  struct Case {
    std::string key;
    const char* label;
  };
  const Case cases[] = {
      {"Characteristic_roots", "letter case"},
      {"characteristic_roots ", "trailing space"},
      {"", "empty key"},
      {"no_such_capability", "unknown key"},
      {"euler_method", "a capability whose procedure is not built in yet"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(std::holds_alternative<NativeFailure>(run_native_procedure(c.key, in))) << c.label;
  }
  EXPECT_TRUE(is_capability_key("wave_equation_string_series"));
  EXPECT_TRUE(is_capability_key("linear_first_order_exponential_forcing"));
  EXPECT_FALSE(is_capability_key("Characteristic_roots"));
}

// A missing c comes back as a NativeFailure, not as an input error with a sentence for the user.
// An unknown name is ignored even when its value is a string, and the answer is the same as
// without it.
TEST(Dispatcher, MissingRequiredInputFailsAndExtraInputsAreIgnored) {
  EXPECT_TRUE(
      std::holds_alternative<NativeFailure>(run_native_procedure("characteristic_roots", {{"a", 1.0}, {"b", 3.0}})));

  NativeResult r = run_native_procedure("characteristic_roots",
                                        {{"a", 1.0}, {"b", 3.0}, {"c", 2.0}, {"zeta", std::string("ignored")}});
  ASSERT_TRUE(std::holds_alternative<NativeAnswered>(r));
  const NativeAnswered& answered = std::get<NativeAnswered>(r);
  EXPECT_EQ(answered.residual, 0.0);
  ASSERT_EQ(answered.outputs.size(), 6u);
  EXPECT_EQ(answered.outputs[0].first, "r1");
  EXPECT_EQ(answered.outputs[0].second.number_text(), "-2.0");
}

// The message is the bare sentence; the title in front and the full stop after it, seen in answers
// through solve, are not part of the procedure's result.
TEST(Dispatcher, ProcedureInputErrorPassesThroughWithItsSentence) {
  NativeResult r = run_native_procedure("characteristic_roots", {{"a", 0.0}, {"b", 2.0}, {"c", 5.0}});
  ASSERT_TRUE(std::holds_alternative<NativeInputError>(r));
  EXPECT_EQ(std::get<NativeInputError>(r).message, "a must not be 0 (the equation would be first order)");
}

// ---- Guards ----

PyValue list_of(std::vector<PyValue> items) { return make_list(std::move(items)); }

// Success returns None, and an empty list passes because no element breaks the rule. A bool is
// refused here although Python counts it as an int, whereas finite_result converts it to 1.0.
TEST(Guards, RequireFiniteInputs) {
  struct Case {
    PyValue values;
    bool passes;
    const char* label;
  };
  const Case cases[] = {
      {list_of({make_int(1), make_float(2.5), make_int(3)}), true, "ints and floats"},
      {list_of({}), true, "no elements"},
      {make_tuple({make_float(-0.0), make_float(1e308)}), true, "a tuple"},
      {list_of({make_int(1), make_bool(true)}), false, "a bool is not a finite number here"},
      {list_of({make_float(kNan)}), false, "NaN"},
      {list_of({make_float(1.0), make_float(-kInf)}), false, "an infinity"},
      {list_of({make_str("1")}), false, "a str"},
      {list_of({make_complex(1, 0)}), false, "a complex number"},
  };
  for (const Case& c : cases) {
    PyResult r = require_finite_inputs(c.values);
    if (c.passes) {
      ASSERT_TRUE(r.ok()) << c.label;
      EXPECT_TRUE(r->is_none()) << c.label;
    } else {
      ASSERT_FALSE(r.ok()) << c.label;
      EXPECT_EQ(r.error(), py_value_error("every input must be a finite number")) << c.label;
    }
  }
  EXPECT_EQ(require_finite_inputs(make_int(5)).error().kind, PyErrorKind::Type) << "not iterable";
}

// The digits are counted from the first significant one, not from the decimal point:
// 123456789012345 becomes 123456789012000, and 5e-324 survives unchanged.
TEST(Guards, FiniteResultRoundsToTwelveSignificantDigits) {
  struct Case {
    PyValue in;
    double expected;
    const char* label;
  };
  const Case cases[] = {
      {make_float(0.1 + 0.2), 0.3, "0.1 + 0.2 is the double nearest 0.3"},
      {make_int(123456789012345), 123456789012000.0, "15-digit int keeps 12 digits"},
      {make_float(2.0 / 3.0), 0.666666666667, "rounded up"},
      {make_float(-1234567.8901234), -1234567.89012, "negative"},
      {make_float(5e-324), 5e-324, "subnormal"},
      {make_float(1e300 / 3.0), 3.33333333333e299, "large"},
      {make_bool(true), 1.0, "a bool converts"},
  };
  for (const Case& c : cases) {
    PyResult r = finite_result(c.in);
    ASSERT_TRUE(r.ok()) << c.label;
    ASSERT_TRUE(r->is(PyKind::Float)) << c.label;
    EXPECT_EQ(r->as_float(), c.expected) << c.label;
  }

  PyResult zero = finite_result(make_float(-0.0));
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->as_float(), 0.0);
  // Needed besides the comparison above, since -0.0 == 0.0 is true and would not show a sign left
  // behind.
  EXPECT_FALSE(std::signbit(zero->as_float())) << "a negative zero becomes 0.0";

  // Each part is rounded on its own: 3.0000000000001 becomes 3.0 at 12 digits, while the tiny real
  // part is kept and not flushed to zero beside the larger one.
  PyResult complex = finite_result(make_complex(1e-20, 3.0 + 1e-13));
  ASSERT_TRUE(complex.ok());
  ASSERT_TRUE(complex->is(PyKind::Complex));
  EXPECT_EQ(complex->re(), 1e-20) << "12 significant digits, not 12 decimals";
  EXPECT_EQ(complex->im(), 3.0);

  const PyValue overflowing[] = {make_float(1e308 * 10), make_float(kNan), make_complex(1.0, kInf)};
  for (const PyValue& v : overflowing)
    EXPECT_EQ(finite_result(v).error(), py_value_error("the result is not finite (it overflows)")) << py_repr(v);
  EXPECT_EQ(finite_result(make_str("x")).error().kind, PyErrorKind::Value) << "float('x') fails on its own terms";
}

// e^709 is about 8.2e307 and still fits a double, whose largest value is about 1.8e308; e^710 is
// about 2.2e308 and does not. Underflow is no error: e^-1000 simply gives 0.0.
TEST(Guards, CheckedExp) {
  PyResult big = checked_exp(make_int(709));
  ASSERT_TRUE(big.ok());
  EXPECT_TRUE(std::isfinite(big->as_float()));
  EXPECT_EQ(checked_exp(make_int(710)).error(), py_value_error("the result overflows (exponent too large)"));
  PyResult tiny = checked_exp(make_float(-1000.0));
  ASSERT_TRUE(tiny.ok());
  EXPECT_EQ(tiny->as_float(), 0.0);
}

// The guard weighs a result against the terms it was summed from. A result of 1 left from terms of
// a million is refused, 1e-20 left from terms of 1 counts as rounding noise and becomes 0.0, and 5
// from 2 + 3 passes unchanged. With no terms there is nothing to weigh against, so the value is
// returned as it is.
TEST(Guards, CancellationGuard) {
  const std::string lost = "the result is lost to cancellation between large terms (ill-conditioned inputs)";
  EXPECT_EQ(cancellation_guard(make_float(1.0), list_of({make_float(1e6), make_float(1 - 1e6)})).error(),
            py_value_error(lost));
  PyResult noise = cancellation_guard(make_float(1e-20), list_of({make_float(1.0), make_float(-1.0)}));
  ASSERT_TRUE(noise.ok());
  EXPECT_EQ(noise->as_float(), 0.0);
  PyResult kept = cancellation_guard(make_float(5.0), make_tuple({make_float(2.0), make_float(3.0)}));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->as_float(), 5.0);
  PyResult empty = cancellation_guard(make_float(7.5), list_of({}));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->as_float(), 7.5);
  PyResult nan = cancellation_guard(make_float(kNan), list_of({make_float(1.0), make_float(-1.0)}));
  ASSERT_TRUE(nan.ok()) << "every test is false with NaN";
  EXPECT_TRUE(std::isnan(nan->as_float()));
}

TEST(Guards, ModuleSymbolsArePerThread) {
  PyValue here = module_symbol_x();
  PyValue again = module_symbol_x();
  EXPECT_EQ(here.box_ptr(), again.box_ptr()) << "one symbol per thread";
  EXPECT_EQ(py_str(here), "x");
  EXPECT_EQ(py_str(module_symbol_y()), "y");
  // The pointer is kept only to compare addresses and is not followed once its thread has ended.
  // The text is taken inside the thread, while its symbol is certainly alive.
  const PyBox* there = nullptr;
  std::string there_text;
  std::thread other([&] {
    PyValue x = module_symbol_x();
    there = x.box_ptr();
    there_text = py_str(x);
  });
  other.join();
  // The symbol held in "here" is still alive, so its address can't have been reused, and a
  // different address does mean a separate object.
  EXPECT_NE(there, here.box_ptr());
  EXPECT_EQ(there_text, "x");
}

}  // namespace subject_test
}  // namespace vq
