// Why a relation has no admissible value, in words the user can act on: the
// failing quantity by its description and symbol, its unit and sign rule.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include <fmt/format.h>

#include "engine/formula.h"
#include "base/num.h"

namespace vq {
namespace {

// Ends the explanations in which the inputs contradict each other or the sign rule of the target,
// not those about a single bad input or about range.
constexpr const char* kClosing = "These inputs cannot all hold at once: check each value and its unit.";

// Counts up to 6 never fail to format.
std::string significant(double x, uint64_t digits) {
  auto text = format_significant(x, digits);
  return text.ok() ? text.value() : std::string();
}

// The unit a value of the symbol is shown in; none for a dimensionless "1",
// which reads as noise after a number.
std::optional<std::string> display_unit(const Pack& pack, const SymbolSpec& symbol) {
  // A missing kind, an empty unit and "1" all come out as no unit. The quantity lists use
  // kind_unit_text instead, which does return "1".
  auto it = pack.kinds.find(symbol.kind);
  if (it == pack.kinds.end() || it->second.unit.empty() || it->second.unit == "1") return std::nullopt;
  return it->second.unit;
}

// The blank belongs to the unit, so a value without a unit ends right after its digits.
std::string value_with_unit(double x, const std::optional<std::string>& unit) {
  return fmt::format("{}{}", significant(x, 4), unit ? " " + *unit : std::string());
}

// Used by the generic text, without units. Six digits keep apart values such as 1.0001 and 1.0002,
// which round to the same number at the four digits of value_with_unit.
std::string format_values(const std::vector<double>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += significant(values[i], 6);
  }
  return out;
}

// The words complete "must be ..." in the messages. A sign rule other than the two named here
// falls through to "valid".
std::string sign_words(const SymbolSpec& symbol) {
  if (symbol.sign == "nonnegative") return "zero or more";
  if (symbol.sign == "positive") return "greater than zero";
  return "valid";
}

// The decimal exponent of an estimate as a whole number ("434", "-435").
std::string exponent_text(double estimate) {
  // Flooring, not truncation, gives the right power of ten below zero: an estimate of -434.3 means
  // about 5e-435, so the exponent is -435, where truncation would give -434. For 434.3 both give
  // 434.
  const double e = std::floor(estimate);
  // The guard must precede the cast, since converting an infinite or too large double to int64_t
  // is undefined. Below 9e15 a double still holds each whole number exactly.
  if (std::isfinite(e) && std::fabs(e) < 9e15) return fmt::format("{}", static_cast<int64_t>(e));
  return fmt::format("{}", e);
}

// Holds one overload for each alternative of RelationFailure, so a new alternative does not
// compile until it has a sentence here. The two references tie the object to the call that builds
// it. An empty result means there is no explanation, and relation_failure_outcome then falls back
// to the generic text.
struct Explainer {
  const SymbolSpec& symbol;
  const ValueTexts& value_texts;
  std::string label;
  std::optional<std::string> unit;
  std::string unit_suffix;

  std::string operator()(const SignViolated& f) const {
    // The display text wins over the number because it shows the value as it was given, or says
    // that it was a default. The number with the symbol's unit serves only when no text was
    // recorded.
    auto it = value_texts.find(f.name);
    std::string given = it != value_texts.end() ? it->second : value_with_unit(f.value, unit);
    return fmt::format("{} ({}) must be {}, but it was given as {}. Check this input.", label,
                       f.name, sign_words(symbol), given);
  }
  std::string operator()(const TargetSignViolated& f) const {
    // The check protects front() below, which is undefined on an empty vector. Only the first of
    // the values is quoted.
    if (f.values.empty()) return {};
    return fmt::format("with these inputs, {} ({}) would come out as {}, which is impossible: it must be {}. {}",
                       label, f.name, value_with_unit(f.values.front(), unit), sign_words(symbol),
                       kClosing);
  }
  std::string operator()(const NoRealValue& f) const {
    return fmt::format(
        "with these inputs, no real value of {} ({}) satisfies the formula (it would need, for example, "
        "the square root or logarithm of a negative number, or a division by zero). {}",
        label, f.name, kClosing);
  }
  std::string operator()(const SeveralValues& f) const {
    if (f.values.empty()) return {};
    std::string shown;
    for (size_t i = 0; i < f.values.size(); ++i) {
      if (i > 0) shown += ", ";
      shown += value_with_unit(f.values[i], unit);
    }
    return fmt::format(
        "these inputs allow {} values of {} ({}): {}. The formula alone cannot choose between them; "
        "use a capability or a condition that tells them apart.",
        f.values.size(), label, f.name, shown);
  }
  // The estimate is a base-ten logarithm, so its sign tells the size, not the sign of the value:
  // -434.3 is a tiny number shown as 1e-435, and 434.3 a huge one shown as 1e434.
  std::string operator()(const OutOfRange& f) const {
    if (f.estimate < 0) {
      return fmt::format(
          "with these inputs, {} ({}) comes out at about 1e{}{}, smaller than the smallest number this "
          "program can represent (about 1e-308): it is effectively zero.",
          label, f.name, exponent_text(f.estimate), unit_suffix);
    }
    return fmt::format(
        "with these inputs, {} ({}) comes out at about 1e{}{}, larger than the largest number this "
        "program can represent (about 1e308).",
        label, f.name, exponent_text(f.estimate), unit_suffix);
  }
  std::string operator()(const Unreliable& f) const {
    return fmt::format(
        "with these inputs {} ({}) cannot be computed reliably: nearly equal quantities cancel in the "
        "formula and no digit of the result survives in double precision. Check each value and its unit.",
        label, f.name);
  }
  // The magnitude and the sign arrive separately: a sign of -1, an estimate of 400.5 and the unit
  // m read "-1e400 m".
  std::string operator()(const OutOfRangeWrongSign& f) const {
    return fmt::format(
        "with these inputs, {} ({}) would come out at about {}1e{}{}, which is impossible: it must be {}. {}",
        label, f.name, f.sign < 0 ? "-" : "", exponent_text(f.estimate), unit_suffix,
        sign_words(symbol), kClosing);
  }
};

}  // namespace

// The lambda spells out its reference return type; with a deduced one it would return a copy, and
// the function a dangling reference. The result lives as long as the failure passed in.
const std::string& failure_name(const RelationFailure& failure) {
  return std::visit([](const auto& f) -> const std::string& { return f.name; }, failure);
}

// The four alternatives not tested here share INVALID_INPUT. A new alternative would join them
// without a compile error, unlike in the visitor above.
std::string failure_outcome_code(const RelationFailure& failure) {
  if (std::holds_alternative<SeveralValues>(failure)) return "AMBIGUOUS";
  if (std::holds_alternative<OutOfRange>(failure) || std::holds_alternative<Unreliable>(failure))
    return "OUT_OF_SCOPE";
  return "INVALID_INPUT";
}

std::string explain_impossible(const std::vector<SymbolSpec>& symbols, const Pack& pack,
                               const RelationFailure& failure, const ValueTexts& value_texts) {
  const SymbolSpec* symbol = find_symbol(symbols, failure_name(failure));
  if (symbol == nullptr) return {};
  std::optional<std::string> unit = display_unit(pack, *symbol);
  // The unit is copied into the member, not moved, because the suffix after it is built from the
  // same variable.
  Explainer explain{*symbol, value_texts, symbol_label(*symbol), unit,
                    unit ? " " + *unit : std::string()};
  return std::visit(explain, failure);
}

std::string failure_generic_text(const std::vector<SymbolSpec>& symbols,
                                 const RelationFailure& failure) {
  return std::visit(
      [&](const auto& f) -> std::string {
        using F = std::decay_t<decltype(f)>;
        // The branches must be chosen at compile time, since value and values exist only in some
        // of the alternatives.
        if constexpr (std::is_same_v<F, SignViolated>) {
          const SymbolSpec* s = find_symbol(symbols, f.name);
          return fmt::format("{} = {} violates '{}'.", f.name, significant(f.value, 6),
                             s != nullptr ? s->sign : std::string());
        } else if constexpr (std::is_same_v<F, SeveralValues>) {
          return fmt::format("{} admissible values for {} ({}); the branch is not determined.",
                             f.values.size(), f.name, format_values(f.values));
        } else if constexpr (std::is_same_v<F, Unreliable>) {
          return fmt::format("{} cannot be computed reliably.", f.name);
        } else {
          return fmt::format("no admissible real value for {}.", f.name);
        }
      },
      failure);
}

Outcome relation_failure_outcome(const RelationSpec& relation, const Pack& pack,
                                 const RelationFailure& failure, const ValueTexts& value_texts) {
  std::string body = explain_impossible(relation.symbols, pack, failure, value_texts);
  // An empty body is the signal that the symbol is unknown or a value list is empty; the generic
  // text needs neither, so the message always has a body.
  if (body.empty()) body = failure_generic_text(relation.symbols, failure);
  return outcome_with_message(failure_outcome_code(failure),
                              fmt::format("{}: {}", relation.name, body));
}

}  // namespace vq
