// solve and the procedure path: finding the capability, reading every given
// input by its declared type, kind and unit, the checks on required inputs,
// whole numbers and conditions, and computing by the subject's hook or by the
// procedure's own expressions.
#include "engine/engine.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "engine/expr/eval.h"
#include "engine/formula.h"
#include "engine/typed_numbers.h"
#include "base/numtext.h"
#include "base/unicode.h"

namespace vq {

namespace {

uint64_t next_engine_identity() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

using Bindings = std::vector<std::pair<std::string, double>>;

// A complex value counts as real when its imaginary part is this small
// against its real part (or against 1 for small values).
constexpr double kRealTolerance = 1e-12;

bool is_real_enough(ComplexPair z) { return std::fabs(z.im) <= kRealTolerance * std::max(std::fabs(z.re), 1.0); }

// The working state of one call of the procedure path.
struct ProcedureState {
  NumberInputs number_values;
  TextInputs text_values;
  CoercedInputs coerced_inputs;
  std::vector<std::string> number_order;
};

// A plain number as people type one: white space anywhere is dropped, so
// "2 e 3" is 2000, and "3/4" is a quotient. Words such as inf and nan are
// refused, except as a side of a quotient.
std::optional<double> read_plain_number_text(std::string_view given) {
  std::string text;
  text.reserve(given.size());
  bool alphabetic = false;
  for (size_t pos = 0; pos < given.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(given, pos);
    const char32_t cp = s ? s->cp : 0xFFFD;
    const size_t len = s ? s->len : 1;
    if (!uchar_is_white_space(cp)) {
      text.append(given.substr(pos, len));
      if (cp != 'e' && cp != 'E' && uchar_is_alphabetic(cp)) alphabetic = true;
    }
    pos += len;
  }
  if (size_t slash = text.find('/'); slash != std::string::npos) {
    // The quotient of the two numbers typed, rounded once: "0.1/3" is the
    // double nearest 1/30, as its typed value is, not 0.1's double over 3.
    if (text.find('_') == std::string::npos)
      if (std::optional<Rational> q = typed_text_value(text, true)) return q->to_double();
    std::optional<double> num = parse_decimal_double(std::string_view(text).substr(0, slash));
    std::optional<double> den = parse_decimal_double(std::string_view(text).substr(slash + 1));
    if (!num || !den || *den == 0.0) return std::nullopt;
    return *num / *den;
  }
  if (text.empty() || alphabetic) return std::nullopt;
  return parse_decimal_double(text);
}

std::optional<double> read_plain_number(const InputValue& value) {
  switch (input_tag(value)) {
    case InputTag::Text:
      return read_plain_number_text(std::get<0>(value));
    case InputTag::Int:
      return static_cast<double>(std::get<1>(value));
    case InputTag::Float:
      return std::get<2>(value);
    case InputTag::Json: {
      const JsonValue& j = std::get<3>(value);
      if (j.is_bool()) return j.as_bool() ? 1.0 : 0.0;
      // A number kept with its text (more digits than its double holds).
      if (j.kind() == JsonKind::Number) return parse_decimal_double(j.number_text());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A number input read by its kind: a plain number, or a quantity converted to
// the base units of its kind. The Outcome that refuses it otherwise.
BasicResult<double, Outcome> read_number(const Engine& engine, const InputSpec& spec, const std::string& name,
                                         const InputValue& value) {
  auto kind = engine.pack.kinds.find(spec.kind);
  if (spec.kind == "number" || kind == engine.pack.kinds.end()) {
    std::optional<double> x = read_plain_number(value);
    if (!x)
      return outcome_with_message("INVALID_INPUT", fmt::format("{}={} is not a number.", name, input_value_repr(value)));
    return *x;
  }
  const KindSpec& k = kind->second;
  std::optional<Quantity> q = split_quantity(value, k.unit);
  if (!q) return read_number_with_unit(name, value, k);
  UnitResult unit = read_unit(q->unit);
  if (!unit.ok()) return read_number_with_unit(name, value, k);
  if (unit->dims != k.dim)
    return outcome_with_message("INVALID_INPUT", fmt::format("{} is a {}: its unit must be like {}, not '{}'.", name,
                                                             underscores_as_spaces(k.name), k.unit, q->unit));
  return to_base_units(q->number, unit.value(), k.difference);
}

// Reads one given input into the state; the Outcome that ends the call when
// the input is refused.
std::optional<Outcome> read_given_input(const Engine& engine, const ProcedureSpec& procedure,
                                        const std::string& name, const InputValue& value, ProcedureState& state) {
  const InputSpec* spec = nullptr;
  for (const InputSpec& i : procedure.inputs) {
    if (i.symbol == name) {
      spec = &i;
      break;
    }
  }
  if (spec == nullptr) {
    std::vector<std::string> takes;
    for (const InputSpec& i : procedure.inputs) takes.push_back(fmt::format("{} ({})", i.symbol, i.meaning));
    return outcome_with_message("INVALID_INPUT", fmt::format("'{}' is not an input of {}. It takes: {}.", name,
                                                             procedure.key, fmt::join(takes, ", ")));
  }

  if (spec->type.empty() || spec->type == "number") {
    BasicResult<double, Outcome> x = read_number(engine, *spec, name, value);
    if (!x.ok()) return std::move(x).error();
    if (!state.number_values.contains(name)) state.number_order.push_back(name);
    state.number_values[name] = x.value();
    insert_coerced_input(state.coerced_inputs, name, CoercedInput(x.value()));
    return std::nullopt;
  }
  if (spec->type != "choice" && !procedure.native)
    return outcome_with_message("INVALID_INPUT",
                                fmt::format("{}: a {} input is not supported by this build.", name, spec->type));

  CoerceResult c = coerce_input(*spec, value);
  if (!c.ok()) {
    if (c.error().message) return outcome_with_message("INVALID_INPUT", *c.error().message + ".");
    return outcome_with_message("INVALID_INPUT", fmt::format("{}: expected a {}, got {}.", name, spec->type,
                                                             input_value_repr(value)));
  }
  if (coerced_tag(c.value()) == CoercedTag::Text) state.text_values[name] = std::get<std::string>(c.value());
  insert_coerced_input(state.coerced_inputs, name, std::move(c).value());
  return std::nullopt;
}

// The typed values of the given numbers whose texts say more than their
// doubles, each by its input's name: a number field's (a quotient too), and
// a vector or matrix item's by its position among the items as well.
TypedNumbers typed_numbers_of(const ProcedureSpec& procedure, const GivenInputs& inputs, const ProcedureState& state) {
  TypedNumbers typed;
  const auto spec_of = [&](const std::string& name) -> const InputSpec* {
    for (const InputSpec& i : procedure.inputs)
      if (i.symbol == name) return &i;
    return nullptr;
  };
  // The text of a given number, with whether it may be a quotient; an
  // empty text for a number given as a double.
  const auto text_of = [](const InputValue& value) -> std::pair<std::string_view, bool> {
    if (input_tag(value) == InputTag::Text) return {std::get<std::string>(value), true};
    if (input_tag(value) == InputTag::Json && std::get<JsonValue>(value).kind() == JsonKind::Number)
      return {std::get<JsonValue>(value).number_text(), false};
    return {};
  };
  for (const auto& [name, value] : inputs) {
    if (input_tag(value) != InputTag::Text && input_tag(value) != InputTag::Json) continue;
    const InputSpec* spec = spec_of(name);
    if (spec == nullptr) continue;
    if (spec->type.empty() || spec->type == "number") {
      const auto x = state.number_values.find(name);
      if (x == state.number_values.end()) continue;
      const auto [text, quotient] = text_of(value);
      if (!text.empty()) typed.note(name, 0, x->second, text, quotient);
      continue;
    }
    const std::optional<std::vector<InputValue>> items = list_input_items(*spec, value);
    if (!items) continue;
    for (size_t position = 0; position < items->size(); ++position) {
      const InputValue& item = (*items)[position];
      const std::string_view text = text_of(item).first;
      if (text.empty()) continue;
      // The double the item reads as, as the input's reading gives it.
      const BasicResult<double, std::string> x = read_number_input(item, name);
      if (x.ok()) typed.note(name, position, x.value(), text);
    }
  }
  return typed;
}

bool condition_holds(const ConditionSpec& condition, const NumberInputs& numbers) {
  NumEvalResult r = eval_numexpr(condition.diff, numbers);
  // An evaluation that fails, or a value that is not real, never satisfies a condition.
  const double v = (r.ok() && is_real_enough(r.value())) ? r.value().re : std::numeric_limits<double>::quiet_NaN();
  if (condition.op == ">") return v > 0;
  if (condition.op == "<") return v < 0;
  if (condition.op == ">=") return v >= 0;
  if (condition.op == "<=") return v <= 0;
  if (condition.op == "!=") return std::fabs(v) > kRealTolerance;
  return false;
}

// The number an answer value carries back into the equations; NaN for anything
// that is not a finite number.
double answer_number(const JsonValue& value) {
  if (value.is_number()) {
    std::optional<double> x = parse_decimal_double(value.number_text());
    if (x && std::isfinite(*x)) return *x;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// The largest relative disagreement of the procedure's equations at its
// answer. A NaN term makes the residual NaN: an equation that cannot be
// evaluated to a number checks nothing, so the answer must not pass.
double equation_residual(const ProcedureSpec& procedure, const NumberInputs& numbers,
                         const std::vector<AnswerValue>& items) {
  NumberInputs at_answer = numbers;
  for (const AnswerValue& item : items) at_answer[item.name] = answer_number(item.value);
  double residual = 0.0;
  for (const ProcedureEquation& eq : procedure.equations) {
    NumEvalResult lhs = eval_numexpr(eq.lhs, at_answer);
    NumEvalResult rhs = eval_numexpr(eq.rhs, at_answer);
    double term = std::numeric_limits<double>::infinity();
    if (lhs.ok() && rhs.ok()) {
      const ComplexPair l = lhs.value();
      const ComplexPair r = rhs.value();
      const double diff = cx_abs(ComplexPair{l.re - r.re, l.im - r.im});
      term = diff / std::max(cx_abs(l) + cx_abs(r), 1.0);
    }
    if (std::isnan(term)) return std::numeric_limits<double>::quiet_NaN();
    residual = std::max(residual, term);
  }
  return residual;
}

// The outputs of a procedure that is not native, from its own expressions;
// the Outcome that ends the call when an output has no usable value.
BasicResult<std::vector<AnswerValue>, Outcome> evaluate_outputs(const Engine& engine, const ProcedureSpec& procedure,
                                                                const NumberInputs& numbers,
                                                                const Bindings& bindings) {
  std::vector<AnswerValue> items;
  for (const ProcedureOutput& output : procedure.outputs) {
    if (!output.expr) return internal_error_outcome();
    NumEvalResult r = eval_numexpr(*output.expr, numbers);
    if (!r.ok() || !std::isfinite(r.value().re) || !std::isfinite(r.value().im)) return internal_error_outcome();
    const ComplexPair z = r.value();
    if (!is_real_enough(z))
      return procedure_input_error(procedure, bindings,
                                   fmt::format("{} has no real value for these inputs", output.symbol));
    if (z.re == 0.0 || std::fpclassify(z.re) == FP_SUBNORMAL) {
      std::optional<double> e = magnitude_estimate(*output.expr, numbers);
      if (e && std::isfinite(*e) && *e < -307) {
        // procedure_input_error ends the sentence with its full stop.
        return procedure_input_error(
            procedure, bindings,
            fmt::format("with these inputs, {} comes out at about 1e{}, smaller than the smallest number this "
                        "program can represent (about 1e-308): it is effectively zero",
                        output.symbol, static_cast<int64_t>(std::floor(*e))));
      }
    }
    // A negative zero is written as zero in an answer's values.
    items.push_back(AnswerValue{output.symbol, json_number_from_double(z.re == 0 ? 0.0 : z.re),
                                kind_unit(engine, output.kind)});
  }
  return items;
}

}  // namespace

CoerceResult coerce_given_input(const Engine& engine, const InputSpec& spec, const InputValue& value) {
  if (!spec.type.empty() && spec.type != "number") return coerce_input(spec, value);
  BasicResult<double, Outcome> x = read_number(engine, spec, spec.symbol, value);
  if (!x.ok()) return CoerceFailure{std::move(x.error().message)};
  return CoercedInput(x.value());
}

EngineIdentity::EngineIdentity() : value(next_engine_identity()) {}
EngineIdentity::EngineIdentity(const EngineIdentity&) : value(next_engine_identity()) {}
EngineIdentity& EngineIdentity::operator=(const EngineIdentity&) {
  value = next_engine_identity();
  return *this;
}

Outcome solve(const Engine& engine, std::string_view key, const GivenInputs& inputs,
              const std::optional<std::string>& target) {
  if (find_capability(engine.pack.procedures, key) != nullptr) return run_procedure(engine, key, inputs);
  if (const RelationSpec* relation = find_capability(engine.pack.relations, key))
    return run_formula(engine, *relation, inputs, target);
  return outcome_with_message("INVALID_INPUT", fmt::format("unknown capability '{}'", key));
}

Outcome run_formula(const Engine& engine, const RelationSpec& relation, const GivenInputs& inputs,
                    const std::optional<std::string>& target) {
  return solve_formula(engine.pack, relation, inputs, target);
}

Outcome run_procedure(const Engine& engine, std::string_view key, const GivenInputs& inputs) {
  const ProcedureSpec* found = find_capability(engine.pack.procedures, key);
  if (found == nullptr) return outcome_with_message("INVALID_INPUT", fmt::format("unknown capability '{}'", key));
  const ProcedureSpec& procedure = *found;
  ProcedureState state;

  for (const auto& [name, value] : inputs)
    if (std::optional<Outcome> refused = read_given_input(engine, procedure, name, value, state)) return *refused;

  std::vector<const InputSpec*> missing;
  for (const InputSpec& i : procedure.inputs)
    if (i.required && !state.coerced_inputs.contains(i.symbol)) missing.push_back(&i);
  if (!missing.empty()) {
    std::vector<std::string_view> symbols, meanings;
    for (const InputSpec* i : missing) {
      symbols.push_back(i->symbol);
      meanings.push_back(i->meaning);
    }
    return outcome_with_message("NEEDS_INPUT",
                                fmt::format("{} needs {} ({}). Example: {}.", key, fmt::join(symbols, ", "),
                                            fmt::join(meanings, "; "), procedure.structured_example));
  }

  Bindings bindings;
  bindings.reserve(state.number_order.size());
  for (const std::string& name : state.number_order) bindings.emplace_back(name, state.number_values.at(name));

  for (const InputSpec& i : procedure.inputs) {
    if (i.kind != "integer") continue;
    auto it = state.number_values.find(i.symbol);
    if (it == state.number_values.end()) continue;
    // NaN is never whole; an infinity equals its own truncation and passes.
    if (!(it->second == std::trunc(it->second)))
      return procedure_input_error(procedure, bindings, fmt::format("{} must be a whole number", i.symbol));
  }

  for (const ConditionSpec& c : procedure.conditions)
    if (!condition_holds(c, state.number_values))
      return procedure_input_error(procedure, bindings,
                                   fmt::format("the condition {} does not hold for these inputs", c.text));

  std::vector<AnswerValue> items;
  double residual = 0.0;
  if (procedure.native) {
    if (engine.procedure_hook == nullptr) return internal_error_outcome();
    const TypedNumbers typed = typed_numbers_of(procedure, inputs, state);
    const TypedNumbersScope typed_scope(typed);
    NativeResult result = engine.procedure_hook(key, state.coerced_inputs);
    if (auto* error = std::get_if<NativeInputError>(&result))
      return procedure_input_error(procedure, bindings, error->message);
    if (std::holds_alternative<NativeFailure>(result)) return internal_error_outcome();
    NativeAnswered& answered = std::get<NativeAnswered>(result);
    items = native_outputs_to_items(std::move(answered.outputs), procedure, engine);
    residual = answered.residual;
  } else {
    BasicResult<std::vector<AnswerValue>, Outcome> evaluated =
        evaluate_outputs(engine, procedure, state.number_values, bindings);
    if (!evaluated.ok()) return std::move(evaluated).error();
    items = std::move(evaluated).value();
    residual = equation_residual(procedure, state.number_values, items);
  }
  return finish_solve(procedure, std::move(items), residual, std::move(bindings), state.number_order,
                      state.number_values, state.text_values, engine);
}

}  // namespace vq
