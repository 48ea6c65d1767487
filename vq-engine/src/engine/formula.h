#pragma once
// Formula relations of a model document: one equation between named
// quantities, some given and one asked for. A caller names the quantities
// loosely (by symbol, kind and role, kind words, a label or a description);
// the given values are read with their units into SI, defaults fill the
// rest, the relation is solved numerically under the signs of its
// quantities, checked by its residual, and a failure is explained in words.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/expr/eval.h"
#include "engine/records.h"
#include "engine/pack.h"
#include "base/result.h"

namespace vq {

// ---- Quantity names of a relation. ----

// The name of the one symbol that `name` designates: its exact name, then
// "kind/role" ("kind/" meaning role plain), then its kind words (trimmed,
// case-insensitive, "_" as a blank), then a label of the model, then a
// description; absent when no step finds exactly one symbol.
std::optional<std::string> resolve_quantity_name(const std::vector<SymbolSpec>& symbols,
                                                 const Pack& pack, std::string_view name);
// The symbol whose name is `name` byte for byte; nullptr when there is none.
const SymbolSpec* find_symbol(const std::vector<SymbolSpec>& symbols, std::string_view name);
// The unit text of the kind; empty when the model has no such kind.
std::string kind_unit_text(const Pack& pack, std::string_view kind);
// The kind name as words: each "_" shown as a blank.
std::string kind_words(std::string_view kind);
// How messages call a symbol: its description, else its kind words.
std::string symbol_label(const SymbolSpec& symbol);
// "name (kind words[/role], unit)" for every symbol, joined by ", ".
std::string quantity_list(const RelationSpec& relation, const Pack& pack);
// "name (description or kind, unit)" for each name; every name must be a
// symbol of the relation (a name that is not one gives "name (, )").
std::vector<std::string> needs_list(const std::vector<std::string>& names,
                                    const RelationSpec& relation, const Pack& pack);
// "name='... unit'" for every symbol except the one named `leave_out`.
std::vector<std::string> example_arguments(const std::vector<SymbolSpec>& symbols,
                                           std::string_view leave_out, const Pack& pack);

// ---- Why a relation has no admissible value. ----

// A known quantity breaks its sign rule.
struct SignViolated {
  double value = 0;
  std::string name;
};
// Every value the target could take breaks the target's sign rule.
struct TargetSignViolated {
  std::string name;
  std::vector<double> values;
};
// No form of the target gives a real value.
struct NoRealValue {
  std::string name;
};
// More than one admissible value: the relation alone cannot choose.
struct SeveralValues {
  std::string name;
  std::vector<double> values;
};
// The value lies outside the double range; estimate is log10 of its magnitude.
struct OutOfRange {
  double estimate = 0;
  std::string name;
};
// Cancellation leaves no digit of the value.
struct Unreliable {
  std::string name;
};
// The value lies outside the double range and on the forbidden side of zero
// (sign below 0: negative).
struct OutOfRangeWrongSign {
  double sign = 0;
  double estimate = 0;
  std::string name;
};
using RelationFailure = std::variant<SignViolated, TargetSignViolated, NoRealValue, SeveralValues,
                                     OutOfRange, Unreliable, OutOfRangeWrongSign>;

// The display text of each known quantity by name: "3 m" for a given value,
// "default: {assumption}" for a defaulted one.
using ValueTexts = std::unordered_map<std::string, std::string>;

// The quantity a failure names.
const std::string& failure_name(const RelationFailure& failure);
// The outcome code of a failure: "INVALID_INPUT", "AMBIGUOUS" or "OUT_OF_SCOPE".
std::string failure_outcome_code(const RelationFailure& failure);
// The sentence that explains the failure from the quantity's description,
// unit and sign rule; empty when the quantity is not a symbol of the relation
// or a value list is empty.
std::string explain_impossible(const std::vector<SymbolSpec>& symbols, const Pack& pack,
                               const RelationFailure& failure, const ValueTexts& value_texts);
// The short text used when there is no explanation ("no admissible real value for x.").
std::string failure_generic_text(const std::vector<SymbolSpec>& symbols,
                                 const RelationFailure& failure);
// The outcome of a failure: its code and "{relation name}: {explanation or generic text}".
Outcome relation_failure_outcome(const RelationSpec& relation, const Pack& pack,
                                 const RelationFailure& failure, const ValueTexts& value_texts);

// ---- The relation solver. ----

// A solved value with an estimate of its absolute error (+inf when unknown).
struct RelationValue {
  double value = 0;
  double error = 0;
};
using RelationResult = BasicResult<RelationValue, RelationFailure>;

// The relative residual of a relation and its rounding bound.
struct ResidualCheck {
  double r = 0;
  double b = 0;
};

// The target's value from the relation's forms with the known SI values,
// refined on the residual and checked against the signs; fails with the
// RelationFailure that says why no single admissible value exists.
RelationResult solve_relation(const RelationSpec& relation, std::string_view target,
                              const NumValues& values);
// The residual of the relation with every quantity set, relative to the
// magnitude of its terms; absent when a term does not evaluate finitely.
std::optional<ResidualCheck> residual_check(const RelationSpec& relation, const NumValues& values);
// (sum, bound) of the terms with `name` set to x; absent when a term fails or
// is not finite and real.
std::optional<std::pair<double, double>> sum_terms_at(const std::vector<NumExpr>& terms,
                                                      const NumValues& values,
                                                      std::string_view name, double x);

// ---- The formula path of solve. ----

// The answer to a relation for the given inputs (read with their units) and
// the optional target text: SOLVED with the target's SI value, or
// INVALID_INPUT, NEEDS_INPUT, AMBIGUOUS, OUT_OF_SCOPE or INTERNAL_ERROR with
// its message. Never fails otherwise.
Outcome solve_formula(const Pack& pack, const RelationSpec& relation, const GivenInputs& inputs,
                      const std::optional<std::string>& target);

}  // namespace vq
