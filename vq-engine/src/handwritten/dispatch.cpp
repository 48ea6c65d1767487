// The dispatcher: a key's model part chooses the model's table, which finds
// the helper by name.
#include <string>
#include <utility>
#include <vector>

#include "handwritten/handwritten.h"
#include "handwritten/models.h"
#include "symbolic/pysym/bridge.h"

namespace vq {
namespace {

// Calls arrive as plain values or as optional slots; the overloads of call_handwritten turn the
// former into slots, then one linear scan of a fixed table picks the model's function. That
// function gets the slots unchecked, so argument reading is left to the helpers. They use the
// accessors below, which treat a slot past the end and an empty slot alike.
struct ModelRow {
  std::string_view id;
  PyResult (*dispatch)(std::string_view helper, HelperArgs args);
};

constexpr ModelRow kModels[] = {
    {"differential_equations", handwritten_differential_equations},
    {"tharnisk", handwritten_tharnisk},
    {"plovent_sarik", handwritten_plovent_sarik},
    {"grendol_mavortine", handwritten_grendol_mavortine},
};

constexpr std::string_view kDefaultModel = "tharnisk";

// Every slot made here holds a value, so a None passed by the caller counts as given.
std::vector<HelperArg> given_slots(PyArgs args) {
  std::vector<HelperArg> slots;
  slots.reserve(args.size());
  for (const PyValue& v : args) slots.emplace_back(v);
  return slots;
}

}  // namespace

PyError no_hand_written(std::string_view model, std::string_view helper) {
  return py_unsupported("no hand-written " + std::string(model) + "." + std::string(helper));
}

PyResult call_handwritten(std::string_view key, HelperArgs args) {
  // Only the first colon splits: "differential_equations:_fn" gives that model and "_fn", while a
  // bare "f" goes whole to the default model. ":f" has an empty model, matches no row and ends as
  // unsupported.
  const size_t colon = key.find(':');
  const std::string_view model = colon == std::string_view::npos ? kDefaultModel : key.substr(0, colon);
  const std::string_view helper = colon == std::string_view::npos ? key : key.substr(colon + 1);
  for (const ModelRow& row : kModels) {
    if (row.id == model) return row.dispatch(helper, args);
  }
  return no_hand_written(model, helper);
}

PyResult call_handwritten(std::string_view key, PyArgs args) {
  const std::vector<HelperArg> slots = given_slots(args);
  return call_handwritten(key, HelperArgs(slots));
}

PyResult call_handwritten(std::string_view key, std::initializer_list<PyValue> args) {
  // The explicit PyArgs selects the overload above; passing the list itself would call this one
  // again.
  return call_handwritten(key, PyArgs(args.begin(), args.size()));
}

// The bounds test must come first, as it guards the indexing.
bool helper_arg_given(HelperArgs args, size_t index) { return index < args.size() && args[index].has_value(); }

PyResult fetch_helper_arg(HelperArgs args, size_t index, std::string_view name, std::string_view helper) {
  if (!helper_arg_given(args, index)) {
    return py_type_error(std::string(helper) + "() missing argument " + std::string(name));
  }
  return clone_value(*args[index]);
}

// The result cannot tell an absent argument from a given None; helper_arg_given can.
PyValue helper_arg_or_none(HelperArgs args, size_t index) {
  return helper_arg_given(args, index) ? clone_value(*args[index]) : make_none();
}

PyResultOf<std::vector<std::string>> variable_names_from_value(const PyValue& value) {
  const std::vector<PyValue> items = VQ_TRY(iter_values(value));
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const PyValue& item : items) names.push_back(VQ_TRY(expect_variable_name(item)));
  return names;
}

// The default applies only to an empty slot: a given empty sequence yields no names, not t and y.
PyResultOf<std::vector<std::string>> names_or_default(const HelperArg& value) {
  if (value) return variable_names_from_value(*value);
  return std::vector<std::string>{"t", "y"};
}

}  // namespace vq
