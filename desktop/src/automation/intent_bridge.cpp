/*
 * Adapts the program's capability search, its forms and its computed figures to the plain records
 * that intent recognition reads. A capability's form goes out as a PlannedCapability; when figure
 * titles are asked for, the planned values come back and are laid over the form, looked up again
 * by its key. The three functions keep no state between calls and are handed out together in one
 * IntentBridge.
 */
#include "automation/intent_bridge.h"

#include "base/json.h"
#include "compute/answer.h"
#include "compute/form.h"
#include "data/model_store.h"
#include "figures/entry.h"
#include "search/search.h"

namespace vq {
namespace {

std::vector<IntentSearchHit> bridge_search(std::string_view text, size_t limit) {
  std::vector<IntentSearchHit> out;
  for (const SearchHit& hit : search_capabilities(text, limit))
    out.push_back(IntentSearchHit{hit.key, hit.name, hit.topic, hit.model_name, hit.model, hit.score});
  return out;
}

std::optional<PlannedCapability> bridge_find_capability(std::string_view key) {
  std::optional<CapabilityForm> form = find_capability_data(key);
  if (!form) return std::nullopt;
  PlannedCapability planned;
  for (const CapabilityInput& input : form->inputs)
    planned.inputs.push_back(
        PlannedInput{input.name, input.meaning, input.value, input.unit, input.base_unit, input.type, input.choices});
  planned.target = form->target;
  return planned;
}

// Runs the whole computation to learn the titles. An unknown key or an unsolved answer gives none,
// while a solved answer whose figures do not parse as an array gives an empty list.
std::optional<std::vector<std::string>> bridge_figure_titles(std::string_view key, const PlannedCapability& planned) {
  std::optional<CapabilityForm> form = find_capability_data(key);
  if (!form) return std::nullopt;
  // The form as the plan leaves it: its values and its target.
  for (CapabilityInput& input : form->inputs)
    for (const PlannedInput& p : planned.inputs)
      if (p.symbol == input.name) {
        // An input that the plan does not name keeps the form's own value and unit.
        input.value = p.value;
        input.unit = p.unit;
        break;
      }
  form->target = planned.target;
  const ModelEntry& model = model_table()[0];
  ComputedAnswer computed = compute_request(model, *form);
  if (!computed.answer.solved) return std::nullopt;
  JsonParseResult figures = json_parse(figures_json(model.engine(), computed.request));
  std::vector<std::string> titles;
  if (figures.ok() && figures.value.is_array())
    for (const JsonValue& figure : figures.value.items())
      if (const JsonValue* title = figure.is_object() ? figure.find("title") : nullptr)
        titles.push_back(json_value_text(*title));
  return titles;
}

}  // namespace

const IntentBridge& window_intent_bridge() {
  static const IntentBridge bridge{bridge_search, bridge_find_capability, bridge_figure_titles};
  return bridge;
}

}  // namespace vq
