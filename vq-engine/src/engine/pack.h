#pragma once
// The model document, loaded: the kinds of quantity with their dimensions and
// units, the procedures the subject computes, the formula relations the engine
// solves itself, the labels, and the questions and reader terms held whole for
// the question reader. Built once when a subject's engine is first made and
// read-only afterwards, shared by every thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/expr.h"
#include "base/json.h"
#include "base/result.h"
#include "engine/units.h"

namespace vq {

// A kind of quantity. The unit is the text that messages quote and answers
// carry; it is not parsed here. A difference kind measures a change, so a
// given value of it converts to base units without the unit's offset.
struct KindSpec {
  std::string name;
  std::string unit;
  Dimension dim;
  bool difference = false;
};

// A bound of an input and the text that messages quote it by: an integer's
// digits, or the shortest text that reads back as the double.
struct InputBound {
  double value = 0;
  std::string text;
};

// One declared input of a procedure.
struct InputSpec {
  std::string symbol;
  std::string kind;     // a key of the kinds, or "number"
  std::string meaning;
  bool required = true;
  std::string type;     // "number" (also when empty), "integer", "boolean", "choice", "text", "vector", "matrix", "edges"
  std::vector<std::string> choices;
  std::optional<InputBound> min;
  std::optional<InputBound> max;
  std::optional<uint64_t> min_length;
  std::optional<uint64_t> max_length;
};

// One output of a procedure; only procedures the engine evaluates itself have
// expressions.
struct ProcedureOutput {
  std::string symbol;
  std::string kind;  // "number", "text", "vector", "boolean", "matrix", or a key of the kinds
  std::string meaning;
  std::optional<NumExpr> expr;
};

// A condition on the inputs: it holds when diff compares with zero as op says.
struct ConditionSpec {
  std::string text;  // as written, quoted when it fails
  NumExpr diff;
  std::string op;    // ">", "<", ">=", "<=" or "!="
};

// An equation that an evaluated procedure's answer must satisfy.
struct ProcedureEquation {
  NumExpr lhs;
  NumExpr rhs;
};

// A capability computed by the subject's own code (native) or by evaluating
// its outputs' expressions.
struct ProcedureSpec {
  std::string key;
  std::string name;
  std::string method;
  std::string primary;  // the output whose value is the answer's main value
  std::vector<InputSpec> inputs;
  std::vector<ProcedureOutput> outputs;
  std::vector<ConditionSpec> conditions;
  std::vector<ProcedureEquation> equations;
  std::vector<std::string> assumptions;
  std::string structured_example;  // solve('key', a=..., ...), quoted when inputs are missing
  bool native = false;
  std::string topic;
  std::vector<std::string> keywords;
  std::vector<std::string> templates;
  std::vector<std::string> questions;
  // The pairs of numbers its explanation compares, [side, side], a side an
  // input or output ("{in:t}", "{out:zeta}") or a number: each is written
  // with the digits that tell it from the other wherever it is shown.
  JsonValue compared;
};

// The value a relation's quantity takes when it is not given.
struct SymbolDefault {
  std::string unit;
  std::vector<std::string> unless;
  std::optional<std::string> assumption;
  double value = 0;
};

// One quantity of a relation.
struct RelationSymbol {
  std::string name;
  std::string kind;
  std::string role;  // "plain" when the document leaves it out
  std::string sign;  // "any", "nonnegative" or "positive"; "any" when left out
  std::string desc;
  std::optional<SymbolDefault> default_value;
};
using SymbolSpec = RelationSymbol;

// One way of solving a relation for a quantity.
struct RelationForm {
  std::optional<NumExpr> alt;
  std::vector<NumExpr> variants;
  NumExpr form;
  std::vector<NumExpr> terms;
  std::vector<NumExpr> bounded_terms;
};

// A formula capability that the engine solves for a chosen target.
struct RelationSpec {
  std::string key;
  std::string name;
  std::string equation;
  std::string lhs;
  std::vector<RelationSymbol> symbols;  // in the order of the document's "order" list
  std::vector<std::string> assumptions;
  std::vector<std::string> requires_;  // the document's "requires"
  std::vector<std::string> excludes;
  std::vector<NumExpr> residual_terms;
  std::vector<NumExpr> residual_bounded;
  std::string family;
  std::vector<std::string> examples;
  std::unordered_map<std::string, std::vector<RelationForm>> forms;  // by target symbol
  bool dimensions_consistent = false;
};

// What a label of the question reader names, written [kind, role].
struct LabelSpec {
  std::string kind;
  std::string role;
};

struct Pack {
  std::string model;
  std::string distribution;
  std::string version;
  std::vector<RelationSpec> relations;
  std::vector<ProcedureSpec> procedures;
  std::vector<JsonValue> forms;  // documented questions, for the question reader
  JsonValue terms;               // reader terms; null when the document has none
  std::unordered_map<std::string, KindSpec> kinds;
  std::unordered_map<std::string, LabelSpec> labels;
};

using PackResult = BasicResult<Pack, std::string>;

// The Pack of a model document's text. Fails with the JSON reader's error
// ("{} at line {} column {}"), "no kinds", "no relations", "bad dimension of
// {kind}", "no symbols", "{key}: order names {name}, which is not among its
// symbols", "{key}: bad default", "invalid float literal", "cannot parse float
// from empty string", "no forms", "bad forms", "expected a list", or an
// expression node's message; the first problem wins and nothing partial is kept.
PackResult load_pack(std::string_view text);

// The first record whose key is `key` byte for byte, in document order;
// nullptr when there is none.
template <class Capability>
const Capability* find_capability(const std::vector<Capability>& records, std::string_view key) {
  for (const Capability& r : records)
    if (r.key == key) return &r;
  return nullptr;
}

}  // namespace vq
