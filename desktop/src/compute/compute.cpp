#include "compute/compute.h"

#include <variant>

#include "app/state.h"
#include "shell/text.h"

namespace vq {

void start_compute(AppState& state, FrameContext&) {
  state.last_input_change.reset();
  auto* page = std::get_if<CapabilityPage>(&state.page);
  if (page == nullptr) return;
  // The compute worker is not built yet: the generation moves on so that
  // older results are dropped, and nothing computes.
  ++state.compute_generation;
  page->computing = false;
}

void start_reading(AppState& state, FrameContext&) {
  std::string question(trim_white_space(state.ask_text));
  state.history_cursor.reset();
  state.ask_text.clear();
  if (question.empty()) return;
  if (state.question_history.empty() || state.question_history.back() != question) {
    state.question_history.push_back(question);
    if (state.question_history.size() > 100) state.question_history.erase(state.question_history.begin());
  }
  // The reading worker is not built yet: the question is kept, nothing reads it.
  ++state.reading_generation;
  state.reading_in_progress = false;
}

}  // namespace vq
