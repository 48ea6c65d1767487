#include "automation/lookup.h"

#include <fmt/format.h>

#include "app/screen_record.h"
#include "app/state.h"
#include "base/unicode.h"
#include "compute/answer.h"
#include "data/model_data.h"
#include "data/model_store.h"
#include "shell/product.h"

namespace vq {
namespace {

const IndexModel* catalog_row(const std::vector<IndexModel>& catalog, std::string_view id) {
  for (const IndexModel& row : catalog)
    if (row.id == id) return &row;
  return nullptr;
}

bool contains_every_word(std::string_view title, const std::vector<std::string_view>& words) {
  for (std::string_view w : words)
    if (title.find(w) == std::string_view::npos) return false;
  return true;
}

}  // namespace

std::string name_normal_form(std::string_view name) {
  std::string lowered = utf8_lower(trim_ws(name));
  for (char& c : lowered)
    if (c == ' ' || c == '-') c = '_';
  return lowered;
}

BasicResult<size_t, std::string> find_on_screen(const ScreenRef& reference, const std::vector<std::string>& titles) {
  if (reference.kind == ScreenRef::Kind::Number) {
    uint64_t n = reference.number;
    if (n == 0 || n - 1 >= titles.size())
      return fmt::format("there is no number {}: {} on screen", n, titles.size());
    return static_cast<size_t>(n - 1);
  }
  std::string wanted = utf8_lower(reference.words);
  std::vector<std::string> lowered;
  lowered.reserve(titles.size());
  for (const std::string& t : titles) lowered.push_back(utf8_lower(t));
  for (size_t i = 0; i < lowered.size(); ++i)
    if (lowered[i] == wanted) return i;
  std::vector<std::string_view> words = split_ws(wanted);
  for (size_t i = 0; i < lowered.size(); ++i)
    if (contains_every_word(lowered[i], words)) return i;
  return fmt::format("nothing titled \"{}\" on screen", reference.words);
}

BasicResult<std::vector<std::string>, std::string> figure_titles(const Page& page) {
  const auto* open = std::get_if<CapabilityPage>(&page);
  if (open == nullptr) return std::string("no capability is open");
  if (open->figures.empty()) return std::string("there is no figure on screen");
  std::vector<std::string> titles;
  titles.reserve(open->figures.size());
  for (const FigureSlot& slot : open->figures) titles.push_back(slot.figure.title);
  return titles;
}

BasicResult<CapabilityPage*, std::string> require_capability_page(Page& page) {
  auto* open = std::get_if<CapabilityPage>(&page);
  if (open == nullptr) return std::string("no capability is open (open one first)");
  return open;
}

const Reading* reading_for_open_page(const AppState& state) {
  const auto* open = std::get_if<CapabilityPage>(&state.page);
  if (open == nullptr || !state.read_path || !state.current_reading) return nullptr;
  const auto& [model, key] = *state.read_path;
  if (model != open->model.id || key != open->id) return nullptr;
  const Reading& reading = *state.current_reading;
  auto is_open = [&](const SearchHit& hit) { return hit.model == open->model.id && hit.key == open->id; };
  if (is_open(reading.capability)) return &reading;
  for (const SearchHit& hit : reading.alternatives)
    if (is_open(hit)) return &reading;
  return nullptr;
}

bool worked_example_for_question(const AppState& state) {
  const auto* open = std::get_if<CapabilityPage>(&state.page);
  if (open == nullptr || open->edited) return false;
  return state.unread_question.has_value() || reading_for_open_page(state) != nullptr;
}

std::string shown_caption(const AppState& state, const std::string& caption) {
  return worked_example_for_question(state) ? worked_example_caption(caption) : caption;
}

CapabilityInput* find_settable_input(std::vector<CapabilityInput>& inputs, const std::optional<std::string>& target,
                                     std::string_view name) {
  auto settable = [&](const CapabilityInput& input) { return !(target && input.name == *target); };
  for (CapabilityInput& input : inputs)
    if (settable(input) && input.name == name) return &input;
  // t and T, t1 and T1 are different inputs: the case is forgiven only where
  // no input is written as typed and one input alone matches without it.
  std::string wanted = lower_ascii(name);
  CapabilityInput* found = nullptr;
  for (CapabilityInput& input : inputs) {
    if (!settable(input) || lower_ascii(input.name) != wanted) continue;
    if (found != nullptr) return nullptr;
    found = &input;
  }
  return found;
}

CapabilityInput* find_input(std::vector<CapabilityInput>& inputs, std::string_view symbol) {
  return find_settable_input(inputs, std::nullopt, symbol);
}

BasicResult<ArgText, std::string> resolve_model(std::string_view name) {
  return resolve_model(catalog_models(), name);
}

BasicResult<ArgText, std::string> resolve_model(const std::vector<IndexModel>& catalog, std::string_view name) {
  std::string normal = name_normal_form(name);
  if (normal == kModelId) return ArgText{std::string(kModelId)};
  if (const IndexModel* row = catalog_row(catalog, kModelId); row && name_normal_form(row->display) == normal)
    return ArgText{std::string(kModelId)};
  return fmt::format("no model \"{}\" in this app", name);
}

BasicResult<ArgText, std::string> find_capability_by_name(std::string_view model_id, std::string_view name) {
  return find_capability_by_name(catalog_models(), model_id, name);
}

BasicResult<ArgText, std::string> find_capability_by_name(const std::vector<IndexModel>& catalog,
                                                              std::string_view model_id, std::string_view name) {
  const IndexModel* row = catalog_row(catalog, model_id);
  if (row == nullptr) return std::string("this model has no index");
  std::string normal = name_normal_form(name);
  // Keys first, so that a key always wins over a display name that happens
  // to look like another capability's key.
  for (const IndexTopic& topic : row->topics)
    for (const IndexCapability& cap : topic.caps)
      if (cap.key == name || name_normal_form(cap.key) == normal) return ArgText{cap.key};
  for (const IndexTopic& topic : row->topics)
    for (const IndexCapability& cap : topic.caps)
      if (name_normal_form(cap.name) == normal) return ArgText{cap.key};
  return fmt::format("no capability \"{}\" in {}", name, row->display);
}

std::optional<std::string> find_choice(const std::vector<std::string>& allowed, std::string_view value) {
  std::string wanted = lower_ascii(value);
  for (const std::string& a : allowed)
    if (lower_ascii(a) == wanted) return a;
  return std::nullopt;
}

bool listed_in_navigation(const std::vector<ScreenItem>& items, std::string_view model_id, std::string_view key) {
  std::string path = fmt::format("{}/{}", model_id, key);
  for (const ScreenItem& item : items)
    if (item.visible && item.key && *item.key == path) return true;
  return false;
}

std::string search_result_error(size_t results, uint64_t asked) {
  if (results == 0) return "there are no search results (search first)";
  return fmt::format("there are {} search results, not {}", results, asked);
}

size_t step_figure(bool next, size_t count, size_t current) {
  return next ? (current + 1) % count : (current + count - 1) % count;
}

std::string closest_error(std::string_view error) { return fmt::format("closest capabilities: {}", error); }
std::string other_readings_error(std::string_view error) { return fmt::format("other readings: {}", error); }

}  // namespace vq
