// Automation runs in the window: the screenshot plan, settling, step reports,
// the end of a run and its exit code; and what the application creator makes
// of the launch options.
#include "automation/run.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include "intent/cleanup.h"
#include "shell/launch.h"
#include "shell/picture_bytes.h"
#include "support/disk.h"
#include "support/harness.h"

namespace vq {
namespace automation_run_test {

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

// Screenshots, recorded frames and course pictures are 8-bit RGBA PNG files
// that decode to the pixels given: flat areas, a gradient, changes from row
// to row and translucent pixels, at odd sizes and at one pixel.
TEST(AutomationRun, PicturesAreWrittenAsRgbaPngThatHoldTheirPixels) {
  for (auto [width, height] : {std::pair<uint32_t, uint32_t>{1, 1}, {3, 7}, {257, 65}, {1320, 860}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        const bool panel = x > width / 4 && y > height / 3;
        p[0] = panel ? 40 : static_cast<uint8_t>(x * 255 / width);
        p[1] = panel ? 44 : static_cast<uint8_t>((x * 7 + y * 13) % 256);
        p[2] = panel ? 52 : static_cast<uint8_t>(y % 2 ? 255 : 0);
        p[3] = static_cast<uint8_t>(y == 0 ? 128 : 255);
      }
    std::optional<std::string> file = encode_picture(PictureFormat::Png, width, height, rgba.data());
    ASSERT_TRUE(file.has_value());
    ASSERT_GT(file->size(), 26u);
    EXPECT_EQ(file->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(file->substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<int>((*file)[24]), 8);  // bits per channel
    EXPECT_EQ(static_cast<int>((*file)[25]), 6);  // colour type: RGBA
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file->data()),
                                            static_cast<int>(file->size()), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(uint32_t(w), width);
    EXPECT_EQ(uint32_t(h), height);
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), pixels));
    stbi_image_free(pixels);
  }
}

TEST(AutomationRun, ScreenshotFailures) {
  TempFolder tmp;
  std::filesystem::create_directories(tmp.path() / "shots");
  // A name the program cannot write under fails at the step's check, before
  // any picture is asked for (the window here gives none) or a recording
  // starts, with the sentence the command line refuses such a name with.
  struct Case {
    Action step;
    std::string text, error;
  };
  const Case cases[] = {
      {act::Screenshot{"s.xyz", std::nullopt}, "screenshot s.xyz",
       R"(screenshot \"s.xyz\": pictures are written as PNG or BMP: name it .png or .bmp)"},
      {act::Screenshot{"shots", std::nullopt}, "screenshot shots",
       R"(screenshot \"shots\": that is a folder: name the picture's file in it, such as shots/window.png)"},
      {act::RecordStart{"v.txt", std::nullopt}, "record start v.txt",
       R"(record start \"v.txt\": a .txt file cannot hold the video; name it .mp4, .mkv, .mov, .m4v, .avi, .flv or .ts)"},
  };
  for (const Case& c : cases) {
    Harness bad(plan_of({c.step, act::About{}}, tmp.path()), HarnessOptions{.deliver_pictures = false});
    bad.run_until_finished();
    EXPECT_EQ(bad.reports(), (std::vector<std::string>{R"({"step":1,"action":")" + c.text +
                                                           R"(","ok":false,"error":")" + c.error + R"("})",
                                                       R"({"done":true,"step":1,"ok":false})"}));
    EXPECT_EQ(EXIT_CODE.load(), 1);
    EXPECT_FALSE(bad.state().about_open);  // the run ended with the failed step
  }
  EXPECT_EQ(testing::entry_names(tmp.path()), (std::vector<std::string>{"shots"}));

  // A device or a fifo says nothing of a format by its name: it takes a PNG,
  // as it takes a snapshot.
  Harness device(plan_of({act::Screenshot{"/dev/null", std::nullopt}}, tmp.path()));
  device.run_until_finished();
  EXPECT_EQ(device.reports()[0].rfind(R"({"step":1,"action":"screenshot /dev/null","ok":true,)", 0), 0u)
      << device.reports()[0];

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

TEST(AutomationRun, TheFirstStepSeesADrawnWindow) {
  // Scroll areas and navigation rows are those of the last frame drawn; the
  // first step of a run must not find the window empty.
  TempFolder tmp;
  Harness h(plan_of({act::Scroll{"model", ScrollAmount::bottom()}, act::Scroll{"answer", ScrollAmount::top()}},
                    tmp.path()));
  h.run_until_finished();
  EXPECT_EQ(h.reports(), (std::vector<std::string>{
                             R"({"step":1,"action":"scroll model bottom","ok":true})",
                             R"({"step":2,"action":"scroll answer top","ok":false,"error":"the answer region is not on screen"})",
                             R"({"done":true,"step":2,"ok":false})"}));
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
  EXPECT_EQ(run.plan_steps[0].hold, std::nullopt);
  EXPECT_EQ(run.plan_steps[2].hold, std::nullopt);
  EXPECT_EQ(run.record_fps, 24u);
  EXPECT_FALSE(run.pointer);
  EXPECT_TRUE(run.keep_frames);
  EXPECT_TRUE(run.plan_run);
}

// The keys of a report line, in order.
std::vector<std::string> keys_of(const std::string& line) {
  JsonParseResult parsed = json_parse(line);
  std::vector<std::string> keys;
  if (parsed.ok() && parsed.value.is_object())
    for (const JsonMember& m : parsed.value.members()) keys.push_back(m.name);
  return keys;
}
std::string member_text(const std::string& line, std::string_view name) {
  JsonParseResult parsed = json_parse(line);
  const JsonValue* v = parsed.ok() ? parsed.value.find(name) : nullptr;
  if (!v) return "(none)";
  return v->is_string() ? v->as_string() : json_write(*v).text;
}

TEST(AutomationRun, OutputPaths) {
  TempFolder tmp;
  std::filesystem::path nested = resolve_output_path(tmp.path(), "a/b/c.png");
  EXPECT_EQ(nested, tmp.path() / "a/b/c.png");
  // The step that writes the file makes its folders (and says why it cannot).
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "a"));
  EXPECT_EQ(resolve_output_path("/elsewhere", (tmp.path() / "x.png").string()), tmp.path() / "x.png");
  EXPECT_EQ(resolve_output_path(".", "shot.png").string(), "./shot.png");
}

// A picture is written whole under a temporary name and renamed onto its
// name: one that cannot be written leaves the earlier picture as it was.
TEST(AutomationRun, APictureIsWrittenWholeOrNotAtAll) {
  WindowPicture picture{64, 48, std::vector<uint8_t>(64 * 48 * 4, 200)};
  TempFolder tmp;
  // A link to a device is replaced by the picture, as any earlier file is.
  std::filesystem::create_symlink("/dev/full", tmp.path() / "full.png");
  for (const char* name : {"full.png", "sub/a.BMP"}) {
    ASSERT_TRUE(save_picture(picture, tmp.path() / name).ok()) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(tmp.path() / name))) << name;
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / (std::string(name) + ".part"))) << name;
  }
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load((tmp.path() / "full.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  stbi_image_free(pixels);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(testing::read_text(tmp.path() / "sub" / "a.BMP").substr(0, 2), "BM");

  testing::SmallDisk disk("size=1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  // Noise does not compress: the picture takes 48 KiB and more.
  WindowPicture noise{128, 96, std::vector<uint8_t>(128 * 96 * 4)};
  uint32_t seed = 7;
  for (uint8_t& byte : noise.rgba) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  std::filesystem::path earlier = disk.path() / "a.png";
  ASSERT_TRUE(save_picture(picture, earlier).ok());
  const std::string before = testing::read_text(earlier);
  disk.fill_leaving(16 << 10);
  BasicResult<Unit, std::string> full = save_picture(noise, earlier);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), "could not save " + earlier.string() + ": No space left on device");
  EXPECT_EQ(testing::read_text(earlier), before);
  EXPECT_FALSE(std::filesystem::exists(disk.path() / "a.png.part"));
}

// A folder that cannot be made is reported with its own cause, for every
// step that writes a file.
TEST(AutomationRun, AFolderThatCannotBeMadeSaysWhy) {
  testing::SmallDisk disk("ro");
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  Harness h(plan_of({act::Screenshot{"sub/a.png", std::nullopt}}, disk.path()));
  h.run_until_finished();
  Harness state(plan_of({act::State{"sub/st.json"}}, disk.path()));
  state.run_until_finished();
  const std::string why = "could not make " + (disk.path() / "sub").string() + ": Read-only file system";
  EXPECT_EQ(member_text(h.reports()[0], "error"), why);
  EXPECT_EQ(member_text(state.reports()[0], "error"), why);
}

// A harness whose run reads its control lines from the test.
struct ControlRun {
  TempFolder tmp;
  std::unique_ptr<Harness> h;
  ControlSender lines;
  ControlRun() {
    h = std::make_unique<Harness>(testing::control_run(tmp.path()));
    auto [sender, receiver] = Channel<ControlMessage>::make();
    h->state().automation_run->control = std::move(receiver);
    lines = sender;
  }
  // A line sent as the reader sends it: followed by a repaint request.
  void send(ControlMessage line) {
    lines.send(std::move(line));
    h->state().repaint.request();
  }
  // One tick of 16 ms as the window draws it: a frame only when the last
  // frame asked for one (at once, or at a time that has come) or another
  // thread asked for a repaint since; whether one was drawn.
  bool tick() {
    // Read once: a request that comes after it is seen in the next tick.
    int asked = h->repaints_from_threads();
    bool draw = asked != repaints_seen || h->last().repaint_now ||
                (h->last().repaint_at && *h->last().repaint_at <= h->now());
    repaints_seen = asked;
    if (draw) h->frame_and_actions();
    h->advance_with_workers(milliseconds(16));
    return draw;
  }
  // The frames drawn over `ticks` ticks.
  int frames_as_asked(int ticks) {
    int drawn = 0;
    for (int i = 0; i < ticks; ++i) drawn += tick();
    return drawn;
  }
  // Ticks until the window has settled: no worker of its at work (they take
  // real time, however slowly a busy machine runs them), nothing in flight,
  // and no frame asked for at once. A timed repaint may still be asked for:
  // one that comes while the window is idle is for the caller to see. False
  // when the window has not settled within two minutes of its clock.
  bool settle() {
    for (int i = 0; i < 7500; ++i) {
      // Workers first: one that has ended has made its repaint request.
      bool working = running_worker_threads() > 0;
      if (!working && !window_busy(h->state()) && !h->last().repaint_now &&
          h->repaints_from_threads() == repaints_seen)
        return true;
      tick();
    }
    return false;
  }
  int repaints_seen = 0;
};

TEST(AutomationRun, TimedWaits) {
  TempFolder tmp;
  Harness h(plan_of({act::Wait{500}}, tmp.path()));
  h.frame_and_actions();  // takes the step
  EXPECT_TRUE(h.last().repaint_now);
  h.advance(milliseconds(499));
  h.frame_and_actions();
  h.frame_and_actions();
  EXPECT_TRUE(h.reports().empty());
  h.advance(milliseconds(1));
  h.frame_and_actions();  // the deadline has passed
  EXPECT_TRUE(h.reports().empty());
  h.frame_and_actions();
  EXPECT_EQ(h.reports(), std::vector<std::string>{R"({"step":1,"action":"wait 500","ok":true})"});

  Harness idle(plan_of({act::WaitIdle{}}, tmp.path()));
  idle.frame_and_actions();
  idle.state().last_input_change = idle.now();  // an edit waits for its computation
  idle.run_until_finished();
  EXPECT_EQ(idle.reports()[0], R"({"step":1,"action":"wait idle","ok":true})");
}

TEST(AutomationRun, Resizes) {
  TempFolder tmp;
  Harness h(plan_of({act::Resize{1000, 700}, act::Screenshot{"s.png", std::nullopt}}, tmp.path()));
  h.frame_and_actions();
  ASSERT_TRUE(h.last().want_size);
  EXPECT_EQ(*h.last().want_size, (std::pair{1000.0f, 700.0f}));
  h.run_until_finished();
  EXPECT_EQ(h.reports()[0], R"({"step":1,"action":"resize 1000x700","ok":true,"width":1000.0,"height":700.0})");
  EXPECT_EQ(member_text(h.reports()[1], "width"), "1000");
  EXPECT_EQ(member_text(h.reports()[1], "height"), "700");

  // A window that keeps its size: the step still succeeds after 600 frames,
  // with the size it has and a note.
  Harness fixed(plan_of({act::Resize{1600.4f, 1000}}, tmp.path()), HarnessOptions{.takes_sizes = false});
  int frames = fixed.run_until_finished(2000, milliseconds(1));
  EXPECT_GT(frames, 600);
  EXPECT_EQ(fixed.reports()[0],
            R"({"step":1,"action":"resize 1600.4x1000","ok":true,"width":1320.0,"height":860.0,)"
            R"x("note":"the window could not take that size here (the screen may be smaller)"})x");
  Harness slow(plan_of({act::Resize{1600, 1000}}, tmp.path()), HarnessOptions{.takes_sizes = false});
  frames = slow.run_until_finished(2000, milliseconds(100));
  EXPECT_LT(frames, 120);  // 10 s
  EXPECT_EQ(member_text(slow.reports()[0], "width"), "1320.0");
}

TEST(AutomationRun, ScreenshotsOfARegion) {
  TempFolder tmp;
  Harness h(plan_of({act::About{}, act::Screenshot{"c.png", "content"}, act::Screenshot{"all.png", "0,0,10000,10000"},
                     act::Screenshot{"x.png", "Content"}},
                    tmp.path()));
  h.run_until_finished();
  ASSERT_EQ(h.reports().size(), 5u);
  const ScreenRect content = h.state().previous_screen_record.regions.at("content");
  EXPECT_EQ(member_text(h.reports()[1], "width"), std::to_string(static_cast<int>(std::round(content.width()))));
  EXPECT_EQ(member_text(h.reports()[1], "height"), std::to_string(static_cast<int>(std::round(content.height()))));
  int w = 0, hgt = 0, n = 0;
  stbi_uc* pixels = stbi_load((tmp.path() / "c.png").c_str(), &w, &hgt, &n, 4);
  ASSERT_NE(pixels, nullptr);
  stbi_image_free(pixels);
  EXPECT_EQ(w, static_cast<int>(std::round(content.width())));
  EXPECT_EQ(member_text(h.reports()[2], "width"), "1320");
  EXPECT_EQ(member_text(h.reports()[2], "height"), "860");
  EXPECT_EQ(member_text(h.reports()[3], "error").rfind(
                "no region \"Content\" on screen: give x,y,w,h in pixels or a region's name (nearest on screen: content, ",
                0),
            0u)
      << h.reports()[3];
}

TEST(AutomationRun, StateSteps) {
  TempFolder tmp;
  Harness h(plan_of({act::State{}, act::State{"out/s.json"}}, tmp.path()));
  h.run_until_finished();
  ASSERT_EQ(h.reports().size(), 3u);
  EXPECT_EQ(keys_of(h.reports()[0]), (std::vector<std::string>{"step", "action", "ok", "state"}));
  EXPECT_EQ(member_text(h.reports()[0], "state").rfind("{\"app\":", 0), 0u);
  std::string file = (tmp.path() / "out" / "s.json").string();
  EXPECT_EQ(h.reports()[1], R"({"step":2,"action":"state out/s.json","ok":true,"file":")" + file + R"("})");
  std::string text = testing::read_text(file);
  EXPECT_EQ(text.rfind("{\n  \"app\": {\n    \"title\": ", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(json_parse(text).ok());
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));

  // A folder in the way of the file; a name that names no file (it ends in
  // a slash), for which no folder is made.
  std::filesystem::create_directories(tmp.path() / "taken.json");
  struct Case {
    std::string file, error;
  } cases[] = {
      {"taken.json", "could not write " + (tmp.path() / "taken.json").string() + ": Is a directory"},
      {"newdir/", "could not write " + (tmp.path() / "newdir/").string() + ": Not a directory"},
      {"new/dir/", "could not write " + (tmp.path() / "new/dir/").string() + ": Not a directory"},
  };
  for (const Case& c : cases) {
    Harness bad(plan_of({act::State{c.file}}, tmp.path()));
    bad.run_until_finished();
    EXPECT_EQ(member_text(bad.reports()[0], "error"), c.error) << c.file;
  }
  EXPECT_EQ(testing::entry_names(tmp.path()), (std::vector<std::string>{"out", "taken.json"}));

  // A name as long as a file name may be has a temporary name of that length.
  std::string longest = std::string(250, 's') + ".json";
  Harness named(plan_of({act::State{longest}}, tmp.path()));
  named.run_until_finished();
  EXPECT_EQ(member_text(named.reports()[0], "ok"), "true") << named.reports()[0];
  EXPECT_TRUE(json_parse(testing::read_text(tmp.path() / longest)).ok());
}

// A step that the start of the run could not foresee (one made from a request
// in plain words) may not write over a file the run reads.
TEST(AutomationRun, AStepMayNotWriteOverTheRunsInputs) {
  TempFolder tmp;
  testing::write_text(tmp.path() / "shot.png", "[\"home\"]");
  LaunchOptions options = plan_of({act::Screenshot{"shot.png", std::nullopt}, act::State{"shot.png"}}, tmp.path());
  std::get<RunPlan>(*options.plan).inputs = {tmp.path() / "shot.png"};
  Harness h(options);
  h.run_until_finished();
  ASSERT_EQ(h.reports().size(), 2u);
  EXPECT_EQ(h.reports()[0], R"({"step":1,"action":"screenshot shot.png","ok":false,"error":"the run would write over )" +
                                (tmp.path() / "shot.png").string() + R"(, which it reads: choose another --out"})");
  EXPECT_EQ(testing::read_text(tmp.path() / "shot.png"), "[\"home\"]");
  // The state step is refused alike.
  options = plan_of({act::State{(tmp.path() / "shot.png").string()}}, "/elsewhere");
  std::get<RunPlan>(*options.plan).inputs = {tmp.path() / "shot.png"};
  Harness state(options);
  state.run_until_finished();
  EXPECT_EQ(member_text(state.reports()[0], "error"),
            "the run would write over " + (tmp.path() / "shot.png").string() + ", which it reads: choose another name");
  // So is a recording, whose side files, not only its video, are files it
  // writes: nothing of it is started.
  testing::write_text(tmp.path() / "v.chapters.txt", "record start v.mp4");
  options = plan_of({act::RecordStart{"v.mp4", std::nullopt}, act::RecordStop{}}, tmp.path());
  std::get<RunPlan>(*options.plan).inputs = {tmp.path() / "v.chapters.txt"};
  Harness record(options);
  record.run_until_finished();
  EXPECT_EQ(member_text(record.reports()[0], "error"), "the run would write over " +
                                                           (tmp.path() / "v.chapters.txt").string() +
                                                           ", which it reads: choose another --out");
  EXPECT_EQ(testing::read_text(tmp.path() / "v.chapters.txt"), "record start v.mp4");
  EXPECT_EQ(testing::entry_names(tmp.path()), (std::vector<std::string>{"shot.png", "v.chapters.txt"}));
}

// A file name that holds a NUL character (a JSON step may write one as
// \u0000) is no name of any file: the system would take it as cut at the
// NUL, and the step would write, or fail on, another file. The step is
// refused as it starts, with nothing written, whatever is at the names it
// would have been cut to.
TEST(AutomationRun, AFileNameWithANulIsRefusedAtItsStep) {
  TempFolder tmp;
  std::filesystem::create_directories(tmp.path() / "dir");
  testing::write_text(tmp.path() / "new", "the user's");
  const std::string nul(1, '\0');
  struct Case {
    Action action;
    std::string file;
  } cases[] = {
      {act::Screenshot{"new" + nul + ".png", std::nullopt}, "new" + nul + ".png"},
      {act::State{"dir" + nul + ".json"}, "dir" + nul + ".json"},
      {act::RecordStart{"new" + nul + ".mp4", std::nullopt}, "new" + nul + ".mp4"},
      {act::RecordStart{"dir" + nul + "v.mp4", std::nullopt}, "dir" + nul + "v.mp4"},
  };
  for (const Case& c : cases) {
    Harness h(plan_of({c.action, act::RecordStop{}}, tmp.path()));
    h.run_until_finished();
    ASSERT_EQ(h.reports().size(), 2u) << c.file;
    EXPECT_EQ(member_text(h.reports()[0], "error"),
              "invalid file name \"" + c.file + "\": a file name cannot hold a NUL character")
        << h.reports()[0];
    EXPECT_EQ(testing::entry_names(tmp.path()), (std::vector<std::string>{"dir", "new"})) << h.reports()[0];
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "dir")) << h.reports()[0];
    EXPECT_EQ(testing::read_text(tmp.path() / "new"), "the user's") << h.reports()[0];
  }
}

TEST(AutomationRun, StepsOfARecordingWithoutOne) {
  TempFolder tmp;
  const char* note = R"("note":"not recording: this shows only in a video"})";
  Harness h(plan_of({act::Narrate{"hello", std::nullopt, false}, act::Caption{"a b", std::nullopt},
                     act::Title{"T", "", std::nullopt, "T", 2.0f}, act::Chapter{"c"}, act::Zoom{"content", 1.0f},
                     act::Highlight{"nowhere", std::nullopt}, act::RecordStop{}},
                    tmp.path()));
  h.run_until_finished();
  EXPECT_EQ(h.reports(), (std::vector<std::string>{
                             R"({"step":1,"action":"narrate hello","ok":true,)" + std::string(note),
                             R"({"step":2,"action":"caption \"a b\"","ok":true,)" + std::string(note),
                             R"({"step":3,"action":"title \"T\" 2s","ok":true,)" + std::string(note),
                             R"({"step":4,"action":"chapter c","ok":true,)" + std::string(note),
                             R"({"step":5,"action":"zoom content 1s","ok":true,)" + std::string(note),
                             R"({"step":6,"action":"highlight nowhere","ok":true,)" + std::string(note),
                             R"({"step":7,"action":"record stop","ok":false,"error":"nothing is being recorded"})",
                             R"({"done":true,"step":7,"ok":false})"}));
}

TEST(AutomationRun, IntentSteps) {
  TempFolder tmp;
  Harness run(plan_of({act::Intent{"go home", true}, act::About{}}, tmp.path()));
  run.run_until_finished();
  EXPECT_EQ(run.reports(), (std::vector<std::string>{
                               R"({"step":1,"action":"do go home","ok":true,"plan":["home"],"runs":true})",
                               R"({"step":2,"action":"home","ok":true})",
                               R"({"step":3,"action":"about","ok":true})",
                               R"({"done":true,"step":3,"ok":true})"}));

  Harness plan(plan_of({act::Intent{"go home", false}}, tmp.path()));
  plan.run_until_finished();
  EXPECT_EQ(plan.reports(), (std::vector<std::string>{
                                R"({"step":1,"action":"plan go home","ok":true,"plan":["home"],"runs":false})",
                                R"({"done":true,"step":1,"ok":true})"}));

  EXIT_CODE.store(0);
  Harness unread(plan_of({act::Intent{"zorp the blivet", true}, act::About{}}, tmp.path()));
  unread.run_until_finished();
  ASSERT_EQ(unread.reports().size(), 2u);
  EXPECT_EQ(member_text(unread.reports()[0], "error").rfind("Not understood: \"zorp the blivet\".", 0), 0u)
      << unread.reports()[0];
  EXPECT_EQ(EXIT_CODE.load(), 1);
  EXPECT_FALSE(unread.state().about_open);
}

// The requests that the program gives as examples (the intent help text,
// which every not-understood reply carries, and the usage's --do request) are
// all understood on the page of the damped oscillator with its worked
// example: each plans actions or says a value, and none is left to the
// question reader or answered with a reply.
TEST(AutomationRun, TheProgramsOwnExamplesAreUnderstood) {
  std::vector<std::string> examples;
  std::string_view help = intent_help_text();
  for (size_t open = help.find('"'); open != std::string_view::npos; open = help.find('"', open + 1)) {
    size_t close = help.find('"', open + 1);
    ASSERT_NE(close, std::string_view::npos) << help;
    examples.emplace_back(help.substr(open + 1, close - open - 1));
    open = close;
  }
  EXPECT_EQ(examples.size(), 9u);
  std::string usage = usage_text();
  size_t at = usage.find("--do \"");
  ASSERT_NE(at, std::string::npos) << usage;
  at += 6;
  examples.push_back(usage.substr(at, usage.find('"', at) - at));

  TempFolder tmp;
  std::vector<Action> steps{act::Open{"differential_equations", "damped_oscillator_parameters"}};
  for (const std::string& e : examples) steps.push_back(act::Intent{e, false});
  Harness h(plan_of(steps, tmp.path()));
  // The workers that compute the worked example and draw its figures get
  // real time, so that the harness clock does not outrun them.
  for (int frame = 0; frame < 20000 && !std::holds_alternative<pending::Finished>(h.state().automation_run->pending);
       ++frame) {
    h.frame_and_actions();
    h.advance_with_workers(milliseconds(16));
  }
  std::vector<std::string> reports = h.reports();
  ASSERT_EQ(reports.size(), examples.size() + 2);
  for (size_t i = 0; i < examples.size(); ++i) {
    const std::string& line = reports[i + 1];
    SCOPED_TRACE(examples[i]);
    EXPECT_NE(line.find("\"ok\":true"), std::string::npos) << line;
    // Actions to run, or a value said: "plan":[] without "say" did nothing.
    EXPECT_TRUE(line.find("\"plan\":[]") == std::string::npos || line.find("\"say\":") != std::string::npos) << line;
    EXPECT_EQ(line.find("\"ask "), std::string::npos) << line;
  }
}

TEST(AutomationRun, ControlLines) {
  EXIT_CODE.store(0);
  ControlRun c;
  Harness& h = *c.h;
  for (const char* line : {"home", "", "  ", "compute", "{\"action\": \"home\"", "\"about\"", "fly away"})
    c.lines.send(line);
  h.run_until_finished(300);
  std::vector<std::string> reports = h.reports();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(keys_of(reports[0]), (std::vector<std::string>{"step", "action", "ok", "state"}));
  EXPECT_EQ(member_text(reports[1], "step"), "2");
  EXPECT_EQ(member_text(reports[1], "error"), "no capability is open (open one first)");
  EXPECT_EQ(member_text(reports[2], "action"), "{\"action\": \"home\"");
  EXPECT_EQ(member_text(reports[2], "error").rfind("not valid JSON: ", 0), 0u);
  EXPECT_EQ(keys_of(reports[2]), (std::vector<std::string>{"step", "action", "ok", "error", "state"}));
  EXPECT_EQ(member_text(reports[3], "action"), "about");
  EXPECT_EQ(member_text(reports[4], "error"), "unknown action \"fly away\" (docs/DESKTOP_AUTOMATION.md lists them)");
  EXPECT_FALSE(h.window_closed());
  // An idle control run waits for its next line without asking for frames.
  EXPECT_FALSE(h.last().repaint_now);
  EXPECT_FALSE(h.last().repaint_at);

  // The end of the input ends the run without a done line.
  c.lines.close();
  h.run_until_finished();
  EXPECT_EQ(h.reports().size(), 5u);
  EXPECT_TRUE(h.window_closed());
  EXPECT_EQ(EXIT_CODE.load(), 0);
}

TEST(AutomationRun, ControlLinesOneAFrame) {
  ControlRun c;
  Harness& h = *c.h;
  for (const char* line : {"about", "close", "about"}) c.lines.send(line);
  std::vector<uint64_t> steps_taken;
  for (int i = 0; i < 40; ++i) {
    h.frame_and_actions();
    h.advance(milliseconds(30));
    steps_taken.push_back(h.state().automation_run->step_counter);
  }
  EXPECT_EQ(h.reports().size(), 3u);
  // Each line is taken in a frame of its own, after the previous report.
  for (size_t i = 1; i < steps_taken.size(); ++i) EXPECT_LE(steps_taken[i] - steps_taken[i - 1], 1u);

  // A quit line ends the run; the lines after it are never taken.
  ControlRun q;
  for (const char* line : {"quit", "about"}) q.lines.send(line);
  q.h->run_until_finished();
  EXPECT_EQ(q.h->reports().size(), 1u);
  EXPECT_EQ(member_text(q.h->reports()[0], "action"), "quit");
  EXPECT_FALSE(q.h->state().about_open);
  EXPECT_TRUE(q.h->window_closed());

  // A state step reports one "state".
  ControlRun s;
  s.lines.send("state");
  s.h->run_until_finished(60);
  ASSERT_EQ(s.h->reports().size(), 1u);
  EXPECT_EQ(keys_of(s.h->reports()[0]), (std::vector<std::string>{"step", "action", "ok", "state"}));
}

TEST(AutomationRun, AnIdleControlRunDrawsOnlyWhenALineArrives) {
  ControlRun c;
  Harness& h = *c.h;
  h.frame_and_actions();
  ASSERT_TRUE(c.settle());
  EXPECT_EQ(c.frames_as_asked(300), 0);  // nearly five seconds without input

  // Lines that arrive together are all taken, each in a frame the driver
  // asks for while the next one waits.
  for (const char* line : {"about", "close", "compute"}) c.send(line);
  EXPECT_GT(c.frames_as_asked(300), 3);
  std::vector<std::string> reports = h.reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(member_text(reports[2], "action"), "compute");
  ASSERT_TRUE(c.settle());
  EXPECT_EQ(c.frames_as_asked(300), 0);

  // The input ends while a step is still running: the run ends once it is
  // reported, with no repaint asked for after the end.
  c.send("about");
  c.lines.close();
  h.state().repaint.request();
  c.frames_as_asked(300);
  EXPECT_EQ(h.reports().size(), 4u);
  EXPECT_TRUE(h.window_closed());
}

TEST(AutomationRun, WhenTheDriverAsksForTheNextFrame) {
  struct Case {
    const char* name;
    bool plan_run;
    PendingState pending;
    bool step_waiting;
    bool line_waiting;
    bool wants_frame;
    bool input_ended = false;
  } cases[] = {
      {"a plan, between steps", true, pending::Idle{}, false, false, true},
      {"control, nothing to take", false, pending::Idle{}, false, false, false},
      {"control, a line waiting", false, pending::Idle{}, false, true, true},
      {"control, an intent's step waiting", false, pending::Idle{}, true, false, true},
      {"control, a step settling", false, pending::Settling{ReportFollowUp{JsonValue()}, {}, {}}, false, false, true},
      {"control, a timed wait", false, pending::Waiting{}, false, false, true},
      {"control, the input ended", false, pending::Idle{}, false, false, true, true},
      {"a finished run", false, pending::Finished{}, false, true, false},
  };
  for (Case& c : cases) {
    AutomationRun run;
    run.plan_run = c.plan_run;
    run.pending = c.pending;
    if (c.step_waiting) run.next_steps.push_back(ScriptStep{act::About{}, std::nullopt, true});
    auto [sender, receiver] = Channel<ControlMessage>::make();
    run.control = std::move(receiver);
    if (c.line_waiting) sender.send("about");
    if (c.input_ended) sender.close();
    EXPECT_EQ(automation_wants_frame(run), c.wants_frame) << c.name;
  }
}

TEST(AutomationRun, AControlLineTooLongIsAFailedStep) {
  ControlRun c;
  Harness& h = *c.h;
  c.send("about");
  c.send(ControlRefusedLine{"aaaa...", "the line is longer than 256 MiB"});
  c.lines.close();
  h.run_until_finished();
  std::vector<std::string> reports = h.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(keys_of(reports[1]), (std::vector<std::string>{"step", "action", "ok", "error", "state"}));
  EXPECT_EQ(member_text(reports[1], "step"), "2");
  EXPECT_EQ(member_text(reports[1], "action"), "aaaa...");
  EXPECT_EQ(member_text(reports[1], "error"), "the line is longer than 256 MiB");
  EXPECT_TRUE(h.window_closed());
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
  EXPECT_EQ(h.state().pending_enlarge, 1u);  // the second figure: the option counts from 1
  EXPECT_EQ(h.zoom(), 1.5f);
  EXPECT_FALSE(h.state().plan_present);
  EXPECT_TRUE(h.state().focus_ask);
  EXPECT_EQ(h.state().renderer, Renderer::GlNative);
}

TEST(CreateApp, ControlRunsLeaveTheExitCode) {
  EXIT_CODE.store(0);
  TempFolder tmp;
  Harness h(testing::control_run(tmp.path()));
  EXPECT_EQ(EXIT_CODE.load(), 0);
  ASSERT_TRUE(h.state().automation_run);
  EXPECT_FALSE(h.state().automation_run->plan_run);
  ASSERT_TRUE(h.state().automation_run->narration.cache.has_value());
  EXPECT_EQ(*h.state().automation_run->narration.cache, tmp.path() / "tts-cache");
  EXPECT_TRUE(h.state().plan_present);
  EXPECT_FALSE(h.state().focus_ask);
}

}  // namespace automation_run_test
}  // namespace vq
