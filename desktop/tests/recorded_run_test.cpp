// Recorded runs: the recording a run starts and stops, the pointer that
// travels to what a step touches and clicks it, text typed word by word, an
// input brought into view before it is set, the overlays, holds, and the
// video seconds that reports carry.
#include <gtest/gtest.h>

#include "automation/recorded.h"
#include "automation/regions.h"
#include "automation/run.h"
#include "record/cards.h"
#include "record/frame.h"
#include "support/harness.h"
#include "support/record_support.h"

namespace vq {
namespace recorded_run_test {

using std::chrono::milliseconds;
using testing::Harness;
using testing::HarnessOptions;
using testing::TempFolder;

LaunchOptions plan_of(std::vector<Action> actions, const std::filesystem::path& out = ".") {
  RunPlan plan;
  for (Action& a : actions) plan.script.steps.push_back(ScriptStep{std::move(a), std::nullopt, true});
  plan.out = out;
  LaunchOptions options;
  options.plan = std::move(plan);
  return options;
}

// A recording whose frames go nowhere: it counts them and keeps the overlay
// state, which is what the driver changes.
Recorder counting_recorder(uint32_t width, uint32_t height, bool pointer = true, uint32_t fps = 30) {
  VideoWriterOptions options;
  options.fps = fps;
  options.show_pointer = pointer;
  PixelMap picture = testing::solid_picture(width, height, 240, 240, 240);
  return std::move(start_video_writer(options, view_of(picture))).value();
}

// The harness's run recording from its first frame.
AutomationRun& recording(Harness& h, bool pointer = true, uint32_t width = 1320, uint32_t height = 860) {
  AutomationRun& run = *h.state().automation_run;
  run.recorder = counting_recorder(width, height, pointer);
  return run;
}

const Recorder& recorder_of(Harness& h) { return *h.state().automation_run->recorder; }

// One frame of 16 ms; while the window's workers compute, the 16 ms pass
// for real too, so that the harness clock does not outrun them.
void next_frame(Harness& h) {
  h.frame_and_actions();
  h.advance_with_workers(milliseconds(16));
}

bool last_step_reported(const AutomationRun& run) {
  return run.plan_steps.empty() && run.next_steps.empty() && std::holds_alternative<pending::Idle>(run.pending);
}

// Frames until the plan's last step has been reported, before the run ends
// (which finishes the recording).
void run_to_last_report(Harness& h, int limit = 20000) {
  const AutomationRun& run = *h.state().automation_run;
  for (int i = 0; i < limit && !last_step_reported(run); ++i) next_frame(h);
}
void run_to_end(Harness& h, int limit = 20000) {
  const AutomationRun& run = *h.state().automation_run;
  for (int i = 0; i < limit && !std::holds_alternative<pending::Finished>(run.pending); ++i) next_frame(h);
}

std::string member_text(const std::string& line, std::string_view name) {
  JsonParseResult parsed = json_parse(line);
  const JsonValue* v = parsed.ok() ? parsed.value.find(name) : nullptr;
  if (!v) return "(none)";
  return v->is_string() ? v->as_string() : json_write(*v).text;
}

FrameContext window_context(float width = 1320, float height = 860) {
  FrameContext ctx;
  ctx.pixels_per_point = 1;
  ctx.screen_width = width;
  ctx.screen_height = height;
  return ctx;
}

TEST(RecordedRun, TypedPrefixes) {
  EXPECT_EQ(typing_prefixes("a b c"), (std::vector<std::string>{"a", "a b", "a b c"}));
  EXPECT_EQ(typing_prefixes("decay"), std::vector<std::string>{"decay"});
  std::string thirty;
  for (int i = 1; i <= 30; ++i) thirty += (i > 1 ? " w" : "w") + std::to_string(i);
  std::vector<std::string> prefixes = typing_prefixes(thirty);
  ASSERT_EQ(prefixes.size(), 14u);
  EXPECT_EQ(prefixes.front(), "w1 w2 w3");  // ceil(30 / 14) words
  EXPECT_EQ(prefixes.back(), thirty);
  // Every space ends a word, so runs of spaces give prefixes of their own.
  EXPECT_EQ(typing_prefixes("a  b"), (std::vector<std::string>{"a", "a ", "a  b"}));
}

TEST(RecordedRun, TimesOfClicksCaptionsAndVideo) {
  ClickTiming at30 = click_timing(30, 100);
  EXPECT_EQ(at30.moving, 21u);
  EXPECT_EQ(at30.click, 110u);
  EXPECT_EQ(at30.ring_end, 163u);
  EXPECT_EQ(at30.ripple, 11u);  // round(10.5)
  ClickTiming at1 = click_timing(1, 0);
  EXPECT_EQ(at1.moving, 1u);
  EXPECT_EQ(at1.click, 0u);

  EXPECT_EQ(caption_seconds("word"), 2.5f);
  EXPECT_EQ(caption_seconds("one two three four five six seven eight nine ten eleven twelve thirteen"), 6.0f);

  EXPECT_EQ(video_seconds(45, 30), 1.5);
  EXPECT_EQ(video_seconds(1, 3), 0.333);
  EXPECT_EQ(video_seconds(2, 3), 0.667);
  EXPECT_EQ(video_seconds(7, 0), 7.0);  // 0 frames a second count as 1

  struct Case { std::array<float, 4> box; uint32_t w, h; NormRect expected; };
  const Case cases[] = {
      {{132, 86, 264, 172}, 1320, 860, {0.1f, 0.1f, 0.2f, 0.2f}},
      {{0, 0, 5, 5}, 0, 0, {0, 0, 1, 1}},  // a frame size of 0 counts as 1
      // A window grown after the recording started names boxes beyond the
      // frame: they are kept inside it.
      {{1100, 700, 400, 300}, 1320, 860, {1100.0f / 1320, 700.0f / 860, 1 - 1100.0f / 1320, 1 - 700.0f / 860}},
      {{-50, 10, 100, 10}, 100, 100, {0, 0.1f, 0.5f, 0.1f}},
  };
  for (const Case& c : cases) {
    NormRect r = frame_fractions(c.box, c.w, c.h);
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.w, c.expected.w);
    EXPECT_FLOAT_EQ(r.h, c.expected.h);
  }
}

// What a recorder fake saw at each frame it was asked for.
struct SeenFrame {
  uint64_t frame = 0;
  std::optional<NormPoint> pointer;
  std::optional<Highlight> ring;
  std::optional<ClickRipple> click;
};

TEST(RecordedRun, PointerTravelsAndClicks) {
  Harness h;
  h.frame_and_actions();
  h.frame_and_actions();  // the home page's regions are those of the last frame
  FrameContext ctx = window_context();
  Recorder rec = counting_recorder(1320, 860);
  rec.frames = 100;
  std::vector<SeenFrame> seen;
  FrameRecording fake = [&](Recorder& r) -> BasicResult<Unit, std::string> {
    seen.push_back({r.frames, r.pointer, r.highlight, r.click});
    ++r.frames;
    return Unit{};
  };
  std::array<float, 4> about = find_region(h.state(), ctx, "about_button").value();
  NormPoint target{(about[0] + 0.5f * about[2]) / 1320, (about[1] + 0.5f * about[3]) / 860};

  ASSERT_TRUE(animate_click(rec, h.state(), ctx, act::About{}, fake).ok());
  ASSERT_EQ(seen.size(), 32u);  // 21 moving, 11 of ripple
  EXPECT_EQ(seen[0].pointer, pointer_along(kPointerHome, target, 1, 21));
  EXPECT_NE(seen[0].pointer, kPointerHome);
  EXPECT_EQ(seen[20].pointer, pointer_along(kPointerHome, target, 21, 21));
  EXPECT_NEAR(seen[20].pointer->x, target.x, 1e-6);
  EXPECT_NEAR(seen[20].pointer->y, target.y, 1e-6);
  for (size_t i = 0; i < 21; ++i) EXPECT_FALSE(seen[i].click) << i;
  ASSERT_TRUE(seen[0].ring);
  EXPECT_EQ(seen[0].ring->start_frame, 110u);
  EXPECT_EQ(seen[0].ring->end_frame, 163u);
  EXPECT_FLOAT_EQ(seen[0].ring->rect.x, about[0] / 1320);
  EXPECT_FLOAT_EQ(seen[0].ring->rect.w, about[2] / 1320);
  ASSERT_TRUE(seen[21].click);
  EXPECT_EQ(seen[21].click->frame, 121u);
  EXPECT_EQ(seen[21].click->point, target);
  EXPECT_EQ(seen[31].frame, 131u);
  EXPECT_EQ(rec.pointer_target, seen[0].ring->rect);

  // The next click starts where the pointer was left; a text box is clicked
  // towards the end of its text.
  seen.clear();
  std::array<float, 4> ask = find_region(h.state(), ctx, "ask_box").value();
  NormPoint ask_target{(ask[0] + 0.86f * ask[2]) / 1320, (ask[1] + 0.6f * ask[3]) / 860};
  NormPoint left = *rec.pointer;
  ASSERT_TRUE(animate_click(rec, h.state(), ctx, act::Ask{"why"}, fake).ok());
  ASSERT_EQ(seen.size(), 32u);
  EXPECT_EQ(seen[0].pointer, pointer_along(left, ask_target, 1, 21));
  EXPECT_NEAR(seen[20].pointer->x, ask_target.x, 1e-6);
  EXPECT_NEAR(seen[20].pointer->y, ask_target.y, 1e-6);

  // Nothing moves for an element not on screen, nor without the pointer.
  seen.clear();
  EXPECT_TRUE(animate_click(rec, h.state(), ctx, act::Set{"zz", "1", std::nullopt}, fake).ok());
  rec.show_pointer = false;
  EXPECT_TRUE(animate_click(rec, h.state(), ctx, act::About{}, fake).ok());
  EXPECT_TRUE(seen.empty());

  // A frame that cannot be recorded ends the animation with its error.
  rec.show_pointer = true;
  int calls = 0;
  FrameRecording failing = [&](Recorder&) -> BasicResult<Unit, std::string> {
    if (++calls == 3) return std::string("ffmpeg is closed");
    return Unit{};
  };
  BasicResult<Unit, std::string> failed = animate_click(rec, h.state(), ctx, act::About{}, failing);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "ffmpeg is closed");
  EXPECT_EQ(calls, 3);
}

// Runs the harness to its last report, noting every distinct text of the
// ask box.
std::vector<std::string> ask_texts_until_last_report(Harness& h) {
  const AutomationRun& run = *h.state().automation_run;
  std::vector<std::string> texts;
  for (int i = 0; i < 20000 && !last_step_reported(run); ++i) {
    next_frame(h);
    if (texts.empty() || texts.back() != h.state().ask_text) texts.push_back(h.state().ask_text);
  }
  return texts;
}

TEST(RecordedRun, QuestionsAreTypedWordByWord) {
  for (bool pointer : {true, false}) {
    Harness h(plan_of({act::WaitIdle{}, act::Ask{"what is a damped oscillator"}}));
    AutomationRun& run = recording(h, pointer);
    std::vector<std::string> texts = ask_texts_until_last_report(h);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "what", "what is", "what is a", "what is a damped",
                                               "what is a damped oscillator", ""}))
        << pointer;
    // Five pictures held 10 frames each (0.32 s), the click when the pointer
    // shows, then the step's own picture held for 1.2 s.
    const Recorder& rec = *run.recorder;
    EXPECT_EQ(rec.pictures, 1u + 5u + 1u);
    uint64_t frames = (pointer ? 32u : 0u) + 50u + 36u;
    EXPECT_EQ(rec.frames, frames);
    EXPECT_EQ(rec.pointer.has_value(), pointer);
    std::vector<std::string> reports = h.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(member_text(reports[1], "action"), "ask what is a damped oscillator");
    EXPECT_EQ(member_text(reports[1], "step"), "2");
    EXPECT_EQ(member_text(reports[1], "video_seconds"), json_write(json_number_from_double(video_seconds(frames, 30))).text);
    EXPECT_EQ(h.state().question_history, std::vector<std::string>{"what is a damped oscillator"});
  }
}

TEST(RecordedRun, WaitsAndHoldsAreVideo) {
  Harness h(plan_of({act::Wait{500}, act::About{}}));
  recording(h);
  h.frame_and_actions();
  ASSERT_EQ(h.reports().size(), 1u);  // at once: no time passes in the window
  EXPECT_EQ(h.reports()[0], R"({"step":1,"action":"wait 500","ok":true,"video_seconds":0.5})");
  EXPECT_EQ(recorder_of(h).frames, 15u);
  run_to_last_report(h);
  // The about step: its click, then its picture held for the run's 1.2 s.
  EXPECT_EQ(member_text(h.reports()[1], "video_seconds"), json_write(json_number_from_double(video_seconds(15 + 32 + 36, 30))).text);
  EXPECT_EQ(recorder_of(h).pictures, 2u);
}

TEST(RecordedRun, OverlaysWhileRecording) {
  Harness h(plan_of({act::WaitIdle{}, act::Caption{"Hello", std::nullopt},
                     act::Caption{"one two three four five six seven eight nine ten eleven twelve thirteen", std::nullopt},
                     act::Zoom{"content", 2.0f}, act::Zoom{std::nullopt, std::nullopt}, act::Chapter{"Next"}}));
  AutomationRun& run = recording(h);
  run_to_last_report(h);
  std::vector<std::string> reports = h.reports();
  ASSERT_EQ(reports.size(), 6u);
  const Recorder& rec = *run.recorder;
  ASSERT_EQ(rec.caption_cues.size(), 2u);
  EXPECT_EQ(rec.caption_cues[0].end_frame - rec.caption_cues[0].start_frame, 75u);   // 2.5 s
  EXPECT_EQ(rec.caption_cues[1].end_frame - rec.caption_cues[1].start_frame, 180u);  // 6 s
  EXPECT_EQ(reports[1], R"({"step":2,"action":"caption \"Hello\"","ok":true,"video_seconds":0.0})");
  // The second caption lets the first finish; the zoom in takes 2 s, the
  // zoom out its 0.9 s.
  EXPECT_EQ(member_text(reports[3], "video_seconds"), "4.5");
  EXPECT_EQ(member_text(reports[4], "video_seconds"), "5.4");
  ASSERT_EQ(rec.chapters.size(), 1u);
  EXPECT_EQ(rec.chapters[0].frame, 162u);

  // "answer" is not on the home page: the region's own sentence ends the
  // run, and the recording is finished.
  Harness f(plan_of({act::WaitIdle{}, act::Highlight{"answer", std::nullopt}, act::About{}}));
  recording(f);
  f.run_until_finished();
  reports = f.reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(member_text(reports[1], "error").rfind("no region \"answer\" on screen", 0), 0u) << reports[1];
  EXPECT_EQ(member_text(reports[2], "action"), "record stop");
  EXPECT_EQ(reports[3], R"({"done":true,"step":2,"ok":false})");

  // The zoom's box is the region over the frame's size.
  Harness z(plan_of({act::WaitIdle{}, act::Zoom{"content", 2.0f}}));
  AutomationRun& zrun = recording(z);
  run_to_last_report(z);
  std::array<float, 4> content = find_region(z.state(), window_context(), "content").value();
  EXPECT_EQ(zrun.recorder->view, zoom_target(frame_fractions(content, 1320, 860)));
  EXPECT_EQ(zrun.recorder->frames, 60u);

  // A frame smaller than the window (the window grew): the ring stays inside
  // the frame.
  Harness g(plan_of({act::WaitIdle{}, act::Highlight{"content", 0.0f}}));
  AutomationRun& grun = recording(g, true, 660, 430);
  run_to_last_report(g);
  ASSERT_TRUE(grun.recorder->highlight);
  NormRect ring = grun.recorder->highlight->rect;
  EXPECT_GE(ring.x, 0.0f);
  EXPECT_LE(ring.x + ring.w, 1.0f);
  EXPECT_LE(ring.y + ring.h, 1.0f);
}

TEST(RecordedRun, TitlesLastAsLongAsTheirNarration) {
  const std::string ten_words = "one two three four five six seven eight nine ten";
  Harness h(plan_of({act::Title{"Long", "", ten_words, std::nullopt, std::nullopt},
                     act::Title{"Short", "under", "one", "Part two", std::nullopt}}));
  AutomationRun& run = recording(h);
  // Without a speech program a line is silent and lasts by its words (0.4 s
  // each, at least 0.8 s) and the pad after it.
  run.narration = NarrationSettings{};
  run.narration.unavailable = "no speech here";
  run.narration.pad = 0.2f;
  run.recorder->narration = run.narration;
  h.frame_and_actions();
  ASSERT_EQ(h.reports().size(), 1u);
  EXPECT_EQ(member_text(h.reports()[0], "seconds"), "4.2");
  EXPECT_EQ(member_text(h.reports()[0], "spoken"), "false");
  EXPECT_EQ(run.recorder->frames, 126u);  // 4.2 s, longer than 3 s
  h.frame_and_actions();
  EXPECT_EQ(member_text(h.reports()[1], "seconds"), "1.0");
  EXPECT_EQ(run.recorder->frames, 126u + 90u);  // 3 s, longer than 1 s
  ASSERT_EQ(run.recorder->chapters.size(), 1u);
  EXPECT_EQ(run.recorder->chapters[0].title, "Part two");
  EXPECT_EQ(run.recorder->chapters[0].frame, 126u);
}

// A capability page of many inputs in a short window, so that the last ones
// are off screen.
LaunchOptions set_plan(std::vector<Action> after_open) {
  std::vector<Action> actions{act::Open{"differential_equations", "forced_oscillator_ivp"}, act::WaitIdle{}};
  for (Action& a : after_open) actions.push_back(std::move(a));
  return plan_of(std::move(actions));
}

TEST(RecordedRun, InputsOffScreenAreShownBeforeTheyAreSet) {
  HarnessOptions small{.width = 1320, .height = 520};
  // Which inputs the short window shows.
  std::string on_screen, off_screen;
  {
    Harness probe(set_plan({}), small);
    run_to_end(probe);
    const auto* page = std::get_if<CapabilityPage>(&probe.state().page);
    ASSERT_NE(page, nullptr);
    for (const CapabilityInput& input : page->form.inputs) {
      if (input.type != "number") continue;
      bool shown = probe.state().previous_screen_record.regions.count("input:" + input.name) != 0;
      if (shown && on_screen.empty()) on_screen = input.name;
      if (!shown && off_screen.empty()) off_screen = input.name;
    }
    ASSERT_FALSE(on_screen.empty());
    ASSERT_FALSE(off_screen.empty()) << "every input fits the window";
  }

  // On screen: one click and one report.
  {
    Harness h(set_plan({act::Set{on_screen, "3", std::nullopt}}), small);
    AutomationRun& run = recording(h, true, 1320, 520);
    run_to_end(h);
    std::vector<std::string> reports = h.reports();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(member_text(reports[2], "step"), "3");
    EXPECT_EQ(member_text(reports[2], "ok"), "true") << reports[2];
    EXPECT_FALSE(run.prepared_step);
  }

  // Off screen: a held picture of the input brought into view, then the
  // click and the set, reported once under the step's number. The same step
  // again later takes no second pass, nor does an unknown symbol.
  Harness h(set_plan({act::Set{off_screen, "3", std::nullopt}, act::Scroll{"inputs", ScrollAmount::top()},
                      act::Set{off_screen, "3", std::nullopt}, act::Set{"zz", "1", std::nullopt}}),
            small);
  AutomationRun& run = recording(h, true, 1320, 520);
  std::vector<uint64_t> pictures_after;
  size_t reported = 0;
  for (int i = 0; i < 20000 && !std::holds_alternative<pending::Finished>(run.pending); ++i) {
    next_frame(h);
    if (h.reports().size() != reported) {
      reported = h.reports().size();
      pictures_after.push_back(run.recorder ? run.recorder->pictures : 0);
    }
  }
  std::vector<std::string> reports = h.reports();
  ASSERT_EQ(reports.size(), 8u);
  std::string set_text = "set " + off_screen + " 3";
  EXPECT_EQ(member_text(reports[2], "action"), set_text);
  EXPECT_EQ(member_text(reports[2], "step"), "3");
  EXPECT_EQ(member_text(reports[2], "ok"), "true") << reports[2];
  EXPECT_EQ(member_text(reports[3], "step"), "4");
  EXPECT_EQ(member_text(reports[4], "step"), "5");
  EXPECT_EQ(member_text(reports[5], "error"), "the open capability has no input \"zz\"");
  EXPECT_EQ(member_text(reports[6], "action"), "record stop");
  EXPECT_EQ(reports[7], R"({"done":true,"step":6,"ok":false})");
  // Pictures: the shown input and the set (2), the scroll (1), the second
  // set without a pass (1); the last three lines come in one frame.
  ASSERT_EQ(pictures_after.size(), 6u);
  EXPECT_EQ(pictures_after[2] - pictures_after[1], 2u);
  EXPECT_EQ(pictures_after[3] - pictures_after[2], 1u);
  EXPECT_EQ(pictures_after[4] - pictures_after[3], 1u);
  EXPECT_EQ(run.prepared_step, set_text);
}

TEST(RecordedRun, RecordingsStartAndStop) {
  TempFolder tmp;
  Harness h(plan_of({act::RecordStart{"a.mp4", std::nullopt}, act::RecordStart{"b.mp4", std::nullopt},
                     act::RecordStop{}, act::RecordStop{}, act::RecordStart{"c.mp4", 12}, act::RecordStop{}},
                    tmp.path()),
            HarnessOptions{.width = 320, .height = 200});
  h.state().automation_run->keep_frames = true;
  h.run_until_finished();
  std::vector<std::string> reports = h.reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], R"({"step":1,"action":"record start a.mp4","ok":true,"recording":")" +
                            (tmp.path() / "a.mp4").string() +
                            R"(","width":320,"height":200,"fps":30,"video_seconds":0.0})");
  EXPECT_EQ(reports[1], R"({"step":2,"action":"record start b.mp4","ok":false,)"
                        R"x("error":"a recording is running already (record stop first)","video_seconds":0.0})x");
  // The failed step ends the run: the recording is ended on its own line,
  // and, the run having failed before its first frame, nothing of it stays.
  EXPECT_EQ(reports[2], R"({"action":"record stop","ok":false,)"
                        R"("error":"the run failed before the recording's first frame: nothing of it is kept"})");
  EXPECT_EQ(reports[3], "{\"done\":true,\"step\":2,\"ok\":false}");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  // A run that fails at a step once frames are recorded keeps them apart:
  // an earlier recording of the name stays as it was.
  TempFolder failed;
  std::filesystem::create_directories(failed.path() / "a_frames");
  testing::write_text(failed.path() / "a_frames" / "frames.txt", "earlier frames");
  Harness three(plan_of({act::RecordStart{"a.mp4", std::nullopt}, act::About{},
                         act::RecordStart{"b.mp4", std::nullopt}},
                        failed.path()),
                HarnessOptions{.width = 320, .height = 200});
  three.state().automation_run->keep_frames = true;
  three.run_until_finished();
  reports = three.reports();
  ASSERT_EQ(reports.size(), 5u);
  std::optional<std::filesystem::path> staging = testing::staged_beside(failed.path() / "a.mp4");
  ASSERT_TRUE(staging);
  EXPECT_EQ(reports[3], R"({"action":"record stop","ok":false,"error":"the run failed: the recording is kept in )" +
                            (*staging / "a_frames").string() + " and " + (failed.path() / "a_frames").string() +
                            R"( is left as it was"})");
  EXPECT_EQ(testing::read_text(failed.path() / "a_frames" / "frames.txt"), "earlier frames");
  EXPECT_TRUE(std::filesystem::exists(*staging / "a_frames" / "frames.txt"));
  // Without an earlier recording there is nothing "left as it was".
  TempFolder fresh;
  Harness first_time(plan_of({act::RecordStart{"a.mp4", std::nullopt}, act::About{},
                              act::RecordStart{"b.mp4", std::nullopt}},
                             fresh.path()),
                     HarnessOptions{.width = 320, .height = 200});
  first_time.state().automation_run->keep_frames = true;
  first_time.run_until_finished();
  reports = first_time.reports();
  ASSERT_EQ(reports.size(), 5u);
  staging = testing::staged_beside(fresh.path() / "a.mp4");
  ASSERT_TRUE(staging);
  EXPECT_EQ(reports[3], R"({"action":"record stop","ok":false,"error":"the run failed: the recording is kept in )" +
                            (*staging / "a_frames").string() + " and not put at " +
                            (fresh.path() / "a_frames").string() + R"("})");

  // start, stop, start, stop.
  Harness two(plan_of({act::RecordStart{"a.mp4", std::nullopt}, act::About{}, act::RecordStop{},
                       act::RecordStart{"c.mp4", 12}, act::Wait{500}, act::RecordStop{}, act::RecordStop{}},
                      tmp.path()),
              HarnessOptions{.width = 320, .height = 200});
  two.state().automation_run->keep_frames = true;
  two.state().automation_run->pointer = false;
  two.run_until_finished();
  reports = two.reports();
  ASSERT_EQ(reports.size(), 8u);
  EXPECT_EQ(member_text(reports[1], "video_seconds"), "1.2");
  EXPECT_EQ(member_text(reports[2], "action"), "record stop");
  EXPECT_EQ(member_text(reports[2], "video_seconds"), "(none)");
  JsonParseResult first = json_parse(reports[2]);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(json_write(*first.value.find("recording")->find("frames")).text, "36");
  EXPECT_EQ(member_text(reports[3], "fps"), "12");
  EXPECT_EQ(member_text(reports[5], "ok"), "true");
  EXPECT_EQ(json_write(*json_parse(reports[5]).value.find("recording")->find("frames")).text, "6");
  EXPECT_EQ(reports[6], R"({"step":7,"action":"record stop","ok":false,"error":"nothing is being recorded"})");
}

TEST(RecordedRun, AnEmptyFileRecordsNothingAndABadOneFailsAtTheStart) {
  TempFolder tmp;
  // A stand-in for ffmpeg that leaves a mark when it is started.
  std::filesystem::path mark = tmp.path() / "started";
  testing::write_script(tmp.path() / "bin" / "ffmpeg", "touch '" + mark.string() + "'\ncat > /dev/null\n");
  testing::ScopedEnv ffmpeg("VELQOR_FFMPEG", (tmp.path() / "bin" / "ffmpeg").string());
  testing::write_text(tmp.path() / "file", "x");

  // The script's record settings with no file, as `--record ""` or a
  // "record" object without "file" give them: the run records, and writes
  // nothing.
  EXIT_CODE.store(1);
  LaunchOptions options = plan_of({act::About{}}, tmp.path() / "out");
  std::get<RunPlan>(*options.plan).script.record = RecordOptions{"", 10, 0.5f, false, false};
  Harness empty(options, HarnessOptions{.width = 320, .height = 200});
  empty.run_until_finished();
  std::vector<std::string> reports = empty.reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], R"({"step":1,"action":"record start  10","ok":true,"recording":"","width":320,"height":200,)"
                        R"("fps":10,"video_seconds":0.0})");
  EXPECT_EQ(member_text(reports[1], "ok"), "true");
  EXPECT_EQ(reports[2].rfind(R"({"step":3,"action":"record stop","ok":true,"recording":{"frames":)", 0), 0u)
      << reports[2];
  EXPECT_EQ(reports[3], R"({"done":true,"step":3,"ok":true})");
  EXPECT_EQ(EXIT_CODE.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "out"));

  // A video that cannot be made fails its record start, with the cause.
  Harness bad(plan_of({act::RecordStart{"file/v.mp4", std::nullopt}, act::About{}}, tmp.path()),
              HarnessOptions{.width = 320, .height = 200});
  bad.run_until_finished();
  reports = bad.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], R"({"step":1,"action":"record start file/v.mp4","ok":false,"error":"could not make )" +
                            (tmp.path() / "file").string() + R"(: Not a directory"})");
  EXPECT_EQ(reports[1], R"({"done":true,"step":1,"ok":false})");
  EXPECT_EQ(EXIT_CODE.load(), 1);
  EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(RecordedRun, EndsOfRecordedRuns) {
  TempFolder tmp;
  // A failing step while recording: its line, the record stop line, the
  // done line; the steps after it never run.
  EXIT_CODE.store(0);
  Harness failing(plan_of({act::RecordStart{"v.mp4", std::nullopt}, act::Close{}, act::About{}}, tmp.path()),
                  HarnessOptions{.width = 320, .height = 200});
  failing.state().automation_run->keep_frames = true;
  failing.run_until_finished();
  std::vector<std::string> reports = failing.reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[1], R"({"step":2,"action":"close","ok":false,)"
                        R"x("error":"nothing to close (no enlarged figure, no About box)","video_seconds":0.0})x");
  EXPECT_EQ(member_text(reports[2], "action"), "record stop");
  EXPECT_EQ(reports[3], R"({"done":true,"step":2,"ok":false})");
  EXPECT_EQ(EXIT_CODE.load(), 1);
  EXPECT_FALSE(failing.state().about_open);

  // Every step succeeds, but the recording cannot be finished.
  testing::write_script(tmp.path() / "bin" / "ffmpeg", "cat > /dev/null\nexit 1\n");
  {
    testing::ScopedEnv ffmpeg("VELQOR_FFMPEG", (tmp.path() / "bin" / "ffmpeg").string());
    Harness h(plan_of({act::RecordStart{"w.mp4", std::nullopt}, act::About{}}, tmp.path()),
              HarnessOptions{.width = 320, .height = 200});
    h.run_until_finished();
    reports = h.reports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(member_text(reports[1], "ok"), "true");
    EXPECT_EQ(member_text(reports[2], "action"), "record stop");
    EXPECT_EQ(member_text(reports[2], "ok"), "false");
    EXPECT_NE(member_text(reports[2], "error").find("ffmpeg"), std::string::npos) << reports[2];
    EXPECT_EQ(reports[3], R"({"done":true,"step":2,"ok":false})");
    EXPECT_EQ(EXIT_CODE.load(), 1);
  }

  // The control input ends while recording: the record stop line, no done
  // line; a recording that has no frame yet fails, and leaves no video.
  for (bool frames : {true, false}) {
    EXIT_CODE.store(0);
    Harness c(testing::control_run(tmp.path()), HarnessOptions{.width = 320, .height = 200});
    auto [sender, receiver] = Channel<ControlMessage>::make();
    c.state().automation_run->control = std::move(receiver);
    c.state().automation_run->keep_frames = true;
    std::filesystem::remove_all(tmp.path() / "c_frames");
    sender.send("record start c.mp4");
    if (frames) sender.send("wait 100");
    sender.close();
    c.run_until_finished();
    reports = c.reports();
    ASSERT_EQ(reports.size(), frames ? 3u : 2u) << frames;
    EXPECT_EQ(member_text(reports[0], "ok"), "true");
    if (frames) {
      EXPECT_EQ(reports[2].rfind(R"({"action":"record stop","ok":true,"recording":{)", 0), 0u) << reports[2];
    } else {
      EXPECT_EQ(reports[1], R"({"action":"record stop","ok":false,"error":"the recording has no frame, so no video is )"
                            R"(made: it ended before anything was recorded (a step or a wait after record start )"
                            R"x(records frames)"})x");
    }
    EXPECT_EQ(std::filesystem::exists(tmp.path() / "c_frames"), frames);
    EXPECT_TRUE(c.window_closed());
    EXPECT_EQ(EXIT_CODE.load(), 0);
  }
}

}  // namespace recorded_run_test
}  // namespace vq
