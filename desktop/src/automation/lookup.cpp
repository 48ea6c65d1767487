/*
 * Resolves typed names to models, capabilities, inputs, allowed values and items on screen, and
 * words the failures. Names are brought to a common form and compared for equality, with the
 * stricter match tried over the whole list before a looser one. Edit distance serves the
 * suggestions alone: no resolver here picks a name by it. Pointers to a page, a reading or an
 * input lead into the caller's own objects, so they last only as long as those stay in place.
 */
#include "automation/lookup.h"

#include <fmt/format.h>

#include <algorithm>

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

// Works on code points rather than bytes, so that an accented letter typed wrongly counts as one
// edit. Letters outside A to Z keep their case and differ from their other case.
std::vector<char32_t> lowered_scalars(std::string_view text) {
  std::vector<char32_t> out = utf8_scalars(text);
  for (char32_t& c : out)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return out;
}

// Edit distance kept in a single row instead of a full table. For "compute" against
// "compute_button" the last row ends in 7 for the whole name and holds 0 at its seventh character,
// so the result is min(7, 0 + 1) = 1. The added 1 keeps a name typed in full ahead of one that
// merely begins that way.
size_t scalar_distance(const std::vector<char32_t>& typed, const std::vector<char32_t>& name) {
  // row[j]: the edit distance from the typed characters so far to the first
  // j characters of the name.
  std::vector<size_t> row(name.size() + 1);
  for (size_t j = 0; j <= name.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= typed.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= name.size(); ++j) {
      // The old value must be saved before the row is overwritten: it is the deletion cost here
      // and the diagonal of the next column.
      size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (typed[i - 1] == name[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  size_t to_beginning = *std::min_element(row.begin(), row.end());
  return std::min(row.back(), to_beginning + 1);
}

// Words match anywhere in the title, inside longer words too, and in any order. An empty list of
// words holds for every title.
bool contains_every_word(std::string_view title, const std::vector<std::string_view>& words) {
  for (std::string_view w : words)
    if (title.find(w) == std::string_view::npos) return false;
  return true;
}

}  // namespace

// Trimming comes first, so that spaces at the ends do not turn into underscores. Runs inside the
// name are not collapsed: two spaces give two underscores.
std::string name_normal_form(std::string_view name) {
  std::string lowered = utf8_lower(trim_ws(name));
  for (char& c : lowered)
    if (c == ' ' || c == '-') c = '_';
  return lowered;
}

std::vector<std::string> nearest_by_spelling(std::string_view typed, const std::vector<std::string>& names,
                                             size_t count) {
  const std::vector<char32_t> lowered = lowered_scalars(typed);
  // Pointers into `names`, so that sorting moves no strings and only the names returned are
  // copied.
  std::vector<std::pair<size_t, const std::string*>> ranked;
  ranked.reserve(names.size());
  for (const std::string& name : names) ranked.push_back({scalar_distance(lowered, lowered_scalars(name)), &name});
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> nearest;
  for (size_t i = 0; i < ranked.size() && i < count; ++i) nearest.push_back(*ranked[i].second);
  return nearest;
}

bool near_in_spelling(std::string_view typed, std::string_view name) {
  const std::vector<char32_t> lowered = lowered_scalars(typed);
  // Seven typed characters allow 7 / 3 = 2 edits; two would allow none and are raised to 1. An
  // empty text is at most 1 away from any name, so it is near them all.
  return scalar_distance(lowered, lowered_scalars(name)) <= std::max<size_t>(1, lowered.size() / 3);
}

BasicResult<size_t, std::string> find_on_screen(const ScreenRef& reference, const std::vector<std::string>& titles) {
  if (reference.kind == ScreenRef::Kind::Number) {
    uint64_t n = reference.number;
    // Zero is tested first because n - 1 would wrap around. With three titles, 3 gives index 2 and
    // 4 is refused.
    if (n == 0 || n - 1 >= titles.size())
      return fmt::format("there is no number {}: {} on screen", n, titles.size());
    return static_cast<size_t>(n - 1);
  }
  std::string wanted = utf8_lower(reference.words);
  std::vector<std::string> lowered;
  lowered.reserve(titles.size());
  for (const std::string& t : titles) lowered.push_back(utf8_lower(t));
  // Equality is tried on all the titles before any match by words: with "Heat flow" and "Heat" on
  // screen, "heat" gives the second one.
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

// The pointer leads into state.current_reading and must not be kept once that reading is replaced.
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
  // An edit settles it before the question or its reading is looked at.
  if (open == nullptr || open->edited) return false;
  return state.unread_question.has_value() || reading_for_open_page(state) != nullptr;
}

std::string shown_caption(const AppState& state, const std::string& caption) {
  return worked_example_for_question(state) ? worked_example_caption(caption) : caption;
}

CapabilityInput* find_settable_input(std::vector<CapabilityInput>& inputs, const std::optional<std::string>& target,
                                     std::string_view name) {
  // The target is passed over in both passes, so it neither matches nor makes another input's name
  // ambiguous. Without a target every input is settable, which find_input relies on.
  auto settable = [&](const CapabilityInput& input) { return !(target && input.name == *target); };
  for (CapabilityInput& input : inputs)
    if (settable(input) && input.name == name) return &input;
  // t and T, t1 and T1 are different inputs: the case is forgiven only where
  // no input is written as typed and one input alone matches without it.
  std::string wanted = lower_ascii(name);
  CapabilityInput* found = nullptr;
  for (CapabilityInput& input : inputs) {
    if (!settable(input) || lower_ascii(input.name) != wanted) continue;
    // Inputs "Ab" and "aB" both match a typed "ab", so neither is chosen.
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
  // The id is compared as it stands, so this match relies on kModelId being in normal form
  // already. The catalog is needed only for the display name, and its other rows are never
  // resolved to.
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
  // Where several capabilities share a display name, the first in index order wins.
  for (const IndexTopic& topic : row->topics)
    for (const IndexCapability& cap : topic.caps)
      if (name_normal_form(cap.name) == normal) return ArgText{cap.key};
  return fmt::format("no capability \"{}\" in {}", name, row->display);
}

std::vector<std::string> nearest_capability_keys(std::string_view model_id, std::string_view name, size_t count) {
  const IndexModel* row = catalog_row(catalog_models(), model_id);
  if (row == nullptr) return {};
  std::vector<std::string> keys;
  // A key listed under several topics is taken once; otherwise its repeats would use up places
  // among the `count` nearest.
  for (const IndexTopic& topic : row->topics)
    for (const IndexCapability& cap : topic.caps)
      if (std::find(keys.begin(), keys.end(), cap.key) == keys.end()) keys.push_back(cap.key);
  const std::string typed = name_normal_form(name);
  // Cutting to `count` before the filter drops no nearer key in favour of a farther one, since the
  // list is sorted by distance. With a count of 5 and two keys near, two are returned; with none
  // near, all five are.
  std::vector<std::string> nearest = nearest_by_spelling(typed, keys, count);
  std::vector<std::string> near;
  for (const std::string& key : nearest)
    if (near_in_spelling(typed, key)) near.push_back(key);
  return near.empty() ? nearest : near;
}

// The first match is returned in the list's spelling. Unlike in find_settable_input, two values
// that differ only in case are not treated as ambiguous.
std::optional<std::string> find_choice(const std::vector<std::string>& allowed, std::string_view value) {
  std::string wanted = lower_ascii(value);
  for (const std::string& a : allowed)
    if (lower_ascii(a) == wanted) return a;
  return std::nullopt;
}

bool listed_in_navigation(const std::vector<ScreenItem>& items, std::string_view model_id, std::string_view key) {
  std::string path = fmt::format("{}/{}", model_id, key);
  // Rows scrolled or folded out of sight may still be in the list, so being listed is not enough:
  // the item must be marked visible and carry this very path.
  for (const ScreenItem& item : items)
    if (item.visible && item.key && *item.key == path) return true;
  return false;
}

std::string search_result_error(size_t results, uint64_t asked) {
  if (results == 0) return "there are no search results (search first)";
  return fmt::format("there are {} search results, not {}", results, asked);
}

size_t step_figure(bool next, size_t count, size_t current) {
  // Adding the count before taking 1 away keeps the unsigned value from wrapping below zero: of
  // three figures, the one before 0 is (0 + 3 - 1) % 3 = 2, and the one after 2 is 0.
  return next ? (current + 1) % count : (current + count - 1) % count;
}

std::string closest_error(std::string_view error) { return fmt::format("closest capabilities: {}", error); }
std::string other_readings_error(std::string_view error) { return fmt::format("other readings: {}", error); }

}  // namespace vq
