// The helpers of the differential-equations model: typed text as an
// expression or as a function of float arguments ("_fn", "parse_text",
// "compile_float"); every other name goes to the frame of its numeric helpers.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/de_frame.h"
#include "handwritten/models.h"
#include "handwritten/text_function.h"
#include "py/convert.h"
#include "py/kept.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symread.h"

namespace vq {
namespace {

constexpr std::string_view kModel = "differential_equations";

// The optional argument at `index`, empty when it is not given.
HelperArg optional_arg(HelperArgs args, size_t index) { return index < args.size() ? args[index] : HelperArg(); }

// "ComplexInfinity" or "NaN" for the first one met depth first.
std::optional<std::string_view> undefined_part_name(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Zoo:
      return "ComplexInfinity";
    case SymTag::Nan:
      return "NaN";
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func:
      for (const SymExpr& a : e.args()) {
        if (std::optional<std::string_view> w = undefined_part_name(a)) return w;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The callable of a function value over a FloatFunction.
struct FloatFunctionCall {
  std::shared_ptr<const FloatFunction> f;
  PyResult operator()(PyArgs args) const {
    // One-step methods call with one to three arguments: keep them off the heap.
    std::array<double, 8> inline_values;
    std::vector<double> heap_values;
    double* values = inline_values.data();
    if (args.size() > inline_values.size()) {
      heap_values.resize(args.size());
      values = heap_values.data();
    }
    std::optional<PyError> error;
    FloatIterator it{args.data(), args.data() + args.size(), &error};
    size_t n = 0;
    while (std::optional<double> x = f64_values_next(it)) values[n++] = *x;
    if (error) return std::move(*error);
    return make_float(VQ_TRY(call_float_function(*f, std::span<const double>(values, n))));
  }
};

PyResult fn_helper(HelperArgs args) {
  const std::vector<std::string> names = VQ_TRY(names_or_default(optional_arg(args, 1)));
  const PyValue text = VQ_TRY(fetch_helper_arg(args, 0, "text", "_fn"));
  const SymExpr expr = VQ_TRY(text_to_expression(text, names));
  return compile_f64_function(expr, names);
}

PyResult parse_text_helper(HelperArgs args) {
  const std::vector<std::string> names = VQ_TRY(names_or_default(optional_arg(args, 1)));
  const PyValue text = VQ_TRY(fetch_helper_arg(args, 0, "text", "parse_text"));
  return sym_expr_value(VQ_TRY(text_to_expression(text, names)));
}

// The expression is checked before the names here, unlike "_fn": a caller
// hands over an expression it already holds.
PyResult compile_float_helper(HelperArgs args) {
  const PyValue e = VQ_TRY(fetch_helper_arg(args, 0, "e", "compile_float"));
  const SymExpr expr = VQ_TRY(value_to_sym_expr(e));
  std::vector<std::string> names = VQ_TRY(names_or_default(optional_arg(args, 1)));
  return compile_f64_function(expr, std::move(names));
}

// The last texts this thread read, with what each read as: a figure runs a
// capability a hundred times over with the same typed functions, and a
// result's check runs it again. Reading depends on the text and the names
// alone.
using KeptReadings = KeptResults<std::pair<std::string, std::vector<std::string>>, SymTextResult, 16>;

SymTextResult read_math_text_once(std::string_view text, std::span<const std::string> names) {
  thread_local KeptReadings kept;
  return kept_or_computed(kept, std::pair{std::string(text), std::vector<std::string>(names.begin(), names.end())},
                          [&] { return read_math_text(text, names); });
}

}  // namespace

PyResultOf<SymExpr> text_to_expression(const PyValue& text, std::span<const std::string> names) {
  if (!text.is(PyKind::Str)) return py_value_error("the expression is missing");
  SymTextResult r = read_math_text_once(text.as_str(), names);
  if (!r.ok()) return py_value_error(std::move(r).error());
  return std::move(r).value();
}

PyResult compile_f64_function(const SymExpr& expr, std::vector<std::string> names) {
  std::vector<std::string> free;
  sym_free_symbols(expr, free);
  for (const std::string& s : free) {
    if (std::find(names.begin(), names.end(), s) == names.end()) return py_value_error("unexpected variable " + s);
  }
  if (std::optional<std::string_view> w = undefined_part_name(expr)) {
    return py_value_error("cannot evaluate " + std::string(*w));
  }
  FloatProgram program = float_program(expr, names);
  auto f = std::make_shared<const FloatFunction>(FloatFunction{std::move(names), expr, std::move(program)});
  return make_function(FloatFunctionCall{std::move(f)});
}

const FloatFunction* float_function_of(const PyValue& f) {
  if (!f.is(PyKind::Function)) return nullptr;
  const FloatFunctionCall* call = f.function().call.target<FloatFunctionCall>();
  return call != nullptr ? call->f.get() : nullptr;
}

PyResultOf<double> call_float_function(const FloatFunction& f, std::span<const double> values) {
  BasicResult<double, EvalError> r = run_float_program(f.program, values);
  if (!r.ok()) {
    return py_value_error("the expression is not defined there (" + std::string(eval_error_name(r.error())) + ")");
  }
  if (!std::isfinite(*r)) return py_value_error("the expression is not finite there");
  return *r;
}

std::optional<double> f64_values_next(FloatIterator& it) {
  if (it.position == it.end) return std::nullopt;
  PyResultOf<double> x = as_f64(*it.position);
  ++it.position;
  if (!x.ok()) {
    *it.error = std::move(x).error();
    it.position = it.end;
    return std::nullopt;
  }
  return *x;
}

PyResult handwritten_differential_equations(std::string_view helper, HelperArgs args) {
  if (helper == "_fn") return fn_helper(args);
  if (helper == "parse_text") return parse_text_helper(args);
  if (helper == "compile_float") return compile_float_helper(args);
  if (std::optional<PyResult> r = handwritten_de(helper, args)) return std::move(*r);
  return no_hand_written(kModel, helper);
}

}  // namespace vq
