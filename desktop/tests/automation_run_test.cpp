// Automation runs in the window: the screenshot plan, settling, step reports,
// the end of a run and its exit code; and what the application creator makes
// of the launch options.
#include "automation/run.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include "support/harness.h"

namespace vq {
namespace {

using std::chrono::milliseconds;
using testing::Harness;
using testing::HarnessOptions;
using testing::TempFolder;

LaunchOptions plan_of(std::vector<Action> actions, const std::filesystem::path& out, bool wait = true) {
  RunPlan plan;
  for (Action& a : actions) plan.script.steps.push_back(ScriptStep{std::move(a), 0.0f, wait});
  plan.out = out;
  LaunchOptions options;
  options.plan = std::move(plan);
  return options;
}

TEST(AutomationRun, ScreenshotPlan) {
  TempFolder tmp;
  EXIT_CODE.store(0);
  Harness h(plan_of({act::Screenshot{"shots/shot.png", std::nullopt}}, tmp.path()));
  EXPECT_EQ(EXIT_CODE.load(), 1);  // until the plan ends
  h.run_until_finished();
  std::string file = (tmp.path() / "shots" / "shot.png").string();
  EXPECT_EQ(h.reports(), (std::vector<std::string>{
                             R"({"step":1,"action":"screenshot shots/shot.png","ok":true,"file":")" + file +
                                 R"(","width":1320,"height":860,"renderer":"glnative"})",
                             R"({"done":true,"step":1,"ok":true})"}));
  EXPECT_EQ(EXIT_CODE.load(), 0);
  EXPECT_TRUE(h.window_closed());
  int w = 0, hgt = 0, n = 0;
  stbi_uc* pixels = stbi_load(file.c_str(), &w, &hgt, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 1320);
  EXPECT_EQ(hgt, 860);
  stbi_image_free(pixels);
  // Later frames write nothing more.
  h.frame_and_actions();
  EXPECT_EQ(h.reports().size(), 2u);
}

TEST(AutomationRun, ScreenshotFailures) {
  TempFolder tmp;
  Harness bad(plan_of({act::Screenshot{"s.xyz", std::nullopt}, act::About{}}, tmp.path()));
  bad.run_until_finished();
  std::string path = (tmp.path() / "s.xyz").string();
  EXPECT_EQ(bad.reports(),
            (std::vector<std::string>{R"({"step":1,"action":"screenshot s.xyz","ok":false,"error":"could not save )" +
                                          path + R"(: unknown image format"})",
                                      R"({"done":true,"step":1,"ok":false})"}));
  EXPECT_EQ(EXIT_CODE.load(), 1);
  EXPECT_FALSE(bad.state().about_open);  // the run ended with the failed step

  Harness silent(plan_of({act::Screenshot{"s.png", std::nullopt}}, tmp.path()),
                 HarnessOptions{.deliver_pictures = false});
  silent.run_until_finished(3000, milliseconds(10));
  ASSERT_EQ(silent.reports().size(), 2u);
  EXPECT_EQ(silent.reports()[0],
            R"({"step":1,"action":"screenshot s.png","ok":false,"error":"the renderer gave no picture of the window"})");
}

TEST(AutomationRun, StepsWaitForTheWindowToSettle) {
  TempFolder tmp;
  // The step runs in frame 1; it is reported once more than 5 frames have
  // passed since and the window has been idle for 120 ms.
  for (auto [step, frames_to_report] : {std::pair{milliseconds(10), 13}, std::pair{milliseconds(100), 7}}) {
    Harness h(plan_of({act::About{}, act::Close{}}, tmp.path()));
    int frames = 0;
    while (h.reports().empty() && frames < 100) {
      h.frame_and_actions();
      h.advance(step);
      ++frames;
    }
    EXPECT_EQ(frames, frames_to_report) << step.count() << " ms a frame";
    EXPECT_EQ(h.reports()[0], R"({"step":1,"action":"about","ok":true})");
    EXPECT_TRUE(h.state().about_open);
  }

  Harness quick(plan_of({act::About{}, act::Close{}}, tmp.path(), /*wait=*/false));
  quick.frame_and_actions();
  EXPECT_TRUE(quick.reports().empty());
  quick.frame_and_actions();
  EXPECT_EQ(quick.reports().size(), 1u);
  quick.run_until_finished();
  EXPECT_EQ(quick.reports().back(), R"({"done":true,"step":2,"ok":true})");
  EXPECT_EQ(EXIT_CODE.load(), 0);
}

TEST(AutomationRun, BusyWindowTimesOut) {
  TempFolder tmp;
  Harness h(plan_of({act::About{}, act::Close{}}, tmp.path()));
  h.frame_and_actions();
  h.state().reading_in_progress = true;  // never answered
  h.advance(milliseconds(60000));
  h.frame_and_actions();
  EXPECT_TRUE(h.reports().empty());
  h.advance(milliseconds(60001));
  h.frame_and_actions();
  EXPECT_EQ(h.reports(), (std::vector<std::string>{
                             R"({"step":1,"action":"about","ok":false,"error":"the window did not become idle within 120 s"})",
                             R"({"done":true,"step":1,"ok":false})"}));
  EXPECT_TRUE(h.window_closed());
}

TEST(AutomationRun, EndsOfRuns) {
  TempFolder tmp;
  Harness empty(plan_of({}, tmp.path()));
  empty.run_until_finished();
  EXPECT_EQ(empty.reports(), std::vector<std::string>{R"({"done":true,"step":0,"ok":true})"});
  EXPECT_EQ(EXIT_CODE.load(), 0);

  Harness quit(plan_of({act::Quit{}, act::About{}}, tmp.path()));
  quit.run_until_finished();
  EXPECT_EQ(quit.reports(), (std::vector<std::string>{R"({"step":1,"action":"quit","ok":true})",
                                                       R"({"done":true,"step":1,"ok":true})"}));
  EXPECT_FALSE(quit.state().about_open);

  Harness intent(plan_of({act::Intent{"open the oscillator", true}}, tmp.path()));
  intent.run_until_finished();
  EXPECT_EQ(intent.reports()[0],
            R"({"step":1,"action":"do open the oscillator","ok":false,"error":"requests in plain words are not built yet"})");
  EXPECT_EQ(EXIT_CODE.load(), 1);
}

TEST(AutomationRun, RecordingStepsFramePlanOfAScript) {
  RunPlan plan;
  plan.script.steps.push_back(ScriptStep{act::Home{}, std::nullopt, true});
  plan.script.record = RecordOptions{"tour.mp4", 24, 2.0f, false, true};
  LaunchOptions options;
  options.plan = plan;
  Harness h(options);
  const AutomationRun& run = *h.state().automation_run;
  ASSERT_EQ(run.plan_steps.size(), 3u);
  EXPECT_EQ(format_action(run.plan_steps[0].action), "record start tour.mp4 24");
  EXPECT_EQ(format_action(run.plan_steps[1].action), "home");
  EXPECT_EQ(format_action(run.plan_steps[2].action), "record stop");
  EXPECT_EQ(run.plan_steps[0].hold, 0.0f);
  EXPECT_EQ(run.record_fps, 24u);
  EXPECT_FALSE(run.pointer);
  EXPECT_TRUE(run.keep_frames);
  EXPECT_TRUE(run.plan_run);
}

TEST(AutomationRun, OutputPaths) {
  TempFolder tmp;
  std::filesystem::path nested = resolve_output_path(tmp.path(), "a/b/c.png");
  EXPECT_EQ(nested, tmp.path() / "a/b/c.png");
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "a" / "b"));
  EXPECT_EQ(resolve_output_path("/elsewhere", (tmp.path() / "x.png").string()), tmp.path() / "x.png");
  EXPECT_EQ(resolve_output_path(".", "shot.png").string(), "./shot.png");
}

TEST(CreateApp, LaunchOptions) {
  struct ThemeCase { std::optional<std::string> theme; bool prefers_dark; bool dark; };
  const ThemeCase themes[] = {{"dark", false, true}, {"light", true, false}, {"Dark", false, false},
                              {"DARK", true, true}, {std::nullopt, false, false}};
  for (const ThemeCase& c : themes) {
    LaunchOptions o;
    o.theme = c.theme;
    Harness h(o, HarnessOptions{.prefers_dark = c.prefers_dark});
    EXPECT_EQ(h.state().dark, c.dark) << c.theme.value_or("none");
  }

  struct OpenCase { const char* open; bool model_page; };
  const OpenCase opens[] = {{"differential_equations", true}, {"differential_equations/", true},
                            {"heat", false}, {"heat/x", false}, {"Differential_equations", false}};
  for (const OpenCase& c : opens) {
    LaunchOptions o;
    o.open = c.open;
    Harness h(o);
    EXPECT_EQ(std::holds_alternative<ModelPage>(h.state().page), c.model_page) << c.open;
    EXPECT_EQ(h.state().open_path.has_value(), c.model_page) << c.open;
  }

  LaunchOptions o;
  o.ask = "  how fast does it decay?  ";
  o.enlarge = 2;
  o.scale = 1.5f;
  Harness h(o);
  EXPECT_EQ(h.state().question_history, std::vector<std::string>{"how fast does it decay?"});
  EXPECT_EQ(h.state().ask_text, "");
  EXPECT_EQ(h.state().pending_enlarge, 2u);
  EXPECT_EQ(h.zoom(), 1.5f);
  EXPECT_FALSE(h.state().plan_present);
  EXPECT_TRUE(h.state().focus_ask);
  EXPECT_EQ(h.state().renderer, Renderer::GlNative);
}

TEST(CreateApp, ControlRunsLeaveTheExitCode) {
  EXIT_CODE.store(0);
  TempFolder tmp;
  LaunchOptions o;
  o.plan = ControlPlan{tmp.path(), true};
  Harness h(o);
  EXPECT_EQ(EXIT_CODE.load(), 0);
  ASSERT_TRUE(h.state().automation_run);
  EXPECT_FALSE(h.state().automation_run->plan_run);
  ASSERT_TRUE(h.state().automation_run->narration.cache.has_value());
  EXPECT_EQ(*h.state().automation_run->narration.cache, tmp.path() / "tts-cache");
  EXPECT_TRUE(h.state().plan_present);
  EXPECT_FALSE(h.state().focus_ask);
}

}  // namespace
}  // namespace vq
