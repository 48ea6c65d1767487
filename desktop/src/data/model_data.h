#pragma once
// The window's copy of what it shows about a model: the model data document
// (capabilities with their display texts, formula trees, conditions, outputs
// and worked examples; explanation templates) and the catalog of models
// (topics and capability names in display order), with their readers.
//
// Both readers are strict in the same way: members may come in any order, an
// undeclared member is skipped, a declared member given twice, a missing
// required one or a value of the wrong JSON type makes the record unreadable.
// In the maps ("caps", "explain", "example") a repeated key keeps the later
// value.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vq {

// Maps by capability key or input name that look keys up by string_view
// without building a string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// One run of a capability's plain-text equation: style 0 plain, 1 superscript,
// 2 subscript (any value up to 255 is kept).
struct EquationRun {
  std::string text;
  uint8_t style = 0;
};

struct Output {
  std::string symbol;   // the procedure's output name
  std::string meaning;  // what it is, in words
  std::string unit;     // as shown; empty for a plain number
};

// Templates that replace a capability's own where the answer is of one case:
// a body that warmed rather than cooled, a count of one.
struct ExplainCase {
  JsonValue when;                         // "when": conditions on the answer (explanation_case_applies)
  std::optional<std::string> short_text;  // "short"
  std::optional<std::string> standard;    // "standard"
};

// The explanation templates of a capability, with {in:..}, {out:..} and
// {val:..} placeholders: its own, true for every answer, and those of the
// cases that say more where they apply, tried in order.
struct Explain {
  std::optional<std::string> short_text;  // "short"
  std::optional<std::string> standard;    // "standard"
  std::vector<ExplainCase> cases;         // "cases"
  JsonValue compare;                      // "compare": the pairs of numbers the templates compare (fill_explanation)
};

// A worked-example input: the value as a user would type it, and its unit.
struct ExampleValue {
  std::string value;
  std::string unit;
};

struct CapData {
  std::string name;
  std::string kind;     // "procedure"
  std::string purpose;  // one or two sentences
  std::vector<EquationRun> eq;
  std::vector<JsonValue> conditions;                // texts in this model; any JSON value is kept
  std::vector<std::optional<JsonValue>> cond_math;  // one formula tree or none per condition
  std::vector<Output> outputs;                      // in display order
  std::string question;                             // the worked example's question
  std::optional<JsonValue> math;                    // the equation's formula tree
  std::optional<std::string> target;                // the output a page starts with
  TextMap<ExampleValue> example;        // by input name
};

struct ModelData {
  std::string id;
  std::string dist;
  std::string display;
  std::string version;
  TextMap<CapData> caps;      // by capability key
  TextMap<Explain> explain;   // by capability key
};

// One capability of a catalog topic: [key, display name, kind].
struct IndexCapability {
  std::string key;
  std::string name;
  std::string kind;  // "procedure" or "formula"
};

struct IndexTopic {
  std::string name;
  std::vector<IndexCapability> caps;  // in display order
};

struct IndexModel {
  std::string id;
  std::string display;
  std::string field;
  std::string summary;
  std::string version;
  std::vector<IndexTopic> topics;  // in display order
};

// The model data document (a JSON object, only white space after it); fails
// with the reader's description of the first fault.
BasicResult<ModelData, std::string> read_model_data(std::string_view text);

// The "caps" object of a model data document, each member a CapData record;
// fails when the value is not an object or a record is unreadable.
BasicResult<TextMap<CapData>, std::string> read_cap_data(const JsonValue& caps);

// The catalog document: a JSON array of catalog rows, only white space after
// it; fails with the reader's description of the first fault.
BasicResult<std::vector<IndexModel>, std::string> read_catalog(std::string_view text);

}  // namespace vq
