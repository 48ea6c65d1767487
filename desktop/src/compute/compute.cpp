#include "compute/compute.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "app/state.h"
#include "ask/search.h"
#include "compute/answer.h"
#include "compute/figure_draw.h"
#include "shell/crash.h"
#include "shell/datadir.h"
#include "shell/text.h"
#include "shell/threads.h"
#include "subject.h"

namespace vq {
namespace {

constexpr size_t kHistoryLength = 100;
// Figures come with the answer drawn at twice their size, sharp on a screen
// of two pixels per point.
constexpr float kFirstImageScale = 2.0f;

}  // namespace

void start_compute(AppState& state, FrameContext& ctx) {
  // A change pending on a page that is gone has nothing left to compute.
  state.last_input_change.reset();
  auto* page = std::get_if<CapabilityPage>(&state.page);
  if (page == nullptr) return;
  uint64_t generation = ++state.compute_generation;
  page->computing = true;
  ComputeJob job{state.worker_sender, page->form, page->model, ctx.repaint, generation, state.dark};
  BasicResult<Unit, std::string> started = start_worker_thread([job = std::move(job)]() mutable {
    compute_worker(std::move(job));
  });
  if (!started.ok()) {
    // Nothing will ever answer this generation: the page must not stay
    // marked as computing (automation would wait for it in vain).
    page->computing = false;
    append_log("compute worker did not start: " + started.error());
  }
}

void compute_worker(ComputeJob job) {
  Computed result;
  result.generation = job.generation;
  result.dark = job.dark;
  bool finished = run_guarded([&] {
    ComputedAnswer computed = compute_request(job.model, job.form);
    if (computed.answer.solved)
      result.figures = request_figures(job.model.engine(), computed.request, job.dark, kFirstImageScale);
    result.answer = std::move(computed.answer);
  });
  if (!finished) {
    result.answer = stopped_computation_answer();
    result.figures.clear();
  }
  job.sender.send(std::move(result));
  job.repaint.request();
}

void start_reading(AppState& state, FrameContext& ctx) {
  std::string question(trim_white_space(state.ask_text));
  if (question.empty()) return;
  if (state.question_history.empty() || state.question_history.back() != question) {
    if (state.question_history.size() == kHistoryLength) state.question_history.erase(state.question_history.begin());
    state.question_history.push_back(question);
  }
  state.history_cursor.reset();
  state.ask_text.clear();
  uint64_t generation = ++state.reading_generation;
  state.reading_in_progress = true;
  ReadingJob job{state.worker_sender, std::move(question), ctx.repaint, generation, {}};
  BasicResult<Unit, std::string> started = start_worker_thread([job = std::move(job)]() mutable {
    reading_worker(std::move(job));
  });
  if (!started.ok()) {
    // No reading will arrive to clear the flag, and automation counts the
    // window busy while it is set.
    state.reading_in_progress = false;
    append_log("reading worker did not start: " + started.error());
  }
}

void reading_worker(ReadingJob job) {
  std::optional<ReadOutcome> outcome;
  bool finished = run_guarded([&] {
    outcome = job.read ? job.read(job.question) : read_question(job.question);
  });
  if (!finished || !outcome) outcome = stopped_reading();
  job.sender.send(Read{std::move(job.question), std::move(*outcome), job.generation});
  job.repaint.request();
}

void warm_up() {
  run_guarded([] { (void)query_capabilities(model_engine(), "energy", 1); });
}

void start_figure_worker(FigureTexture& texture, const std::string& svg, float document_width, uint32_t pixel_width,
                         bool dark, uint64_t generation, size_t index, bool enlarged, const WorkerSender& sender,
                         const RepaintHandle& repaint) {
  // The last drawing answered (width 0: none yet) is what is asked, or one
  // is under way. A drawing that failed counts as answered, so a figure that
  // cannot be drawn is not started again every frame.
  bool current = texture.width == pixel_width && texture.dark == dark;
  if (current || texture.drawing) return;
  // Drawn exactly as wide as it is shown: a small picture is drawn small
  // too, and a document narrower than a point counts as one point wide.
  float scale = static_cast<float>(pixel_width) / std::max(document_width, 1.0f);
  FigureJob job{sender, repaint, svg, generation, index, scale, pixel_width, dark, enlarged};
  BasicResult<Unit, std::string> started = start_worker_thread([job = std::move(job)]() mutable {
    figure_worker(std::move(job));
  });
  if (!started.ok()) {
    // Not asked again at this width and theme: a thread that cannot start
    // now is not likely to start in the next frame.
    texture.width = pixel_width;
    texture.dark = dark;
    return;
  }
  texture.drawing = dark;
  texture.drawing_width = pixel_width;
}

}  // namespace vq
