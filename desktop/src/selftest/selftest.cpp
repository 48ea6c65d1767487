/*
 * Runs the catalog's capabilities for the model kModelId through form lookup, computation and
 * figure drawing, and prints a report whose verdict becomes the return value. run_selftest lists
 * the jobs first, then starts workers that claim them through an atomic counter in SharedRun and
 * write their results into the job slots. Meanwhile the calling thread runs reading_test and
 * typesetting_test. Only after the join does model_counters read the slots, since they have no
 * lock of their own. Panics inside a capability are counted as crashes, while one that escapes a
 * worker is rethrown on the calling thread.
 */
#include "selftest/selftest.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "compute/answer.h"
#include "compute/figure_draw.h"
#include "math/imgui_metrics.h"
#include "math/layout.h"
#include "shell/crash.h"
#include "shell/product.h"
#include "shell/threads.h"
#include "theme/fonts.h"

namespace vq {
namespace {

using SteadyClock = std::chrono::steady_clock;

// These limits shorten only the printed lists; the ASK, MATH and SUMMARY lines still count
// everything. Crashed paths have no such limit.
constexpr size_t kMostNotAnswered = 40;
constexpr size_t kMostNotDrawn = 40;
constexpr size_t kMostFormulaFailures = 20;
constexpr float kFormulaSize = 21.0f;
constexpr float kConditionSize = 15.5f;

double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The same shape holds one model's counts and the totals over the models. The slowest time and ms
// are in milliseconds.
struct SelfTestCounters {
  size_t model_index = 0;
  std::vector<std::string> not_answered;
  std::vector<std::string> crashed;
  std::vector<std::string> figures_not_drawn;
  double slowest = 0;
  std::string slowest_path;
  size_t capabilities = 0;
  size_t solved = 0;
  size_t figures = 0;
  size_t capabilities_with_figures = 0;
  size_t explained = 0;
  double ms = 0;
};

// One model of the run: its catalog row and its window row.
struct SelftestModel {
  // Points into the catalog that run_selftest reads, so that catalog must outlive the run.
  const IndexModel* row = nullptr;
  ModelEntry entry;
};

// One capability of the run: its model and key, and what its run gave. The
// workers share the capabilities of every model out one by one, each into
// its own slot, and the report folds the slots in catalog order, so the
// report reads the same whichever worker ran what.
struct CapabilityJob {
  // An index into SharedRun::models.
  size_t model = 0;
  bool first_of_model = false;  // the model's first capability: its run says "start"
  // Views the key text of the catalog and does not own it.
  std::string_view key;
  // What the run gave.
  bool finished = false;  // false when it panicked
  // The form lookup found nothing. That is an ordinary return from the guarded run, so finished is
  // true as well.
  bool missing = false;
  std::string outcome;
  std::string message;
  bool solved = false;
  bool explained = false;
  std::vector<std::pair<std::string, bool>> figures;  // slug, drawn
  SteadyClock::time_point start;
  SteadyClock::time_point end;
};

// The jobs are filled in before the first worker starts and the vector is not resized afterwards,
// so workers can hold references to their slots. The lock guards only the escaped exception.
struct SharedRun {
  SharedRun(const SelftestOptions& o, const std::vector<SelftestModel>& m, bool v) : options(o), models(m), verbose(v) {}
  const SelftestOptions& options;
  const std::vector<SelftestModel>& models;
  std::vector<CapabilityJob> jobs;
  std::atomic<size_t> next_job{0};
  bool verbose = false;
  std::mutex lock;
  std::exception_ptr escaped;  // a worker's panic outside the guarded runs
};

// Flushing each text at once keeps the lines already printed if the process later ends abruptly.
void print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The figures of a solved request, each drawn at scale 1 in the light theme
// (a 520 by 340 figure becomes 520 by 340 pixels) into the worker's one
// picture, which no figure keeps.
std::vector<std::pair<std::string, bool>> drawn_figures(const SelftestOptions& options, const Engine& engine,
                                                        std::string_view request, FigureImage& picture) {
  std::vector<std::pair<std::string, bool>> drawn;
  // A replacement drawer returns its images, so a null image marks a failure here; the built-in
  // path below takes the result of the rasterizer instead.
  if (options.figures) {
    for (DrawnFigure& figure : options.figures(engine, request, false, 1.0f))
      drawn.emplace_back(std::move(figure.slug), figure.image != nullptr);
    return drawn;
  }
  // Each figure overwrites the one before it in the picture, and only its slug and whether it was
  // drawn are kept.
  for (DrawnFigure& figure : listed_figures(engine, request)) {
    const bool image = rasterize_figure_into(figure.svg, false, 1.0f, picture);
    drawn.emplace_back(std::move(figure.slug), image);
  }
  return drawn;
}

// The clock is read outside the guarded part, so a run that panics still has a start and an end
// for the timings. Whatever it had stored before the panic stays in the slot, which is why
// model_counters looks at finished before the other results.
void run_capability(SharedRun& run, CapabilityJob& job, FigureImage& picture) {
  const SelftestOptions& options = run.options;
  const SelftestModel& model = run.models[job.model];
  if (job.first_of_model && run.verbose) print(options.err, fmt::format("start {}\n", model.entry.id));
  job.start = SteadyClock::now();
  job.finished = run_guarded([&] {
    std::optional<CapabilityForm> form = options.find_form ? options.find_form(job.key) : find_capability_data(job.key);
    if (!form) {
      job.missing = true;
      // Leaves only the guarded function; the end time below is still taken.
      return;
    }
    ComputedAnswer computed = compute_request(model.entry, *form);
    const Answer& answer = computed.answer;
    job.outcome = answer.outcome;
    job.message = answer.message;
    job.solved = answer.solved;
    job.explained = answer.explanation.has_value();
    // An unsolved request goes no further, so its list of figures stays empty and it adds nothing
    // to the figure counts.
    if (!answer.solved) return;
    job.figures = drawn_figures(options, model.entry.engine(), computed.request, picture);
  });
  job.end = SteadyClock::now();
}

void selftest_worker(SharedRun& run) {
  try {
    FigureImage picture;
    // fetch_add gives each index to exactly one worker. Every worker that runs to the end takes
    // one index past the list before it stops: 10 jobs and 4 workers leave the counter at 14.
    for (size_t index = run.next_job.fetch_add(1); index < run.jobs.size(); index = run.next_job.fetch_add(1))
      run_capability(run, run.jobs[index], picture);
  } catch (...) {
    // Only the first exception is kept. The other workers go on claiming jobs, and run_selftest
    // rethrows it once they have all been joined.
    std::lock_guard<std::mutex> guard(run.lock);
    if (!run.escaped) run.escaped = std::current_exception();
  }
}

// A model's counters from its capabilities' slots, in catalog order; its ms
// run from the first capability's start to the last one's end.
SelfTestCounters model_counters(const SharedRun& run, size_t index) {
  SelfTestCounters counters;
  counters.model_index = index;
  std::string id(run.models[index].entry.id);
  std::optional<SteadyClock::time_point> first, last;
  for (const CapabilityJob& job : run.jobs) {
    if (job.model != index) continue;
    ++counters.capabilities;
    std::string path = fmt::format("{}/{}", id, job.key);
    // Workers overlap, so the span is elapsed time and not a sum: one job from 0 to 30 ms and
    // another from 10 to 50 ms give 50, not 70.
    if (!first || job.start < *first) first = job.start;
    if (!last || job.end > *last) last = job.end;
    double ms = std::chrono::duration<double>(job.end - job.start).count() * 1000;
    // Crashed and unanswered runs compete for the slowest time too. On a tie the earlier
    // capability in catalog order stays.
    if (ms > counters.slowest) {
      counters.slowest = ms;
      counters.slowest_path = path;
    }
    // The three early exits exclude one another, so each job ends as crashed, not answered or
    // solved, and these add up to the capabilities counted.
    if (!job.finished) {
      counters.crashed.push_back(path);
      continue;
    }
    if (job.missing) {
      counters.not_answered.push_back(fmt::format("{}: not in the model's data", path));
      continue;
    }
    if (!job.solved) {
      counters.not_answered.push_back(fmt::format("{}: {} {}", path, job.outcome, job.message));
      continue;
    }
    ++counters.solved;
    if (job.explained) ++counters.explained;
    if (!job.figures.empty()) ++counters.capabilities_with_figures;
    for (const auto& [slug, drawn] : job.figures) {
      ++counters.figures;
      if (!drawn) counters.figures_not_drawn.push_back(fmt::format("{}#{}", path, slug));
    }
  }
  if (first && last) counters.ms = std::chrono::duration<double>(*last - *first).count() * 1000;
  return counters;
}

struct ReadingCounts {
  size_t questions = 0;
  size_t own = 0;
  size_t own_in_top6 = 0;
};

// Asks whether each example question is read back as the capability it belongs to. A capability
// without a question is left out of the count, so it does not lower the percentages.
ReadingCounts reading_test(const SelftestOptions& options, std::string_view model_id, const ModelData& data) {
  ReadingCounts counts;
  std::vector<const std::pair<const std::string, CapData>*> caps;
  for (const auto& entry : data.caps) caps.push_back(&entry);
  // Sorting pointers by key fixes the order in which questions are read without copying the data.
  std::sort(caps.begin(), caps.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (const auto* entry : caps) {
    const std::string& key = entry->first;
    const std::string& question = entry->second.question;
    if (question.empty()) continue;
    ++counts.questions;
    ReadOutcome outcome = options.read ? options.read(question) : read_question(question);
    const auto* reading = std::get_if<Reading>(&outcome);
    // An outcome that holds no Reading still counts as a question, so it lowers both percentages.
    if (reading == nullptr) continue;
    auto is_this = [&](const SearchHit& hit) { return hit.model == model_id && hit.key == key; };
    if (is_this(reading->capability)) {
      ++counts.own;
      // A first choice counts in both numbers, so own_in_top6 is never below own.
      ++counts.own_in_top6;
    } else if (std::any_of(reading->alternatives.begin(), reading->alternatives.end(), is_this)) {
      ++counts.own_in_top6;
    }
  }
  return counts;
}

struct TypesetCounts {
  size_t formulas = 0;
  size_t typeset = 0;
  size_t conditions = 0;
  size_t conditions_typeset = 0;
  // Failed formulas and failed conditions share this list; a condition's entry says so in its
  // text.
  std::vector<std::string> failures;
};

// Typesets every formula of the model data with the window's own fonts, in a
// toolkit context of its own that has run one frame.
TypesetCounts typesetting_test(std::string_view model_id, const ModelData& data) {
  TypesetCounts counts;
  // The caller may have a context of its own, or none; it is put back at the end.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // A null name keeps ImGui from reading or writing its settings file, and the next line does the
  // same for its log.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // No window backend fills these in here, and NewFrame does not accept the negative display size
  // that ImGui starts with.
  io.DisplaySize = ImVec2(1280, 800);
  io.DeltaTime = 1.0f / 60.0f;
  install_fonts(1.0f);
  // No renderer is attached to build the font atlas, so it is built here before the frame starts.
  io.Fonts->Build();
  ImGui::NewFrame();
  std::unique_ptr<TextMeasurer> fonts = imgui_text_measurer(FormulaFonts{
      family_font(FontFamily::Math), family_font(FontFamily::MathIt), family_font(FontFamily::MathBf),
      family_font(FontFamily::Proportional)});
  for (const auto& [key, cap] : data.caps) {
    // A formula with text but no math tree is counted without being typeset or failing. With 10
    // formulas, 8 of them with trees and one of those failing, the report shows 7 typeset and 3
    // shown as text.
    if (!cap.eq.empty() || cap.math) ++counts.formulas;
    if (cap.math) {
      BasicResult<FormulaExtent, std::string> laid = check_formula_layout(*fonts, *cap.math, kFormulaSize);
      if (laid.ok())
        ++counts.typeset;
      else
        counts.failures.push_back(fmt::format("{}/{}: {}", model_id, key, laid.error()));
    }
    counts.conditions += cap.conditions.size();
    for (const std::optional<JsonValue>& tree : cap.cond_math) {
      // A condition without a tree is in the total above but is no failure.
      if (!tree) continue;
      BasicResult<FormulaExtent, std::string> laid = check_formula_layout(*fonts, *tree, kConditionSize);
      if (laid.ok())
        ++counts.conditions_typeset;
      else
        counts.failures.push_back(fmt::format("{}/{} (condition): {}", model_id, key, laid.error()));
    }
  }
  // The measurer works with fonts of this context, so it goes first. Render then closes the frame
  // that NewFrame opened, before the context is destroyed.
  fonts.reset();
  ImGui::Render();
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
  return counts;
}

double percent(size_t part, size_t whole) {
  // With nothing to count, the divisor becomes 1 and the result is 0 rather than NaN.
  return static_cast<double>(part) * 100 / static_cast<double>(whole == 0 ? 1 : whole);
}

}  // namespace

unsigned selftest_threads(unsigned processors) {
  // Zero needs its own case: the minimum below would give no workers, and no job would run.
  if (processors == 0) return 2;
  return std::min(processors, 8u);
}

int run_selftest(const SelftestOptions& options) {
  SteadyClock::time_point start = SteadyClock::now();
  std::FILE* out = options.out;
  print(out, fmt::format("{} {} self-test: {} models\n", product_title(), kProductVersion, 1));

  // The option wins when given; otherwise it is enough that the variable exists, whatever its
  // value.
  bool verbose = options.verbose.value_or(std::getenv("VELQOR_SELFTEST_VERBOSE") != nullptr);
  // Kept in an optional so that it can be ended before the report, ahead of the end of the
  // function.
  std::optional<SilencePanics> quiet;
  if (!verbose) quiet.emplace();

  const std::vector<IndexModel>& catalog = options.catalog ? *options.catalog : catalog_models();
  std::vector<SelftestModel> models;
  for (const IndexModel& row : catalog) {
    // Rows of other models are skipped, so the jobs come only from this model's topics.
    if (row.id != kModelId) continue;
    models.push_back(SelftestModel{&row, options.model.value_or(model_table()[0])});
  }

  unsigned threads = selftest_threads(options.processors.value_or(available_processors()));
  SharedRun run(options, models, verbose);
  for (size_t m = 0; m < models.size(); ++m) {
    bool first = true;
    for (const IndexTopic& topic : models[m].row->topics) {
      for (const IndexCapability& cap : topic.caps) {
        CapabilityJob job;
        job.model = m;
        // The flag is reset per model, not per topic, so a model with several topics has a single
        // job marked as its first.
        job.first_of_model = std::exchange(first, false);
        job.key = cap.key;
        run.jobs.push_back(std::move(job));
      }
    }
  }
  const ModelData* data = options.model_data != nullptr ? options.model_data : model_data_for(kModelId);
  ModelData empty;
  // Without model data, both tests run over an empty set and report zeros.
  if (data == nullptr) data = &empty;
  ReadingCounts reading;
  TypesetCounts math;
  {
    // The inner block ends the life of the workers before the report begins.
    std::vector<JoinableWorker> workers;
    for (unsigned i = 0; i < threads; ++i) {
      BasicResult<JoinableWorker, std::string> started = start_joinable_worker([&run] { selftest_worker(run); });
      if (!started.ok()) panic("a self-test thread starts: " + started.error());
      workers.push_back(std::move(started).value());
    }
    // The reading and typesetting tests need nothing of the capability runs:
    // this thread does them while the workers compute, and the report still
    // prints them after the table.
    reading = reading_test(options, kModelId, *data);
    math = typesetting_test(kModelId, *data);
    // The join makes the workers' writes to their slots visible to this thread, so everything
    // below reads them without a lock.
    for (JoinableWorker& worker : workers) worker.join();
  }
  // Comes before the report, so a run whose worker failed outside the guarded part prints no table
  // and no verdict.
  if (run.escaped) std::rethrow_exception(run.escaped);
  quiet.reset();

  print(out, fmt::format("{:<26} {:>5} {:>7} {:>8} {:>8} {:>9}\n", "model", "caps", "solved", "figures", "explain", "ms"));
  SelfTestCounters total;
  for (size_t m = 0; m < models.size(); ++m) {
    const SelfTestCounters c = model_counters(run, m);
    print(out, fmt::format("{:<26} {:>5} {:>7} {:>8} {:>8} {:>9.0f}\n", models[c.model_index].entry.id, c.capabilities,
                           c.solved, c.figures, c.explained, c.ms));
    total.capabilities += c.capabilities;
    total.solved += c.solved;
    total.figures += c.figures;
    total.capabilities_with_figures += c.capabilities_with_figures;
    total.explained += c.explained;
    total.not_answered.insert(total.not_answered.end(), c.not_answered.begin(), c.not_answered.end());
    total.crashed.insert(total.crashed.end(), c.crashed.begin(), c.crashed.end());
    total.figures_not_drawn.insert(total.figures_not_drawn.end(), c.figures_not_drawn.begin(),
                                   c.figures_not_drawn.end());
    // Compares the slowest run of each model, so the summary names a single capability for the
    // whole run.
    if (c.slowest > total.slowest) {
      total.slowest = c.slowest;
      total.slowest_path = c.slowest_path;
    }
  }
  for (size_t i = 0; i < total.not_answered.size() && i < kMostNotAnswered; ++i)
    print(out, fmt::format("  not answered: {}\n", total.not_answered[i]));
  for (const std::string& path : total.crashed) print(out, fmt::format("  crashed: {}\n", path));
  for (size_t i = 0; i < total.figures_not_drawn.size() && i < kMostNotDrawn; ++i)
    print(out, fmt::format("  figure not drawn: {}\n", total.figures_not_drawn[i]));

  print(out, fmt::format("ASK example_questions={} read_as_own_capability={} ({:.1f}%) own_in_top6={} ({:.1f}%)\n",
                         reading.questions, reading.own, percent(reading.own, reading.questions),
                         reading.own_in_top6, percent(reading.own_in_top6, reading.questions)));

  for (size_t i = 0; i < math.failures.size() && i < kMostFormulaFailures; ++i)
    print(out, fmt::format("  formula not typeset: {}\n", math.failures[i]));
  print(out, fmt::format("MATH formulas={} typeset={} ({:.2f}%) shown_as_text={} conditions={} "
                         "conditions_with_typeset_math={} failed={}\n",
                         math.formulas, math.typeset, percent(math.typeset, math.formulas),
                         math.formulas - math.typeset, math.conditions, math.conditions_typeset,
                         math.failures.size()));

  // Unanswered capabilities fail the run because solved then falls short of the total. The
  // question-reading results do not affect the verdict, nor do formulas that are only shown as
  // text.
  bool pass = total.solved == total.capabilities && total.crashed.empty() && total.figures_not_drawn.empty() &&
              math.failures.empty();
  print(out, fmt::format("SUMMARY models={} capabilities={} solved={} not_answered={} crashed={} figures={} "
                         "(capabilities with figures {}) figures_not_drawn={} explained={} slowest={:.0f}ms ({}) "
                         "total={:.1f}s threads={} => {}\n",
                         1, total.capabilities, total.solved, total.not_answered.size(), total.crashed.size(),
                         total.figures, total.capabilities_with_figures, total.figures_not_drawn.size(),
                         total.explained, total.slowest, total.slowest_path, seconds_since(start), threads,
                         pass ? "PASS" : "FAIL"));
  return pass ? 0 : 1;
}

}  // namespace vq
