// The self-test: its report lines, its verdict and its exit code.
#include "selftest/selftest.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>

#include "shell/crash.h"
#include "subject.h"

namespace vq {
namespace selftest_test {

// What a run printed.
struct Report {
  int code = -1;
  std::vector<std::string> out;
  std::string err;
  // Needs at least one printed line, since back() on an empty vector is undefined. In these runs
  // the last line is the SUMMARY line.
  const std::string& last() const { return out.back(); }
  // rfind with position 0 can match only at the start of a line, so this counts prefixes and not
  // occurrences inside a line.
  size_t count(std::string_view prefix) const {
    size_t n = 0;
    for (const std::string& line : out) n += line.rfind(prefix, 0) == 0;
    return n;
  }
};

// Only text closed by a newline becomes a line: "a\n\nb" gives "a" and "", and the unterminated
// "b" is dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// Takes the options by value, so replacing the two streams leaves the caller's options alone and a
// test can run the same options again.
Report run(SelftestOptions options) {
  char* out_text = nullptr;
  size_t out_size = 0;
  char* err_text = nullptr;
  size_t err_size = 0;
  // The buffer pointer and size are filled in by the stream, and can be relied on only after a
  // flush or a close.
  options.out = ::open_memstream(&out_text, &out_size);
  options.err = ::open_memstream(&err_text, &err_size);
  Report r;
  r.code = run_selftest(options);
  // Both streams are closed before their buffers are read; without this the texts could be missing
  // or cut short.
  std::fclose(options.out);
  std::fclose(options.err);
  r.out = lines_of(std::string(out_text, out_size));
  r.err.assign(err_text, err_size);
  // Memory from open_memstream belongs to the caller once the stream is closed, and has to go back
  // through free.
  std::free(out_text);
  std::free(err_text);
  return r;
}

// A catalog of the model with the given keys in one topic.
std::vector<IndexModel> catalog_of(const std::vector<std::string>& keys) {
  IndexModel row;
  row.id = "differential_equations";
  row.display = "Differential Equations";
  IndexTopic topic;
  topic.name = "Topic";
  for (const std::string& key : keys) topic.caps.push_back(IndexCapability{key, key, "procedure"});
  row.topics.push_back(topic);
  // Copied after the topics are in place, so both rows offer the same keys. The other row comes
  // first in the result, so a run that took the first row, or both, would print the wrong name or
  // counts.
  IndexModel other = row;
  other.id = "other_model";
  return {other, row};
}

// Quick runs: a small catalog, no model data for the reading and typesetting
// tests, no figures unless a test gives them.
SelftestOptions small_run(std::vector<std::string> keys) {
  // Static because the options keep a pointer to it, which has to stay valid after this function
  // returns.
  static const ModelData empty;
  SelftestOptions o;
  o.catalog = catalog_of(keys);
  o.model_data = &empty;
  o.processors = 2;
  // Set outright, so that the environment variable read for an unset value cannot change these
  // runs.
  o.verbose = false;
  o.figures = [](const Engine&, std::string_view, bool, float) { return std::vector<DrawnFigure>{}; };
  return o;
}

// Built once and returned by reference, in the form ModelEntry takes it: a function that yields
// the engine. It works on a copy, so the engine from model_engine() keeps its own hook.
const Engine& engine_panicking_for_euler() {
  static const Engine engine = [] {
    Engine e = model_engine();
    // Other keys go on to the native procedures, so one run can hold a crash beside capabilities
    // that still solve.
    e.procedure_hook = [](std::string_view key, const CoercedInputs& inputs) -> NativeResult {
      if (key == "euler_method") panic("euler broke");
      return run_native_procedure(key, inputs);
    };
    return e;
  }();
  return engine;
}

// Runs with the default catalog, engine, reader and figures; just the verbose flag is set. Timings
// and figure counts vary, so they are matched as digits, while the capability counts are exact.
TEST(Selftest, TheWholeModelPasses) {
  SelftestOptions options;
  options.verbose = false;
  Report r = run(options);
  EXPECT_EQ(r.code, 0);
  // An assertion that ends the test, because the lines below index into the output.
  ASSERT_GE(r.out.size(), 5u);
  EXPECT_EQ(r.out[0], "VELQOR Differential Equations 1.5.0 self-test: 1 models");
  EXPECT_EQ(r.out[1], "model                       caps  solved  figures  explain        ms");
  // regex_match has to cover the whole line. The name takes 22 characters, and 8 spaces with "77"
  // end the caps column at 32, under its title; 6 more with "77" end the solved column at 40.
  EXPECT_TRUE(std::regex_match(r.out[2], std::regex(R"(differential_equations {8}77 {6}77 +\d+ +\d+ +\d+)"))) << r.out[2];
  EXPECT_TRUE(std::regex_match(
      r.last(), std::regex(R"(SUMMARY models=1 capabilities=77 solved=77 not_answered=0 crashed=0 figures=\d+ )"
                           R"(\(capabilities with figures \d+\) figures_not_drawn=0 explained=\d+ slowest=\d+ms )"
                           R"(\(differential_equations/\w+\) total=\d+\.\ds threads=\d => PASS)")))
      << r.last();
  EXPECT_EQ(r.count("ASK example_questions=77 read_as_own_capability=77 (100.0%) own_in_top6=77 (100.0%)"), 1u);
  EXPECT_EQ(r.count("MATH formulas=77 typeset=77 (100.00%) shown_as_text=0 conditions="), 1u);
  EXPECT_EQ(r.err, "");
}

// Shows the bounds: 1 processor gives 1 thread, 16 are held to 8, and a count of 0 gives 2.
TEST(Selftest, ThreadsFollowTheProcessors) {
  EXPECT_EQ(selftest_threads(1), 1u);
  EXPECT_EQ(selftest_threads(16), 8u);
  EXPECT_EQ(selftest_threads(0), 2u);
  // The run has a single capability, yet 16 processors still report 8 threads: the number follows
  // the processors and not the amount of work.
  for (auto [processors, threads] : {std::pair{1u, "1"}, std::pair{16u, "8"}, std::pair{0u, "2"}}) {
    SelftestOptions options = small_run({"euler_method"});
    options.processors = processors;
    Report r = run(options);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.last().find(std::string(" threads=") + threads + " => PASS"), std::string::npos) << r.last();
  }
}

// Four capabilities with three fates: one missing from the data and one lacking an input are not
// answered, one panics, and heat_equation_series solves. The panic must not end the run or spoil
// its neighbours.
TEST(Selftest, WhatIsNotAnsweredOrCrashed) {
  SelftestOptions options = small_run({"no_procedure", "damped_oscillator_parameters", "euler_method", "heat_equation_series"});
  options.model = ModelEntry{"differential_equations", engine_panicking_for_euler, ""};
  options.find_form = [](std::string_view key) {
    std::optional<CapabilityForm> form = find_capability_data(key);
    if (form && key == "damped_oscillator_parameters") form->inputs[2].value = "";  // k left blank
    return form;
  };
  Report r = run(options);
  EXPECT_EQ(r.code, 1);
  // The first 49 characters hold the name and the caps, solved and figures columns; the explain
  // count and the time after them are left open.
  EXPECT_EQ(r.out[2].substr(0, 49), "differential_equations         4       1        0");
  // Details start at index 3, after the title, the column heads and the model's row.
  std::vector<std::string> details(r.out.begin() + 3, r.out.begin() + 6);
  EXPECT_EQ(details[0], "  not answered: differential_equations/no_procedure: not in the model's data");
  // The 81 characters end just after the outcome, so the wording of the message that follows is
  // not fixed here.
  EXPECT_EQ(details[1].substr(0, 81),
            "  not answered: differential_equations/damped_oscillator_parameters: NEEDS_INPUT ");
  EXPECT_EQ(details[2], "  crashed: differential_equations/euler_method");
  EXPECT_NE(r.last().find(" capabilities=4 solved=1 not_answered=2 crashed=1 "), std::string::npos) << r.last();
  EXPECT_NE(r.last().find(" => FAIL"), std::string::npos);
  EXPECT_EQ(r.err, "");  // a quiet run keeps panics to itself
}

// One item more than each list prints: 41 missing capabilities give 40 lines, and 21 bad formulas
// give 20, while the totals still say 41 and 21.
TEST(Selftest, DetailsAreCutButCountsAreWhole) {
  std::vector<std::string> keys;
  for (int i = 0; i < 41; ++i) keys.push_back("missing_" + std::to_string(i));
  SelftestOptions options = small_run(keys);
  ModelData data;
  for (int i = 0; i < 21; ++i) {
    CapData cap;
    // A plain string where a math tree is expected, so typesetting fails and the formula counts as
    // shown as text.
    cap.math = JsonValue("not a tree");
    cap.conditions = {JsonValue("x > 0")};
    cap.cond_math = {std::nullopt};
    data.caps["cap_" + std::to_string(i)] = cap;
  }
  CapData fine;
  // Has a text formula but no math tree. It raises the formulas to 22 and those shown as text to
  // 22, but the failures stay at 21.
  fine.eq = {EquationRun{"y = 1", 0}};
  data.caps["text_only"] = fine;
  options.model_data = &data;
  options.read = [](std::string_view) -> ReadOutcome { return UnreadQuestion{}; };
  Report r = run(options);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.count("  not answered: "), 40u);
  EXPECT_EQ(r.count("  formula not typeset: differential_equations/cap_"), 20u);
  EXPECT_EQ(r.count("MATH formulas=22 typeset=0 (0.00%) shown_as_text=22 conditions=21 conditions_with_typeset_math=0 "
                    "failed=21"),
            1u);
  // No capability here has a question, so the shares are 0 of 0 and must print as 0.0% and not as
  // a division by zero.
  EXPECT_EQ(r.count("ASK example_questions=0 read_as_own_capability=0 (0.0%) own_in_top6=0 (0.0%)"), 1u);
  EXPECT_NE(r.last().find(" not_answered=41 "), std::string::npos);
}

TEST(Selftest, FiguresAndReadings) {
  SelftestOptions options = small_run({"euler_method", "damped_oscillator_parameters"});
  options.figures = [](const Engine&, std::string_view request, bool dark, float scale) {
    EXPECT_FALSE(dark);
    EXPECT_EQ(scale, 1.0f);
    std::vector<DrawnFigure> figures;
    if (request.find("euler_method") != std::string_view::npos) return figures;  // solved, no figures
    // An image pointer marks a figure as drawn and a null one as not drawn. Both count in
    // figures=2, and the null one alone in figures_not_drawn=1.
    figures.push_back(DrawnFigure{"drawn", "", "", "", std::make_shared<FigureImage>()});
    figures.push_back(DrawnFigure{"blank", "", "", "", nullptr});
    return figures;
  };
  ModelData data;
  for (const char* key : {"a", "b", "c"}) {
    CapData cap;
    cap.question = std::string("question ") + key;
    data.caps[key] = cap;
  }
  // Without a question it stays out of the ASK line, which counts 3 questions from 4 capabilities.
  data.caps["no_question"] = CapData{};
  options.model_data = &data;
  options.read = [](std::string_view question) -> ReadOutcome {
    // Question a is read as its own capability, b finds it among the alternatives, and c names the
    // right key under another model, which does not count. That makes 1 of 3 (33.3%) and 2 of 3
    // (66.7%).
    Reading r;
    r.capability.model = "differential_equations";
    if (question == "question a") r.capability.key = "a";
    if (question == "question b") r.alternatives = {SearchHit{"differential_equations", "b", "", "", "", 0}};
    if (question == "question c") r.capability = SearchHit{"other_model", "c", "", "", "", 0};
    return r;
  };
  Report r = run(options);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.count("  figure not drawn: differential_equations/damped_oscillator_parameters#blank"), 1u);
  EXPECT_EQ(r.count("ASK example_questions=3 read_as_own_capability=1 (33.3%) own_in_top6=2 (66.7%)"), 1u);
  EXPECT_NE(r.last().find(" solved=2 not_answered=0 crashed=0 figures=2 (capabilities with figures 1) "
                          "figures_not_drawn=1 explained="),
            std::string::npos)
      << r.last();
}

TEST(Selftest, WorkersShareTheCapabilitiesAndTheReportKeepsTheirOrder) {
  // The first capability's figures wait until the second one's have been
  // asked for, which only another worker can do while the first is busy;
  // its lines still come first.
  SelftestOptions options = small_run({"damped_oscillator_parameters", "euler_method", "no_procedure"});
  // Shared by the workers through the reference capture below, so these have to outlive the run.
  std::mutex lock;
  std::condition_variable changed;
  bool second_asked = false;
  bool first_saw_second = false;
  options.figures = [&](const Engine&, std::string_view request, bool, float) {
    std::vector<DrawnFigure> figures;
    std::unique_lock<std::mutex> guard(lock);
    if (request.find("damped_oscillator_parameters") != std::string_view::npos) {
      // Waiting releases the lock, so the other worker can enter. The predicate covers a second
      // call that came first, and the time limit turns a run with one worker into a failed check
      // instead of a hang.
      first_saw_second = changed.wait_for(guard, std::chrono::seconds(60), [&] { return second_asked; });
      figures.push_back(DrawnFigure{"first", "", "", "", nullptr});
    } else {
      second_asked = true;
      changed.notify_all();
      figures.push_back(DrawnFigure{"second", "", "", "", nullptr});
    }
    return figures;
  };
  Report r = run(options);
  EXPECT_TRUE(first_saw_second);
  EXPECT_EQ(r.code, 1);
  ASSERT_GE(r.out.size(), 6u);
  // The other branch above would also give no_procedure a figure; a count of 2 shows that an
  // unanswered capability adds none.
  EXPECT_EQ(r.out[2].substr(0, 49), "differential_equations         3       2        2");
  // Lines are grouped by kind before catalog order: no_procedure is last in the catalog, yet its
  // line precedes the figure lines.
  EXPECT_EQ(r.out[3], "  not answered: differential_equations/no_procedure: not in the model's data");
  EXPECT_EQ(r.out[4], "  figure not drawn: differential_equations/damped_oscillator_parameters#first");
  EXPECT_EQ(r.out[5], "  figure not drawn: differential_equations/euler_method#second");
  // The first capability waited for the second, so it is the slowest.
  EXPECT_NE(r.last().find(" (differential_equations/damped_oscillator_parameters) "), std::string::npos) << r.last();
  EXPECT_NE(r.last().find(" threads=2 => FAIL"), std::string::npos) << r.last();
}

TEST(Selftest, VerboseRunsSayWhatTheyStart) {
  SelftestOptions options = small_run({"euler_method"});
  options.verbose = true;
  options.model = ModelEntry{"differential_equations", engine_panicking_for_euler, ""};
  Report verbose = run(options);
  EXPECT_EQ(verbose.err, "start differential_equations\n");

  ::setenv("VELQOR_SELFTEST_VERBOSE", "", 1);
  // With no value of its own the run looks to the environment variable: set, it brings the start
  // line back; removed, the error stream stays empty.
  options.verbose.reset();
  EXPECT_EQ(run(options).err.substr(0, 29), "start differential_equations\n");
  ::unsetenv("VELQOR_SELFTEST_VERBOSE");
  Report quiet = run(options);
  EXPECT_EQ(quiet.err, "");
  // Being quiet affects the error stream alone; the crash is still listed in the report.
  EXPECT_EQ(quiet.count("  crashed: differential_equations/euler_method"), 1u);
}

}  // namespace selftest_test
}  // namespace vq
