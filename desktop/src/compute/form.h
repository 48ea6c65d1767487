#pragma once
// The input form of a capability, as the capability page edits it and the
// compute request reads it: one input per declared input of the model
// document, filled from the worked example of the model data.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

struct Pack;
struct CapData;

// One input of the form.
struct CapabilityInput {
  std::string name;       // the input's symbol in the model document
  std::string meaning;
  std::string base_unit;  // the unit of the input's kind; "1" for a plain number, empty for an unknown kind
  std::string type;       // "number" when the document leaves it empty
  std::vector<std::string> choices;
  std::string value;  // the editable value text
  std::string unit;   // the editable unit text
  std::string example_value;
  std::string example_unit;
  bool required = false;
};

struct CapabilityForm {
  std::string id;  // the capability key
  std::vector<CapabilityInput> inputs;
  std::optional<std::string> target;          // only a formula relation has one
  std::optional<std::string> default_target;  // the target as the form was built
  std::string model;                          // always "differential_equations"
  bool relation = false;
  // The unit of time of the values a question stated ("minutes"): the
  // results that are times or rates are in it. Empty for values of no unit.
  std::string time_unit{};
};

// True when the input takes no unit: its kind's unit is empty or "1". Such an
// input is sent as its bare value and never takes a stated unit.
bool input_takes_no_unit(const CapabilityInput& input);

// The form of the capability `key` (compared byte for byte) as the carried
// model document and model data give it; none when the document has neither
// a relation nor a procedure of that key. Builds the engine and the model
// data on first use; callable from any thread.
std::optional<CapabilityForm> find_capability_data(std::string_view key);

// The same over a given document and the capability's display record (none
// when the model data lacks it).
std::optional<CapabilityForm> capability_form(const Pack& pack, const CapData* data, std::string_view key);

}  // namespace vq
