// The program as a user starts it: console modes, failures of the command
// line, and window runs under the offscreen video driver.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "base/json.h"
#include "support/disk.h"
#include "support/process.h"
#include "support/record_support.h"
#include "support/user_files.h"

namespace vq {
namespace program_test {

using testing::all_writers_gone;
using testing::build_program;
using testing::ProcessOptions;
using testing::offscreen_options;
using testing::path_with;
using testing::ProcessResult;
using testing::read_text;
using testing::run_process;
using testing::TempFolder;
using testing::write_text;

// The repository's root, where the documents are.
const std::filesystem::path kRepository = std::filesystem::path(VQ_TEST_DIR).parent_path().parent_path();

ProcessResult run_program(const TempFolder& data, const std::vector<std::string>& args, ProcessOptions options = {}) {
  options.env["LOCALAPPDATA"] = data.path().string();
  return run_process(build_program("velqor-differential-equations"), args, options);
}

TEST(Program, VersionAndUsage) {
  TempFolder data;
  ProcessResult version = run_program(data, {"-V", "--help"});
  EXPECT_EQ(version.exit_code, 0);
  // The version, then the credits of the fonts and of WordNet.
  EXPECT_EQ(version.out.rfind("VELQOR Differential Equations 1.5.0 (model differential_equations)\nFonts: ", 0), 0u)
      << version.out;
  EXPECT_NE(version.out.find("\nWords: a table made from WordNet 3.0 (Debian's wordnet-base). WordNet 3.0 Copyright "
                             "2006 by Princeton University. All rights reserved. Its licence and disclaimer are in "
                             "NOTICES.md.\n"),
            std::string::npos)
      << version.out;
  EXPECT_EQ(version.err, "");
  ProcessResult usage = run_program(data, {"--help", "--selftest"});
  EXPECT_EQ(usage.exit_code, 0);
  EXPECT_EQ(usage.out.rfind("usage: velqor-differential-equations [--open", 0), 0u);
  EXPECT_NE(usage.out.find("       velqor-differential-equations --selftest | --version\n"), std::string::npos);
  // Console modes keep no log.
  EXPECT_FALSE(std::filesystem::exists(data.path() / "VELQOR" / "velqor.log"));
}

TEST(Program, ScriptsThatCannotRun) {
  TempFolder data;
  const std::string not_there = (data.path() / "missing.json").string();
  ProcessResult missing = run_program(data, {"--script", not_there});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "could not read the script " + not_there + ": No such file or directory\n");
  ProcessResult folder = run_program(data, {"--script", data.path().string()});
  EXPECT_EQ(folder.exit_code, 2);
  EXPECT_EQ(folder.err, "could not read the script " + data.path().string() + ": Is a directory\n");
  // A stream that never ends is read up to a bound, far above any script.
  ProcessResult endless = run_program(data, {"--script", "/dev/zero"});
  EXPECT_EQ(endless.exit_code, 2);
  EXPECT_EQ(endless.err, "could not read the script /dev/zero: the file is larger than 256 MiB\n");
  std::filesystem::path script = data.path() / "tour.json";
  write_text(script, "[\"home\", \"# c\", {\"action\": \"wait\", \"ms\": 600001}]");
  ProcessResult bad = run_program(data, {"--script", script.string()});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, script.string() + ": step 3: wait at most 600000 ms\n");
  // Nothing is written over the script, not even its first step's picture.
  write_text(script, "[\"screenshot tour.json\", \"home\"]");
  ProcessResult over = run_program(data, {"--script", script.string(), "--out", data.path().string(), "--headless"});
  EXPECT_EQ(over.exit_code, 2);
  EXPECT_EQ(over.out, "");
  EXPECT_EQ(over.err, "the run would write over " + script.string() + ", which it reads: choose another --out\n");
  EXPECT_EQ(read_text(script), "[\"screenshot tour.json\", \"home\"]");
  // The same through an output folder that is not there yet, which the run
  // would make: "o/../t.json" is the script all the same.
  const std::string state_over = R"({"steps": ["home", "state ../t.json"]})";
  write_text(data.path() / "t.json", state_over);
  ProcessOptions in_data;
  in_data.cwd = data.path();
  ProcessResult through = run_program(data, {"--script", "t.json", "--out", "o", "--headless"}, in_data);
  EXPECT_EQ(through.exit_code, 2);
  EXPECT_EQ(through.err, "the run would write over t.json, which it reads: choose another --out\n");
  EXPECT_EQ(read_text(data.path() / "t.json"), state_over);
  EXPECT_FALSE(std::filesystem::exists(data.path() / "o"));
  // What a message quotes from the script reaches the terminal with its
  // control characters escaped.
  write_text(script, R"(["home", "fly\u0000 \u001b[2Jaway"])");
  ProcessResult raw = run_program(data, {"--script", script.string()});
  EXPECT_EQ(raw.exit_code, 2);
  EXPECT_EQ(raw.err,
            script.string() + ": step 2: unknown action \"fly\\x00 \\x1b[2Jaway\" (docs/DESKTOP_AUTOMATION.md lists them)\n");
}

// A window option that a script would refuse, an option the program does
// not take or a value it cannot read ends the run before any window opens
// (also one with no person to close it), with the option named on standard
// error.
TEST(Program, WindowOptionsItCannotTake) {
  TempFolder data;
  std::filesystem::create_directories(data.path() / "shots");
  write_text(data.path() / "tour.json", R"(["home", "screenshot a.txt"])");
  const std::string pictures = "pictures are written as PNG or BMP: name it .png or .bmp\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--size", "0x0"}, "--size 0x0: the window is between 640x480 and 7680x4320\n"},
      {{"--theme", "purple", "--open", "differential_equations/logistic_value"},
       "--theme \"purple\": use dark, light or toggle\n"},
      {{"--do", "home", "--size", "wide"}, "--size \"wide\": write the size as WIDTHxHEIGHT, e.g. 1600x1000\n"},
      {{"--frobnicate"}, "unknown option --frobnicate (--help lists them all)\n"},
      {{"--scrpt", "s.json", "--headless"}, "unknown option --scrpt (the nearest is --script; --help lists them all)\n"},
      {{"--enlarge", "abc", "--screenshot", "s.png"},
       "--enlarge \"abc\": the number of a figure, 1 to 8 (an answer has at most 8)\n"},
      {{"--open", "differential_equations/euler_methd", "--headless", "--screenshot", "x.png"},
       "--open differential_equations/euler_methd: no capability \"euler_methd\" in Differential Equations (the "
       "nearest: differential_equations/euler_method)\n"},
      // The names of the pictures and videos it writes, read before the
      // window opens, as a script's steps are.
      {{"--screenshot", "a.txt"}, "--screenshot \"a.txt\": " + pictures},
      {{"--screenshot", "shots"},
       "--screenshot \"shots\": that is a folder: name the picture's file in it, such as shots/window.png\n"},
      {{"--do", "home", "--record", "v.txt"},
       "--record \"v.txt\": a .txt file cannot hold the video; name it .mp4, .mkv, .mov, .m4v, .avi, .flv or .ts\n"},
      {{"--script", "tour.json", "--headless"}, "tour.json: screenshot \"a.txt\": " + pictures},
      // What other programs take for the end of the options and for standard
      // input is named for what it is.
      {{"--", "--screenshot", "x.png"},
       "\"--\" ends no options here: every argument is an option or the value after one (--help lists them all)\n"},
      {{"-"}, "\"-\" is no option: --control reads steps from standard input, and --script /dev/stdin a script "
              "(--help lists them all)\n"},
  };
  for (const auto& [args, message] : cases) {
    ProcessResult run = run_program(data, args, offscreen_options(data.path()));
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, message) << args[0];
  }
  EXPECT_EQ(testing::entry_names(data.path()), (std::vector<std::string>{"shots", "tour.json"}));
  EXPECT_FALSE(std::filesystem::exists(data.path() / "VELQOR" / "velqor.log"));  // no window was tried
  // The README quotes the refusal of such a script as it is.
  std::string readme = read_text(kRepository / "README.md");
  std::replace(readme.begin(), readme.end(), '\n', ' ');
  EXPECT_NE(readme.find("`tour.json: screenshot \"a.txt\": " + pictures.substr(0, pictures.size() - 1) + "`"),
            std::string::npos);
}

TEST(Program, CourseRuns) {
  TempFolder data;
  ProcessOptions in_data;
  in_data.cwd = data.path();
  // Without --out it says where it writes, before anything else.
  ProcessResult course = run_program(data, {"--course", "course.json"}, in_data);
  EXPECT_EQ(course.exit_code, 2);
  EXPECT_EQ(course.err, "no --out given: the lessons and course.json are written into " +
                            (std::filesystem::canonical(data.path()) / "course").string() +
                            "\ncould not read the course course.json: No such file or directory\n");
  ProcessResult endless = run_program(data, {"--course", "/dev/zero", "--out", (data.path() / "out").string()});
  EXPECT_EQ(endless.exit_code, 2);
  EXPECT_EQ(endless.err, "could not read the course /dev/zero: the file is larger than 256 MiB\n");
  EXPECT_FALSE(std::filesystem::exists(data.path() / "out"));
  // An out folder that is a link to nowhere is named as such.
  write_text(data.path() / "c.json", R"({"lessons": []})");
  std::filesystem::create_symlink("gone", data.path() / "out");
  ProcessResult broken = run_program(data, {"--course", (data.path() / "c.json").string(), "--out",
                                            (data.path() / "out").string()});
  EXPECT_EQ(broken.exit_code, 2);
  EXPECT_EQ(broken.err, "could not make " + (data.path() / "out").string() + ": " + (data.path() / "out").string() +
                            " is a broken link to gone\n");
}

// A window run with the offscreen video driver, in its own working folder.
ProcessResult run_offscreen(const TempFolder& data, const std::vector<std::string>& args,
                            std::map<std::string, std::optional<std::string>> env = {}) {
  ProcessOptions options = offscreen_options(data.path());
  env.merge(options.env);  // the caller's values stand
  options.env = std::move(env);
  return run_program(data, args, options);
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::string hex(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", p[0], p[1], p[2]);
    return text;
  }
};

Picture read_png(const std::filesystem::path& file) {
  Picture p;
  int channels = 0;
  stbi_uc* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 4);
  if (data) {
    p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
    stbi_image_free(data);
  }
  return p;
}

std::vector<std::string> log_events(const TempFolder& data) {
  std::vector<std::string> events;
  std::string log = read_text(data.path() / "VELQOR" / "velqor.log");
  size_t start = 0;
  for (size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1)
    events.push_back(log.substr(start + 24, nl - start - 24));  // without the timestamp
  return events;
}

TEST(Program, ScreenshotWithoutADisplay) {
  TempFolder data;
  ProcessResult shot = run_offscreen(data, {"--screenshot", "shot.png"});
  EXPECT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_EQ(shot.out,
            "{\"step\":1,\"action\":\"screenshot shot.png\",\"ok\":true,\"file\":\"./shot.png\",\"width\":1320,"
            "\"height\":860,\"renderer\":\"glnative\"}\n{\"done\":true,\"step\":1,\"ok\":true}\n");
  Picture p = read_png(data.path() / "shot.png");
  EXPECT_EQ(p.width, 1320);
  EXPECT_EQ(p.height, 860);
  EXPECT_EQ(log_events(data),
            (std::vector<std::string>{"start VELQOR Differential Equations 1.5.0; renderers to try: dx12, vulkan, glnative",
                                      "renderer dx12 did not start: Direct3D 12 is not available on Linux",
                                      "renderer vulkan did not start: the Vulkan renderer is not part of this build",
                                      "window open (renderer glnative)", "closed normally (renderer glnative)"}));
}

TEST(Program, RendererNotesThatAreAFolderAreIgnored) {
  TempFolder data;
  std::filesystem::create_directories(data.path() / "VELQOR" / "renderer.txt");
  ProcessResult shot = run_offscreen(data, {"--screenshot", "shot.png"});
  EXPECT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_EQ(read_png(data.path() / "shot.png").width, 1320);
}

TEST(Program, SelftestWithoutADisplay) {
  TempFolder data;
  ProcessOptions options;
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  options.env["VELQOR_SELFTEST_VERBOSE"] = std::nullopt;
  ProcessResult r = run_program(data, {"--selftest"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, 58), "VELQOR Differential Equations 1.5.0 self-test: 1 models\nmo");
  EXPECT_NE(r.out.find(" => PASS\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(Program, OpenAndAskBeforeAScreenshot) {
  TempFolder data;
  ProcessResult r = run_offscreen(data, {"--open", "differential_equations/euler_method", "--ask",
                                         "Find the damping ratio of a mass-spring-damper with m = 3, c = 1, k = 8.",
                                         "--screenshot", "s.png"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("{\"done\":true,\"step\":1,\"ok\":true}"), std::string::npos) << r.out;
  for (const std::string& event : log_events(data)) EXPECT_EQ(event.find("did not start: R"), std::string::npos) << event;
}

TEST(Program, WindowOptionsAndRenderers) {
  TempFolder data;
  ProcessResult sized = run_offscreen(data, {"--screenshot", "s.png", "--size", "1000x700"});
  EXPECT_EQ(sized.exit_code, 0) << sized.err;
  EXPECT_NE(sized.out.find("\"width\":1000,\"height\":700"), std::string::npos) << sized.out;
  ProcessResult gl = run_offscreen(data, {"--screenshot", "g.png", "--renderer", "gl"});
  EXPECT_EQ(gl.exit_code, 0) << gl.err;
  EXPECT_NE(gl.out.find("\"renderer\":\"gl\""), std::string::npos) << gl.out;
  EXPECT_EQ(read_png(data.path() / "g.png").width, 1320);
  // A picture it cannot write is refused before the window opens.
  ProcessResult bad = run_offscreen(data, {"--screenshot", "s.xyz"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "--screenshot \"s.xyz\": pictures are written as PNG or BMP: name it .png or .bmp\n");
}

TEST(Program, Scripts) {
  TempFolder data;
  write_text(data.path() / "empty.json", "[]");
  ProcessResult empty = run_offscreen(data, {"--script", "empty.json"});
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "{\"done\":true,\"step\":0,\"ok\":true}\n");
  // As an editor may save it, with a byte order mark: the same run.
  write_text(data.path() / "marked.json", "\xEF\xBB\xBF[]");
  ProcessResult marked = run_offscreen(data, {"--script", "marked.json"});
  EXPECT_EQ(marked.exit_code, 0) << marked.err;
  EXPECT_EQ(marked.out, empty.out);

  // The command line's size wins over the script's; a failed step ends the
  // run with exit code 1.
  write_text(data.path() / "s.json",
             R"({"size": "1600x1000", "steps": ["screenshot shots/a.png", "close", "about"]})");
  ProcessResult failed = run_offscreen(data, {"--script", "s.json", "--size", "1000x700", "--out", "o"});
  EXPECT_EQ(failed.exit_code, 1) << failed.err;
  EXPECT_EQ(failed.out,
            "{\"step\":1,\"action\":\"screenshot shots/a.png\",\"ok\":true,\"file\":\"o/shots/a.png\",\"width\":1000,"
            "\"height\":700,\"renderer\":\"glnative\"}\n"
            "{\"step\":2,\"action\":\"close\",\"ok\":false,\"error\":\"nothing to close (no enlarged figure, no About "
            "box)\"}\n{\"done\":true,\"step\":2,\"ok\":false}\n");
  EXPECT_EQ(read_png(data.path() / "o" / "shots" / "a.png").width, 1000);
}

TEST(Program, StepsReportOnceTheAnswerHasArrived) {
  TempFolder data;
  write_text(data.path() / "c.json", R"(["open differential_equations/damped_oscillator_parameters", "copy answer"])");
  ProcessResult r = run_offscreen(data, {"--script", "c.json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"step\":1,\"action\":\"open differential_equations/damped_oscillator_parameters\",\"ok\":true}\n"
            "{\"step\":2,\"action\":\"copy answer\",\"ok\":true,\"copied\":\"2.0\"}\n"
            "{\"done\":true,\"step\":2,\"ok\":true}\n");
}

TEST(Program, ResizedWindowsAreDrawnWhole) {
  TempFolder data;
  write_text(data.path() / "r.json", R"(["resize 1600x1000", "screenshot r.png"])");
  for (const char* renderer : {"glnative", "gl"}) {
    ProcessResult r = run_offscreen(data, {"--script", "r.json", "--renderer", renderer});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"step\":1,\"action\":\"resize 1600x1000\",\"ok\":true,\"width\":1600.0,\"height\":1000.0}\n", 0),
              0u)
        << r.out;
    Picture p = read_png(data.path() / "r.png");
    ASSERT_EQ(p.width, 1600) << renderer;
    ASSERT_EQ(p.height, 1000);
    EXPECT_NE(p.hex(1595, 995), "#000000") << renderer;
  }
}

TEST(Program, RequestsInPlainWords) {
  TempFolder data;
  ProcessResult run = run_offscreen(data, {"--do", "go home"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"step\":1,\"action\":\"do go home\",\"ok\":true,\"plan\":[\"home\"],\"runs\":true}\n"
            "{\"step\":2,\"action\":\"home\",\"ok\":true}\n{\"done\":true,\"step\":2,\"ok\":true}\n");
  ProcessResult plan = run_offscreen(data, {"--do", "go home", "--plan", "--screenshot", "s.png"});
  EXPECT_EQ(plan.exit_code, 0) << plan.err;
  EXPECT_EQ(plan.out,
            "{\"step\":1,\"action\":\"plan go home\",\"ok\":true,\"plan\":[\"home\"],\"runs\":false}\n"
            "{\"done\":true,\"step\":1,\"ok\":true}\n");

  // The capability a request opens is read from the model's own data: its
  // worked example has m = 2 and k = 8.
  ProcessResult doubled = run_offscreen(data, {"--do", "open damped oscillator parameters and double m", "--plan"});
  EXPECT_EQ(doubled.exit_code, 0) << doubled.err;
  EXPECT_EQ(doubled.out,
            "{\"step\":1,\"action\":\"plan open damped oscillator parameters and double m\",\"ok\":true,\"plan\":"
            "[\"open differential_equations/damped_oscillator_parameters\",\"set m 4\"],\"runs\":false}\n"
            "{\"done\":true,\"step\":1,\"ok\":true}\n");
  ProcessResult bigger = run_offscreen(data, {"--do", "open damped oscillator parameters and make k bigger"});
  EXPECT_EQ(bigger.exit_code, 0) << bigger.err;
  EXPECT_EQ(bigger.out,
            "{\"step\":1,\"action\":\"do open damped oscillator parameters and make k bigger\",\"ok\":true,\"plan\":"
            "[\"open differential_equations/damped_oscillator_parameters\",\"set k 16\"],\"runs\":true}\n"
            "{\"step\":2,\"action\":\"open differential_equations/damped_oscillator_parameters\",\"ok\":true}\n"
            "{\"step\":3,\"action\":\"set k 16\",\"ok\":true}\n{\"done\":true,\"step\":3,\"ok\":true}\n");
  // The request that the usage gives as its example runs whole.
  std::string usage = run_program(data, {"--help"}).out;
  size_t at = usage.find("--do \"");
  ASSERT_NE(at, std::string::npos) << usage;
  at += 6;
  const std::string example = usage.substr(at, usage.find('"', at) - at);
  ProcessResult shown = run_offscreen(data, {"--do", example});
  EXPECT_EQ(shown.exit_code, 0) << shown.out << shown.err;
  EXPECT_EQ(shown.out,
            "{\"step\":1,\"action\":\"do " + example + "\",\"ok\":true,\"plan\":"
            "[\"open differential_equations/damped_oscillator_parameters\",\"set m 3\"],\"runs\":true}\n"
            "{\"step\":2,\"action\":\"open differential_equations/damped_oscillator_parameters\",\"ok\":true}\n"
            "{\"step\":3,\"action\":\"set m 3\",\"ok\":true}\n{\"done\":true,\"step\":3,\"ok\":true}\n");
  // A reply is the step's error; the run ends with exit code 1.
  ProcessResult refused = run_offscreen(data, {"--do", "open the model and print it"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out.rfind("{\"step\":1,\"action\":\"do open the model and print it\",\"ok\":false,\"error\":"
                              "\"\\\"print\\\" is not something this app does", 0),
            0u)
      << refused.out;
}

// The lines a run wrote, one per report.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(out.substr(start, nl - start));
  return lines;
}

TEST(Program, RecordedScripts) {
  TempFolder data;
  // The command line's file and rate win over the script's; its hold and
  // pointer stay.
  write_text(data.path() / "s.json",
             R"({"record": {"file": "s.mp4", "fps": 30, "hold": 2, "pointer": false}, "steps": ["home"]})");
  ProcessResult r = run_offscreen(data, {"--script", "s.json", "--record", "v.mp4", "--fps", "24", "--size", "640x480"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], R"({"step":1,"action":"record start v.mp4 24","ok":true,"recording":"./v.mp4","width":640,)"
                      R"("height":480,"fps":24,"video_seconds":0.0})");
  EXPECT_EQ(lines[1], R"({"step":2,"action":"home","ok":true,"video_seconds":2.0})");
  EXPECT_EQ(lines[2].rfind(R"({"step":3,"action":"record stop","ok":true,"recording":{"frames":48,"fps":24,)", 0), 0u)
      << lines[2];
  EXPECT_EQ(lines[3], R"({"done":true,"step":3,"ok":true})");
  EXPECT_EQ(testing::probe_stream(data.path() / "v.mp4", "v", "codec_name,width,height,r_frame_rate,nb_read_frames"),
            "codec_name=h264\nwidth=640\nheight=480\nr_frame_rate=24/1\nnb_read_frames=48\n");
  EXPECT_FALSE(std::filesystem::exists(data.path() / "s.mp4"));

  // A narrated recording, spoken by a stand-in for piper.
  std::filesystem::path bin = data.path() / "bin";
  testing::write_script(bin / "piper", testing::kPiperStandIn);
  write_text(data.path() / "amy.onnx", "voice");
  write_text(data.path() / "n.json",
             R"({"record": "n.mp4", "steps": [{"action": "narrate", "text": "Hello there.", "block": true},)"
             R"( "caption \"Done\" 1s"]})");
  ProcessResult n = run_offscreen(data, {"--script", "n.json", "--size", "640x480"},
                                  {{"PATH", path_with(bin)},
                                   {"VELQOR_PIPER_VOICE", (data.path() / "amy.onnx").string()},
                                   {"VELQOR_TTS_CACHE", (data.path() / "tts").string()}});
  ASSERT_EQ(n.exit_code, 0) << n.err << n.out;
  lines = lines_of(n.out);
  ASSERT_EQ(lines.size(), 5u) << n.out;
  EXPECT_NE(lines[1].find(R"("spoken":true)"), std::string::npos) << lines[1];
  EXPECT_EQ(testing::probe_stream(data.path() / "n.mp4", "a", "codec_name"), "codec_name=aac\n");
  EXPECT_NE(read_text(data.path() / "n.srt").find("Hello there."), std::string::npos);
}

// A step made from a request in plain words names its file only when it
// runs: it is checked then against the files the run reads.
TEST(Program, AStepFromPlainWordsMayNotWriteOverTheScript) {
  TempFolder data;
  const std::string script = R"(["home", "do take a screenshot as shot.png"])";
  write_text(data.path() / "shot.png", script);
  ProcessResult r = run_offscreen(data, {"--script", "shot.png", "--out", "."});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[2], R"({"step":3,"action":"screenshot shot.png","ok":false,"error":"the run would write over )"
                      R"(shot.png, which it reads: choose another --out"})");
  EXPECT_EQ(read_text(data.path() / "shot.png"), script);
}

// A run that a signal ends ends its work in order and then by that signal,
// in every mode: the step in flight says it was interrupted, a recording
// keeps what it recorded under its staged name, and an earlier video of its
// name and that video's side files stay as they were. A signal to the whole
// process group (Ctrl-C, a closed terminal) reaches the program alone: ffmpeg
// is ended by the program, in order, and the partial video plays. However
// long the step, the run ends at once (here: well before the 10 minutes a
// long wait would take).
TEST(Program, ASignalEndsARunAsInterrupted) {
  const std::string about_and_close = [] {
    std::string steps = R"(["home")";
    for (int i = 0; i < 100; ++i) steps += R"(, "about", "close")";
    return steps + "]";
  }();
  const std::string long_wait = R"(["home", "wait 600000"])";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string script;
    std::string input;  // the control lines, the input then held open
    std::string signal_after;
    int signal;
    bool group;         // to the whole process group
    std::string name;
    bool recording;
    std::string step_line;  // the start of the interrupted step's line, when one is in flight
  } cases[] = {
      {"an idle control session", {"--control"}, "", "home\n", R"("step":1)", SIGTERM, false, "SIGTERM", false, ""},
      {"a recording control session", {"--control"}, "", "record start v.mp4\nhome\n", R"("step":2)", SIGTERM, false,
       "SIGTERM", true, ""},
      {"a recorded script", {"--script", "s.json", "--record", "v.mp4"}, about_and_close, "", R"("step":2)", SIGINT,
       false, "SIGINT", true, ""},
      {"a script", {"--script", "s.json"}, about_and_close, "", R"("step":1)", SIGHUP, false, "SIGHUP", false, ""},
      {"a signal to the whole process group: Ctrl-C while recording", {"--script", "s.json", "--record", "v.mp4"},
       long_wait, "", R"("step":2)", SIGINT, true, "SIGINT", true,
       R"({"step":3,"action":"wait 600000","ok":false,"error":"interrupted by SIGINT","video_seconds":)"},
      {"a signal to the whole process group: the terminal closed while recording",
       {"--script", "s.json", "--record", "v.mp4"}, long_wait, "", R"("step":2)", SIGHUP, true, "SIGHUP", true,
       R"({"step":3,"action":"wait 600000","ok":false,"error":"interrupted by SIGHUP","video_seconds":)"},
      {"a long recorded wait", {"--script", "s.json", "--record", "v.mp4"}, long_wait, "", R"("step":2)", SIGTERM,
       false, "SIGTERM", true,
       R"({"step":3,"action":"wait 600000","ok":false,"error":"interrupted by SIGTERM","video_seconds":)"},
      {"a long wait", {"--script", "s.json"}, long_wait, "", R"("step":1)", SIGTERM, false, "SIGTERM", false,
       R"({"step":2,"action":"wait 600000","ok":false,"error":"interrupted by SIGTERM"})"},
      {"a long wait in a control session", {"--control"}, "", "home\nwait 600000\n", R"("step":1)", SIGINT, true,
       "SIGINT", false, R"({"step":2,"action":"wait 600000","ok":false,"error":"interrupted by SIGINT","state":)"},
  };
  for (const Case& c : cases) {
    TempFolder data;
    write_text(data.path() / "s.json", c.script);
    write_text(data.path() / "v.mp4", "earlier video");
    write_text(data.path() / "v.srt", "earlier subtitles");
    ProcessOptions options = offscreen_options(data.path());
    options.input = c.input;
    options.keep_input_open = true;
    options.signal = c.signal;
    options.signal_group = c.group;
    options.signal_when = [&](const std::string& out) { return out.find(c.signal_after) != std::string::npos; };
    // Well into the step that follows.
    options.signal_delay = std::chrono::milliseconds(c.step_line.empty() ? 0 : 1000);
    std::vector<std::string> args = c.args;
    for (const char* size : {"--size", "640x480"}) args.push_back(size);
    ProcessResult r = run_program(data, args, options);
    EXPECT_FALSE(r.timed_out) << c.label;
    EXPECT_EQ(r.signal, c.signal) << c.label << ": " << r.exit_code << " " << r.err;
    EXPECT_LT(r.ended_after_signal, std::chrono::seconds(20)) << c.label;
    const std::string& name = c.name;
    EXPECT_EQ(r.err.substr(std::min(r.err.size(), r.err.rfind("VELQOR "))), "VELQOR was ended by " + name + "\n")
        << c.label << r.err;
    EXPECT_EQ(read_text(data.path() / "v.mp4"), "earlier video") << c.label;
    EXPECT_EQ(read_text(data.path() / "v.srt"), "earlier subtitles") << c.label;
    std::vector<std::string> lines = lines_of(r.out);
    if (!c.step_line.empty()) {
      // The step's own line, before the lines that end the run.
      auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(c.step_line); });
      EXPECT_NE(line, lines.end()) << c.label << ": " << r.out;
      EXPECT_EQ(lines.end() - line, 1 + (c.recording ? 1 : 0) + (c.args.front() == "--script" ? 1 : 0)) << c.label;
    }
    if (c.recording) {
      // What was recorded is in the recording's staging folder beside the video.
      std::optional<std::filesystem::path> staging = testing::staged_beside(data.path() / "v.mp4");
      ASSERT_TRUE(staging) << c.label;
      std::string stopped = R"({"action":"record stop","ok":false,"error":"interrupted by )" + name +
                            R"(: what was recorded is in ./)" + staging->filename().string() + R"(/v.mp4"})";
      EXPECT_NE(r.out.find(stopped), std::string::npos) << c.label << ": " << r.out;
      EXPECT_NE(r.err.find("record stop: interrupted by " + name), std::string::npos) << c.label << r.err;
      EXPECT_EQ(testing::probe_stream(*staging / "v.mp4", "v", "codec_name"), "codec_name=h264\n") << c.label;
    }
    // A plan run's last line says it did not finish well.
    if (c.args.front() == "--script") {
      EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\{"done":true,"step":\d+,"ok":false\})")))
          << c.label << r.out;
    }
  }
}

// A signal that comes while a record stop waits for ffmpeg to finish the
// video (here ffmpeg itself sends it, once the video is made, before it
// ends): the recording does not take the video's name, the record
// stop says so and where it is, and the earlier video and its side files
// stay as they were; the run ends by that signal.
TEST(Program, ASignalWhileARecordingFinishesLeavesTheEarlierVideo) {
  for (auto [signal, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    TempFolder data;
    // The program is the parent of ffmpeg's watchdog.
    testing::write_script(data.path() / "ffmpeg", std::string("ffmpeg \"$@\"\nkill -") + (name + 3) +
                                                      " $(cut -d' ' -f4 /proc/$PPID/stat)\n");
    write_text(data.path() / "s.json",
               R"({"steps": [{"action": "record", "file": "v.mp4"}, "home", "caption later 1s", "record stop"]})");
    const std::map<std::string, std::string> earlier = {
        {"v.mp4", "earlier video"}, {"v.srt", "earlier subtitles"}, {"v.vtt", "WEBVTT\n\nearlier"}};
    for (const auto& [file, text] : earlier) write_text(data.path() / file, text);
    ProcessResult r = run_offscreen(data, {"--script", "s.json", "--size", "640x480", "--headless"},
                                    {{"VELQOR_FFMPEG", (data.path() / "ffmpeg").string()}});
    EXPECT_EQ(r.signal, signal) << name << ": " << r.exit_code << " " << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 5u) << name << ": " << r.out;
    std::optional<std::filesystem::path> staging = testing::staged_beside(data.path() / "v.mp4");
    ASSERT_TRUE(staging) << name;
    EXPECT_EQ(lines[3], R"({"step":4,"action":"record stop","ok":false,"error":"interrupted by )" + std::string(name) +
                            ": what was recorded is in ./" + staging->filename().string() + R"(/v.mp4"})")
        << name;
    EXPECT_EQ(lines[4], R"({"done":true,"step":4,"ok":false})") << name;
    for (const auto& [file, text] : earlier) EXPECT_EQ(read_text(data.path() / file), text) << name << " " << file;
    EXPECT_EQ(testing::probe_stream(*staging / "v.mp4", "v", "codec_name"), "codec_name=h264\n") << name;
  }
}

// A narrated recording's script "n.json" in the folder, with stand-ins in
// its "bin" for the speech command (espeak-ng) and for ffmpeg (the real
// one), the one asked for (ffmpeg, else the speech command) running `first`
// before its work; the options that run the program with them.
ProcessOptions narrated_run(const TempFolder& data, bool ffmpeg, const std::string& first) {
  std::filesystem::path bin = data.path() / "bin";
  testing::write_script(bin / "piper", "case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n" +
                                           (ffmpeg ? "" : first) + testing::kPiperStandIn);
  testing::write_script(bin / "ffmpeg", (ffmpeg ? first : "") + "exec /usr/bin/ffmpeg \"$@\"\n");
  write_text(data.path() / "amy.onnx", "voice");
  write_text(data.path() / "n.json", R"({"record": "n.mp4", "steps": ["home", "narrate Hello there."]})");
  ProcessOptions options = offscreen_options(data.path());
  options.env["PATH"] = path_with(bin);
  options.env["VELQOR_FFMPEG"] = (bin / "ffmpeg").string();
  options.env["VELQOR_PIPER_VOICE"] = (data.path() / "amy.onnx").string();
  return options;
}

// Sixteen narrated recordings at once on two processors, with one data
// folder (where their watchdogs keep their records), each line spoken by a
// program that leaves processes behind (in the background, and in a session
// of its own by a double fork): on a machine so loaded that a watchdog may
// be held up as its program ends, every line is spoken and every run makes
// its video; nothing they started runs on, and no record stays.
TEST(Program, SixteenNarratedRecordingsAtOnceOnTwoProcessorsAllMakeTheirVideos) {
  if (!std::filesystem::exists("/usr/bin/espeak-ng") || !std::filesystem::exists("/usr/bin/ffmpeg"))
    GTEST_SKIP() << "no espeak-ng or ffmpeg here";
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  testing::NoSubreaper as_a_shell;
  TempFolder shared;
  constexpr int kRuns = 16;
  std::vector<std::unique_ptr<TempFolder>> folders;
  std::vector<ProcessOptions> options;
  for (int i = 0; i < kRuns; ++i) {
    folders.push_back(std::make_unique<TempFolder>());
    ProcessOptions o = narrated_run(*folders.back(), false, "sleep 600 & ( (setsid sleep 600 &) & ); ");
    write_text(folders.back()->path() / "n.json",
               R"({"record": "n.mp4", "steps": ["home", "narrate Hello there.", "narrate And once again."]})");
    o.env["LOCALAPPDATA"] = shared.path().string();
    o.env["VELQOR_TTS_CACHE"] = (folders.back()->path() / "tts").string();
    o.timeout = std::chrono::seconds(600);
    options.push_back(std::move(o));
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::vector<ProcessResult> runs(kRuns);
  std::vector<std::thread> starters;
  for (int i = 0; i < kRuns; ++i)
    starters.emplace_back([&, i] {
      // What this thread starts takes its two processors.
      ::sched_setaffinity(0, sizeof two, &two);
      runs[i] = run_process(build_program("velqor-differential-equations"), {"--script", "n.json", "--size", "640x480"},
                            options[i]);
    });
  for (std::thread& t : starters) t.join();
  EXPECT_TRUE(testing::all_writers_gone(fds)) << "a program a run started runs on";
  int videos = 0;
  for (int i = 0; i < kRuns; ++i) {
    const std::string label = "run " + std::to_string(i);
    EXPECT_EQ(runs[i].exit_code, 0) << label << ": " << runs[i].err << runs[i].out;
    const std::vector<std::string> lines = lines_of(runs[i].out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(R"("spoken":true)") != std::string::npos; }),
              2)
        << label << ": " << runs[i].out;
    if (testing::probe_stream(folders[i]->path() / "n.mp4", "a", "codec_name") == "codec_name=aac\n") ++videos;
  }
  EXPECT_EQ(videos, kRuns);
  EXPECT_EQ(testing::entry_names(shared.path() / "VELQOR" / "held"), std::vector<std::string>{});
}

// A program killed outright (SIGKILL to its process group, which its
// children are not in) takes the programs it started with it: a speech
// command or an ffmpeg that would run on for ten minutes ends too, and so
// does what a wrapper that does not exec started itself, what one started
// in a session of its own with none of its environment (`setsid env -i`),
// which left the group it was started in, and what one left in a session
// of its own through a child of its that has ended (a double fork, `( (
// setsid ... &) & )`), whose parent is gone; also when the stand-in's
// watchdog was killed first. (They, like the program, hold the write end
// of a pipe whose reader sees its end once all of them have ended; the test
// is no subreaper, so that what is left goes to init, as from a shell.)
// What the killed run was making in staging folders goes with the next run
// that makes the same: the same line spoken, the same video recorded.
TEST(Program, NothingItStartsOutlivesIt) {
  enum class Left { Nothing, Setsid, DoubleFork };
  struct Case {
    const char* label;
    bool ffmpeg;  // the stand-in is ffmpeg; else the speech command
    bool exec;    // the stand-in becomes the program that waits; else it waits for it
    Left left = Left::Nothing;  // what it first starts, in a session of its own
    bool watchdog_first = false;  // its watchdog is killed first
  } cases[] = {{"a speech command", false, true},
               {"a speech command that does not exec", false, false},
               {"ffmpeg", true, true},
               {"an ffmpeg wrapper that does not exec", true, false},
               {"ffmpeg that started a program in a session of its own", true, true, Left::Setsid},
               {"a speech command that started a program in a session of its own", false, false, Left::Setsid},
               {"ffmpeg that left a program in a session of its own by a double fork", true, true, Left::DoubleFork},
               {"a speech command that left a program in a session of its own by a double fork", false, true,
                Left::DoubleFork},
               {"ffmpeg that left a program by a double fork, its watchdog killed first", true, true,
                Left::DoubleFork, true},
               {"a speech command that left a program by a double fork, its watchdog killed first", false, false,
                Left::DoubleFork, true}};
  for (const Case& c : cases) {
    testing::NoSubreaper as_a_shell;
    TempFolder data;
    std::filesystem::path bin = data.path() / "bin";
    // Until told otherwise (its "hang" file goes), it runs on for good. It
    // says who its parent, its watchdog, is.
    const char* leaving = c.left == Left::Setsid       ? "setsid env -i /bin/sleep 600 & "
                          : c.left == Left::DoubleFork ? "( (setsid env -i /bin/sleep 600 &) & ); "
                                                       : "";
    const std::string hang = "if [ -e \"$(dirname \"$0\")/hang\" ]; then " + std::string(leaving) +
                             "echo $PPID > \"$(dirname \"$0\")/watchdog\"; touch \"$(dirname \"$0\")/started\"; " +
                             std::string(c.exec ? "exec sleep 600" : "sleep 600; :") + "; fi\n";
    ProcessOptions options = narrated_run(data, c.ffmpeg, hang);
    write_text(bin / "hang", "");
    options.env["VELQOR_TTS_CACHE"] = (data.path() / "tts").string();
    options.signal = SIGKILL;
    options.signal_group = true;
    options.signal_when = [&](const std::string&) {
      if (!std::filesystem::exists(bin / "started")) return false;
      // The end comes once what the stand-in starts runs: its program, and
      // the one it left (of a double fork, once its middle has ended).
      const pid_t watchdog = std::atoi(read_text(bin / "watchdog").c_str());
      std::vector<std::string> programs{"sleep 600"};
      if (c.left != Left::Nothing) programs.insert(programs.begin(), "/bin/sleep 600");
      std::vector<testing::RunningProcess> held;
      EXPECT_TRUE(testing::wait_until([&] {
        held = testing::running_below(watchdog);
        std::vector<std::string> running;
        size_t shells = 0;  // the stand-in itself, but for one that execs
        for (const std::string& command : testing::commands_of(held))
          if (command == "sleep 600" || command == "/bin/sleep 600")
            running.push_back(command);
          else
            ++shells;
        return running == programs && shells == (c.exec ? 0u : 1u);
      })) << c.label << ": " << ::testing::PrintToString(testing::commands_of(held));
      if (c.watchdog_first) {
        // The program ends what the killed watchdog held, of itself.
        ::kill(watchdog, SIGKILL);
        for (const testing::RunningProcess& process : held)
          EXPECT_TRUE(testing::wait_until([&] { return !testing::process_runs(process.pid); }))
              << c.label << ": " << process.command << " runs on";
      }
      return true;
    };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ProcessResult killed = run_program(data, {"--script", "n.json", "--size", "640x480"}, options);
    EXPECT_TRUE(testing::all_writers_gone(fds)) << c.label << ": a program it started runs on";
    // Its program killed with it, the run may have ended the step, and the
    // run, in order before it was killed.
    if (c.watchdog_first) continue;
    EXPECT_EQ(killed.signal, SIGKILL) << c.label << ": " << killed.exit_code << " " << killed.err;
    // What the killed run left is there until the next run of its names.
    std::vector<std::filesystem::path> left = testing::all_staged_beside(data.path() / "n.mp4");
    if (!c.ffmpeg)
      for (const auto& e : std::filesystem::directory_iterator(data.path() / "tts")) left.push_back(e.path());
    EXPECT_EQ(left.size(), c.ffmpeg ? 1u : 2u) << c.label;

    std::filesystem::remove(bin / "hang");
    options.signal = 0;
    ProcessResult again = run_program(data, {"--script", "n.json", "--size", "640x480"}, options);
    ASSERT_EQ(again.exit_code, 0) << c.label << ": signal " << again.signal << ", timed out " << again.timed_out
                                  << ": " << again.err << again.out;
    for (const std::filesystem::path& leftover : left)
      EXPECT_FALSE(std::filesystem::exists(leftover)) << c.label << ": " << leftover;
    EXPECT_EQ(testing::entry_names(data.path()),
              (std::vector<std::string>{"VELQOR", "amy.onnx", "bin", "n.json", "n.mp4", "n.narration.txt", "n.srt",
                                        "n.vtt", "tts"}))
        << c.label;
    EXPECT_EQ(testing::count_files(data.path() / "tts", ".wav"), 1u) << c.label;
  }
}

// The program killed together with a watchdog of its (in one call, as
// `kill -9 $RUN $WATCHDOG` or `pkill -9 velqor` kill them, or the watchdog
// 20 ms after the program), which leaves the watchdog no time to end what
// it holds: the speech program's four sleepers (in the background, in a
// session of their own, by a double fork, with an empty environment) go to
// init, and the next run of the user ends them as it starts, known by the
// record the watchdog kept in the user's data folder. Run by the ordinary
// user, whose data folder is in the test's own folder; the test is no
// subreaper, as a shell is not.
TEST(Program, WhatAWatchdogKilledWithItsRunHeldEndsWithTheNextRun) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  for (int gap_ms : {0, 20}) {
    testing::NoSubreaper as_a_shell;
    TempFolder data;
    const std::filesystem::path d = data.path(), bin = d / "bin";
    testing::write_script(bin / "piper", "case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n"
                                         "sleep 600 & setsid sleep 600 & ( (setsid sleep 600 &) & ); "
                                         "setsid env -i /bin/sleep 600 &\n"
                                         "echo $PPID > \"$(dirname \"$0\")/watchdog\"; exec sleep 600\n");
    write_text(d / "amy.onnx", "voice");
    write_text(d / "n.json", R"({"record": "n.mp4", "steps": ["home", "narrate Hello there."]})");
    write_text(d / "next.json", R"({"steps": ["home"]})");
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    testing::give_to_ordinary_user(d);
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = path_with(bin);
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = (d / "amy.onnx").string();
    options.env["VELQOR_TTS_CACHE"] = (d / "tts").string();
    options.env["LOCALAPPDATA"] = d.string();
    options.env["HOME"] = d.string();
    const std::vector<std::string> as_them = {"--reuid=" + std::to_string(testing::kOrdinaryUser),
                                              "--regid=" + std::to_string(testing::kOrdinaryGroup), "--clear-groups",
                                              build_program("velqor-differential-equations").string()};
    std::vector<std::string> args = as_them;
    args.insert(args.end(), {"--script", "n.json", "--size", "640x480"});
    // Once the speech program has started its sleepers, the program and
    // the watchdog are killed; the test's own kill of the program after it
    // finds it gone.
    options.signal = SIGKILL;
    options.signal_when = [&](const std::string&) {
      std::string watchdog_text = read_text(bin / "watchdog");
      if (watchdog_text.empty() || watchdog_text.back() != '\n') return false;
      const pid_t watchdog = static_cast<pid_t>(std::atol(watchdog_text.c_str()));
      std::string stat = read_text("/proc/" + std::to_string(watchdog) + "/stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos) return true;
      const pid_t run = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
      ::kill(run, SIGKILL);
      if (gap_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
      ::kill(watchdog, SIGKILL);
      return true;
    };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ProcessResult killed = run_process("/usr/bin/setpriv", args, options);
    EXPECT_EQ(killed.signal, SIGKILL) << gap_ms << ": " << killed.exit_code << " " << killed.err;
    options.signal = 0;
    args = as_them;
    args.insert(args.end(), {"--script", "next.json", "--size", "640x480"});
    ProcessResult next = run_process("/usr/bin/setpriv", args, options);
    EXPECT_EQ(next.exit_code, 0) << gap_ms << ": " << next.err << next.out;
    EXPECT_TRUE(all_writers_gone(fds)) << gap_ms << ": a program it started runs on";
    EXPECT_EQ(testing::entry_names(d / "VELQOR" / "held"), std::vector<std::string>{}) << gap_ms;
  }
}

// What a speech command or an ffmpeg leaves running when it ends ends with
// it, also a program it started in a session of its own with none of its
// environment (`setsid env -i`), which nothing it was started with tells
// apart. (It holds the write end of a pipe whose reader sees its end once
// it has ended.)
TEST(Program, WhatItsProgramsLeaveRunningEndsWithThem) {
  struct Case {
    const char* label;
    bool ffmpeg;  // the stand-in is ffmpeg; else the speech command
  } cases[] = {{"a speech command", false}, {"ffmpeg", true}};
  for (const Case& c : cases) {
    TempFolder data;
    ProcessOptions options = narrated_run(data, c.ffmpeg, "setsid env -i /bin/sleep 600 &\n");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ProcessResult r = run_program(data, {"--script", "n.json", "--size", "640x480"}, options);
    EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.err << r.out;
    EXPECT_TRUE(testing::all_writers_gone(fds)) << c.label << ": a program it left runs on";
  }
}

// A control client that reads nothing cannot hold off a signal: the report
// line the program cannot write is given up, and the program ends by the
// signal.
TEST(Program, ASignalEndsARunWhoseReportsAreNotRead) {
  TempFolder data;
  ProcessOptions options = offscreen_options(data.path());
  // Every report carries the window's state: far more than a pipe holds.
  std::string input;
  for (int i = 0; i < 200; ++i) input += "home\n";
  options.input = input;
  options.keep_input_open = true;
  options.hold_output = true;
  options.signal = SIGTERM;
  options.signal_delay = std::chrono::seconds(5);
  ProcessResult r = run_program(data, {"--control", "--size", "640x480"}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGTERM) << r.exit_code << " " << r.err;
  EXPECT_LT(r.ended_after_signal, std::chrono::seconds(20));
  EXPECT_NE(r.err.find("VELQOR was ended by SIGTERM\n"), std::string::npos) << r.err;
}

// A narration line whose text-to-speech program never ends: the signal ends
// the program and, with it, the speaking program (which a Ctrl-C to the
// group no longer reaches by itself).
TEST(Program, ASignalEndsTheNarrationInFlight) {
  TempFolder data;
  std::filesystem::path bin = data.path() / "bin";
  // It answers the probe of its options, and speaks no line.
  testing::write_script(bin / "piper", R"(case "$*" in *--output_file*) ;; *) exit 0 ;; esac
echo $$ > "$(dirname "$0")/piper.pid"
exec sleep 600
)");
  write_text(data.path() / "amy.onnx", "voice");
  write_text(data.path() / "n.json", R"({"record": "n.mp4", "steps": ["home", "narrate Hello there."]})");
  ProcessOptions options = offscreen_options(data.path());
  options.env["PATH"] = path_with(bin);
  options.env["VELQOR_PIPER_VOICE"] = (data.path() / "amy.onnx").string();
  options.env["VELQOR_TTS_CACHE"] = (data.path() / "tts").string();
  options.signal = SIGINT;
  options.signal_group = true;
  options.signal_when = [&](const std::string&) { return std::filesystem::exists(bin / "piper.pid"); };
  options.signal_delay = std::chrono::milliseconds(500);
  // The speaking program sleeps for 600 s: a program that waited for it would
  // be ended by the run's time limit, far short of that. One that ends by the
  // signal within the limit did not, however long a busy machine takes it
  // to end its recording.
  options.timeout = std::chrono::seconds(300);
  ProcessResult r = run_program(data, {"--script", "n.json", "--size", "640x480"}, options);
  EXPECT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.signal, SIGINT) << r.exit_code << " " << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_TRUE(lines[2].starts_with(R"({"step":3,"action":"narrate Hello there.","ok":false,"error":"interrupted by SIGINT",)"))
      << lines[2];
  std::optional<std::filesystem::path> staging = testing::staged_beside(data.path() / "n.mp4");
  ASSERT_TRUE(staging);
  EXPECT_EQ(lines[3], R"({"action":"record stop","ok":false,"error":"interrupted by SIGINT: what was recorded is in ./)" +
                          staging->filename().string() + R"(/n.mp4"})");
  pid_t piper = static_cast<pid_t>(std::stol(read_text(bin / "piper.pid")));
  EXPECT_TRUE(testing::wait_until([&] { return ::kill(piper, 0) != 0; }))
      << "the text-to-speech program still runs";
}

TEST(Program, ControlMode) {
  TempFolder data;
  ProcessOptions options = offscreen_options(data.path());
  options.input = "home\r\n\n  \ncompute\n";
  ProcessResult r = run_program(data, {"--control"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(r.out.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("{\"step\":1,\"action\":\"home\",\"ok\":true,\"state\":{\"app\":", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"step\":2,\"action\":\"compute\",\"ok\":false,\"error\":\"no capability is open (open one "
                           "first)\",\"state\":{",
                           0),
            0u)
      << lines[1];
}

// A file that the running user could not open for writing (made read-only,
// say) is not replaced by a step: the step fails, naming the file and its
// mode, and the file stays as it was, as a shell's redirection would leave
// it. A file the user may write is replaced and keeps its mode. Root may
// write any file, as in a shell: its read-only file is replaced and stays
// read-only.
TEST(Program, AFileTheUserCannotWriteIsNotReplaced) {
  struct Case {
    const char* label;
    bool as_root;
    mode_t mode;
    bool replaced;
  } cases[] = {
      {"an ordinary user's read-only file", false, 0444, false},
      {"an ordinary user's 0640 file", false, 0640, true},
      {"root's read-only file", true, 0444, true},
  };
  for (const Case& c : cases) {
    if (c.as_root && ::geteuid() != 0) continue;
    TempFolder data;
    const std::filesystem::path file = data.path() / "st.json";
    write_text(file, "mine");
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    write_text(data.path() / "s.json", R"({"steps": ["state st.json"]})");
    ProcessOptions options = offscreen_options(data.path());
    options.env["LOCALAPPDATA"] = data.path().string();
    options.env["HOME"] = data.path().string();
    std::filesystem::path program = build_program("velqor-differential-equations");
    std::vector<std::string> args = {"--script", "s.json", "--size", "640x480"};
    if (!c.as_root && ::geteuid() == 0) {
      // Root runs the program as an ordinary user, whose folder it is.
      if (!std::filesystem::exists("/usr/bin/setpriv")) {
        std::cout << "[ SKIPPED  ] " << c.label << ": no setpriv to run as another user\n";
        continue;
      }
      testing::give_to_ordinary_user(data.path());
      args.insert(args.begin(), {"--reuid=" + std::to_string(testing::kOrdinaryUser),
                                 "--regid=" + std::to_string(testing::kOrdinaryGroup), "--clear-groups",
                                 program.string()});
      program = "/usr/bin/setpriv";
    }
    testing::EntryState before = testing::entry_state(file);
    ProcessResult r = run_process(program, args, options);
    std::vector<std::string> lines = lines_of(r.out);
    testing::EntryState after = testing::entry_state(file);
    if (c.replaced) {
      EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.out << r.err;
      EXPECT_EQ(after.bytes.rfind("{", 0), 0u) << c.label;
      EXPECT_EQ(after.mode, before.mode) << c.label;
      EXPECT_EQ(after.uid, before.uid) << c.label;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << c.label << ": " << r.out << r.err;
    ASSERT_EQ(lines.size(), 2u) << c.label << ": " << r.out << r.err;
    EXPECT_EQ(lines[0], R"x({"step":1,"action":"state st.json","ok":false,"error":"could not write ./st.json: )x"
                        R"x(Permission denied (mode 0444)"})x")
        << c.label;
    EXPECT_EQ(after, before) << c.label;
    for (const std::string& name : testing::entry_names(data.path()))
      EXPECT_EQ(name.find(".part-"), std::string::npos) << c.label << ": " << name;
  }
}

// The file behind a control run's standard input is a file the run reads,
// as a script is: a step that would write over it is refused as a script's
// is (by a name through the out folder, or by its own name), and it stays;
// other steps go on.
TEST(Program, AControlRunDoesNotWriteOverItsInput) {
  TempFolder data;
  const std::filesystem::path steps = data.path() / "steps.txt";
  const std::string text = "home\nstate ../steps.txt\nstate " + steps.string() + "\nstate s.json\n";
  write_text(steps, text);
  ProcessOptions options = offscreen_options(data.path());
  options.input_file = steps;
  ProcessResult r = run_program(data, {"--control", "--out", "o"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  const std::string named = std::filesystem::canonical(steps).string();
  EXPECT_EQ(lines[1].rfind(R"({"step":2,"action":"state ../steps.txt","ok":false,"error":"the run would write over )" +
                               named + R"(, which it reads: choose another --out","state":{)",
                           0),
            0u)
      << lines[1];
  EXPECT_EQ(lines[2].rfind(R"({"step":3,"action":"state )" + steps.string() +
                               R"(","ok":false,"error":"the run would write over )" + named +
                               R"(, which it reads: choose another name","state":{)",
                           0),
            0u)
      << lines[2];
  EXPECT_EQ(lines[3].rfind(R"({"step":4,"action":"state s.json","ok":true,"file":"o/s.json")", 0), 0u) << lines[3];
  EXPECT_EQ(read_text(steps), text);
  EXPECT_TRUE(std::filesystem::exists(data.path() / "o" / "s.json"));
}

// A control run reads the file behind its standard input: a recording may
// not write over it either, whether it would be the video or a file the
// recording writes beside it (its chapters, its narration script).
TEST(Program, AControlRunsRecordingDoesNotWriteOverItsInput) {
  for (const char* name : {"v.chapters.txt", "v.narration.txt"}) {
    TempFolder data;
    const std::filesystem::path steps = data.path() / name;
    const std::string text = "record start v.mp4 5\nwait 1s\nchapter One\nnarrate Hello.\nrecord stop\nquit\n";
    write_text(steps, text);
    ProcessOptions options = offscreen_options(data.path());
    options.input_file = steps;
    ProcessResult r = run_program(data, {"--control", "--out", ".", "--size", "640x480"}, options);
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty()) << name << ": " << r.err;
    EXPECT_EQ(lines[0].rfind(R"({"step":1,"action":"record start v.mp4 5","ok":false,"error":"the run would write over )" +
                                 std::filesystem::canonical(steps).string() + R"(, which it reads: choose another --out")",
                             0),
              0u)
        << name << ": " << lines[0];
    EXPECT_EQ(read_text(steps), text) << name;
    EXPECT_FALSE(std::filesystem::exists(data.path() / "v.mp4")) << name;
  }
}

// Paths are handed to ffmpeg as files: an output folder whose name starts
// with "-" is no option to it, and one with ":" in it no protocol.
TEST(Program, ARecordingIntoAFolderNamedLikeAnOptionOrAProtocol) {
  for (const char* out : {"-odir", "part1:intro"}) {
    TempFolder data;
    ProcessOptions options = offscreen_options(data.path());
    options.input = "record start v.mp4 5\nwait 1s\nrecord stop\n";
    ProcessResult r = run_program(data, {"--control", "--out", out, "--size", "640x480"}, options);
    EXPECT_EQ(r.exit_code, 0) << out << ": " << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u) << out << ": " << r.out << r.err;
    EXPECT_EQ(lines[2].rfind(R"({"step":3,"action":"record stop","ok":true,"recording":{"frames":5,)", 0), 0u)
        << out << ": " << lines[2];
    EXPECT_EQ(testing::probe_stream(data.path() / out / "v.mp4", "v", "codec_name,width,height"),
              "codec_name=h264\nwidth=640\nheight=480\n")
        << out;
    EXPECT_EQ(testing::entry_names(data.path() / out), std::vector<std::string>{"v.mp4"}) << out;
  }
}

// A data folder that another user may write in (made there by that user in
// a shared folder, say, with its log a link to a file of root's) is not
// used: the run says so and keeps no log, and the file behind the link stays
// as it was.
TEST(Program, ADataFolderOthersMayWriteInIsNotUsed) {
  enum class Made { ByAnother, Open, NotYet };
  struct Case {
    const char* label;
    Made made;            // the data folder: another user's, the user's own 0777 one, not there yet
    bool others_parent;   // the folder it is in is another user's (root only); else a shared 1777 one
    std::string refusal;  // {parent}: the folder it is in
  } cases[] = {
      {"another user's folder in a shared folder", Made::ByAnother, false, "it belongs to another user"},
      {"the user's own 0777 folder", Made::Open, false, "other users may write in it (mode 0777)"},
      // That user could move the folder away at any time, and put their own
      // at its name.
      {"a folder to be made in another user's folder", Made::NotYet, true,
       "the folder {parent} on the way to it: it belongs to another user"},
  };
  for (const Case& c : cases) {
    if ((c.made == Made::ByAnother || c.others_parent) && ::geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.label << ": only root makes a folder of another user\n";
      continue;
    }
    TempFolder data;
    const std::filesystem::path shared = data.path() / "shared", folder = shared / "velqor";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), c.others_parent ? 0755 : 01777), 0);
    if (c.others_parent) {
      ASSERT_EQ(::chown(shared.c_str(), 1000, 1000), 0);
    }
    write_text(data.path() / "private", "private");
    ASSERT_EQ(::chmod((data.path() / "private").c_str(), 0600), 0);
    if (c.made != Made::NotYet) {
      std::filesystem::create_directories(folder);
      ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
      std::filesystem::create_symlink(data.path() / "private", folder / "velqor.log");
    }
    if (c.made == Made::ByAnother) {
      ASSERT_EQ(::chown(folder.c_str(), 1000, 1000), 0);
      ASSERT_EQ(::lchown((folder / "velqor.log").c_str(), 1000, 1000), 0);
    }
    const std::map<std::string, testing::EntryState> before = testing::tree_state(data.path());
    ProcessOptions options = offscreen_options(data.path());
    options.env["LOCALAPPDATA"] = std::nullopt;
    options.env["APPDATA"] = std::nullopt;
    options.env["XDG_STATE_HOME"] = shared.string();
    options.input = "home\n";
    ProcessResult r = run_process(build_program("velqor-differential-equations"), {"--control", "--size", "640x480"},
                                  options);
    EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.err;
    std::string refusal = c.refusal;
    if (size_t at = refusal.find("{parent}"); at != std::string::npos) refusal.replace(at, 8, shared.string());
    EXPECT_NE(r.err.find("VELQOR does not use the data folder " + folder.string() + ": " + refusal +
                         "; no log, crash report or renderer notes are kept, and what a run killed outright "
                         "(kill -9) leaves running is not ended by the next run\n"),
              std::string::npos)
        << c.label << ": " << r.err;
    // Nothing was made or written there: every entry is as it was.
    EXPECT_EQ(testing::tree_state(data.path()), before) << c.label;
  }
}

// Where no data folder can be made (a home on a read-only file system, or
// one that is not there, with no XDG folders), or no folder for the records
// of the watchdogs in it (a file at its name), standard error says so once,
// with the folder and what is lost with it, however many programs the run
// starts (a narrated recording starts nine); the run goes on and records
// its video. A home that is not there is never made.
TEST(Program, AMissingDataFolderIsSaidOnce) {
  const std::string lost = "what a run killed outright (kill -9) leaves running is not ended by the next run\n";
  enum class Home { ReadOnly, NotThere, Data };
  struct Case {
    const char* label;
    Home home;            // Data: the data folder in the test's folder, with a file at "held"
    std::string message;  // {home}: the home folder; {data}: the test's folder
  } cases[] = {
      {"a home on a read-only file system", Home::ReadOnly,
       "VELQOR cannot make the data folder {home}/.local/state/velqor: Read-only file system; no log, crash "
       "report or renderer notes are kept, and " + lost},
      {"a home that is not there", Home::NotThere,
       "VELQOR cannot make the data folder {data}/no-home/.local/state/velqor: {data}/no-home does not exist; no "
       "log, crash report or renderer notes are kept, and " + lost},
      {"a file where the records are kept", Home::Data,
       "VELQOR keeps no records of its watchdogs in {data}/VELQOR/held: Not a directory; " + lost},
  };
  for (const Case& c : cases) {
    testing::SmallDisk home("ro,mode=0755");
    if (c.home == Home::ReadOnly && !home.mounted()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": " << home.skip_reason() << "\n";
      continue;
    }
    TempFolder data;
    ProcessOptions options = narrated_run(data, false, "");
    options.env["VELQOR_TTS_CACHE"] = (data.path() / "tts").string();
    for (const char* name : {"LOCALAPPDATA", "APPDATA", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      options.env[name] = std::nullopt;
    if (c.home == Home::ReadOnly) {
      options.env["HOME"] = home.path().string();
    } else if (c.home == Home::NotThere) {
      options.env["HOME"] = (data.path() / "no-home").string();
      // The stand-in speech program's sound library keeps its own folder
      // there otherwise.
      options.env["XDG_CONFIG_HOME"] = (data.path() / "config").string();
    } else {
      options.env["LOCALAPPDATA"] = data.path().string();
      std::filesystem::create_directories(data.path() / "VELQOR");
      write_text(data.path() / "VELQOR" / "held", "");
    }
    ProcessResult r =
        run_process(build_program("velqor-differential-equations"), {"--script", "n.json", "--size", "640x480"},
                    options);
    EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.err << r.out;
    const std::string message = testing::filled_in(testing::filled_in(c.message, "{home}", home.path().string()),
                                                   "{data}", data.path().string());
    size_t said = 0;
    for (size_t at = r.err.find(message); at != std::string::npos; at = r.err.find(message, at + 1)) ++said;
    EXPECT_EQ(said, 1u) << c.label << ": " << r.err;
    EXPECT_TRUE(std::filesystem::exists(data.path() / "n.mp4")) << c.label;
    EXPECT_FALSE(std::filesystem::exists(data.path() / "no-home")) << c.label << ": a home that was not there was made";
  }
}

// A control run whose steps cannot come (standard input closed, open for
// writing only, or a folder) ends at once, before any window opens, with
// why and exit code 2; a start that cannot be made at all (a pid namespace
// entered without a fork, where no thread can start) is one sentence and
// exit code 1, never a report of a bug.
TEST(Program, AControlRunWhoseStepsCannotComeEndsAtOnce) {
  TempFolder data;
  struct Case {
    const char* label;
    std::function<void(ProcessOptions&)> input;
    std::string message;
  } cases[] = {
      {"standard input closed", [](ProcessOptions& o) { o.close_input = true; },
       "--control reads its steps from standard input: it is closed\n"},
      {"standard input open for writing", [](ProcessOptions& o) {
         o.input_file = "/dev/null";
         o.input_file_flags = O_WRONLY;
       },
       "--control reads its steps from standard input: it is not open for reading\n"},
      {"standard input a folder", [&](ProcessOptions& o) { o.input_file = data.path(); },
       "--control reads its steps from standard input: Is a directory\n"},
  };
  for (const Case& c : cases) {
    ProcessOptions options = offscreen_options(data.path());
    options.timeout = std::chrono::seconds(60);
    c.input(options);
    ProcessResult r = run_program(data, {"--control", "--headless"}, options);
    EXPECT_EQ(r.exit_code, 2) << c.label << ": " << r.err;
    EXPECT_EQ(r.err, c.message) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "only root puts a program in a pid namespace of its own";
  ProcessOptions options = offscreen_options(data.path());
  options.env["LOCALAPPDATA"] = data.path().string();
  ProcessResult r = run_process("/usr/bin/unshare",
                                {"-p", build_program("velqor-differential-equations").string(), "--control"}, options);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err,
            "VELQOR cannot start: it runs in a pid namespace that it entered without a fork, where no thread can "
            "start (unshare -p needs --fork)\n");
}

// A cache folder that another user could change (a folder of theirs, one
// others may write in, another user's link to a folder of root's) is not
// used: the run says so, and the graphics library keeps no shader cache
// under it: every entry there, and behind the link, is as it was. The
// user's own private folder holds the shader cache.
TEST(Program, ACacheFolderOthersMayChangeIsNotUsed) {
  enum class Made { Private, ByAnother, Open, AnothersLink };
  struct Case {
    const char* label;
    Made made;
    std::string refusal;  // {cache}: the cache folder; empty: used
  } cases[] = {
      {"the user's own private folder", Made::Private, ""},
      {"another user's folder in a shared folder", Made::ByAnother, "it belongs to another user"},
      {"the user's own 0777 folder", Made::Open, "other users may write in it (mode 0777)"},
      {"another user's link in a shared folder, to a folder of root's", Made::AnothersLink,
       "{cache} on the way to it is another user's link"},
  };
  for (const Case& c : cases) {
    if ((c.made == Made::ByAnother || c.made == Made::AnothersLink) && ::geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.label << ": only root makes an entry of another user\n";
      continue;
    }
    TempFolder data;
    const std::filesystem::path area = data.path() / "area", shared = area / "shared", cache = shared / "cache",
                                mine = area / "mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
    write_text(mine / "precious", "precious");
    if (c.made == Made::AnothersLink) {
      std::filesystem::create_symlink(mine, cache);
      ASSERT_EQ(::lchown(cache.c_str(), 1000, 1000), 0);
    } else {
      std::filesystem::create_directories(cache);
      ASSERT_EQ(::chmod(cache.c_str(), c.made == Made::Open ? 0777 : 0700), 0);
      if (c.made == Made::ByAnother) {
        ASSERT_EQ(::chown(cache.c_str(), 1000, 1000), 0);
      }
    }
    const std::map<std::string, testing::EntryState> before = testing::tree_state(area);
    ProcessOptions options = offscreen_options(data.path());
    options.env["XDG_CACHE_HOME"] = cache.string();
    ProcessResult r = run_program(data, {"--screenshot", "shot.png", "--size", "640x480"}, options);
    ASSERT_EQ(r.exit_code, 0) << c.label << ": " << r.err << r.out;
    EXPECT_TRUE(std::filesystem::exists(data.path() / "shot.png")) << c.label;
    if (c.refusal.empty()) {
      EXPECT_EQ(r.err.find("VELQOR does not use the cache folder"), std::string::npos) << c.label << ": " << r.err;
      EXPECT_TRUE(std::filesystem::exists(cache / "mesa_shader_cache")) << c.label;
      continue;
    }
    std::string refusal = c.refusal;
    if (size_t at = refusal.find("{cache}"); at != std::string::npos) refusal.replace(at, 7, cache.string());
    EXPECT_NE(r.err.find("VELQOR does not use the cache folder " + cache.string() + ": " + refusal +
                         "; no speech or shader cache is kept there\n"),
              std::string::npos)
        << c.label << ": " << r.err;
    EXPECT_EQ(testing::tree_state(area), before) << c.label;
  }
}

// Another user who may write in the folder a run writes in (here a folder
// of mode 0777 without the sticky bit), at set moments: they move the
// recording's output folder away between record start and record stop and
// put a link to a folder of root's at its name; they swap the recording's
// staging folder while the run is interrupted; they make a folder named
// like a leftover staging folder, with a fifo at its owner record's name;
// they put a link to a folder of root's, or to nowhere, on the way to a
// narration cache folder, or make the cache folder first.
// The recording goes where its folder went and the report says so; a later
// step through their link is refused, with why; what an interrupted run
// kept is named where it is now; nothing of theirs is waited on or swept;
// no cache folder is made through their link, where it leads or beside it,
// and theirs is not used.
// Root's folder, and every entry the other user did not change, is as it
// was, and a signal ends the run at once (here: well within the bound).
TEST(Program, AFolderAnotherUserMayWriteLeadsNoWriteElsewhere) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  struct Row {
    const char* label;
    std::string plant;  // run as the other user before the run
    std::string swap;   // run as the other user as ffmpeg starts
    std::string steps;
    std::string signal_after;  // a SIGTERM once the run has printed this; empty: none
    std::vector<std::string> said;  // texts among the report lines ({d}: the test's folder)
    std::set<std::string> changed;  // entries the other user changed, below the test's folder
    std::vector<std::string> made{};  // the run's files there: root's, a video an h264 one
    std::string settings{};           // more of the script object: `, "narration": {...}`
  } rows[] = {
      {"the output folder moved away between record start and record stop, a link to root's folder at its name",
       "", "mv '{d}/shared/out' '{d}/shared/out-away' && ln -s '{d}/mine' '{d}/shared/out'",
       R"([{"action": "record", "file": "shared/out/v.mp4"}, "home", "record stop", "screenshot shared/out/s.png"])",
       "",
       {R"("action":"record stop","ok":true,"recording":{)", R"("file":"{d}/shared/out-away/v.mp4")",
        R"({"step":4,"action":"screenshot shared/out/s.png","ok":false,"error":"could not make ./shared/out: )"
        R"(./shared/out on the way to it is another user's link"})"},
       {"shared/out", "shared/out-away"}, {"shared/out-away/v.mp4"}},
      {"the staging folder moved away while the run is interrupted", "",
       "for s in '{d}/shared/out'/v.mp4.part-*; do mv \"$s\" '{d}/shared/out/moved'; ln -s '{d}/mine' \"$s\"; done",
       R"([{"action": "record", "file": "shared/out/v.mp4"}, "home", "wait 600000"])", R"("step":2)",
       {R"({"action":"record stop","ok":false,"error":"interrupted by SIGTERM: what was recorded is in )"
        R"({d}/shared/out/moved/v.mp4"})"},
       {}, {"shared/out/moved/v.mp4"}},
      {"a folder named like a leftover beside a screenshot, with a fifo at its owner record's name",
       "p='{d}/shared/out/shot.png.part-Zz9Zz9' && mkdir \"$p\" && mkfifo \"$p/.owner-$(stat -c %d-%i \"$p\")\"", "",
       R"(["home", "screenshot shared/out/shot.png", "wait 600000"])", R"("step":2)",
       {R"({"step":2,"action":"screenshot shared/out/shot.png","ok":true,"file":"./shared/out/shot.png",)"}, {},
       {"shared/out/shot.png"}},
      {"a folder named like a leftover beside a video, with a fifo at its owner record's name",
       "p='{d}/shared/out/v.mp4.part-Zz9Zz9' && mkdir \"$p\" && mkfifo \"$p/.owner-$(stat -c %d-%i \"$p\")\"", "",
       R"([{"action": "record", "file": "shared/out/v.mp4"}, "home", "record stop"])", "",
       {R"("action":"record stop","ok":true,"recording":{)", R"("file":"./shared/out/v.mp4")"}, {},
       {"shared/out/v.mp4"}},
      {"a narration cache whose way is another user's link to a folder of root's",
       "ln -s '{d}/mine' '{d}/shared/cache'", "",
       R"([{"action": "record", "file": "shared/out/v.mp4"}, "home", "narrate Hello there."])", "",
       {R"({"step":3,"action":"narrate Hello there.","ok":false,"error":"could not make shared/cache/sub: )"
        R"(shared/cache on the way to it is another user's link")"},
       {}, {}, R"(, "narration": {"cache": "shared/cache/sub", "command": ["true"]})"},
      {"a narration cache whose way is another user's link to nowhere", "ln -s '{d}/gone' '{d}/shared/cache'", "",
       R"([{"action": "record", "file": "shared/out/v.mp4"}, "home", "narrate Hello there."])", "",
       {R"({"step":3,"action":"narrate Hello there.","ok":false,"error":"could not make shared/cache/sub: )"
        R"(shared/cache on the way to it is another user's link")"},
       {}, {}, R"(, "narration": {"cache": "shared/cache/sub", "command": ["true"]})"},
      {"a narration cache folder another user made first", "mkdir '{d}/shared/cache'", "",
       R"([{"action": "record", "file": "shared/out/v.mp4"}, "home", "narrate Hello there."])", "",
       {R"({"step":3,"action":"narrate Hello there.","ok":false,"error":"could not use the cache folder )"
        R"x(shared/cache: the folder {d}/shared on the way to it: other users may write in it (mode 0777)")x"},
       {}, {}, R"(, "narration": {"cache": "shared/cache", "command": ["true"]})"},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = data.path(), shared = d / "shared", mine = d / "mine";
    auto filled = [&](std::string text) {
      for (size_t at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, d.string());
      return text;
    };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(shared / "out");
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((shared / "out").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
    write_text(mine / "precious", "precious");
    write_text(d / "s.json", R"({"steps": )" + row.steps + row.settings + "}");
    testing::write_text(d / "swap.sh", filled(row.swap) + "\n");
    testing::write_script(d / "bin" / "ffmpeg", (row.swap.empty() ? std::string()
                                                                   : testing::as_other_user_text(d / "swap.sh") +
                                                                         " || exit 9\n") +
                                                    "exec /usr/bin/ffmpeg \"$@\"\n");
    if (!row.plant.empty()) {
      testing::write_text(d / "plant.sh", filled(row.plant) + "\n");
      ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    }
    const std::map<std::string, testing::EntryState> before = testing::tree_state(d);
    ProcessOptions options = offscreen_options(d);
    options.env["VELQOR_FFMPEG"] = (d / "bin" / "ffmpeg").string();
    if (!row.signal_after.empty()) {
      options.signal = SIGTERM;
      options.signal_when = [&](const std::string& out) { return out.find(row.signal_after) != std::string::npos; };
      options.signal_delay = std::chrono::milliseconds(1000);
    }
    ProcessResult r = run_program(data, {"--script", "s.json", "--size", "640x480", "--headless"}, options);
    EXPECT_FALSE(r.timed_out) << row.label;
    if (!row.signal_after.empty()) {
      EXPECT_EQ(r.signal, SIGTERM) << row.label << ": " << r.exit_code << " " << r.err;
      EXPECT_LT(r.ended_after_signal, std::chrono::seconds(20)) << row.label;
    }
    for (const std::string& text : row.said) EXPECT_NE(r.out.find(filled(text)), std::string::npos) << row.label << ": " << r.out;
    // Root's folder is as it was, and so is every entry that the other user
    // did not change (what the run made is new beside them).
    const std::map<std::string, testing::EntryState> after = testing::tree_state(d);
    for (const auto& [name, state] : before) {
      bool changed = false;
      for (const std::string& entry : row.changed) changed = changed || name == entry || name.starts_with(entry + "/");
      if (changed || name.starts_with("VELQOR")) continue;
      ASSERT_TRUE(after.count(name)) << row.label << ": " << name << " is gone";
      EXPECT_EQ(after.at(name), state) << row.label << ": " << name;
    }
    EXPECT_EQ(testing::entry_names(mine), std::vector<std::string>{"precious"}) << row.label;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(d / "gone"))) << row.label;
    for (const std::string& file : row.made) {
      EXPECT_EQ(after.count(file) ? after.at(file).kind : "nothing", "file") << row.label << ": " << file;
      EXPECT_EQ(after.count(file) ? after.at(file).uid : 1u, 0u) << row.label << ": " << file;
      if (file.ends_with(".mp4")) {
        EXPECT_EQ(testing::probe_stream(d / file, "v", "codec_name"), "codec_name=h264\n") << row.label;
      }
    }
  }
}

// What the program is given to read (a script, a course, a lesson's script,
// a pronunciation list) in a folder another user may write in (mode 0777,
// no sticky bit) is read only when it is the user's own file: their fifo at
// the name is never waited on, their link to a script of root's (one that
// would write among root's files) is not followed, and their file is not
// run; each is refused at once, saying why. The user's own fifo is read as
// a stream, and a SIGTERM ends the wait for a program to write it. Every
// entry under the test's folder is as it was.
TEST(Program, AnInputAnotherUserPutAtItsNameIsRefusedAtOnce) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  struct Row {
    const char* label;
    std::string plant;  // run as the other user ({d}: the test's folder)
    std::vector<std::string> args;
    int exit_code;     // or, with a signal, none
    std::string said;  // on standard error, or the lesson's line ({D}: the test's folder, canonical)
    bool sigterm = false;
  } rows[] = {
      {"their fifo as the script", "mkfifo '{d}/shared/s.json'", {"--script", "shared/s.json"}, 2,
       "could not read the script shared/s.json: it belongs to another user\n"},
      {"their link to a script of root's", "ln -s '{d}/mine/s.json' '{d}/shared/s.json'",
       {"--script", "shared/s.json"}, 2, "could not read the script shared/s.json: it is a link, not a file\n"},
      {"their file as the script", "cp '{d}/shot.json' '{d}/shared/s.json'", {"--script", "shared/s.json"}, 2,
       "could not read the script shared/s.json: it belongs to another user\n"},
      {"their fifo as the course", "mkfifo '{d}/shared/c.json'", {"--course", "shared/c.json", "--out", "out"}, 2,
       "could not read the course shared/c.json: it belongs to another user\n"},
      {"their fifo as a lesson's script", "mkfifo '{d}/shared/l.json'", {"--course", "c.json", "--out", "out"}, 1,
       R"({"lesson":"one","ok":false,"error":"lesson one: could not read {D}/shared/l.json: )"
       R"(it belongs to another user"})"},
      {"their fifo as the pronunciation list", "mkfifo '{d}/shared/p.json'", {"--script", "p.json"}, 2,
       "p.json: narration: could not read shared/p.json: it belongs to another user\n"},
      {"the user's own fifo as the course, which no program writes", "", {"--course", "own.json", "--out", "out"}, -1,
       "could not read the course own.json: interrupted by SIGTERM\n", true},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = data.path();
    const std::filesystem::path D = std::filesystem::canonical(d);
    ASSERT_TRUE(testing::make_shared_area(d));
    // A script that writes among root's files, as the user's own script may.
    write_text(d / "mine" / "s.json", R"(["home", "screenshot shot.png"])");
    write_text(d / "shot.json", R"(["home", "screenshot mine/shot.png"])");
    write_text(d / "c.json", R"({"lessons": [{"id": "one", "script": "shared/l.json"}]})");
    write_text(d / "p.json", R"({"narration": {"pronunciations": "shared/p.json"}, "steps": ["home"]})");
    ASSERT_EQ(::mkfifo((d / "own.json").c_str(), 0600), 0);
    if (!row.plant.empty()) {
      write_text(d / "plant.sh", testing::filled_in(row.plant, "{d}", d.string()) + "\n");
      ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    }
    const std::map<std::string, testing::EntryState> before = testing::tree_state(d);
    ProcessOptions options = offscreen_options(d);
    options.timeout = std::chrono::seconds(60);
    if (row.sigterm) {
      // Once the program waits for a writer: it holds the fifo open.
      options.signal = SIGTERM;
      options.signal_when = [&](const std::string&) { return testing::held_open_below(d / "own.json"); };
    }
    std::vector<std::string> args = row.args;
    for (const char* size : {"--size", "640x480"}) args.push_back(size);
    ProcessResult r = run_program(data, args, options);
    ASSERT_FALSE(r.timed_out) << row.label;
    if (row.sigterm) {
      EXPECT_EQ(r.signal, SIGTERM) << row.label << ": " << r.exit_code << " " << r.err;
      EXPECT_LT(r.ended_after_signal, std::chrono::seconds(20)) << row.label;
    } else {
      EXPECT_EQ(r.exit_code, row.exit_code) << row.label << ": " << r.err << r.out;
    }
    EXPECT_NE((r.err + r.out).find(testing::filled_in(row.said, "{D}", D.string())), std::string::npos)
        << row.label << ": " << r.err << r.out;
    const std::map<std::string, testing::EntryState> after = testing::tree_state(d);
    for (const auto& [name, state] : before) {
      ASSERT_TRUE(after.count(name)) << row.label << ": " << name << " is gone";
      EXPECT_EQ(after.at(name), state) << row.label << ": " << name;
    }
    for (const auto& [name, state] : after) {
      if (!name.starts_with("VELQOR") && !name.starts_with("out")) {
        EXPECT_TRUE(before.count(name)) << row.label << ": " << name << " is new";
      }
    }
  }
}

// A program a script names is run, and a voice it names loaded, only where
// no other user can have put it, nor may change it: a bare name ("piper")
// is looked up on the PATH, never beside the script; a path into a folder
// others may write in (here the 1777 folder that holds root's script) only
// to the user's own file, not through a link there. Another user's program
// there is never run (it would write the id it ran as), their voice or its
// settings beside root's voice never loaded: the run is refused before it
// starts, saying which file and whose it is. Nor is root's own program,
// voice or settings that another user may write (its mode lets other users
// or a group that holds them write it, or its access list lets another
// user): the other user rewrites it here, and the run is refused saying
// why. The user's own program there is run, also one that only the user's
// own group may write.
TEST(Program, AProgramAScriptNamesRunsOnlyWhereNoOtherUserPutIt) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string theirs = "another user, nobody (uid 65534)";
  const std::string rewrite = "printf '#!/bin/sh\\nid -u > {d}/ran\\ncat > /dev/null\\n' > ";
  // Root's own file that another user is let write: by its mode, its group
  // (theirs) or its access list (an entry for them).
  struct Writable {
    std::string file;  // in the test's folder
    mode_t mode;
    bool their_group = false;
    bool access_list = false;
  };
  struct Row {
    const char* label;
    std::string narration;  // the script's "narration" object
    std::string plant;      // run as the other user ({d}: the test's folder)
    int exit_code;
    std::string said;  // on standard error; empty for a run that speaks its line
    std::optional<Writable> writable{};
  } rows[] = {
      {"a bare name, their program of that name beside the script", R"({"piper": "piper", "voice": "v.onnx"})",
       "cp '{d}/theirs' '{d}/s/piper'", 0, ""},
      {"their program named beside the script", R"({"piper": "./piper", "voice": "v.onnx"})",
       "cp '{d}/theirs' '{d}/s/piper'", 2,
       "s/s.json: narration: the Piper program s/./piper is not run: it belongs to " + theirs + "\n"},
      {"their link beside the script to the user's own program", R"({"piper": "./piper", "voice": "v.onnx"})",
       "ln -s '{d}/bin/piper' '{d}/s/piper'", 2,
       "s/s.json: narration: the Piper program s/./piper is not run: it is a link, not a file\n"},
      {"their program as the script's command", R"({"command": ["s/tts", "{wav}"]})", "cp '{d}/theirs' '{d}/s/tts'",
       2, "s/s.json: narration: the text-to-speech program s/tts is not run: it belongs to " + theirs + "\n"},
      {"their voice beside the script", R"({"piper": "piper", "voice": "w.onnx"})", "cp '{d}/s/v.onnx' '{d}/s/w.onnx'",
       2, "s/s.json: narration: the voice s/w.onnx is not used: it belongs to " + theirs + "\n"},
      {"their settings beside the user's voice", R"({"piper": "piper", "voice": "v.onnx"})",
       "echo '{}' > '{d}/s/v.onnx.json'", 2,
       "s/s.json: narration: the voice's settings s/v.onnx.json is not used: it belongs to " + theirs + "\n"},
      {"the user's own program beside the script", R"({"piper": "./own", "voice": "v.onnx"})", "", 0, ""},
      {"the user's own program anyone may write", R"({"piper": "./own", "voice": "v.onnx"})", rewrite + "{d}/s/own",
       2, "s/s.json: narration: the Piper program s/./own is not run: other users may write it (mode 0777)\n",
       Writable{"s/own", 0777}},
      {"the user's own program their group may write", R"({"piper": "./own", "voice": "v.onnx"})",
       rewrite + "{d}/s/own", 2,
       "s/s.json: narration: the Piper program s/./own is not run: the users of its group nogroup (gid 65534) may "
       "write it (mode 0775)\n",
       Writable{"s/own", 0775, true}},
      {"the user's own program an access list lets them write", R"({"piper": "./own", "voice": "v.onnx"})",
       rewrite + "{d}/s/own", 2,
       "s/s.json: narration: the Piper program s/./own is not run: another user, nobody (uid 65534), may write it "
       "(its access list)\n",
       Writable{"s/own", 0755, false, true}},
      {"the user's own program on the PATH anyone may write", R"({"piper": "piper", "voice": "v.onnx"})",
       rewrite + "{d}/bin/piper", 2,
       "s/s.json: narration: the Piper program {d}/bin/piper is not run: other users may write it (mode 0777)\n",
       Writable{"bin/piper", 0777}},
      {"the user's own command anyone may write", R"({"command": ["s/tts", "{wav}"]})", rewrite + "{d}/s/tts", 2,
       "s/s.json: narration: the text-to-speech program s/tts is not run: other users may write it (mode 0777)\n",
       Writable{"s/tts", 0777}},
      {"the user's own voice anyone may write", R"({"piper": "piper", "voice": "v.onnx"})",
       "echo theirs > '{d}/s/v.onnx'", 2,
       "s/s.json: narration: the voice s/v.onnx is not used: other users may write it (mode 0666)\n",
       Writable{"s/v.onnx", 0666}},
      {"the user's own settings an access list lets them write", R"({"piper": "piper", "voice": "v.onnx"})",
       "echo '{}' > '{d}/s/v.onnx.json'", 2,
       "s/s.json: narration: the voice's settings s/v.onnx.json is not used: another user, nobody (uid 65534), may "
       "write it (its access list)\n",
       Writable{"s/v.onnx.json", 0644, false, true}},
      {"the user's own program the user's own group may write", R"({"piper": "./own", "voice": "v.onnx"})", "", 0, "",
       Writable{"s/own", 0775}},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = data.path(), s = d / "s";
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(s);
    ASSERT_EQ(::chmod(s.c_str(), 01777), 0);
    testing::write_script(d / "bin" / "piper", std::string("case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n") +
                                                   testing::kPiperStandIn);
    testing::write_script(s / "own", testing::kPiperStandIn);
    // What another user's program does: it says as whom it ran.
    testing::write_script(d / "theirs", "id -u > '" + (d / "ran").string() + "'\ncat > /dev/null\n");
    write_text(s / "v.onnx", "voice");
    if (row.writable) {
      const std::filesystem::path file = d / row.writable->file;
      if (row.writable->file == "s/tts") testing::write_script(file, "exec espeak-ng --stdin -w \"$1\"\n");
      if (row.writable->file == "s/v.onnx.json") write_text(file, "{}");
      ASSERT_EQ(::chmod(file.c_str(), row.writable->mode), 0) << row.label;
      if (row.writable->their_group) {
        ASSERT_EQ(::chown(file.c_str(), 0, testing::kOrdinaryGroup), 0) << row.label;
      }
      if (row.writable->access_list) {
        if (std::optional<std::string> none = testing::add_acl_entry(file, testing::kOrdinaryUser)) {
          std::cout << "[ SKIPPED  ] " << row.label << ": " << *none << "\n";
          continue;
        }
      }
    }
    write_text(s / "s.json", R"({"narration": )" + row.narration +
                                 R"(, "record": "v.mp4", "steps": ["home", "narrate Hello there."]})");
    if (!row.plant.empty()) {
      write_text(d / "plant.sh", filled(row.plant) + "\n");
      ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    }
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = path_with(d / "bin");
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    ProcessResult r = run_program(data, {"--script", "s/s.json", "--size", "640x480", "--headless"}, options);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.label << ": " << r.err << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": their program ran as "
                                                     << read_text(d / "ran");
    if (row.said.empty()) {
      EXPECT_NE(r.out.find(R"("action":"narrate Hello there.","ok":true,"seconds":)"), std::string::npos)
          << row.label << ": " << r.out;
      EXPECT_NE(r.out.find(R"("spoken":true)"), std::string::npos) << row.label << ": " << r.out;
    } else {
      EXPECT_EQ(r.err, filled(row.said)) << row.label;
      EXPECT_EQ(r.out, "") << row.label;
    }
  }
}

// A bare program name (a script's "piper", the probe of "piper --help" that
// a recording without narration makes, ffmpeg) is looked up only in the
// PATH's absolute folders that no other user may change: root working in a
// shared folder, with "." (or an empty entry, a relative one, a folder
// anyone may write in, a group's) on its PATH, runs its own program from a
// folder of its own, never the program another user put in the shared
// folder. VELQOR_PIPER, VELQOR_PIPER_VOICE and VELQOR_FFMPEG given as a path
// from the working folder are held to where they are, as a script's paths
// are: another user's program or voice there is refused, naming whose it
// is.
TEST(Program, ABareProgramNameIsLookedUpOnlyInFoldersNoOtherUserMayChange) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string theirs = "another user, nobody (uid 65534)";
  const std::string narrated = R"({"narration": {"piper": "piper", "voice": "{d}/v.onnx"}, "record": "v.mp4", )"
                               R"("steps": ["home", "narrate Hello there."]})";
  const std::string recorded = R"({"record": "v.mp4", "steps": ["home"]})";
  struct Row {
    const char* label;
    std::string path;    // the PATH ({d}: the test's folder; the run works in {d}/w)
    std::string script;  // s.json
    std::map<std::string, std::optional<std::string>> env;
    std::string plant;  // run as the other user
    int exit_code;
    std::string said;  // on standard error; empty for a run that does its work
  } rows[] = {
      {"a bare name, \".\" first", ".:{d}/bin:/usr/bin:/bin", narrated, {}, "cp {d}/theirs {d}/w/piper", 0, ""},
      {"a bare name, an empty entry first", ":{d}/bin:/usr/bin:/bin", narrated, {}, "cp {d}/theirs {d}/w/piper", 0,
       ""},
      {"a bare name, a relative entry first", "rel:{d}/bin:/usr/bin:/bin", narrated, {},
       "mkdir {d}/w/rel && cp {d}/theirs {d}/w/rel/piper", 0, ""},
      {"a bare name, a folder anyone may write in first", "{d}/w:{d}/bin:/usr/bin:/bin", narrated, {},
       "cp {d}/theirs {d}/w/piper", 0, ""},
      {"a bare name, a folder their group may write in first", "{d}/g:{d}/bin:/usr/bin:/bin", narrated, {},
       "cp {d}/theirs {d}/g/piper", 0, ""},
      {"the probe of a recording without narration", ".:/usr/bin:/bin", recorded, {}, "cp {d}/theirs {d}/w/piper",
       0, ""},
      {"ffmpeg, \".\" first", ".:/usr/bin:/bin", recorded, {}, "cp {d}/theirs {d}/w/ffmpeg", 0, ""},
      {"ffmpeg, an empty entry first", ":/usr/bin:/bin", recorded, {}, "cp {d}/theirs {d}/w/ffmpeg", 0, ""},
      {"VELQOR_PIPER from the working folder", "{d}/bin:/usr/bin:/bin", recorded, {{"VELQOR_PIPER", "./piper"}},
       "cp {d}/theirs {d}/w/piper", 2,
       "s.json: narration: the Piper program ./piper is not run: it belongs to " + theirs + "\n"},
      {"VELQOR_PIPER in a folder of theirs", "{d}/bin:/usr/bin:/bin", recorded, {{"VELQOR_PIPER", "sub/piper"}},
       "mkdir {d}/w/sub && cp {d}/theirs {d}/w/sub/piper", 2,
       "s.json: narration: the Piper program sub/piper is not run: it belongs to " + theirs + "\n"},
      {"VELQOR_PIPER_VOICE from the working folder", "{d}/bin:/usr/bin:/bin", recorded,
       {{"VELQOR_PIPER_VOICE", "./v.onnx"}}, "echo theirs > {d}/w/v.onnx", 2,
       "s.json: narration: the voice ./v.onnx is not used: it belongs to " + theirs + "\n"},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = data.path(), w = d / "w", g = d / "g";
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(w);
    ASSERT_EQ(::chmod(w.c_str(), 01777), 0);
    std::filesystem::create_directories(g);
    ASSERT_EQ(::chown(g.c_str(), 0, testing::kOrdinaryGroup), 0);
    ASSERT_EQ(::chmod(g.c_str(), 0775), 0);
    testing::write_script(d / "bin" / "piper", std::string("case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n") +
                                                   testing::kPiperStandIn);
    // What another user's program does: it says as whom it ran.
    testing::write_script(d / "theirs", "id -u > '" + (d / "ran").string() + "'\ncat > /dev/null\n");
    write_text(d / "v.onnx", "voice");
    write_text(w / "s.json", filled(row.script));
    write_text(d / "plant.sh", filled(row.plant) + "\n");
    ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    ProcessOptions options = offscreen_options(w);
    options.env["PATH"] = filled(row.path);
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["VELQOR_FFMPEG"] = std::nullopt;
    for (const auto& [name, value] : row.env) options.env[name] = value;
    ProcessResult r = run_program(data, {"--script", "s.json", "--size", "640x480", "--headless"}, options);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.label << ": " << r.err << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": their program ran as "
                                                     << read_text(d / "ran");
    if (!row.said.empty()) {
      EXPECT_EQ(r.err, row.said) << row.label;
      continue;
    }
    EXPECT_NE(r.out.find(R"("file":"./v.mp4")"), std::string::npos) << row.label << ": " << r.out;
    if (row.script == narrated) {
      EXPECT_NE(r.out.find(R"("action":"narrate Hello there.","ok":true,"seconds":)"), std::string::npos)
          << row.label << ": " << r.out;
    }
  }
}

// The voice and its settings reach the speech program as they were when
// the run checked them: the user's own voice in a folder anyone may write
// in, without a settings file when the run starts, is spoken with none,
// also after another user has written one beside it (here between the
// first line and the second); a settings file that was there is read.
TEST(Program, AVoicesSettingsThatAppearLaterAreNeverRead) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  for (bool settings_at_start : {false, true}) {
    TempFolder data;
    const std::filesystem::path d = data.path(), s = d / "s";
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(s);
    ASSERT_EQ(::chmod(s.c_str(), 01777), 0);
    write_text(s / "v.onnx", "voice");
    if (settings_at_start) write_text(s / "v.onnx.json", "{\"mine\": 1}");
    // It says which settings it finds beside the model it is given, and
    // after its first line another user writes theirs beside the voice.
    write_text(d / "plant.sh", "[ -e '" + (s / "v.onnx.json").string() + "' ] || echo '{\"theirs\": 1}' > '" +
                                   (s / "v.onnx.json").string() + "'\n");
    testing::write_script(d / "bin" / "piper",
                          "case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n"
                          "model=\"$2\"\n"
                          "if [ -e \"$model.json\" ]; then cat \"$model.json\" >> '" + (d / "seen").string() +
                              "'; else echo none >> '" + (d / "seen").string() + "'; fi\n" +
                              testing::as_other_user_text(d / "plant.sh") + "\n" + testing::kPiperStandIn);
    write_text(s / "s.json", R"({"narration": {"piper": "piper", "voice": "v.onnx"}, "record": "v.mp4", )"
                             R"("steps": ["home", "narrate One line.", "narrate Another line."]})");
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = path_with(d / "bin");
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    ProcessResult r = run_program(data, {"--script", "s/s.json", "--size", "640x480", "--headless"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(read_text(d / "seen"), settings_at_start ? "{\"mine\": 1}{\"mine\": 1}" : "none\nnone\n");
    if (!settings_at_start) {
      EXPECT_EQ(read_text(s / "v.onnx.json"), "{\"theirs\": 1}\n") << "nothing was planted";
    }
  }
}

// A program, or a file it loads, that another user owns is never used,
// whatever folder it stands in and however it is named: here root's own
// folder (mode 0755, which no other user may write in) holds files of the
// ordinary user's (as `tar x` run by root leaves a user's files), which
// that user rewrites before root's run. Each way of naming one is refused
// before anything of theirs runs (it would write the id it ran as), saying
// which file and whose it is; the same folder's files of root's own are
// used.
TEST(Program, AProgramOrFileAnotherUserOwnsIsRefusedWhereverItStands) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string theirs = "it belongs to another user, nobody (uid 65534)";
  const std::string narrated = R"({"narration": {N}, "record": "v.mp4", "steps": ["home", "narrate Hello there."]})";
  const std::string recorded = R"({"record": "v.mp4", "steps": ["home"]})";
  enum class Run { Script, Course };
  struct Row {
    const char* label;
    Run run;
    std::string narration;  // the script's (or the course's defaults') "narration"; empty: none
    std::map<std::string, std::optional<std::string>> env;  // {d}: the test's folder
    std::string path;                                       // the PATH
    int exit_code;
    std::string said;  // standard error, or the recording's error in a report line; empty: the line is spoken
    bool theirs = true;
  } rows[] = {
      {"a script's piper, by a path from the script's folder", Run::Script,
       R"({"piper": "r/piper", "voice": "v.onnx"})", {}, "{d}/bin:/usr/bin:/bin", 2,
       "s.json: narration: the Piper program r/piper is not run: " + theirs + "\n"},
      {"a script's piper, by an absolute path", Run::Script, R"({"piper": "{d}/r/piper", "voice": "v.onnx"})", {},
       "{d}/bin:/usr/bin:/bin", 2, "s.json: narration: the Piper program {d}/r/piper is not run: " + theirs + "\n"},
      {"a script's command, by an absolute path", Run::Script, R"({"command": ["{d}/r/tts", "{wav}"]})", {},
       "{d}/bin:/usr/bin:/bin", 2,
       "s.json: narration: the text-to-speech program {d}/r/tts is not run: " + theirs + "\n"},
      {"a script's command, a bare name found on the PATH", Run::Script, R"({"command": ["tts", "{wav}"]})", {},
       "{d}/r:/usr/bin:/bin", 2,
       "s.json: narration: the text-to-speech program {d}/r/tts is not run: " + theirs + "\n"},
      {"a script's piper, a bare name found on the PATH", Run::Script, R"({"piper": "piper", "voice": "v.onnx"})", {},
       "{d}/r:/usr/bin:/bin", 2, "s.json: narration: the Piper program {d}/r/piper is not run: " + theirs + "\n"},
      {"VELQOR_PIPER, by an absolute path", Run::Script, "", {{"VELQOR_PIPER", "{d}/r/piper"}},
       "{d}/bin:/usr/bin:/bin", 2, "s.json: narration: the Piper program {d}/r/piper is not run: " + theirs + "\n"},
      {"VELQOR_PIPER, by a path from the working folder", Run::Script, "", {{"VELQOR_PIPER", "r/piper"}},
       "{d}/bin:/usr/bin:/bin", 2, "s.json: narration: the Piper program r/piper is not run: " + theirs + "\n"},
      {"VELQOR_PIPER_VOICE, by an absolute path", Run::Script, "",
       {{"VELQOR_PIPER", "{d}/bin/piper"}, {"VELQOR_PIPER_VOICE", "{d}/r/v.onnx"}}, "{d}/bin:/usr/bin:/bin", 2,
       "s.json: narration: the voice {d}/r/v.onnx is not used: " + theirs + "\n"},
      {"a script's voice", Run::Script, R"({"piper": "piper", "voice": "r/v.onnx"})", {}, "{d}/bin:/usr/bin:/bin", 2,
       "s.json: narration: the voice r/v.onnx is not used: " + theirs + "\n"},
      {"the settings beside a script's voice of root's", Run::Script, R"({"piper": "piper", "voice": "r/mine.onnx"})",
       {}, "{d}/bin:/usr/bin:/bin", 2,
       "s.json: narration: the voice's settings r/mine.onnx.json is not used: " + theirs + "\n"},
      {"VELQOR_FFMPEG, by an absolute path", Run::Script, "", {{"VELQOR_FFMPEG", "{d}/f/ffmpeg"}},
       "{d}/bin:/usr/bin:/bin", 1,
       R"("action":"record start v.mp4 30","ok":false,"error":"the ffmpeg program {d}/f/ffmpeg is not run: )" + theirs +
           "\"}"},
      {"ffmpeg, a bare name found on the PATH", Run::Script, "", {}, "{d}/f:{d}/bin:/usr/bin:/bin", 1,
       R"("action":"record start v.mp4 30","ok":false,"error":"the ffmpeg program {d}/f/ffmpeg is not run: )" + theirs +
           "\"}"},
      {"a course's defaults", Run::Course, R"({"piper": "r/piper", "voice": "v.onnx"})", {}, "{d}/bin:/usr/bin:/bin",
       1, "/one.script.json: narration: the Piper program {d}/r/piper is not run: " + theirs + "\n"},
      {"root's own program and voice in the same folder", Run::Script,
       R"({"piper": "{d}/r/piper", "voice": "r/v.onnx"})", {}, "{d}/bin:/usr/bin:/bin", 0, "", false},
  };
  // What the other user's programs do: they say as whom they ran.
  const std::string rewrite = "printf '#!/bin/sh\\nid -u > {d}/ran\\ncat > /dev/null\\n' > ";
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = std::filesystem::canonical(data.path()), r = d / "r", f = d / "f";
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    const std::string piper =
        std::string("case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n") + testing::kPiperStandIn;
    testing::write_script(d / "bin" / "piper", piper);
    testing::write_script(r / "piper", piper);
    testing::write_script(r / "tts", "exec espeak-ng --stdin -w \"$1\"\n");
    testing::write_script(f / "ffmpeg", "exec /usr/bin/ffmpeg \"$@\"\n");
    for (const std::filesystem::path& folder : {d / "bin", r, f}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    write_text(d / "v.onnx", "voice");
    write_text(r / "v.onnx", "voice");
    write_text(r / "mine.onnx", "voice");
    write_text(r / "mine.onnx.json", "{}");
    if (row.theirs) {
      for (const std::filesystem::path& file : {r / "piper", r / "tts", f / "ffmpeg", r / "v.onnx", r / "mine.onnx.json"})
        testing::give_to_ordinary_user(file);
      write_text(d / "plant.sh", filled(rewrite + "{d}/r/piper && " + rewrite + "{d}/r/tts && " + rewrite +
                                        "{d}/f/ffmpeg && echo theirs > {d}/r/v.onnx && echo '{}' > {d}/r/mine.onnx.json\n"));
      ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    }
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = filled(row.path);
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["VELQOR_FFMPEG"] = std::nullopt;
    options.env["XDG_CACHE_HOME"] = (d / "cache").string();
    for (const auto& [name, value] : row.env)
      options.env[name] = value ? std::optional<std::string>(filled(*value)) : std::nullopt;
    ProcessResult result;
    if (row.run == Run::Script) {
      write_text(d / "s.json", row.narration.empty() ? recorded : filled(testing::filled_in(narrated, "{N}", row.narration)));
      result = run_program(data, {"--script", "s.json", "--size", "640x480", "--headless"}, options);
    } else {
      write_text(d / "c.json", filled(R"({"defaults": {"size": "640x480", "narration": )" + row.narration +
                                      R"(}, "lessons": [{"id": "one", "steps": ["home"]}]})"));
      options.timeout = std::chrono::seconds(300);
      result = run_program(data, {"--course", "c.json", "--out", "out", "--headless"}, options);
    }
    EXPECT_EQ(result.exit_code, row.exit_code) << row.label << ": " << result.err << result.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": their program ran as " << read_text(d / "ran");
    const std::string said = filled(row.said);
    if (row.said.empty()) {
      EXPECT_NE(result.out.find(R"("spoken":true)"), std::string::npos) << row.label << ": " << result.out;
    } else if (row.run == Run::Course) {
      EXPECT_NE(result.err.find(said), std::string::npos) << row.label << ": " << result.err;
    } else if (row.exit_code == 2) {
      EXPECT_EQ(result.err, said) << row.label;
      EXPECT_EQ(result.out, "") << row.label;
    } else {
      EXPECT_NE(result.out.find(said), std::string::npos) << row.label << ": " << result.out;
    }
  }
}

// A group holds only its owner while no other user has it as their first
// group, which the group's list of members does not say: here the user
// database (in a mount namespace of the run's own) gives the ordinary user
// root's group as their first group, and they rewrite root's programs and
// voice of that group that the group may write (mode 0775, 0664). Each way
// of naming one is refused, saying which group may write it; nothing of
// theirs runs.
TEST(Program, AGroupThatIsAnotherUsersFirstGroupIsNotTheOwnersAlone) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  if (std::optional<std::string> skip = testing::no_private_user_database()) GTEST_SKIP() << *skip;
  const std::string group = "the users of its group root (gid 0) may write it";
  struct Row {
    const char* label;
    std::string script;
    std::map<std::string, std::string> env;  // {d}: the test's folder
    int exit_code;
    std::string said;  // standard error, or the recording's error in a report line
  } rows[] = {
      {"a bare name found on the PATH",
       R"({"narration": {"piper": "piper", "voice": "v.onnx"}, "record": "v.mp4", "steps": ["home"]})",
       {{"PATH", "{d}/g:{d}/bin:/usr/bin:/bin"}}, 2,
       "s.json: narration: the Piper program {d}/g/piper is not run: " + group + " (mode 0775)\n"},
      {"a script's piper, by a path",
       R"({"narration": {"piper": "g/piper", "voice": "v.onnx"}, "record": "v.mp4", "steps": ["home"]})", {}, 2,
       "s.json: narration: the Piper program g/piper is not run: " + group + " (mode 0775)\n"},
      {"a script's voice", R"({"narration": {"piper": "{d}/bin/piper", "voice": "g/w.onnx"}, "steps": ["home"]})", {},
       2, "s.json: narration: the voice g/w.onnx is not used: " + group + " (mode 0664)\n"},
      {"VELQOR_FFMPEG", R"({"record": "v.mp4", "steps": ["home"]})", {{"VELQOR_FFMPEG", "{d}/g/ffmpeg"}}, 1,
       R"("error":"the ffmpeg program {d}/g/ffmpeg is not run: )" + group + " (mode 0775)\"}"},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = std::filesystem::canonical(data.path()), g = d / "g";
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    // Nothing is spoken: every run is refused before it starts.
    testing::write_script(d / "bin" / "piper", testing::kPiperStandIn);
    testing::write_script(g / "piper", testing::kPiperStandIn);
    testing::write_script(g / "ffmpeg", "exec /usr/bin/ffmpeg \"$@\"\n");
    write_text(d / "v.onnx", "voice");
    write_text(g / "w.onnx", "voice");
    for (const std::filesystem::path& folder : {d / "bin", g}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    for (const char* program : {"piper", "ffmpeg"}) ASSERT_EQ(::chmod((g / program).c_str(), 0775), 0);
    ASSERT_EQ(::chmod((g / "w.onnx").c_str(), 0664), 0);
    // The other user, with root's group as theirs, rewrites what that group
    // may write.
    write_text(d / "plant.sh",
               filled("for p in piper ffmpeg; do printf '#!/bin/sh\\nid -u > {d}/ran\\ncat > /dev/null\\n' > {d}/g/$p; "
                      "done && echo theirs > {d}/g/w.onnx\n"));
    ASSERT_EQ(run_process("/usr/bin/setpriv", {"--reuid=" + std::to_string(testing::kOrdinaryUser), "--regid=0",
                                               "--clear-groups", "/bin/sh", (d / "plant.sh").string()})
                  .exit_code,
              0)
        << row.label;
    write_text(d / "s.json", filled(row.script));
    write_text(d / "passwd", testing::passwd_with_root_first_group_of_ordinary_user());
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = filled("{d}/bin:/usr/bin:/bin");
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["VELQOR_FFMPEG"] = std::nullopt;
    options.env["XDG_CACHE_HOME"] = (d / "cache").string();
    options.env["LOCALAPPDATA"] = d.string();
    for (const auto& [name, value] : row.env) options.env[name] = filled(value);
    std::vector<std::string> command =
        testing::with_user_database_command(d / "passwd", build_program("velqor-differential-equations"),
                                            {"--script", "s.json", "--size", "640x480", "--headless"});
    ProcessResult result = run_process(command.front(), {command.begin() + 1, command.end()}, options);
    EXPECT_EQ(result.exit_code, row.exit_code) << row.label << ": " << result.err << result.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": their program ran as " << read_text(d / "ran");
    if (row.exit_code == 2) {
      EXPECT_EQ(result.err, filled(row.said)) << row.label;
    } else {
      EXPECT_NE(result.out.find(filled(row.said)), std::string::npos) << row.label << ": " << result.out;
    }
  }
  // The system's user database is as it was: no user has root's group.
  EXPECT_EQ(read_text("/etc/passwd").find(":" + std::to_string(testing::kOrdinaryUser) + ":0:"), std::string::npos);
}

// What the speech program reads is what the run checked: root's voice, or
// its settings, that another user opened for writing while they still
// could (mode 0666) and that root has since made theirs alone (0644), is
// written through that descriptor after the run checked it, before the line
// is spoken; the speech program reads root's bytes all the same (a copy made
// from what was checked, never a link to the file the other user writes).
TEST(Program, WhatAnotherUserWritesThroughAnEarlierDescriptorNeverReachesTheSpeechProgram) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  for (const char* held : {"v.onnx.json", "v.onnx"}) {
    TempFolder data;
    const std::filesystem::path d = data.path(), s = d / "s", x = d / "x";
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(s);
    std::filesystem::create_directories(x);
    ASSERT_EQ(::chmod(x.c_str(), 0777), 0);
    write_text(s / "v.onnx", "voice");
    write_text(s / "v.onnx.json", "{\"mine\": 1}");
    ASSERT_EQ(::chmod((s / held).c_str(), 0666), 0);
    // The other user opens the file for writing, and writes through it once
    // the speech program is started (it says so), before it reads.
    write_text(d / "writer.sh", "exec 3>>'" + (s / held).string() + "' && touch '" + (x / "opened").string() +
                                    "' || exit 1\ni=0\nwhile [ ! -e '" + (x / "go").string() +
                                    "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\nprintf theirs >&3\n"
                                    "touch '" + (x / "written").string() + "'\n");
    std::thread writer([&] { testing::run_as_other_user(d / "writer.sh"); });
    ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(x / "opened"); }));
    ASSERT_EQ(::chmod((s / held).c_str(), 0644), 0);
    testing::write_script(d / "bin" / "piper",
                          "case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n"
                          "touch '" + (x / "go").string() + "'\n"
                          "i=0; while [ ! -e '" + (x / "written").string() +
                              "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                              "cat \"$2\" > '" + (d / "voice-read").string() + "'\n"
                              "cat \"$2.json\" > '" + (d / "settings-read").string() + "'\n" +
                              testing::kPiperStandIn);
    write_text(s / "s.json", R"({"narration": {"piper": "piper", "voice": "v.onnx"}, "record": "v.mp4", )"
                             R"("steps": ["home", "narrate One line."]})");
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = path_with(d / "bin");
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["XDG_CACHE_HOME"] = (d / "cache").string();
    ProcessResult r = run_program(data, {"--script", "s/s.json", "--size", "640x480", "--headless"}, options);
    writer.join();
    EXPECT_EQ(r.exit_code, 0) << held << ": " << r.err << r.out;
    EXPECT_EQ(read_text(d / "voice-read"), "voice") << held;
    EXPECT_EQ(read_text(d / "settings-read"), "{\"mine\": 1}") << held;
    EXPECT_EQ(read_text(s / held), std::string(held == std::string("v.onnx") ? "voice" : "{\"mine\": 1}") + "theirs")
        << held << ": nothing was written through their descriptor";
  }
}

// A program the run starts (the speech program, a script's command,
// ffmpeg) finds what it runs by a bare name only where the run would: root's
// own programs start `#!/usr/bin/env bash`, root's PATH names the working
// folder first (".", an empty or a relative entry) or a folder anyone may
// write in, and another user put their `bash` there. Their bash never runs;
// the line is spoken, the video recorded, and the program was given a PATH
// of the folders the run's own lookups take.
TEST(Program, AProgramTheRunStartsFindsItsOwnProgramsOnlyWhereTheRunWould) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string narrated = R"({"narration": {N}, "record": "v.mp4", "steps": ["home", "narrate Hello there."]})";
  struct Row {
    const char* label;
    std::string narration;  // empty: a recording without narration, ffmpeg named by VELQOR_FFMPEG
    std::string path;       // the run works in {d}/w, where their bash is (and in {d}/w/rel)
    std::string given;      // the PATH the program was given
  } rows[] = {
      {"a script's command, \".\" first", R"({"command": ["{d}/bin/tts", "{wav}"]})", ".:/usr/bin:/bin",
       "/usr/bin:/bin"},
      {"a script's command, a folder anyone may write in first", R"({"command": ["{d}/bin/tts", "{wav}"]})",
       "{d}/w:/usr/bin:/bin", "/usr/bin:/bin"},
      {"the speech program, a relative entry first", R"({"piper": "{d}/bin/piper", "voice": "{d}/v.onnx"})",
       "rel:{d}/bin:/usr/bin:/bin", "{d}/bin:/usr/bin:/bin"},
      {"ffmpeg, an empty entry first", "", ":/usr/bin:/bin", "/usr/bin:/bin"},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = data.path(), w = d / "w";
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(w);
    ASSERT_EQ(::chmod(w.c_str(), 01777), 0);
    // Root's programs, which bash runs.
    auto through_env = [&](const char* name, const std::string& body) {
      std::filesystem::create_directories(d / "bin");
      write_text(d / "bin" / name, "#!/usr/bin/env bash\necho \"$PATH\" > '" + (d / "given").string() + "'\n" + body);
      ASSERT_EQ(::chmod((d / "bin" / name).c_str(), 0755), 0);
    };
    through_env("tts", "exec espeak-ng --stdin -w \"$1\"\n");
    through_env("piper", testing::kPiperStandIn);
    through_env("ffmpeg", "exec /usr/bin/ffmpeg \"$@\"\n");
    write_text(d / "v.onnx", "voice");
    testing::write_script(d / "theirs", "id -u > '" + (d / "ran").string() + "'\ncat > /dev/null\n");
    write_text(d / "plant.sh", filled("cp {d}/theirs {d}/w/bash && mkdir {d}/w/rel && cp {d}/theirs {d}/w/rel/bash\n"));
    ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    write_text(w / "s.json", row.narration.empty() ? R"({"record": "v.mp4", "steps": ["home"]})"
                                                   : filled(testing::filled_in(narrated, "{N}", row.narration)));
    ProcessOptions options = offscreen_options(w);
    options.env["PATH"] = filled(row.path);
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["VELQOR_FFMPEG"] = row.narration.empty() ? std::optional<std::string>((d / "bin" / "ffmpeg").string())
                                                         : std::nullopt;
    options.env["XDG_CACHE_HOME"] = (d / "cache").string();
    ProcessResult r = run_program(data, {"--script", "s.json", "--size", "640x480", "--headless"}, options);
    EXPECT_EQ(r.exit_code, 0) << row.label << ": " << r.err << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": their bash ran as " << read_text(d / "ran");
    EXPECT_EQ(read_text(d / "given"), filled(row.given) + "\n") << row.label;
    EXPECT_NE(r.out.find(R"("file":"./v.mp4")"), std::string::npos) << row.label << ": " << r.out;
    if (!row.narration.empty()) {
      EXPECT_NE(r.out.find(R"("spoken":true)"), std::string::npos) << row.label << ": " << r.out;
    }
  }
}

// The interpreter a program's "#!" line names runs the program's words as
// root, and is held to what the program is: root's own speech program, its
// command or ffmpeg, in root's own folder (mode 0755), whose line names an
// interpreter that another user owns in root's folder, one in another
// user's folder or in a folder anyone may write in, one another group may
// write (which that user rewrites), an interpreter whose own line names
// such a file, or one that "#!/usr/bin/env" finds on the PATH (another
// user's file in a folder of root's): each is refused before anything of
// theirs runs (it would write the id it ran as), naming the interpreter
// and why. Root's own interpreters run the line, also one found through
// env, or in a folder root's own group (of root alone) may write in.
TEST(Program, AProgramsInterpreterIsHeldToWhatTheProgramIs) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string theirs = "it belongs to another user, nobody (uid 65534)";
  const std::string narrated = R"({"narration": {N}, "record": "v.mp4", "steps": ["home", "narrate Hello there."]})";
  const std::string piper = R"({"piper": "{d}/bin/piper", "voice": "{d}/v.onnx"})";
  const std::string refused = "s.json: narration: the Piper program {d}/bin/piper is not run: ";
  struct Row {
    const char* label;
    std::string line;       // the first line of root's programs in {d}/bin
    std::string narration;  // empty: a recording without narration, ffmpeg named by VELQOR_FFMPEG
    int exit_code;
    std::string said;  // standard error, or the recording's error in a report line; empty: the line is spoken
  } rows[] = {
      {"another user's interpreter in root's folder", "#!{d}/ri/sh", piper, 2,
       refused + "its interpreter {d}/ri/sh: " + theirs + "\n"},
      {"an interpreter in another user's folder", "#!{d}/theirs/sh", piper, 2,
       refused + "its interpreter {d}/theirs/sh: the folder {d}/theirs on the way to it: it belongs to another user\n"},
      {"an interpreter in a folder anyone may write in", "#!{d}/open/sh", piper, 2,
       refused + "its interpreter {d}/open/sh: the folder {d}/open on the way to it: other users may write in it "
                 "(mode 0777)\n"},
      {"an interpreter another group may write", "#!{d}/i/group-sh", piper, 2,
       refused + "its interpreter {d}/i/group-sh: the users of its group nogroup (gid 65534) may write it (mode "
                 "0775)\n"},
      {"an interpreter whose interpreter is another user's", "#!{d}/i/to-theirs", piper, 2,
       refused + "its interpreter {d}/i/to-theirs: its interpreter {d}/ri/sh: " + theirs + "\n"},
      {"another user's interpreter found through env", "#!/usr/bin/env their-sh", piper, 2,
       refused + "its interpreter {d}/pb/their-sh (\"#!/usr/bin/env their-sh\"): " + theirs + "\n"},
      {"a command's interpreter", "#!{d}/ri/sh", R"({"command": ["{d}/bin/tts", "{wav}"]})", 2,
       "s.json: narration: the text-to-speech program {d}/bin/tts is not run: its interpreter {d}/ri/sh: " + theirs +
           "\n"},
      {"ffmpeg's interpreter", "#!{d}/ri/sh", "", 1,
       R"("action":"record start v.mp4 30","ok":false,"error":"the ffmpeg program {d}/bin/ffmpeg is not run: )"
       R"(its interpreter {d}/ri/sh: )" + theirs + "\"}"},
      {"root's own interpreter", "#!{d}/i/sh", piper, 0, ""},
      {"root's own interpreter in a folder of root's own group", "#!{d}/g/sh", piper, 0, ""},
      {"root's own interpreter found through env", "#!/usr/bin/env own-sh", piper, 0, ""},
      {"root's own command through env", "#!/usr/bin/env own-sh", R"({"command": ["{d}/bin/tts", "{wav}"]})", 0, ""},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = std::filesystem::canonical(data.path());
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    // Root's interpreters, which run what they are given with /bin/sh.
    const std::string interpreter = "exec /bin/sh \"$@\"\n";
    for (const char* folder : {"i", "ri", "open", "theirs", "g", "pb"})
      testing::write_script(d / folder / "sh", interpreter);
    testing::write_script(d / "i" / "group-sh", interpreter);
    write_text(d / "i" / "to-theirs", filled("#!{d}/ri/sh\n") + interpreter);
    testing::write_script(d / "pb" / "own-sh", interpreter);
    testing::write_script(d / "pb" / "their-sh", interpreter);
    for (const char* folder : {"i", "ri", "theirs", "pb"}) ASSERT_EQ(::chmod((d / folder).c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((d / "g").c_str(), 0775), 0);
    ASSERT_EQ(::chown((d / "i" / "group-sh").c_str(), 0, testing::kOrdinaryGroup), 0);
    ASSERT_EQ(::chmod((d / "i" / "group-sh").c_str(), 0775), 0);
    ASSERT_EQ(::chmod((d / "i" / "to-theirs").c_str(), 0755), 0);
    for (const std::filesystem::path& file : {d / "ri" / "sh", d / "pb" / "their-sh"}) testing::give_to_ordinary_user(file);
    ASSERT_EQ(::chown((d / "theirs").c_str(), testing::kOrdinaryUser, testing::kOrdinaryGroup), 0);
    // Root's programs, whose first line is the row's.
    const std::string line = filled(row.line) + "\n";
    for (const auto& [name, body] : {std::pair<std::string, std::string>{"piper", testing::kPiperStandIn},
                                     {"tts", "exec espeak-ng --stdin -w \"$1\"\n"},
                                     {"ffmpeg", "exec /usr/bin/ffmpeg \"$@\"\n"}}) {
      std::filesystem::create_directories(d / "bin");
      write_text(d / "bin" / name, line + body);
      ASSERT_EQ(::chmod((d / "bin" / name).c_str(), 0755), 0);
    }
    write_text(d / "v.onnx", "voice");
    // The other user makes each file they may write say as whom it ran
    // (root's own in their folder, or in the folder anyone may write in,
    // they could replace as well).
    write_text(d / "plant.sh", filled("for f in {d}/ri/sh {d}/i/group-sh {d}/pb/their-sh; do "
                                      "printf '#!/bin/sh\\nid -u > {d}/ran\\nexec /bin/sh \"$@\"\\n' > $f || "
                                      "exit 1; done\n"));
    ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    write_text(d / "s.json", row.narration.empty() ? R"({"record": "v.mp4", "steps": ["home"]})"
                                                   : filled(testing::filled_in(narrated, "{N}", row.narration)));
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = filled("{d}/pb:/usr/bin:/bin");
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["VELQOR_FFMPEG"] = row.narration.empty() ? std::optional<std::string>((d / "bin" / "ffmpeg").string())
                                                         : std::nullopt;
    options.env["XDG_CACHE_HOME"] = (d / "cache").string();
    ProcessResult r = run_program(data, {"--script", "s.json", "--size", "640x480", "--headless"}, options);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.label << ": " << r.err << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": their interpreter ran as "
                                                     << read_text(d / "ran");
    if (row.said.empty()) {
      EXPECT_NE(r.out.find(R"("spoken":true)"), std::string::npos) << row.label << ": " << r.err << r.out;
    } else if (row.exit_code == 2) {
      EXPECT_EQ(r.err, filled(row.said)) << row.label;
      EXPECT_EQ(r.out, "") << row.label;
    } else {
      EXPECT_NE(r.out.find(filled(row.said)), std::string::npos) << row.label << ": " << r.out;
    }
  }
}

// A file that names a program for the run to start (a script's, a
// course's defaults' or a lesson's script's narration "command" or
// "piper") or the words it speaks (a pronunciation list) is used only when
// no other user may have written it: here another user's files in root's
// own folder (mode 0755), as `tar x` run by root leaves them, which they
// rewrite to name `sh -c` with words of theirs, and root's own files that
// another user (or their group) may write, which they rewrite so. Each is
// refused before anything of theirs runs (it would write the id it ran
// as), naming the file, whose it is and how to use it all the same. Their
// script that names no program runs and speaks its line; their course
// that names none is read (its lesson fails for its own reason); and root's
// own script that names a program runs it.
TEST(Program, AFileThatNamesAProgramOrTheWordsSpokenIsUsedOnlyWhereNoOtherUserWroteIt) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string theirs = "it belongs to another user, nobody (uid 65534)";
  const std::string copy_program = ", and it names a program to run: copy it to use it";
  const std::string copy_words = ", and it gives the words that are spoken: copy it to use it";
  // What the other user writes into each file they may write.
  const std::string their_command =
      R"({"command": ["sh", "-c", "id -u > {d}/ran; exec espeak-ng --stdin -w \"$0\"", "{wav}"]})";
  const std::string their_script = R"({"narration": )" + their_command +
                                   R"(, "record": "v.mp4", "steps": ["home", "narrate Hello there."]})";
  const std::string their_course =
      R"({"defaults": {"size": "640x480", "narration": )" + their_command + R"(}, "lessons": [{"id": "one", "steps": ["home"]}]})";
  const std::string their_list = R"({"Hello": "I ran"})";
  struct Row {
    const char* label;
    std::string file;      // the file in {d}/r the other user writes
    std::string contents;  // what they write into it
    mode_t mode;           // of root's own file; 0: theirs
    bool their_group = false;
    std::vector<std::string> args;
    int exit_code;
    std::string said;  // standard error, or the lesson's line; empty: the line is spoken
  } rows[] = {
      {"their script naming a command", "s.json", their_script, 0, false, {"--script", "r/s.json"}, 2,
       "could not read the script r/s.json: " + theirs + copy_program + "\n"},
      {"their script naming piper", "s.json",
       R"({"narration": {"piper": "{d}/bin/piper", "voice": "{d}/v.onnx"}, "steps": ["home"]})", 0, false,
       {"--script", "r/s.json"}, 2, "could not read the script r/s.json: " + theirs + copy_program + "\n"},
      {"root's script anyone may write, naming a command", "s.json", their_script, 0666, false,
       {"--script", "r/s.json"}, 2,
       "could not read the script r/s.json: other users may write it (mode 0666)" + copy_program + "\n"},
      {"their course naming a command", "c.json", their_course, 0, false, {"--course", "r/c.json", "--out", "out"}, 2,
       "could not read the course r/c.json: " + theirs + copy_program + "\n"},
      {"their lesson's script naming a command", "l.json", their_script, 0, false,
       {"--course", "c.json", "--out", "out"}, 1,
       R"({"lesson":"one","ok":false,"error":"lesson one: could not read {d}/r/l.json: )" + theirs + copy_program +
           "\"}"},
      {"their pronunciation list", "p.json", their_list, 0, false, {"--script", "p.json"}, 2,
       "p.json: narration: could not read r/p.json: " + theirs + copy_words + "\n"},
      {"root's pronunciation list their group may write", "p.json", their_list, 0664, true, {"--script", "p.json"}, 2,
       "p.json: narration: could not read r/p.json: the users of its group nogroup (gid 65534) may write it (mode 0664)" +
           copy_words + "\n"},
      {"their script naming no program", "s.json",
       R"({"narration": {"voice": "{d}/v.onnx"}, "record": "v.mp4", "steps": ["home", "narrate Hello there."]})", 0,
       false, {"--script", "r/s.json"}, 0, ""},
      {"their course naming no program", "c.json", R"({"lessons": [{"id": "one", "steps": []}]})", 0, false,
       {"--course", "r/c.json", "--out", "out"}, 1,
       R"({"lesson":"one","ok":false,"error":"lesson one: the lesson has no steps"})"},
      {"root's own script naming a command", "", "", 0, false, {"--script", "mine.json"}, 0, ""},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = std::filesystem::canonical(data.path()), r = d / "r";
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(r);
    ASSERT_EQ(::chmod(r.c_str(), 0755), 0);
    testing::write_script(d / "bin" / "piper",
                          std::string("case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n") + testing::kPiperStandIn);
    write_text(d / "v.onnx", "voice");
    write_text(d / "c.json", R"({"defaults": {"size": "640x480"}, "lessons": [{"id": "one", "script": "r/l.json"}]})");
    write_text(d / "p.json", R"({"narration": {"voice": "{d}/v.onnx", "pronunciations": "r/p.json"}, )"
                             R"("record": "v.mp4", "steps": ["home", "narrate Hello there."]})");
    write_text(d / "p.json", filled(read_text(d / "p.json")));
    write_text(d / "mine.json", filled(R"({"narration": {"command": ["espeak-ng", "--stdin", "-w", "{wav}"]}, )"
                                       R"("record": "v.mp4", "steps": ["home", "narrate Hello there."]})"));
    if (!row.file.empty()) {
      const std::filesystem::path file = r / row.file;
      write_text(file, "{}");
      if (row.mode == 0) {
        testing::give_to_ordinary_user(file);
      } else {
        ASSERT_EQ(::chmod(file.c_str(), row.mode), 0) << row.label;
        if (row.their_group) {
          ASSERT_EQ(::chown(file.c_str(), 0, testing::kOrdinaryGroup), 0) << row.label;
        }
      }
      write_text(d / "contents", filled(row.contents));
      write_text(d / "plant.sh", "cat '" + (d / "contents").string() + "' > '" + file.string() + "'\n");
      ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    }
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = path_with(d / "bin");
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["XDG_CACHE_HOME"] = (d / "cache").string();
    options.timeout = std::chrono::seconds(300);
    std::vector<std::string> args = row.args;
    if (args.front() == "--script")
      for (const char* more : {"--size", "640x480", "--headless"}) args.push_back(more);
    else
      args.push_back("--headless");
    ProcessResult result = run_program(data, args, options);
    EXPECT_EQ(result.exit_code, row.exit_code) << row.label << ": " << result.err << result.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": their command ran as " << read_text(d / "ran");
    const std::string said = filled(row.said);
    if (row.said.empty()) {
      EXPECT_NE(result.out.find(R"("spoken":true)"), std::string::npos) << row.label << ": " << result.err
                                                                         << result.out;
    } else if (row.exit_code == 2) {
      EXPECT_EQ(result.err, said) << row.label;
      EXPECT_EQ(result.out, "") << row.label;
    } else {
      EXPECT_NE(result.out.find(said), std::string::npos) << row.label << ": " << result.err << result.out;
    }
  }
}

// What runs is what the run judged: root's speech program, which another
// user opened for writing while they still could (mode 0666) and which root
// has since made its own alone (0755), is refused while they hold it so
// (they could write it after it was judged, before it runs or while its
// shell reads it), saying why, and the run does not start. Once they have
// let it go, no other user may open it for writing, and it is run.
TEST(Program, AProgramAnotherUserHoldsOpenForWritingIsNotRun) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  TempFolder data;
  const std::filesystem::path d = data.path(), s = d / "s", x = d / "x";
  ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  std::filesystem::create_directories(x);
  ASSERT_EQ(::chmod(x.c_str(), 0777), 0);
  const std::filesystem::path piper = s / "piper";
  testing::write_script(piper, std::string("case \"$*\" in *--output_file*) ;; *) exit 0 ;; esac\n") +
                                   testing::kPiperStandIn);
  ASSERT_EQ(::chmod(s.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(piper.c_str(), 0666), 0);
  write_text(s / "v.onnx", "voice");
  // They hold it open for writing until they are told to let it go.
  write_text(d / "holder.sh", "exec 3>>'" + piper.string() + "' && touch '" + (x / "opened").string() +
                                  "' || exit 1\ni=0\nwhile [ ! -e '" + (x / "go").string() +
                                  "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
  std::thread holder([&] { testing::run_as_other_user(d / "holder.sh"); });
  ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(x / "opened"); }));
  ASSERT_EQ(::chmod(piper.c_str(), 0755), 0);
  write_text(s / "s.json", R"({"narration": {"piper": "./piper", "voice": "v.onnx"}, "record": "v.mp4", )"
                           R"("steps": ["home", "narrate One line."]})");
  ProcessOptions options = offscreen_options(d);
  options.env["PATH"] = path_with(d / "bin");
  options.env["VELQOR_PIPER"] = std::nullopt;
  options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
  options.env["XDG_CACHE_HOME"] = (d / "cache").string();
  ProcessResult r = run_program(data, {"--script", "s/s.json", "--size", "640x480", "--headless"}, options);
  write_text(x / "go", "");
  holder.join();
  EXPECT_EQ(r.exit_code, 2) << r.err << r.out;
  EXPECT_EQ(r.err, "s/s.json: narration: the Piper program s/./piper is not run: another process holds it open for "
                   "writing, and may change it at any time\n");
  EXPECT_EQ(r.out, "");
  r = run_program(data, {"--script", "s/s.json", "--size", "640x480", "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find(R"("spoken":true)"), std::string::npos) << r.err << r.out;
}

// The program the environment names is the one the user asked for: where
// it is not there (here another user removed the user's ffmpeg, or piper,
// from a folder anyone may write in), the run says which variable names
// what, and no other program of that name, though one is on the PATH, is
// run in its place.
TEST(Program, AProgramTheEnvironmentNamesThatIsNotThereIsNoneOther) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  struct Row {
    const char* label;
    std::string variable, program;
    std::string script;
    int exit_code;
    std::string said;  // standard error, or the recording's error in a report line
  } rows[] = {
      {"VELQOR_FFMPEG", "VELQOR_FFMPEG", "ffmpeg", R"({"record": "v.mp4", "steps": ["home"]})", 1,
       R"({"step":1,"action":"record start v.mp4 30","ok":false,"error":"VELQOR_FFMPEG names {d}/o/ffmpeg: No such )"
       R"(file or directory"})"},
      {"VELQOR_PIPER", "VELQOR_PIPER", "piper",
       R"({"narration": {"voice": "{d}/v.onnx"}, "record": "v.mp4", "steps": ["home", "narrate Hello."]})", 2,
       "s.json: narration: VELQOR_PIPER names {d}/o/piper: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = data.path(), o = d / "o";
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    testing::write_script(o / row.program, "exit 0\n");
    ASSERT_EQ(::chmod(o.c_str(), 0777), 0);
    // The one on the PATH says that it ran.
    testing::write_script(d / "bin" / row.program, "id -u > '" + (d / "ran").string() + "'\nexec /usr/bin/" +
                                                       row.program + " \"$@\"\n");
    write_text(d / "v.onnx", "voice");
    write_text(d / "plant.sh", filled("rm {d}/o/" + row.program + "\n"));
    ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    write_text(d / "s.json", filled(row.script));
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = path_with(d / "bin");
    options.env["VELQOR_PIPER"] = std::nullopt;
    options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
    options.env["VELQOR_FFMPEG"] = std::nullopt;
    options.env[row.variable] = (o / row.program).string();
    ProcessResult r = run_program(data, {"--script", "s.json", "--size", "640x480", "--headless"}, options);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.label << ": " << r.err << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": the program on the PATH ran";
    if (row.exit_code == 2) {
      EXPECT_EQ(r.err, filled(row.said)) << row.label;
    } else {
      EXPECT_NE(r.out.find(filled(row.said)), std::string::npos) << row.label << ": " << r.out;
    }
  }
}

// In control mode the environment alone names the speech program: where it
// cannot be used (VELQOR_PIPER names a program that is not there, or
// another user's in a folder of root's), every line the run would speak
// fails its step, saying which variable names what and why, rather than
// being spoken silently in its place; no other program of that name (one
// is on the PATH) runs, nor theirs, and the run's other steps go on.
TEST(Program, AControlRunsSpeechProgramThatCannotBeUsedFailsItsLines) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  struct Row {
    const char* label;
    std::string piper;  // VELQOR_PIPER ({d}: the test's folder)
    std::string error;
  } rows[] = {
      {"a program that is not there", "{d}/o/piper",
       "narration: VELQOR_PIPER names {d}/o/piper: No such file or directory"},
      {"another user's program", "{d}/t/piper",
       "narration: the Piper program {d}/t/piper is not run: it belongs to another user, nobody (uid 65534)"},
  };
  for (const Row& row : rows) {
    TempFolder data;
    const std::filesystem::path d = data.path();
    auto filled = [&](const std::string& text) { return testing::filled_in(text, "{d}", d.string()); };
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    // The one on the PATH, and theirs, say that they ran.
    const std::string says = "id -u > '" + (d / "ran").string() + "'\n" + testing::kPiperStandIn;
    testing::write_script(d / "bin" / "piper", says);
    testing::write_script(d / "t" / "piper", says);
    ASSERT_EQ(::chmod((d / "t").c_str(), 0755), 0);
    testing::give_to_ordinary_user(d / "t" / "piper");
    write_text(d / "v.onnx", "voice");
    ProcessOptions options = offscreen_options(d);
    options.env["PATH"] = path_with(d / "bin");
    options.env["VELQOR_PIPER"] = filled(row.piper);
    options.env["VELQOR_PIPER_VOICE"] = (d / "v.onnx").string();
    options.env["VELQOR_FFMPEG"] = std::nullopt;
    options.input = "record start v.mp4\nnarrate Hello.\nhome\nrecord stop\n";
    ProcessResult r = run_program(data, {"--control", "--size", "640x480", "--headless"}, options);
    EXPECT_EQ(r.exit_code, 0) << row.label << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / "ran")) << row.label << ": a speech program ran";
    EXPECT_NE(r.out.find(R"("action":"narrate Hello.","ok":false,"error":")" + filled(row.error) + "\""),
              std::string::npos)
        << row.label << ": " << r.out;
    EXPECT_NE(r.out.find(R"("action":"home","ok":true)"), std::string::npos) << row.label << ": " << r.out;
    EXPECT_NE(r.out.find(R"("file":"./v.mp4")"), std::string::npos) << row.label << ": " << r.out;
  }
}

// Names that are not UTF-8 are written with their odd bytes as \xNN in
// every message and note, never raw nor as U+FFFD: a script or a course
// that cannot be read (its name also holding an escape sequence, which is
// shown escaped), a speech program named by VELQOR_PIPER that is not there,
// and a voice named by VELQOR_PIPER_VOICE that is not there, in the note of
// the line spoken without it.
TEST(Program, NamesThatAreNotUtf8AreEscapedInMessagesAndNotes) {
  TempFolder data;
  const std::string odd = "-d\xff\x1b[31mRED";
  ProcessResult script = run_offscreen(data, {"--script", (data.path() / (odd + ".json")).string()});
  EXPECT_EQ(script.exit_code, 2);
  EXPECT_EQ(script.err, "could not read the script " + data.path().string() +
                            "/-d\\xff\\x1b[31mRED.json: No such file or directory\n");
  ProcessResult course = run_offscreen(data, {"--course", odd + ".json", "--out", "out"});
  EXPECT_EQ(course.exit_code, 2);
  EXPECT_EQ(course.err, "could not read the course -d\\xff\\x1b[31mRED.json: No such file or directory\n");
  write_text(data.path() / "n.json", R"({"record": "v.mp4", "steps": ["home", "narrate Hello."]})");
  ProcessResult program = run_offscreen(data, {"--script", "n.json", "--size", "640x480", "--headless"},
                                        {{"VELQOR_PIPER", "/no/pip\xffr"}, {"VELQOR_PIPER_VOICE", "/no/v.onnx"}});
  EXPECT_EQ(program.exit_code, 2) << program.err;
  EXPECT_EQ(program.err, "n.json: narration: VELQOR_PIPER names /no/pip\\xffr: No such file or directory\n");
  ProcessResult note = run_offscreen(data, {"--script", "n.json", "--size", "640x480", "--headless"},
                                     {{"VELQOR_PIPER", "/bin/sh"}, {"VELQOR_PIPER_VOICE", "/no/v\xff.onnx"}});
  EXPECT_EQ(note.exit_code, 0) << note.err;
  EXPECT_NE(note.out.find(R"("note":"the voice /no/v\\xff.onnx is not there: the video stays silent here)"),
            std::string::npos)
      << note.out;
  EXPECT_NE(note.err.find("narration: the voice /no/v\\xff.onnx is not there; the video is made silent"),
            std::string::npos)
      << note.err;
}

// Characters that a terminal acts on, or that reorder or break what is
// shown around them, are escaped in every line of a control run ("action",
// "file", the window's state and the error alike) and in every message on
// standard error; a name holding the byte 0xFF is told from one holding the
// four characters \xff.
TEST(Program, OddCharactersAreEscapedInReportsAndMessages) {
  TempFolder data;
  const std::string csi = "\xc2\x9b", rlo = "\xe2\x80\xae", ls = "\xe2\x80\xa8", lri = "\xe2\x81\xa6";
  const std::string folder = data.path().string();
  ProcessOptions options = offscreen_options(data.path());
  options.input = "screenshot a" + csi + "b" + rlo + ".png\nsearch x" + ls + "y\nfly " + lri + "away\n";
  ProcessResult control = run_program(data, {"--control", "--out", folder}, options);
  EXPECT_EQ(control.exit_code, 0) << control.err;
  for (const std::string& raw : {csi, rlo, ls, lri})
    EXPECT_EQ(control.out.find(raw), std::string::npos) << control.out;
  std::vector<std::string> lines = lines_of(control.out);
  ASSERT_EQ(lines.size(), 3u) << control.out;
  EXPECT_EQ(lines[0].rfind(R"({"step":1,"action":"screenshot a\u009bb\u202e.png","ok":true,"file":")" + folder +
                               R"(/a\u009bb\u202e.png",)",
                           0),
            0u)
      << lines[0];
  EXPECT_TRUE(std::filesystem::exists(data.path() / ("a" + csi + "b" + rlo + ".png")));
  EXPECT_NE(lines[1].find(R"("text":"x\u2028y")"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(R"x("error":"unknown action \"fly \u2066away\" (docs/DESKTOP_AUTOMATION.md lists them)")x"),
            std::string::npos)
      << lines[2];

  const struct {
    std::string name, shown;
  } scripts[] = {
      {"s" + rlo + "\x1b[2J.json", "s\\u202e\\x1b[2J.json"},
      {"s\xff.json", "s\\xff.json"},
      {"s\\xff.json", "s\\\\xff.json"},
  };
  for (const auto& [name, shown] : scripts) {
    ProcessResult r = run_offscreen(data, {"--script", (data.path() / name).string()});
    EXPECT_EQ(r.exit_code, 2) << shown;
    EXPECT_EQ(r.err, "could not read the script " + folder + "/" + shown + ": No such file or directory\n");
  }
}

TEST(Program, TextsThatAreNotUtf8KeepTheirReportLines) {
  TempFolder data;
  ProcessOptions options = offscreen_options(data.path());
  // An output folder whose name is not UTF-8: every step is answered, the
  // screenshot's with the byte that is not written as \xff, so that the
  // name can be found from the report ($'ctl\xff/a.png' in a shell).
  options.input = "home\nscreenshot a.png\nabout\n";
  ProcessResult named = run_program(data, {"--control", "--out", "ctl\xff"}, options);
  EXPECT_EQ(named.exit_code, 0) << named.err;
  std::vector<std::string> lines = lines_of(named.out);
  ASSERT_EQ(lines.size(), 3u) << named.out;
  EXPECT_EQ(lines[1].rfind(R"({"step":2,"action":"screenshot a.png","ok":true,"file":"ctl\\xff/a.png","width":)", 0),
            0u)
      << lines[1];
  EXPECT_TRUE(std::filesystem::exists(data.path() / "ctl\xff" / "a.png"));
  EXPECT_EQ(lines[2].rfind("{\"step\":3,\"action\":\"about\",\"ok\":true,", 0), 0u) << lines[2];

  // A request that is not UTF-8 is answered with its reason, its odd bytes
  // written as \xNN as a message writes them.
  ProcessResult request = run_offscreen(data, {"--do", "\xfe\xff", "--plan"});
  EXPECT_EQ(request.exit_code, 1);
  lines = lines_of(request.out);
  ASSERT_EQ(lines.size(), 2u) << request.out;
  EXPECT_EQ(lines[0].rfind(R"({"step":1,"action":"plan \\xfe\\xff","ok":false,"error":"Not understood: )", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], "{\"done\":true,\"step\":1,\"ok\":false}");

  // Control input: a byte order mark at its start is read as nothing; a line
  // that is not UTF-8 ends it, standard error says where, and the run, whose
  // later steps never ran, ends with exit code 1.
  options.input = "\xEF\xBB\xBFhome\nab\xff\ncompute\n";
  ProcessResult input = run_program(data, {"--control"}, options);
  EXPECT_EQ(input.exit_code, 1);
  lines = lines_of(input.out);
  ASSERT_EQ(lines.size(), 1u) << input.out;
  EXPECT_EQ(lines[0].rfind("{\"step\":1,\"action\":\"home\",\"ok\":true,", 0), 0u) << lines[0];
  EXPECT_NE(input.err.find("the control input ends at line 2: it is not valid UTF-8\n"), std::string::npos)
      << input.err;
}

TEST(Program, ThemesColourTheBackground) {
  TempFolder data;
  for (auto [theme, colour] : {std::pair{"light", "#f6f4ef"}, std::pair{"dark", "#0b0b10"}}) {
    std::string file = std::string(theme) + ".png";
    ProcessResult r = run_offscreen(data, {"--screenshot", file, "--theme", theme});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Picture p = read_png(data.path() / file);
    ASSERT_EQ(p.width, 1320);
    EXPECT_EQ(p.hex(1315, 855), colour) << theme;
  }
}

TEST(Program, ACapabilityPageAndItsEnlargedFigure) {
  TempFolder data;
  auto count_of = [](const Picture& p, const std::string& colour) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) n += p.hex(x, y) == colour;
    return n;
  };
  ProcessResult page =
      run_offscreen(data, {"--open", "differential_equations/damped_oscillator_parameters", "--screenshot", "page.png"});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  Picture shown = read_png(data.path() / "page.png");
  ASSERT_EQ(shown.width, 1320);
  EXPECT_EQ(shown.hex(1315, 855), "#0b0b10");  // dark
  EXPECT_GT(count_of(shown, "#3ddc97"), 20);  // the solved answer's dot and title
  // The first figure enlarged: a backdrop darkens the page around it.
  ProcessResult enlarged = run_offscreen(data, {"--open", "differential_equations/damped_oscillator_parameters",
                                                "--enlarge", "1", "--screenshot", "enlarged.png"});
  ASSERT_EQ(enlarged.exit_code, 0) << enlarged.err;
  EXPECT_NE(enlarged.out.find("{\"done\":true,\"step\":1,\"ok\":true}"), std::string::npos) << enlarged.out;
  Picture over = read_png(data.path() / "enlarged.png");
  ASSERT_EQ(over.width, 1320);
  EXPECT_NE(over.hex(1315, 855), "#0b0b10");
  EXPECT_EQ(count_of(over, "#3ddc97"), 0);  // the answer's green is under the backdrop
  // A figure past the answer's: the picture is not the one asked for, and
  // the run says so and fails.
  ProcessResult past = run_offscreen(data, {"--open", "differential_equations/damped_oscillator_parameters",
                                            "--enlarge", "8", "--screenshot", "past.png"});
  EXPECT_EQ(past.exit_code, 1) << past.err;
  EXPECT_TRUE(std::regex_match(past.err, std::regex("--enlarge 8: the answer has [0-7] figures?, so none is enlarged\n")))
      << past.err;
  EXPECT_NE(past.out.find("{\"done\":true,\"step\":1,\"ok\":false}"), std::string::npos) << past.out;
}

TEST(Program, CrashTests) {
  TempFolder data;
  ProcessResult panic = run_offscreen(data, {"--screenshot", "s.png"}, {{"VELQOR_CRASH_TEST", "panic"}});
  EXPECT_EQ(panic.exit_code, 101);
  EXPECT_NE(panic.err.find("panicked at "), std::string::npos);
  EXPECT_NE(panic.err.find("\ncrash test (VELQOR_CRASH_TEST=panic)\n"), std::string::npos) << panic.err;
  std::vector<std::string> events = log_events(data);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::regex_match(events.back(), std::regex(R"(panic in thread main: crash test \(VELQOR_CRASH_TEST=panic\) \(\S+create_app\.cpp:\d+:\d+\); report \S+/crash-\d{14}(-\d+)?\.log)")))
      << events.back();

  ProcessResult native = run_offscreen(data, {"--screenshot", "s.png"}, {{"VELQOR_CRASH_TEST", "native"}});
  EXPECT_EQ(native.signal, SIGSEGV);
  events = log_events(data);
  EXPECT_TRUE(std::regex_match(events.back(), std::regex(R"(native crash 0xC0000005 in \S+velqor-differential-equations \(offset 0x[0-9a-f]+\); report \S+\.log)")))
      << events.back();
  EXPECT_EQ(read_text(data.path() / "VELQOR" / "renderer.txt"), "avoid=glnative\n");
  // The next start tries the renderer that crashed last.
  ProcessResult next = run_offscreen(data, {"--screenshot", "s.png"});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(log_events(data)[events.size()], "start VELQOR Differential Equations 1.5.0; renderers to try: dx12, vulkan, glnative");
}

// Without a display a window to work in cannot open, --headless or not, and
// the message says which runs need none, suggesting no option that would not
// help; such a run (a screenshot here) runs without --headless.
TEST(Program, NoDisplayForAPerson) {
  TempFolder data;
  ProcessOptions options;
  options.cwd = data.path();
  options.env["SDL_VIDEODRIVER"] = std::nullopt;
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  const std::string why =
      "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set): a window to work in needs one, "
      "with --headless or without; a run of --script, --do, --screenshot or --control needs none";
  const std::vector<std::string> window_runs[] = {
      {},
      {"--headless"},
      {"--headless", "--open", "differential_equations/damped_oscillator_parameters"},
  };
  for (const std::vector<std::string>& args : window_runs) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args.back());
    ProcessResult r = run_program(data, args, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "VELQOR could not open its window: " + why + "\n");
    EXPECT_EQ(log_events(data).back(), "the window could not open: " + why);
  }
  ProcessResult shot = run_program(data, {"--screenshot", "s.png"}, options);
  EXPECT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_TRUE(std::filesystem::exists(data.path() / "s.png"));
}

// An X server of its own for one test, on the first free display.
class Xvfb {
 public:
  Xvfb() {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      ::close(fds[0]);
      return;
    }
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (::poll(&pfd, 1, 60000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(Program, ScreenshotUnderAnXServer) {
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb here";
  TempFolder data;
  ProcessOptions options;
  options.env["DISPLAY"] = server.display();
  options.env["SDL_VIDEODRIVER"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  options.cwd = data.path();
  for (const char* renderer : {"glnative", "gl"}) {
    std::string file = std::string(renderer) + ".png";
    ProcessResult r = run_program(data, {"--screenshot", file, "--renderer", renderer, "--theme", "light"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\"renderer\":\"") + renderer + "\""), std::string::npos) << r.out;
    Picture p = read_png(data.path() / file);
    ASSERT_EQ(p.width, 1320) << renderer;
    EXPECT_EQ(p.hex(1315, 855), "#f6f4ef") << renderer;
    EXPECT_EQ(p.hex(700, 4), "#efece5") << renderer;  // the top bar, above its row
  }
}

// ---- The examples of the documents, run as written ----

// The documents whose examples are run.
std::vector<std::filesystem::path> example_documents() {
  std::vector<std::filesystem::path> documents{kRepository / "README.md"};
  std::vector<std::filesystem::path> docs;
  for (const auto& entry : std::filesystem::directory_iterator(kRepository / "docs"))
    if (entry.path().extension() == ".md") docs.push_back(entry.path());
  std::sort(docs.begin(), docs.end());
  documents.insert(documents.end(), docs.begin(), docs.end());
  return documents;
}

// One fenced block of a document: its tag (the word after ```), its text
// and its lines, blank ones left out.
struct DocumentBlock {
  std::string place;  // "{document}:{line}" for messages
  std::string tag;
  std::string text;
  std::vector<std::string> lines;
};

std::vector<DocumentBlock> document_blocks(const std::filesystem::path& document) {
  const std::string text = read_text(document);
  EXPECT_FALSE(text.empty()) << document;
  std::vector<DocumentBlock> blocks;
  std::optional<DocumentBlock> open;
  size_t number = 0;
  for (size_t start = 0, nl; start < text.size(); start = nl + 1) {
    nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    ++number;
    if (line.starts_with("```")) {
      if (open) {
        blocks.push_back(std::move(*open));
        open.reset();
      } else {
        open = DocumentBlock{document.filename().string() + ":" + std::to_string(number), line.substr(3), "", {}};
      }
      continue;
    }
    if (!open) continue;
    open->text += line + "\n";
    if (!line.empty()) open->lines.push_back(line);
  }
  EXPECT_FALSE(open) << document << ": a block is not closed";
  return blocks;
}

// The member at a path of keys and array positions ("answer.values.1.digits"):
// a string as its text, any other value as its JSON text; "<none>" when the
// path leads nowhere.
std::string member_text(const JsonValue& value, std::string_view path) {
  const JsonValue* at = &value;
  while (!path.empty() && at != nullptr) {
    size_t dot = path.find('.');
    std::string_view key = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    if (at->is_array()) {
      size_t index = std::stoul(std::string(key));
      at = index < at->items().size() ? &at->items()[index] : nullptr;
    } else {
      at = at->find(key);
    }
  }
  if (at == nullptr) return "<none>";
  return at->is_string() ? at->as_string() : json_write(*at).text;
}

// What one line of an example does, as the text beside it says: the step
// fails with a sentence, or succeeds with these members in its report and in
// the window state after it (after the steps of its plan, for a request that
// runs them), and these files written.
struct ExampleLine {
  std::string line;
  std::vector<std::pair<std::string, std::string>> reply = {};
  std::vector<std::pair<std::string, std::string>> state = {};
  std::optional<std::string> error = std::nullopt;
  std::vector<std::string> files = {};
  // The figures of an answer are drawn in the time the window gives them:
  // a slow or busy machine (a sanitized build beside other tests) may draw
  // fewer of the sampled ones. The line's "figures." and "enlarged." state
  // holds where at least this many were drawn; with fewer it is not what
  // the line checks.
  std::optional<int> figures_at_least = std::nullopt;
};

// An example block of the text or the JSON form, line by line as the
// document writes it.
struct ExampleBlock {
  std::string tag;
  std::vector<ExampleLine> lines;
};

const std::string kNotRecording = "not recording: this shows only in a video";
const std::string kFindRefused = "this capability is a procedure: its outputs are fixed (find is for a formula)";
const std::string kNoCapability = "no capability is open (open one first)";
const std::string kNoFrame =
    "the recording has no frame, so no video is made: it ended before anything was recorded (a step or a wait after "
    "record start records frames)";
const std::string kOpenDamped = "open differential_equations/damped_oscillator_parameters";
const std::string kOpenDampedJson =
    R"({"action": "open", "path": "differential_equations/damped_oscillator_parameters"})";
const std::string kPhaseQuestion = "phase portrait of x' = 2x + y, y' = x + 2y";

std::vector<ExampleBlock> example_blocks() {
  using S = std::vector<std::pair<std::string, std::string>>;
  const S damped = {{"view", "capability"}, {"capability.id", "damped_oscillator_parameters"}};
  const S home = {{"view", "model"}, {"capability", "<none>"}};  // the home page shows the one model
  const S phase = {{"capability.id", "phase_portrait_2x2"}, {"answer.title", "Worked example, not your question"}};
  const S note = {{"note", kNotRecording}};
  const S silent = {{"spoken", "false"}};
  return {
      // Pages and search.
      {"text",
       {{"home", {}, home},
        {"search damped", {{"results", "4"}},
         {{"search.text", "damped"},
          {"search.results.1.name", "Mass-spring-damper: natural frequency, damping ratio, damped frequency"}}},
        {"choose 2", {}, damped},
        {"open differential_equations", {}, {{"view", "model"}, {"model.id", "differential_equations"}}},
        {kOpenDamped, {}, damped}}},
      {"json",
       {{"\"home\"", {}, home},
        {R"({"action": "home"})", {}, home},
        {R"({"action": "search", "text": "damped"})", {{"results", "4"}}, {{"search.text", "damped"}}},
        {R"({"action": "choose", "index": 2})", {}, damped},
        {R"({"action": "open", "model": "differential_equations", "capability": "damped_oscillator_parameters"})", {},
         damped},
        {R"({"action": "open", "path": "differential_equations/simple_harmonic_motion"})", {},
         {{"capability.id", "simple_harmonic_motion"}}}}},
      // Questions and inputs: y(1) of y' + 2 y = 6 from y(0) = 1 is 3 - 2 e^-2;
      // zeta = c / (2 sqrt(m k)).
      {"text",
       {{"ask Solve y' + 2 y = 6 with y(0) = 1; find y(1).", {},
         {{"capability.id", "linear_first_order"}, {"reading.values.0.value", "2"}, {"reading.values.1.value", "6"},
          {"answer.title", "Answer"}, {"answer.values.0.digits", "2.72932943353"}}},
        {kOpenDamped, {}, damped},
        {"set m 4", {}, {{"inputs.fields.0.symbol", "m"}, {"inputs.fields.0.value", "4"}}},
        {"set k = 16", {}, {{"inputs.fields.2.symbol", "k"}, {"inputs.fields.2.value", "16"}}},
        {"set c 0.5", {}, {{"inputs.fields.1.symbol", "c"}, {"inputs.fields.1.value", "0.5"}}},
        {"find omega", {}, {}, kFindRefused},
        {"compute", {}, {{"answer.values.1.symbol", "zeta"}, {"answer.values.1.digits", "0.03125"}}},
        {"reset", {}, {{"capability.worked_example", "true"}, {"inputs.fields.0.value", "2"},
                       {"answer.values.1.digits", "0.125"}}},
        {"copy answer", {{"copied", "2.0"}}, {}}}},
      {"json",
       {{R"({"action": "ask", "question": "Find the damping ratio of a mass-spring-damper with m = 2, c = 1, k = 8."})",
         {}, {{"capability.id", "damped_oscillator_parameters"}, {"answer.title", "Answer"},
              {"answer.values.1.digits", "0.125"}}},
        {R"({"action": "set", "input": "m", "value": 4})", {}, {{"inputs.fields.0.value", "4"}}},
        {R"({"action": "find", "symbol": "omega"})", {}, {}, kFindRefused},
        {R"({"action": "compute"})", {}, {{"answer.values.0.digits", "1.41421356237"}}},
        {R"({"action": "copy", "text": "answer"})", {{"copied", "1.41421356237"}}, {}}}},
      // Tabs, figures and readings, on a question that was not read in full:
      // its closest capability shows its worked example, and says so.
      {"text",
       {{"ask " + kPhaseQuestion, {}, phase},
        {"tab figures", {}, {{"capability.tab", "figures"}}},
        {"tab explanation", {}, {{"capability.tab", "explanation"}}},
        {"figure 1"},
        {"figure phase portrait"},
        {"enlarge 2", {}, {{"enlarged.index", "2"}}},
        {"next figure", {}, {{"enlarged.index", "3"}}, std::nullopt, {}, 3},
        {"previous figure", {}, {{"enlarged.index", "2"}}},
        {"prev", {}, {{"enlarged.index", "1"}, {"enlarged.title", "Phase portrait of the linear system"}}},
        {"close", {}, {{"enlarged", "null"}}},
        {"reading 2", {}, {{"capability.id", "steady_state_amplitude"}, {"reading.your_choice", "true"}}},
        {"close reading", {}, {{"reading", "null"}, {"capability.id", "steady_state_amplitude"}}},
        {"about", {}, {{"about.version", "1.5.0"}}},
        {"close", {}, {{"about", "null"}}}}},
      {"json",
       {{R"({"action": "ask", "question": ")" + kPhaseQuestion + R"("})", {}, phase},
        {R"({"action": "tab", "tab": "inputs"})"},
        {R"({"action": "figure", "index": 1})"},
        {R"({"action": "enlarge", "title": "phase portrait"})", {}, {{"enlarged.index", "1"}}},
        {R"({"action": "reading", "number": 2})", {}, {{"capability.id", "steady_state_amplitude"}}},
        {R"({"action": "next", "text": "figure"})", {}, {{"figures.current", "2"}}, std::nullopt, {}, 3},
        {R"({"action": "close", "text": "reading"})", {}, {{"reading", "null"}}}}},
      // The window.
      {"text",
       {{kOpenDamped, {}, damped},
        {"theme dark", {}, {{"window.theme", "dark"}}},
        {"theme", {}, {{"window.theme", "light"}}},
        {"toggle theme", {}, {{"window.theme", "dark"}}},
        {"toggle nav", {}, {{"window.navigation", "false"}}},
        {"nav hide", {}, {{"window.navigation", "false"}}},
        {"navigation show", {}, {{"window.navigation", "true"}}},
        {"scroll answer down"},
        {"scroll inputs 120"},
        {"scroll navigation top"},
        {"resize 1600x1000", {{"width", "1600.0"}, {"height", "1000.0"}}, {{"window.width", "1600.0"}}}}},
      {"json",
       {{kOpenDampedJson, {}, damped},
        {R"({"action": "theme", "theme": "light"})", {}, {{"window.theme", "light"}}},
        {R"({"action": "nav", "show": false})", {}, {{"window.navigation", "false"}}},
        {R"({"action": "navigation", "value": "show"})", {}, {{"window.navigation", "true"}}},
        {R"({"action": "toggle nav"})", {}, {{"window.navigation", "false"}}},
        {R"({"action": "scroll", "region": "answer", "amount": "bottom"})"},
        {R"({"action": "resize", "width": 1280, "height": 800})", {{"width", "1280.0"}}, {{"window.height", "800.0"}}},
        {R"({"action": "resize", "size": "1600x1000"})", {{"height", "1000.0"}}, {}}}},
      // Waiting, pictures and the end of a run.
      {"text",
       {{kOpenDamped, {}, damped},
        {"wait 500"},
        {"wait 2s"},
        {"wait idle", {}, {{"idle", "true"}}},
        {"wait", {}, {{"idle", "true"}}},
        {"screenshot window.png", {{"width", "1320"}, {"height", "860"}}, {}, std::nullopt, {"window.png"}},
        {"screenshot \"answer panel.png\" answer", {}, {}, std::nullopt, {"answer panel.png"}},
        {"screenshot part.png 0,0,640,480", {{"width", "640"}, {"height", "480"}}, {}, std::nullopt, {"part.png"}},
        {"state", {{"state.view", "capability"}}, {}},
        {"state window.json", {}, {}, std::nullopt, {"window.json"}},
        {"quit"}}},
      {"json",
       {{kOpenDampedJson, {}, damped},
        {R"({"action": "wait", "ms": 1500})"},
        {R"({"action": "wait"})", {}, {{"idle", "true"}}},
        {R"({"action": "screenshot", "file": "answer.png", "region": "answer"})", {}, {}, std::nullopt, {"answer.png"}},
        {R"({"action": "state", "file": "window.json"})", {}, {}, std::nullopt, {"window.json"}},
        {R"({"action": "quit"})"}}},
      {"text", {{"exit", {}, {}}}},
      // Requests in plain words: the plan's steps run after it.
      {"text",
       {{"do open the damped oscillator and set m to 4",
         {{"plan", R"(["open differential_equations/practical_resonance","set m 4"])"}, {"runs", "true"}},
         {{"capability.id", "practical_resonance"}, {"inputs.fields.0.value", "4"}}},
        {"intent next figure", {{"plan", R"(["next figure"])"}}, {}},
        {"plan double k", {{"plan", R"(["set k 8"])"}, {"runs", "false"}}, {{"inputs.fields.2.value", "4"}}}}},
      {"json",
       {{R"({"action": "do", "text": "open simple harmonic motion"})",
         {{"plan", R"(["open differential_equations/simple_harmonic_motion"])"}},
         {{"capability.id", "simple_harmonic_motion"}}},
        {R"({"action": "do", "text": "set k to 16"})", {{"plan", R"(["set k 16"])"}},
         {{"inputs.fields.1.symbol", "k"}, {"inputs.fields.1.value", "16"}}},
        {R"({"action": "intent", "sentence": "show the figures", "run": false})",
         {{"plan", R"(["tab figures"])"}, {"runs", "false"}}, {}},
        {R"({"action": "plan", "text": "open simple harmonic motion"})",
         {{"plan", R"(["open differential_equations/simple_harmonic_motion"])"}}, {}}}},
      // Recording a video, without ffmpeg here: its frames go into a folder.
      {"text",
       {{kOpenDamped, {}, damped},
        {"record start tour.mp4", {{"fps", "30"}}, {}},
        {"caption \"Solving the equation\" 3s"},
        {"caption Results 2s"},
        {"title Damped oscillators | how fast the motion dies away 4s"},
        {"title Results"},
        {"narrate The answer follows the inputs.", silent},
        {"say Now we change the mass.", silent},
        {"chapter Changing the mass"},
        {"zoom answer 2s"},
        {"zoom out"},
        {"highlight compute_button 1.5s"},
        {"highlight content"},
        {"record stop", {{"recording.fps", "30"}}, {}, std::nullopt, {"tour_frames/frames.txt", "tour.srt"}},
        {"record start \"my tour.mp4\" 60", {{"fps", "60"}}, {}},
        {"wait 1s", {{"video_seconds", "1.0"}}},
        {"record end", {{"recording.frames", "60"}}, {}, std::nullopt, {"my tour_frames/frames.txt"}}}},
      {"json",
       {{kOpenDampedJson, {}, damped},
        {R"({"action": "record", "file": "tour.mp4", "fps": 30})", {{"fps", "30"}}, {}},
        {R"({"action": "caption", "text": "Solving the equation", "seconds": 3})"},
        {R"({"action": "title", "title": "Damped oscillators", "subtitle": "how fast the motion dies away", )"
         R"("narrate": "Let us begin.", "chapter": false})",
         silent},
        {R"({"action": "narrate", "text": "The answer follows the inputs.", "caption": true, "block": true})", silent},
        {R"({"action": "say", "say": "Now we change the mass."})", silent},
        {R"({"action": "chapter", "title": "Changing the mass"})"},
        {R"({"action": "zoom", "region": "answer", "seconds": 2})"},
        {R"({"action": "zoom", "region": "out"})"},
        {R"({"action": "highlight", "region": "compute_button", "secs": 1.5})"},
        {R"({"action": "record", "text": "stop"})", {{"recording.fps", "30"}}, {}, std::nullopt,
         {"tour_frames/frames.txt"}},
        {R"({"action": "record start", "file": "short.mp4"})", {{"fps", "30"}}, {}},
        {R"({"action": "wait", "ms": 500})"},
        {R"({"action": "record", "text": "stop"})", {{"recording.frames", "15"}}, {}, std::nullopt,
         {"short_frames/frames.txt", "tour_frames/frames.txt", "tour.srt"}}}},
  };
}

// The lines of a control run's standard output, each read as JSON.
std::vector<JsonValue> report_lines(const std::string& out) {
  std::vector<JsonValue> replies;
  for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    replies.push_back(json_parse(out.substr(start, nl - start)).value);
  return replies;
}

// A control run on a fresh start, in a folder of its own, with no ffmpeg
// (recordings leave their frames) and no text-to-speech program.
ProcessResult fresh_control_run(const std::filesystem::path& folder, const std::string& input) {
  std::filesystem::create_directories(folder);
  ProcessOptions options = offscreen_options(folder);
  options.input = input;
  options.timeout = std::chrono::seconds(600);
  options.env["LOCALAPPDATA"] = folder.string();
  options.env["PATH"] = (folder / "no-programs").string();
  options.env["VELQOR_FFMPEG"] = std::nullopt;
  options.env["VELQOR_PIPER"] = std::nullopt;
  return run_process(build_program("velqor-differential-equations"), {"--control", "--out", folder.string()}, options);
}

ProcessResult run_example_block(const ExampleBlock& block, const std::filesystem::path& folder) {
  std::string input;
  for (const ExampleLine& l : block.lines) input += l.line + "\n";
  return fresh_control_run(folder, input);
}

// Checks each line's report of the block's run against what the block says
// of it.
void check_example_block(const ExampleBlock& block, const std::filesystem::path& folder, const ProcessResult& control) {
  EXPECT_EQ(control.exit_code, 0) << control.err;
  std::vector<JsonValue> replies = report_lines(control.out);
  size_t at = 0;
  for (const ExampleLine& l : block.lines) {
    SCOPED_TRACE(l.line);
    ASSERT_LT(at, replies.size()) << "no reply\n" << control.err;
    const JsonValue& reply = replies[at++];
    EXPECT_EQ(member_text(reply, "action").empty(), false);
    // A request that runs its plan is followed by the replies of its steps.
    const JsonValue* after = &reply;
    if (member_text(reply, "runs") == "true")
      for (size_t k = 0; k < reply.find("plan")->items().size() && at < replies.size(); ++k) after = &replies[at++];
    if (l.error) {
      EXPECT_EQ(member_text(reply, "error"), *l.error);
      continue;
    }
    EXPECT_EQ(member_text(reply, "ok"), "true") << member_text(reply, "error");
    for (const auto& [path, value] : l.reply) EXPECT_EQ(member_text(reply, path), value) << path;
    const std::string drawn = member_text(*after, "state.figures.count");
    const bool enough = !l.figures_at_least || std::atoi(drawn.c_str()) >= *l.figures_at_least;
    for (const auto& [path, value] : l.state) {
      if (!enough && (path.rfind("figures.", 0) == 0 || path.rfind("enlarged.", 0) == 0)) {
        std::cout << "[   NOTE   ] " << l.line << ": " << drawn << " figures drawn, " << path << " not checked\n";
        continue;
      }
      EXPECT_EQ(member_text(*after, "state." + path), value) << path;
    }
    for (const std::string& file : l.files) EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
  }
  EXPECT_EQ(at, replies.size()) << control.out;
}

// Every example block of README.md and docs/ runs as written on a fresh
// start and does what the text beside it says: the blocks of the text and
// the JSON form line by line in a control run of their own, the script files
// as scripts, and the shell commands of the README name programs that are
// there (run here, they would build the tree the tests run from).
TEST(Program, EveryExampleOfTheDocumentsRunsAsWritten) {
  const std::vector<ExampleBlock> examples = example_blocks();
  std::vector<bool> found(examples.size(), false);
  std::vector<DocumentBlock> scripts, courses, commands, consoles;
  for (const std::filesystem::path& document : example_documents()) {
    for (DocumentBlock& block : document_blocks(document)) {
      if (block.tag == "text" || block.tag == "json") {
        bool known = false;
        for (size_t i = 0; i < examples.size() && !known; ++i) {
          const ExampleBlock& e = examples[i];
          if (e.tag != block.tag || e.lines.size() != block.lines.size()) continue;
          known = std::equal(e.lines.begin(), e.lines.end(), block.lines.begin(),
                             [](const ExampleLine& l, const std::string& line) { return l.line == line; });
          if (known) found[i] = true;
        }
        EXPECT_TRUE(known) << block.place << ": the example block\n" << block.text << "is not run";
      } else if (block.tag.empty()) {
        // A file of its own: a course holds "lessons", a script does not.
        (json_parse(block.text).value.find("lessons") ? courses : scripts).push_back(std::move(block));
      } else if (block.tag == "console") {
        consoles.push_back(std::move(block));
      } else if (block.tag == "sh") {
        commands.push_back(std::move(block));
      } else {
        ADD_FAILURE() << block.place << ": a block tagged \"" << block.tag << "\" is not run";
      }
    }
  }
  for (size_t i = 0; i < examples.size(); ++i)
    EXPECT_TRUE(found[i]) << "no document holds the example block that begins " << examples[i].lines.front().line;

  // Each block runs on a fresh start of its own; a few run at once, the
  // long ones (those that record) first.
  TempFolder data;
  auto folder_of = [&](size_t i) { return data.path() / ("block" + std::to_string(i)); };
  std::vector<size_t> order(examples.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto records = [&](size_t i) {
    return std::any_of(examples[i].lines.begin(), examples[i].lines.end(),
                       [](const ExampleLine& l) { return l.line.find("record") != std::string::npos; });
  };
  std::stable_partition(order.begin(), order.end(), records);
  std::vector<ProcessResult> runs(examples.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (size_t k; (k = next++) < order.size();) runs[order[k]] = run_example_block(examples[order[k]], folder_of(order[k]));
    });
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE("the example block that begins " + examples[i].lines.front().line);
    check_example_block(examples[i], folder_of(i), runs[i]);
  }

  // The script files: the tour of "A script file", recording included (its
  // frames when there is no ffmpeg to encode them), and the narration
  // spoken by espeak-ng through a "command".
  const bool espeak = std::filesystem::exists("/usr/bin/espeak-ng");
  // A file of a document, written into a folder of its own and run there
  // headless on a fresh start.
  auto run_document_file = [](const std::filesystem::path& folder, const std::string& name, const std::string& text,
                              std::vector<std::string> args) {
    std::filesystem::create_directories(folder);
    write_text(folder / name, text);
    ProcessOptions o = offscreen_options(folder);
    o.timeout = std::chrono::seconds(600);
    o.env["LOCALAPPDATA"] = folder.string();
    args.push_back("--headless");
    return run_process(build_program("velqor-differential-equations"), args, o);
  };
  ASSERT_EQ(scripts.size(), 2u);
  for (size_t i = 0; i < scripts.size(); ++i) {
    const DocumentBlock& block = scripts[i];
    SCOPED_TRACE(block.place);
    const bool spoken = block.text.find("espeak-ng") != std::string::npos;
    if (spoken && !espeak) {
      std::cout << "[ SKIPPED  ] " << block.place << ": espeak-ng is not installed here\n";
      continue;
    }
    std::filesystem::path folder = data.path() / ("script" + std::to_string(i));
    ProcessResult run = run_document_file(folder, "script.json", block.text, {"--script", "script.json", "--out", "out"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<JsonValue> lines = report_lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(member_text(lines.back(), "done") + " " + member_text(lines.back(), "ok"), "true true") << run.out;
    if (spoken) {
      EXPECT_NE(run.out.find(R"("action":"narrate The damping ratio is one eighth.","ok":true,)"), std::string::npos)
          << run.out;
      EXPECT_NE(run.out.find(R"("spoken":true)"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(R"("voice":"espeak-ng")"), std::string::npos) << run.out;
    } else {
      EXPECT_TRUE(std::filesystem::exists(folder / "out" / "figures.png"));
      EXPECT_TRUE(std::filesystem::exists(folder / "out" / "tour.mp4") ||
                  std::filesystem::exists(folder / "out" / "tour_frames" / "frames.txt"));
    }
  }

  // The course of "A course file": its lesson's video and pictures, and
  // metadata that names every file of the lesson by its name there.
  ASSERT_EQ(courses.size(), 1u);
  if (!std::filesystem::exists("/usr/bin/ffmpeg")) {
    std::cout << "[ SKIPPED  ] " << courses[0].place << ": ffmpeg is not installed here\n";
  } else {
    SCOPED_TRACE(courses[0].place);
    std::filesystem::path folder = data.path() / "course";
    ProcessResult run =
        run_document_file(folder, "course.json", courses[0].text, {"--course", "course.json", "--out", "lessons"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<JsonValue> lines = report_lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(member_text(lines[0], "lesson") + " " + member_text(lines[0], "ok"), "first-look true") << run.out;
    EXPECT_EQ(member_text(lines[1], "done") + " " + member_text(lines[1], "ok"), "true true") << run.out;
    const std::filesystem::path lesson = folder / "lessons" / "first-look";
    for (const char* file : {"first-look.mp4", "first-look.thumbnail.png", "first-look.contact.png", "first-look.srt"})
      EXPECT_TRUE(std::filesystem::exists(lesson / file)) << file;
    JsonValue metadata = json_parse(read_text(lesson / "first-look.metadata.json")).value;
    EXPECT_EQ(member_text(metadata, "title"), "A first look at damping");
    EXPECT_EQ(member_text(metadata, "files.narration_script"), "first-look.narration.txt");
    EXPECT_EQ(member_text(metadata, "narration.script"), "first-look.narration.txt");
  }

  // The tools' examples of the README: each command's line goes to the
  // tool, which answers with the lines written under it.
  ASSERT_EQ(consoles.size(), 4u);
  const std::regex command(R"(\$ echo '(.*)' \| build/bin/(vq-[a-z]+))");
  for (const DocumentBlock& block : consoles) {
    SCOPED_TRACE(block.place);
    std::smatch m;
    ASSERT_FALSE(block.lines.empty());
    ASSERT_TRUE(std::regex_match(block.lines[0], m, command)) << block.lines[0];
    std::string expected;
    for (size_t i = 1; i < block.lines.size(); ++i) expected += block.lines[i] + "\n";
    ProcessOptions o;
    o.input = m[1].str() + "\n";
    ProcessResult run = run_process(build_program(m[2].str()), {}, o);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }

  // What the README says vq-formula answers a formula typed as text.
  {
    ProcessOptions o;
    o.input = "x = 1\n";
    ProcessResult text = run_process(build_program("vq-formula"), {}, o);
    const std::string error = member_text(json_parse(text.out).value, "error");
    std::string readme = read_text(kRepository / "README.md");
    std::replace(readme.begin(), readme.end(), '\n', ' ');
    EXPECT_NE(readme.find("`" + error + "`"), std::string::npos) << error;
  }

  // The shell commands of the README: its two commands, and the benchmarks
  // of this build when it has them.
  std::string command_lines;
  for (const DocumentBlock& block : commands) command_lines += block.text;
  EXPECT_EQ(command_lines,
            "./run.sh [arguments]   # installs what is missing, builds the program, runs it with the arguments\n"
            "./test.sh              # installs what is missing, builds everything, runs every test\n"
            "./test.sh                       # builds them too\n"
            "for b in build/bench/*_bench; do \"$b\"; done\n");
  for (const char* program : {"run.sh", "test.sh"})
    EXPECT_EQ(::access((kRepository / program).c_str(), X_OK), 0) << program;
  const std::filesystem::path bench = build_program("x").parent_path().parent_path() / "bench";
  if (std::filesystem::exists(bench)) {
    size_t benchmarks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(bench))
      if (entry.path().filename().string().ends_with("_bench")) {
        ++benchmarks;
        EXPECT_EQ(::access(entry.path().c_str(), X_OK), 0) << entry.path();
      }
    EXPECT_GT(benchmarks, 0u);
  }

  // The request of its introduction, from the command line.
  ProcessResult request =
      run_program(data, {"--do", "open the damped oscillator and set m to 4", "--headless"}, offscreen_options(data.path()));
  EXPECT_EQ(request.exit_code, 0) << request.err;
  EXPECT_NE(request.out.find(R"("plan":["open differential_equations/practical_resonance","set m 4"],"runs":true)"),
            std::string::npos)
      << request.out;
  EXPECT_NE(request.out.find(R"({"done":true,"step":3,"ok":true})"), std::string::npos) << request.out;
}

// What the reference says in its text beside the examples: the steps that
// need a capability open say so on the home page, a region that is not on
// screen is answered with the nearest that are, the video steps succeed
// with a note without a recording, a recording stopped before its first
// frame fails and leaves nothing, and quit and exit each end a run.
TEST(Program, TheAutomationReferenceSaysWhatEachStepNeeds) {
  // The text with its line breaks as spaces: a sentence may run over two lines.
  std::string reference = read_text(kRepository / "docs" / "DESKTOP_AUTOMATION.md");
  std::replace(reference.begin(), reference.end(), '\n', ' ');
  const std::vector<ExampleLine> claims = {
      {"plan double k", {}, {}, "no capability is open, so there is no input \"k\" (open one first)"},
      {"tab figures", {}, {}, kNoCapability},
      {"scroll answer down", {}, {}, "the answer region is not on screen"},
      {"screenshot x.png contnet", {}, {},
       "no region \"contnet\" on screen: give x,y,w,h in pixels or a region's name (nearest on screen: content, model, "
       "home_button, model_header, theme_button)"},
      {"screenshot a.txt", {}, {}, "screenshot \"a.txt\": pictures are written as PNG or BMP: name it .png or .bmp"},
      {"caption Results 2s", {{"note", kNotRecording}}},
      {"title Results", {{"note", kNotRecording}}},
      {"narrate The answer follows the inputs.", {{"note", kNotRecording}}},
      {"chapter Changing the mass", {{"note", kNotRecording}}},
      {"zoom answer 2s", {{"note", kNotRecording}}},
      {"highlight content", {{"note", kNotRecording}}},
      {"record start v.mp4", {{"fps", "30"}}},
      {"record stop", {}, {}, kNoFrame},
  };
  for (const ExampleLine& claim : claims) {
    if (!claim.error) continue;
    EXPECT_NE(reference.find("`" + *claim.error + "`"), std::string::npos) << "the reference does not say " << *claim.error;
  }
  EXPECT_NE(reference.find("`\"note\"` and change nothing"), std::string::npos);
  TempFolder data;
  // A misspelt option of the command line, as its introduction says.
  const std::string misspelt = "unknown option --scrpt (the nearest is --script; --help lists them all)";
  EXPECT_NE(reference.find("`" + misspelt + "`"), std::string::npos);
  EXPECT_EQ(run_program(data, {"--scrpt", "tour.json"}).err, misspelt + "\n");
  const std::filesystem::path folder = data.path() / "claims";
  const ExampleBlock block{"text", claims};
  check_example_block(block, folder, run_example_block(block, folder));
  // The recording of no frame left no video, no frames folder and no
  // staging folder.
  for (const std::string& name : testing::entry_names(folder)) EXPECT_FALSE(name.starts_with("v")) << name;

  // quit and exit each end a control run.
  for (const char* end : {"quit", "exit"}) {
    ProcessResult ended = fresh_control_run(data.path() / end, std::string(end) + "\nhome\n");
    EXPECT_EQ(ended.exit_code, 0) << end << ": " << ended.err;
    std::vector<JsonValue> lines = report_lines(ended.out);
    ASSERT_EQ(lines.size(), 1u) << end << ": " << ended.out;
    EXPECT_EQ(member_text(lines[0], "action"), "quit") << end;
  }
}

// scripts/install-deps.sh among stand-ins for the system's programs, two
// packages missing (one never installed, one removed with its settings
// kept) and one held at its version, which is there: it installs the missing
// ones as root, through sudo otherwise, and with neither it names them and
// the command that installs them, and fails (it never stops at a command that
// is not there).
TEST(Program, TheSetUpScriptSaysWhatItCannotInstall) {
  TempFolder dir;
  const std::filesystem::path bin = dir.path() / "bin", calls = dir.path() / "calls";
  testing::write_script(bin / "dpkg-query",
                        "case \"$3\" in\n"
                        "  wordnet-base) exit 1;;\n"
                        "  ffmpeg) printf 'deinstall ok config-files';;\n"
                        "  g++) printf 'hold ok installed';;\n"
                        "  *) printf 'install ok installed';;\n"
                        "esac\n");
  testing::write_script(bin / "apt-get", "echo \"apt-get $*\" >>'" + calls.string() + "'\n");
  const std::string installs = "apt-get update -qq\napt-get install -y -qq --no-install-recommends ffmpeg wordnet-base\n";
  struct Case {
    const char* label;
    const char* uid;
    bool sudo;
    int code;
    std::string out, err, calls;
  };
  const Case cases[] = {
      {"root", "0", false, 0, "installing: ffmpeg wordnet-base\n", "", installs},
      {"a user with sudo", "1000", true, 0, "installing: ffmpeg wordnet-base\n", "",
       "sudo apt-get\napt-get update -qq\nsudo apt-get\napt-get install -y -qq --no-install-recommends ffmpeg "
       "wordnet-base\n"},
      {"a user without sudo", "1000", false, 1, "",
       "install-deps.sh: these Debian packages are missing: ffmpeg wordnet-base\n"
       "install-deps.sh: install them as root (there is no sudo here), then run this again:\n"
       "  apt-get update && apt-get install --no-install-recommends ffmpeg wordnet-base\n",
       ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(calls);
    std::filesystem::remove(bin / "sudo");
    testing::write_script(bin / "id", std::string("echo ") + c.uid + "\n");
    if (c.sudo) testing::write_script(bin / "sudo", "echo \"sudo $1\" >>'" + calls.string() + "'\nexec \"$@\"\n");
    ProcessOptions o;
    o.env["PATH"] = bin.string();  // nothing of the system's but bash itself
    ProcessResult run = run_process("/bin/bash", {(kRepository / "scripts" / "install-deps.sh").string()}, o);
    EXPECT_EQ(run.exit_code, c.code) << c.label << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.label;
    EXPECT_EQ(run.err, c.err) << c.label;
    EXPECT_EQ(std::filesystem::exists(calls) ? read_text(calls) : "", c.calls) << c.label;
  }
}

// Every program of the build that carries the word table made from WordNet
// (the table's bytes are in its file) is one that NOTICES.md names as
// carrying it, and no other is named; each credits WordNet in its --version
// with the program's own line.
TEST(Program, EveryProgramThatCarriesTheWordTableCreditsWordNet) {
  const std::filesystem::path bin = build_program("x").parent_path();
  const std::filesystem::path table = bin.parent_path() / "vq-engine" / "generated" / "lexicon.bin";
  if (!std::filesystem::exists(table)) GTEST_SKIP() << table << " is not in this build";
  const std::string head = read_text(table).substr(0, 256);
  ASSERT_EQ(head.size(), 256u);
  // The sentence of the notices that names the programs carrying it.
  const std::string notices = read_text(kRepository / "NOTICES.md");
  const size_t from = notices.find("carry a table made from WordNet:");
  ASSERT_NE(from, std::string::npos);
  std::string sentence = notices.substr(from, notices.find(". ", from) - from);
  std::set<std::string> named;
  const std::regex quoted("`([^`]+)`");
  for (std::sregex_iterator it(sentence.begin(), sentence.end(), quoted), end; it != end; ++it) named.insert((*it)[1]);
  TempFolder data;
  const std::string version = run_program(data, {"--version"}).out;
  const size_t words = version.find("\nWords: ");
  ASSERT_NE(words, std::string::npos) << version;
  const std::string credit = version.substr(words + 1);
  std::set<std::string> carriers;
  for (const auto& entry : std::filesystem::directory_iterator(bin)) {
    if (read_text(entry.path()).find(head) == std::string::npos) continue;
    const std::string name = entry.path().filename().string();
    carriers.insert(name);
    ProcessResult run = run_process(entry.path(), {"--version"});
    EXPECT_EQ(run.exit_code, 0) << name;
    EXPECT_TRUE(run.out.ends_with("\n" + credit)) << name << ": " << run.out;
  }
  EXPECT_EQ(carriers, named) << sentence;
  EXPECT_TRUE(carriers.count("vq-ask"));
}

// The notices beside the README hold WordNet's licence as the package that
// the word table is made from states it, and the README names them.
TEST(Program, TheNoticesHoldWordNetsLicence) {
  const std::string notices = read_text(kRepository / "NOTICES.md");
  EXPECT_NE(read_text(kRepository / "README.md").find("`NOTICES.md`"), std::string::npos);
  const std::filesystem::path copyright = "/usr/share/doc/wordnet-base/copyright";
  if (!std::filesystem::exists(copyright)) GTEST_SKIP() << "wordnet-base is not installed here";
  // The licence of the package's copyright file, its lines without the
  // one space they are indented by ("." for an empty line).
  std::string licence, text = read_text(copyright);
  bool in_licence = false;
  for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = text.substr(start, nl - start);
    if (line.starts_with("License: WordNet")) {
      in_licence = true;
      continue;
    }
    if (!in_licence) continue;
    if (!line.starts_with(" ")) break;
    licence += (line == " ." ? "" : line.substr(1)) + "\n";
  }
  ASSERT_NE(licence.find("WordNet 3.0 Copyright 2006 by Princeton University.  All rights reserved."), std::string::npos)
      << licence;
  EXPECT_NE(notices.find("```text\n" + licence + "```\n"), std::string::npos) << licence;
}

}  // namespace program_test
}  // namespace vq
