/*
 * Builds the editable input form of a capability from the model document's declarations, then
 * fills it from the worked example. A key is looked up among the relations first and among the
 * procedures only when no relation has it, so a relation wins if both do. Either way the inputs
 * keep their declared order, and each takes its kind's base unit before the example is laid over
 * it.
 */
#include "compute/form.h"

#include <algorithm>

#include "base/ascii.h"
#include "data/model_store.h"
#include "engine/pack.h"
#include "shell/product.h"
#include "subject.h"

namespace vq {
namespace {

std::string kind_base_unit(const Pack& pack, const std::string& kind) {
  // An unknown kind gives an empty unit, which input_takes_no_unit treats like "1".
  auto it = pack.kinds.find(kind);
  return it == pack.kinds.end() ? std::string() : it->second.unit;
}

// The worked example's value and unit for the symbol, the unit falling back
// to the kind's when the example leaves it empty.
void fill_from_example(CapabilityInput& input, const CapData* data) {
  input.value.clear();
  // The caller must have set name and base_unit already: one is the lookup key, the other the
  // fallback. With no example the value stays empty.
  input.unit = input.base_unit;
  if (data != nullptr) {
    auto it = data->example.find(input.name);
    if (it != data->example.end()) {
      input.value = it->second.value;
      if (!it->second.unit.empty()) input.unit = it->second.unit;
    }
  }
  // Copied after the fallback, so the remembered example unit is the one the form starts with,
  // even when the example names none.
  input.example_value = input.value;
  input.example_unit = input.unit;
}

}  // namespace

bool input_takes_no_unit(const CapabilityInput& input) { return input.base_unit.empty() || input.base_unit == "1"; }

std::optional<CapabilityForm> capability_form(const Pack& pack, const CapData* data, std::string_view key) {
  CapabilityForm form;
  form.id = std::string(key);
  form.model = std::string(kModelId);
  auto relation = std::find_if(pack.relations.begin(), pack.relations.end(),
                               [&](const RelationSpec& r) { return r.key == key; });
  if (relation != pack.relations.end()) {
    form.relation = true;
    for (const RelationSymbol& symbol : relation->symbols) {
      CapabilityInput input;
      input.name = symbol.name;
      input.meaning = symbol.desc.empty() ? underscores_as_spaces(symbol.kind) : symbol.desc;
      input.base_unit = kind_base_unit(pack, symbol.kind);
      input.type = "number";
      // A symbol with a default may be left blank; its default is not copied into the value.
      input.required = !symbol.default_value.has_value();
      fill_from_example(input, data);
      form.inputs.push_back(std::move(input));
    }
    auto names = [&](const std::string& name) {
      return std::any_of(relation->symbols.begin(), relation->symbols.end(),
                         [&](const RelationSymbol& s) { return s.name == name; });
    };
    // The example's target counts only if it names one of the relation's symbols; otherwise the
    // left-hand side is used, and with that empty too the form has no target.
    if (data != nullptr && data->target && names(*data->target))
      form.target = *data->target;
    else if (!relation->lhs.empty())
      form.target = relation->lhs;
    form.default_target = form.target;
    return form;
  }
  auto procedure = std::find_if(pack.procedures.begin(), pack.procedures.end(),
                                [&](const ProcedureSpec& p) { return p.key == key; });
  if (procedure == pack.procedures.end()) return std::nullopt;
  for (const InputSpec& spec : procedure->inputs) {
    CapabilityInput input;
    input.name = spec.symbol;
    input.meaning = spec.meaning;
    input.base_unit = kind_base_unit(pack, spec.kind);
    input.type = spec.type.empty() ? std::string("number") : spec.type;
    input.choices = spec.choices;
    input.required = spec.required;
    fill_from_example(input, data);
    form.inputs.push_back(std::move(input));
  }
  // A procedure's form leaves target, default_target and relation at their initial values.
  return form;
}

std::optional<CapabilityForm> find_capability_data(std::string_view key) {
  const Engine& engine = model_engine();
  const CapData* data = find_cap_data(kModelId, key);
  return capability_form(engine.pack, data, key);
}

}  // namespace vq
