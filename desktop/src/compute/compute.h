#pragma once
// The computation bridge: the work the window starts on worker threads
// (computing the open capability, reading a question, drawing a figure, and
// the warm-up at start), and opening a capability page. Every worker gets a
// sender of the worker channel, sends one result stamped with the generation
// it was started for, asks for a repaint and ends; none is ever joined.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/frame_context.h"
#include "app/worker.h"
#include "compute/form.h"
#include "data/model_store.h"

namespace vq {

struct AppState;
struct FigureTexture;

// ---- Computing ----

// What a compute thread gets: copies of the form and the model row.
struct ComputeJob {
  WorkerSender sender;
  CapabilityForm form;
  ModelEntry model;
  RepaintHandle repaint;
  uint64_t generation = 0;
  bool dark = false;
};

// Starts computing the open capability for a new compute generation: the page
// is marked computing and keeps its answer until the new one arrives. On
// other pages only the pending input change is dropped. A thread that cannot
// start leaves the page as it was before (not computing) and writes the log
// line "compute worker did not start: {}".
void start_compute(AppState& state, FrameContext& ctx);

// Thread body: the answer of the job's form, with the figures of a solved
// answer drawn at twice their size; a panic gives the INTERNAL_ERROR answer
// "This computation stopped unexpectedly. Try other inputs." without figures.
void compute_worker(ComputeJob job);

// ---- Reading ----

// What a reading thread gets.
struct ReadingJob {
  WorkerSender sender;
  std::string question;  // trimmed
  RepaintHandle repaint;
  uint64_t generation = 0;
  // The reader; read_question of the subject's reader when empty.
  std::function<ReadOutcome(std::string_view)> read;
};

// Reads the ask text: a blank text changes nothing; otherwise the question
// joins the history (once when asked twice in a row, the last 100 kept), the
// ask box empties and a reading starts for a new reading generation. A thread
// that cannot start clears the reading-in-progress flag again and writes the
// log line "reading worker did not start: {}".
void start_reading(AppState& state, FrameContext& ctx);

// Thread body: the question's reading (a panic gives the unread question
// "Reading this question stopped unexpectedly. Try other words.").
void reading_worker(ReadingJob job);

// Thread body of the warm-up at start: builds the engine and the question
// reader's search index before the first question needs them.
void warm_up();

// ---- Figures ----

// Starts drawing a figure for a texture when the last drawing answered for it
// (none yet: width 0) differs in pixel width or theme from the ones asked,
// and no drawing of it is under way; marks the texture as drawing. The scale
// is the asked width over the document width (taken as at least 1). A thread that
// cannot start is given up silently, as a drawing of that width and theme.
void start_figure_worker(FigureTexture& texture, const std::string& svg, float document_width, uint32_t pixel_width,
                         bool dark, uint64_t generation, size_t index, bool enlarged, const WorkerSender& sender,
                         const RepaintHandle& repaint);

// ---- Opening a capability ----

// Opens the page of this model's capability (nothing happens for another
// model or a key the model document lacks), from its worked example; a
// pending delayed computation and an enlarged figure are dropped. Computes
// when asked.
void open_capability(AppState& state, FrameContext& ctx, std::string_view model_id, std::string_view key,
                     bool compute);
// Drops the unread question, then opens the capability and computes it.
void open_capability_fresh(AppState& state, FrameContext& ctx, std::string_view model_id, std::string_view key);
// Opens the capability in the light of the current reading: the values the
// question stated take the place of the worked example's (inputs it did not
// state are emptied), the first missing required input (or the reading's
// first need) gets the focus, and it computes. Without a reading, as
// open_capability_fresh.
void open_read_capability(AppState& state, FrameContext& ctx, std::string_view model_id, std::string_view key);

// The example question that the empty ask box shows.
std::string ask_placeholder(const AppState& state);

}  // namespace vq
