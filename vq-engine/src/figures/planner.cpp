// The figure planner's stages.
#include "figures/planner.h"

#include <algorithm>
#include <chrono>

#include "figures/answer.h"
#include "figures/budget.h"
#include "figures/categories.h"
#include "figures/bars.h"
#include "figures/composed.h"
#include "figures/context.h"
#include "figures/networks.h"
#include "figures/values.h"
#include "figures/sensitivity.h"
#include "figures/truth.h"
#include "figures/view.h"
#include "py/kept.h"

namespace vq {

namespace {

// The time all the figures of an answer may take with the clock on, so that
// they are drawn within a blink: the generic figures get what the subject's
// leave of it, and at least the second.
constexpr int64_t kFiguresMicros = 45000;
constexpr int64_t kLeastGenericMicros = 5000;

// The subject's records, at most four of those that draw only finite numbers.
std::vector<FigureRecord> subject_figures(const Engine& engine, std::string_view key, const GivenInputs& inputs,
                                          const Outcome& answer, const std::optional<std::string>& target) {
  std::vector<FigureRecord> kept;
  if (engine.figure_hook == nullptr) return kept;
  FigureContext context{engine, std::string(key), inputs, answer, target, 0, kSubjectFigureRuns};
  std::vector<FigureRecord> drawn;
  engine.figure_hook(drawn, context);
  for (FigureRecord& record : drawn) {
    if (kept.size() >= kMaxSubjectFigures) break;
    if (svg_has_non_finite(record.svg)) continue;
    kept.push_back(std::move(record));
  }
  return kept;
}

// A whole input's figure is a curve; an entry of a vector or matrix shows
// the answer's sensitivity to one of many numbers.
std::string_view sensitivity_kind(const Knob& knob) {
  return knob.source == KnobSource::Entry ? "sensitivity" : "curve";
}

}  // namespace

bool svg_has_non_finite(std::string_view svg) {
  return svg.find("NaN") != std::string_view::npos || svg.find("inf\"") != std::string_view::npos ||
         svg.find("=\"inf") != std::string_view::npos;
}

std::vector<FigureRecord> build_figures(const Engine& engine, std::string_view key, const GivenInputs& inputs,
                                        const std::optional<std::string>& target, std::optional<uint64_t> budget,
                                        std::optional<double> ms, const std::optional<BaseAnswer>& base,
                                        bool clock) {
  // The answers behind the figures may be taken from the runs before them
  // at the same inputs: each check's second run among them, above all.
  const AnswersKeptScope kept_answers;
  // Every figure of the answer, the subject's and the generic ones, colours
  // a category alike.
  const CategoryColoursScope category_colours;

  // 1. The budget of the generic figures; its clock starts now, and so does
  // the time all the figures of the answer may take.
  SampleBudget samples = make_sample_budget(engine, std::string(key), target, budget, ms, clock);
  const auto figures_start = std::chrono::steady_clock::now();

  // 2. The base answer: the cached solve of this request, or one solve here.
  std::optional<Outcome> answer;
  if (base && base->answer.outcome == "SOLVED") {
    calibrate_sample_budget(samples, base->steps);
    answer = base->answer;
  } else {
    answer = next_sample(samples, inputs);
    if (!answer) return {};
  }

  // 3. Outputs.
  std::vector<AnswerOutput> outputs = answer_outputs(engine, key, *answer);
  if (outputs.empty()) return {};

  // 4. The planner's reading of the answer.
  const AnswerView view = read_answer_view(engine, key, *answer, std::move(outputs), inputs);

  // 5. The subject's own figures, under the context's own run limit.
  std::vector<FigureRecord> records = subject_figures(engine, key, inputs, *answer, target);

  // 6. The generic figures get what the subject's leave of the figures'
  // time, and a few milliseconds at least.
  const int64_t subject_micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - figures_start).count();
  restart_sample_clock(samples, std::max(kFiguresMicros - subject_micros, kLeastGenericMicros));
  const std::string summary = inputs_summary(inputs);
  const std::string dashed = dashed_key(key);
  std::vector<FigureRecord> generic;
  auto finish = [&](std::string_view kind, std::optional<BuiltFigure> built) {
    finish_figure(generic, dashed, summary, kind, std::move(built));
  };
  auto result = [&] {
    for (FigureRecord& record : generic) records.push_back(std::move(record));
    return std::move(records);
  };

  // 7. Knobs; none once the budget is spent, so the later stages find none.
  std::vector<Knob> knobs = find_knobs(samples, view);
  if (!sample_gates_open(samples)) knobs.clear();

  // 8. The first sensitivity figure.
  bool first_drawn = false;
  if (!knobs.empty()) {
    const uint64_t left = samples_left(samples);
    const uint64_t n = std::min<uint64_t>(std::max<uint64_t>(std::min<uint64_t>(left, 9), left * 2 / 5), 41);
    std::optional<BuiltFigure> figure = sensitivity_figure(samples, view, knobs.front(), n);
    first_drawn = figure.has_value();
    finish(sensitivity_kind(knobs.front()), std::move(figure));
  }

  // 9. Bars for every choice of a boolean or choice input.
  finish("bars", choice_bars_figure(samples, view));

  // 10. Truth tables, then Punnett squares.
  finish("truth", truth_table_figure(samples, view));
  for (BuiltFigure& figure : punnett_figure(samples, view)) finish("punnett", std::move(figure));

  // 11. The candidate slots: all are built, the first two present ones finished.
  struct Slot {
    std::string_view kind;
    std::optional<BuiltFigure> figure;
  };
  Slot slots[] = {
      {"graph", graph_figure(view)},
      {"points", points_figure(view)},
      {"complex", root_locus_figure(samples, view, knobs)},
      {"series", values_figure(view)},
      {"matrix", matrix_cells_figure(view)},
      {"bars", named_values_figure(view, 2)},
      {"series", letter_shifts_figure(view)},
  };
  size_t slot_figures = 0;
  for (Slot& slot : slots) {
    if (slot_figures >= 2) break;
    if (!slot.figure) continue;
    finish(slot.kind, std::move(slot.figure));
    ++slot_figures;
  }

  // 12. The categorical answer over the first two knobs.
  if (knobs.size() >= 2 && knobs[0].categorical && knobs[0].source == KnobSource::Whole &&
      knobs[1].source == KnobSource::Whole)
    finish("decision", grid_figure(samples, view, knobs[0], knobs[1]));

  // 13. More sensitivity figures, while the answer has few figures.
  size_t next = first_drawn ? 1 : 0;
  if (next < knobs.size()) {
    if (generic.size() >= 3) return result();
    for (int tries = 0; tries < 2 && next < knobs.size(); ++tries, ++next) {
      if (tries == 1 && generic.size() > 2) break;
      const uint64_t left = samples_left(samples);
      const uint64_t n = std::max<uint64_t>(std::min<uint64_t>(left, 9), left * 3 / 5);
      if (n < 5) break;
      // Drawn beside at least one other, it leaves the answer enough
      // figures that none after it samples.
      std::optional<BuiltFigure> figure =
          sensitivity_figure(samples, view, knobs[next], std::min<uint64_t>(n, 29), !generic.empty());
      const bool drawn = figure.has_value();
      finish(sensitivity_kind(knobs[next]), std::move(figure));
      if (drawn) break;
    }
  }

  // 14. The answer over prefixes of word inputs.
  if (generic.size() >= 2) return result();
  if (!view.main_series.empty()) finish("series", prefix_figure(samples, view));

  // 15. Fallbacks: an answer still without figures shows its own numbers.
  if (generic.size() >= 2) return result();
  finish("bars", side_by_side_figure(view, 2));
  if (generic.empty() && records.empty()) {
    std::optional<BuiltFigure> named = named_values_figure(view, 1);
    if (!named) named = side_by_side_figure(view, 1);
    finish("bars", std::move(named));
  }

  // 16. Subject records first, then the generic ones.
  return result();
}

}  // namespace vq
