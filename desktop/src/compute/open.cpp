// Opening a capability page: from its worked example, or in the light of the
// question that was read as it.
#include <algorithm>
#include <variant>

#include "app/state.h"
#include "base/ascii.h"
#include "compute/answer.h"
#include "compute/compute.h"
#include "shell/product.h"
#include "shell/text.h"
#include "theme/widgets.h"

namespace vq {
namespace {

std::string title_of(std::string_view key, const CapData* data) {
  if (data != nullptr) return data->name;
  return underscores_as_spaces(key);
}

std::string catalog_topic(std::string_view model_id, std::string_view key) {
  std::optional<CatalogCapability> listed = find_catalog_capability(model_id, key);
  return listed ? listed->topic->name : std::string();
}

// Text made only of white space counts as missing.
bool blank(std::string_view text) { return trim_white_space(text).empty(); }

// The reader's outcome and message as the freshly opened page's answer; a
// computation still under way for the page before is dropped with its
// generation.
void show_reader_outcome(AppState& state, CapabilityPage& page, const Reading& reading) {
  ++state.compute_generation;
  Answer answer;
  answer.outcome = reading.outcome;
  answer.message = reading.message;
  page.answer = std::move(answer);
}

}  // namespace

void open_capability(AppState& state, FrameContext& ctx, std::string_view model_id, std::string_view key,
                     bool compute) {
  // Another model or an unknown key returns before anything is assigned, leaving the current page
  // and paths as they were.
  if (model_id != kModelId) return;
  std::optional<CapabilityForm> form = find_capability_data(key);
  if (!form) return;
  CapabilityPage page;
  page.id = std::string(key);
  page.data = find_cap_data(model_id, key);
  page.title = title_of(key, page.data);
  page.topic = catalog_topic(model_id, key);
  page.form = std::move(*form);
  page.model = model_table()[0];
  // The page is replaced whole, so edits and the answer of the previous one go with it; the resets
  // below drop what state keeps outside the page.
  state.page = std::move(page);
  state.open_path = std::pair{std::string(model_id), std::string(key)};
  state.read_path.reset();
  state.enlarged_index.reset();
  state.last_input_change.reset();
  // Last, because the computation is to start from the new page and not the one it replaced.
  if (compute) start_compute(state, ctx);
}

void open_capability_fresh(AppState& state, FrameContext& ctx, std::string_view model_id, std::string_view key) {
  state.unread_question.reset();
  open_capability(state, ctx, model_id, key, true);
}

void open_read_capability(AppState& state, FrameContext& ctx, std::string_view model_id, std::string_view key) {
  if (!state.current_reading) {
    open_capability_fresh(state, ctx, model_id, key);
    return;
  }
  // A copy, so that the reading stays usable whatever the calls below change in state.
  const Reading reading = *state.current_reading;
  // The reader's answer, needs and message belong to the capability it chose; for another one only
  // the target, time unit and stated values are carried over.
  bool same = reading.capability.model == model_id && reading.capability.key == key;
  // Opened without computing, since the form still holds the example's values. read_path is set
  // afterwards because opening resets it.
  open_capability(state, ctx, model_id, key, false);
  state.read_path = std::pair{std::string(model_id), std::string(key)};
  auto* page = std::get_if<CapabilityPage>(&state.page);
  if (page == nullptr) return;
  CapabilityForm& form = page->form;

  // Settled before the stated values are counted, as the target is left out of the count. With
  // values stated for a and b and b as target, placed is 1.
  if (form.relation && reading.target) {
    bool names_input = std::any_of(form.inputs.begin(), form.inputs.end(),
                                   [&](const CapabilityInput& input) { return input.name == *reading.target; });
    if (names_input) form.target = *reading.target;
  }
  auto is_target = [&](const CapabilityInput& input) { return form.target && input.name == *form.target; };
  auto stated_for = [&](const CapabilityInput& input) -> const StatedInput* {
    for (const StatedInput& v : reading.stated)
      if (v.name == input.name) return &v;
    return nullptr;
  };
  size_t placed = 0;
  for (const CapabilityInput& input : form.inputs)
    if (!is_target(input) && stated_for(input) != nullptr) ++placed;
  // Nothing from the question fits this form, so the worked example's values stay and are
  // computed, unless the reader answered with this very capability.
  if (placed == 0 && !(same && reading.has_answer)) {
    start_compute(state, ctx);
    return;
  }

  page->edited = true;
  form.time_unit = reading.time_unit;
  for (CapabilityInput& input : form.inputs) {
    if (is_target(input)) continue;
    if (const StatedInput* stated = stated_for(input)) {
      input.value = trim_point_zero(stated->value);
      // An input without a unit keeps the one it has, whatever the question stated.
      if (!input_takes_no_unit(input)) input.unit = stated->unit;
    } else {
      // Example values the question did not state are emptied, so they cannot mix with its own
      // numbers; the unit stays as a starting point.
      input.value.clear();
    }
  }
  state.focus_request.reset();
  // The first required input still blank, in form order, gets the focus; the target is skipped
  // because it is what gets solved for.
  for (const CapabilityInput& input : form.inputs) {
    if (!is_target(input) && input.required && blank(input.value)) {
      state.focus_request = input.name;
      break;
    }
  }
  // The reader's own first need overrides the choice made above.
  if (same && !reading.needs.empty()) state.focus_request = reading.needs.front();
  // The question the reader did not answer is not answered here either: its
  // values wait in the form, and the card says what the reader said of them
  // (vq-ask's outcome for the same text) until they are computed.
  if (same && !reading.has_answer) {
    show_reader_outcome(state, *page, reading);
    return;
  }
  start_compute(state, ctx);
}

std::string ask_placeholder(const AppState& state) {
  std::optional<std::string> question;
  if (std::holds_alternative<HomePage>(state.page)) {
    question = model_example_question(kModelId);
  } else if (const auto* model = std::get_if<ModelPage>(&state.page)) {
    question = model_example_question(model->model_id);
  } else if (const auto* page = std::get_if<CapabilityPage>(&state.page)) {
    // The capability's own question comes first, then its model's example, then the fixed sentence
    // below, which also serves other kinds of page.
    if (page->data != nullptr && !page->data->question.empty())
      question = page->data->question;
    else
      question = model_example_question(page->model.id);
  }
  return question.value_or("A 3 kg object moves at 4 m/s. What is its kinetic energy?");
}

}  // namespace vq
