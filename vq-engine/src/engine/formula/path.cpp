// The formula path of solve: a relation's given quantities are read with
// their units into SI, defaults fill what is left, the target is chosen,
// the relation solver computes it, and the residual and the dimensions of the
// relation decide whether the value is shown.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/formula.h"
#include "base/num.h"
#include "py/text.h"
#include "engine/units.h"

namespace vq {
namespace {

// Counts up to 6 never fail to format.
std::string significant(double x, uint64_t digits) {
  auto text = format_significant(x, digits);
  // A count that cannot be formatted gives an empty text, so callers can splice the result into a
  // message without a check.
  return text.ok() ? text.value() : std::string();
}

// The separator goes before each item but the first, so an empty list gives an empty text and one
// item comes back bare.
std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

// The pointer refers into the pack's own map, so it holds only while the pack is alive and
// unchanged. Null means the pack has no such kind, which read_given treats as an internal error
// and apply_defaults as an ordinary, non-difference kind.
const KindSpec* find_kind(const Pack& pack, const std::string& kind) {
  auto it = pack.kinds.find(kind);
  return it == pack.kinds.end() ? nullptr : &it->second;
}

// Working state of one formula solve.
struct FormulaState {
  NumValues si_values;
  ValueTexts value_texts;
  // Names in the order they were first set, given inputs before defaults. Each name stands here
  // once and has an entry in si_values; set_known keeps the two in step, so nothing else should
  // write to either.
  std::vector<std::string> known_names;
  std::vector<std::string> assumptions;
  // Empty until the caller names a target or solve_formula infers one from what is missing.
  std::optional<std::string> target;

  void set_known(const std::string& name, double si, std::string text) {
    // This test must come before the write below, which would make every name look known. Setting
    // a name again replaces its value and text but keeps its place in the list.
    if (si_values.find(name) == si_values.end()) known_names.push_back(name);
    si_values[name] = si;
    value_texts[name] = std::move(text);
  }

  std::vector<std::pair<std::string, double>> si_list() const {
    std::vector<std::pair<std::string, double>> out;
    for (const std::string& name : known_names) out.emplace_back(name, si_values.find(name)->second);
    return out;
  }
};

// Reads one given input into the state; the outcome that refuses it otherwise.
std::optional<Outcome> read_given(FormulaState& st, const Pack& pack, const RelationSpec& relation,
                                  const std::string& given_name, const InputValue& value) {
  auto name = resolve_quantity_name(relation.symbols, pack, given_name);
  if (!name) {
    return outcome_with_message(
        "INVALID_INPUT", fmt::format("'{}' is not an input of {}. It takes: {}.", given_name,
                                     relation.key, quantity_list(relation, pack)));
  }
  const SymbolSpec* symbol = find_symbol(relation.symbols, *name);
  const KindSpec* kind = symbol != nullptr ? find_kind(pack, symbol->kind) : nullptr;
  // The loader guarantees neither; a document without them is a defect.
  if (kind == nullptr) return internal_error_outcome();

  auto quantity = split_quantity(value, kind->unit);
  if (!quantity) return read_number_with_unit(given_name, value, *kind);
  auto unit = read_unit(quantity->unit);
  if (!unit.ok()) return read_number_with_unit(given_name, value, *kind);
  // Dimensions are compared, not unit texts, so a quantity whose kind lists m can also be given in
  // km. Kinds that share the same dimensions are not told apart here.
  if (!(unit->dims == kind->dim)) {
    return outcome_with_message(
        "INVALID_INPUT", fmt::format("{} is a {}: its unit must be like {}, not '{}'.", given_name,
                                     kind_words(kind->name), kind->unit, quantity->unit));
  }
  // The value goes into the state unrounded; only the text shown back to the user is cut to 6
  // digits, and it keeps the user's own unit.
  st.set_known(*name, to_base_units(quantity->number, *unit, kind->difference),
               fmt::format("{} {}", significant(quantity->number, 6), quantity->unit));
  return std::nullopt;
}

// Fills the quantities that have defaults and records what was assumed.
void apply_defaults(FormulaState& st, const Pack& pack, const RelationSpec& relation) {
  // This assigns rather than appends, so it has to come before any other assumption is recorded.
  st.assumptions = relation.assumptions;
  for (const SymbolSpec& s : relation.symbols) {
    // A given value wins over a default, and a target the caller asked for must stay unknown or
    // there would be nothing to solve. With no target named, the comparison with the empty
    // optional is false and the default is used.
    if (!s.default_value || st.si_values.count(s.name) != 0 || st.target == s.name) continue;
    const SymbolDefault& d = *s.default_value;
    auto unit = read_unit(d.unit);
    // A default whose unit cannot be read leaves the quantity unset, and solve_formula then counts
    // it as missing.
    if (!unit.ok()) continue;
    // A default of a difference kind is a step, like a given value of it: a
    // default rise of 10 degC is 10 K, not 283.15 K.
    const KindSpec* kind = find_kind(pack, s.kind);
    const bool difference = kind != nullptr && kind->difference;
    st.set_known(s.name, to_base_units(d.value, *unit, difference),
                 fmt::format("default: {}", d.assumption.value_or("")));
    st.assumptions.push_back(d.assumption ? *d.assumption : fmt::format("default {}", s.name));
  }
}

Outcome precision_outcome(const RelationSpec& relation, const Pack& pack, const SymbolSpec& target,
                          double value, double rel_error) {
  // The number of certain digits is the whole part of -log10 of the relative error: an error of
  // 3e-4 gives 3.52, so 3 digits.
  double digits = std::floor(-log10_extended(rel_error).first);
  // Written as a negation so that NaN also becomes 0. A relative error above 1 gives a negative
  // count, which must not reach the unsigned cast below.
  if (!(digits >= 0)) digits = 0;
  const std::string label = symbol_label(target);
  std::string message;
  // With one digit or none the message shows no number: a relative error of 0.02 gives 1.69, so 1
  // digit, and ends here.
  if (digits <= 1) {
    message = fmt::format(
        "{}: with these inputs {} ({}) cannot be computed reliably: nearly equal quantities cancel in "
        "the formula. Give the inputs with more significant digits, or check that they are not almost "
        "equal by mistake.",
        relation.name, label, target.name);
  } else {
    const std::string unit = kind_unit_text(pack, target.kind);
    const std::string suffix = unit.empty() || unit == "1" ? std::string() : " " + unit;
    const auto n = static_cast<uint64_t>(digits);
    message = fmt::format(
        "{0}: with these inputs only about {1} significant digits of {2} ({3}) are certain (nearly "
        "equal quantities cancel in the formula): {2} \u2248 {4}{5}. Give the inputs with more "
        "significant digits, or check that they are not almost equal by mistake.",
        relation.name, n, label, target.name, significant(value, n), suffix);
  }
  return outcome_with_message("OUT_OF_SCOPE", std::move(message));
}

// Serves both the solved case and the internal error. The latter passes no value, so the outcome
// still tells the inputs and the equation but shows no result.
Outcome answer(const FormulaState& st, const Pack& pack, const RelationSpec& relation,
               const SymbolSpec& target, std::string code, std::optional<double> value) {
  Outcome out = outcome_with_message(std::move(code), "");
  out.value = value;
  out.unit = kind_unit_text(pack, target.kind);
  out.solved_for = target.name;
  out.target = target.name;
  out.si = st.si_list();
  out.phrase = symbol_label(target);
  out.assumptions = st.assumptions;
  if (!relation.requires_.empty()) {
    std::vector<std::string> words;
    for (const std::string& r : relation.requires_) words.push_back(kind_words(r));
    out.assumptions.push_back(fmt::format("the situation is: {}", join(words, ", ")));
  }
  out.name = relation.name;
  out.equation = relation.equation;
  for (const std::string& name : st.known_names) {
    InputUse use;
    use.name = name;
    if (const SymbolSpec* s = find_symbol(relation.symbols, name)) {
      if (find_kind(pack, s->kind) != nullptr) use.unit = kind_unit_text(pack, s->kind);
    }
    use.value = st.si_values.find(name)->second;
    if (auto it = st.value_texts.find(name); it != st.value_texts.end()) use.text = it->second;
    out.used_inputs.push_back(std::move(use));
  }
  return out;
}

}  // namespace

Outcome solve_formula(const Pack& pack, const RelationSpec& relation, const GivenInputs& inputs,
                      const std::optional<std::string>& target_text) {
  FormulaState st;

  for (const auto& [given_name, value] : inputs) {
    if (auto refused = read_given(st, pack, relation, given_name, value)) return *refused;
  }

  if (target_text) {
    auto name = resolve_quantity_name(relation.symbols, pack, *target_text);
    if (!name) {
      return outcome_with_message(
          "INVALID_INPUT", fmt::format("target '{}' is not a quantity of {}. It has: {}.", *target_text,
                                       relation.key, quantity_list(relation, pack)));
    }
    // At this point the state holds given inputs only. After apply_defaults the same test would
    // also refuse a target that merely has a default.
    if (st.si_values.count(*name) != 0) {
      return outcome_with_message(
          "INVALID_INPUT", fmt::format("{} is given as an input and asked for as the target.", *name));
    }
    st.target = *name;
  }

  apply_defaults(st, pack, relation);

  std::vector<std::string> missing;
  for (const SymbolSpec& s : relation.symbols) {
    if (st.si_values.count(s.name) == 0) missing.push_back(s.name);
  }
  // A single missing quantity is the target; among several, the left-hand side is preferred. With
  // F = m*a and only a given, F becomes the target and m is left to ask for. If the left-hand side
  // is known too, no target is set.
  if (!st.target) {
    if (missing.size() == 1) {
      st.target = missing.front();
    } else if (std::find(missing.begin(), missing.end(), relation.lhs) != missing.end()) {
      st.target = relation.lhs;
    }
  }
  if (missing.empty()) {
    return outcome_with_message(
        "INVALID_INPUT",
        fmt::format("every quantity of {} is given; leave out the one to compute (or pass target=).",
                    relation.key));
  }
  std::vector<std::string> others;
  for (const std::string& m : missing) {
    // An empty target differs from every name, so without one all missing quantities are listed.
    if (m != st.target) others.push_back(m);
  }
  if (!st.target || !others.empty()) {
    const std::string& leave_out = st.target ? *st.target : relation.lhs;
    return outcome_with_message(
        "NEEDS_INPUT",
        fmt::format("{} needs {}. Example: solve({}, {}).", relation.key,
                    join(needs_list(others, relation, pack), ", "), str_repr(relation.key),
                    join(example_arguments(relation.symbols, leave_out, pack), ", ")));
  }

  const std::string& target = *st.target;
  const SymbolSpec* target_symbol = find_symbol(relation.symbols, target);
  auto failed = [&](const RelationFailure& failure) {
    Outcome out = relation_failure_outcome(relation, pack, failure, st.value_texts);
    out.solved_for = target;
    out.si = st.si_list();
    return out;
  };

  RelationResult solved = solve_relation(relation, target, st.si_values);
  if (!solved.ok()) return failed(solved.error());
  const RelationValue result = solved.value();

  // The result goes into a copy, so the state keeps inputs and defaults only and si_list never
  // reports the target among them.
  NumValues with_target = st.si_values;
  with_target[target] = result.value;
  auto check = residual_check(relation, with_target);
  if (!check) return failed(NoRealValue{target});

  // r is the residual and b its error bound, both relative to the size of the terms. With r =
  // 5e-9, a bound of 2e-9 passes because 5e-9 is below 8e-9, while a bound of 1e-9 fails both
  // tests.
  const bool passed = check->r <= 4 * check->b || check->r <= 1e-9;
  // A zero result has no relative error to divide out; it counts as exact and is shown.
  const double rel_error = result.value == 0 ? 0.0 : result.error / std::fabs(result.value);
  // Inconsistent dimensions withhold the value even when the residual fits.
  if (!passed || !relation.dimensions_consistent) {
    return answer(st, pack, relation, *target_symbol, "INTERNAL_ERROR", std::nullopt);
  }
  // A result of 2 with an error of 1e-5 has a relative error of 5e-6 and is shown. NaN needs its
  // own test because it fails every comparison.
  if (rel_error <= 1e-5 || std::isnan(rel_error)) {
    return answer(st, pack, relation, *target_symbol, "SOLVED", result.value);
  }
  Outcome out = precision_outcome(relation, pack, *target_symbol, result.value, rel_error);
  out.solved_for = target;
  out.si = st.si_list();
  return out;
}

}  // namespace vq
