// The course runner: lesson keys, lesson scripts, one lesson's child run and
// the course over canned child programs and a stand-in ffmpeg.
#include "course/course.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "base/numtext.h"
#include "base/unicode.h"
#include "course/picture.h"
#include "record/finish.h"
#include "record/frame.h"
#include "shell/console.h"
#include "support/disk.h"
#include "support/record_support.h"
#include "support/user_files.h"

namespace vq {
namespace course_test {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::write_script;
using testing::write_text;

JsonValue parse(const std::string& text) {
  JsonParseResult parsed = json_parse(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error() << " in " << text;
  return parsed.value;
}

std::string compact(const JsonValue& v) { return json_write(v).text; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LessonKey, Forms) {
  struct Case {
    std::string text, key;
  } cases[] = {
      {" Intro to ODEs! ", "intro-to-odes"},
      {"Part_2 / Step B", "part_2-step-b"},
      {"\xc3\x9cn\xc3\xaf" "code", "n-code"},
      {"***", "lesson"},
      {"", "lesson"},
      {"\xe2\x80\x83" "A--b  \t", "a-b"},  // an em space is white space too
      {"intro!", "intro"},
  };
  for (const Case& c : cases) EXPECT_EQ(lesson_key(c.text), c.key) << c.text;
}

TEST(LessonScript, MergeObjects) {
  EXPECT_EQ(compact(merge_objects(parse(R"({"a":1,"b":{"x":1}})"), parse(R"({"b":{"y":2},"c":3,"a":4})"))),
            R"({"a":4,"b":{"y":2},"c":3})");
  EXPECT_EQ(compact(merge_objects(parse(R"("file.mp4")"), parse(R"({"fps":30})"))), R"({"fps":30})");
  EXPECT_EQ(compact(merge_objects(parse(R"({"fps":30})"), parse("[1]"))), R"({"fps":30})");
}

// A course folder C holding the script files; the out folder O.
struct ScriptFixture {
  TempFolder dir;
  CourseFolders folders{dir.path() / "C", dir.path() / "O"};
  ScriptFixture() {
    std::filesystem::create_directories(folders.course / "s");
    write_text(folders.course / "s" / "list.json", R"([{"action": "home"}])");
    write_text(folders.course / "s" / "object.json",
               R"({"steps": [{"action": "ask", "question": "why"}], "theme": "light",
                   "record": {"fps": 30, "file": "mine.mp4"},
                   "narration": {"voice": "w.onnx", "pad": 0.5}})");
    write_text(folders.course / "s" / "bad.json", "{\"steps\": [1,]}");
    write_text(folders.course / "s" / "nosteps.json", R"({"theme": "dark"})");
    write_text(folders.course / "s" / "empty.json", R"(["# to do"])");
    write_text(folders.course / "s" / "marked.json", "\xEF\xBB\xBF" R"([{"action": "home"}])");
    write_text(folders.course / "s" / "broken.json", R"(["home", "fly away"])");
    // ["home"] as an editor saves it in UTF-16, with its byte order mark.
    write_text(folders.course / "s" / "wide.json", std::string("\xFF\xFE[\0\"\0h\0o\0m\0e\0\"\0]\0", 18));
  }
  std::string c(const std::string& rest) const { return (folders.course / rest).string(); }
};

TEST(LessonScript, BuiltFromTheScriptAndTheDefaults) {
  ScriptFixture f;
  JsonValue course = parse(R"({"defaults": {"size": "800x600", "theme": "dark", "scale": 1.25,
                                            "record": {"fps": 24, "pointer": true},
                                            "narration": {"voice": "v.onnx", "piper": "/opt/piper", "pad": 0.2}}})");
  std::string cache = (f.folders.out / "tts-cache").string();
  struct Case {
    const char* label;
    std::string lesson;
    std::string script;
  } cases[] = {
      {"a plain list of steps", R"({"id": "One", "script": "s/list.json"})",
       R"({"size":"800x600","theme":"dark","scale":1.25,"record":{"fps":24,"pointer":true,"file":"one.mp4"},)"
       R"("narration":{"voice":")" + f.c("v.onnx") + R"(","piper":"/opt/piper","pad":0.2,"cache":")" + cache +
           R"("},"steps":[{"action":"home"}]})"},
      // The file wins over inline steps; its record and narration overlay
      // the defaults', its paths taken from its own folder.
      {"a script object", R"({"id": "Two", "script": "s/object.json", "steps": [{"action": "quit"}]})",
       R"({"size":"800x600","theme":"light","scale":1.25,"record":{"fps":30,"pointer":true,"file":"two.mp4"},)"
       R"("narration":{"voice":")" + f.c("s/w.onnx") + R"(","piper":"/opt/piper","pad":0.5,"cache":")" + cache +
           R"("},"steps":[{"action":"ask","question":"why"}]})"},
      {"inline steps", R"({"id": "Three", "steps": [{"action": "quit"}], "theme": "ignored"})",
       R"({"size":"800x600","theme":"dark","scale":1.25,"record":{"fps":24,"pointer":true,"file":"three.mp4"},)"
       R"("narration":{"voice":")" + f.c("v.onnx") + R"(","piper":"/opt/piper","pad":0.2,"cache":")" + cache +
           R"("},"steps":[{"action":"quit"}]})"},
  };
  for (const Case& c : cases) {
    BasicResult<LessonScript, std::string> built = lesson_script(course, parse(c.lesson), f.folders);
    ASSERT_TRUE(built.ok()) << c.label << ": " << built.error();
    EXPECT_EQ(compact(built->script), c.script) << c.label;
  }
  // A script file saved with a byte order mark reads as without it.
  BasicResult<LessonScript, std::string> marked =
      lesson_script(course, parse(R"({"id": "One", "script": "s/marked.json"})"), f.folders);
  ASSERT_TRUE(marked.ok()) << marked.error();
  EXPECT_EQ(compact(marked->script), cases[0].script);
  // A cache of the course's own is kept, from the course folder; a record
  // given as a file name adds nothing.
  JsonValue own_cache = parse(R"({"defaults": {"record": "x.mp4", "narration": {"cache": "speech"}}})");
  EXPECT_EQ(compact(lesson_script(own_cache, parse(R"({"id": "A", "steps": ["home"]})"), f.folders)->script),
            R"({"record":{"file":"a.mp4"},"narration":{"cache":")" + f.c("speech") + R"("},"steps":["home"]})");
  // An out folder whose name is not UTF-8 cannot stand in the script, which
  // names the shared cache from the lesson folder instead.
  CourseFolders latin1{f.folders.course, f.folders.out / "caf\xe9"};
  BasicResult<LessonScript, std::string> named =
      lesson_script(parse("{}"), parse(R"({"id": "A", "steps": ["home"]})"), latin1);
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ(compact(named->script), R"({"record":{"file":"a.mp4"},"narration":{"cache":"../tts-cache"},"steps":["home"]})");
}

TEST(LessonScript, Errors) {
  ScriptFixture f;
  JsonValue course = parse("{}");
  struct Case {
    std::string lesson, error;
  } cases[] = {
      {R"({"steps": []})", "a lesson has no \"id\""},
      {R"({"id": 7, "steps": []})", "a lesson has no \"id\""},
      {R"({"id": "K", "script": 1, "steps": {}})", "lesson k: give \"script\" (a file) or \"steps\" (a list)"},
      {R"({"id": "K", "script": "s/none.json"})",
       "lesson k: could not read " + f.c("s/none.json") + ": No such file or directory"},
      {R"({"id": "K", "script": "s"})", "lesson k: could not read " + f.c("s") + ": Is a directory"},
      {R"({"id": "K", "script": "s/bad.json"})",
       "lesson k: " + f.c("s/bad.json") + ": " + json_parse("{\"steps\": [1,]}").error()},
      {R"({"id": "K", "script": "s/nosteps.json"})", "lesson k: the script has no \"steps\""},
      // Without a step the child run would record nothing at all.
      {R"({"id": "K", "steps": []})", "lesson k: the lesson has no steps"},
      {R"({"id": "K", "steps": ["# later", "  #"]})", "lesson k: the lesson has no steps"},
      {R"({"id": "K", "script": "s/empty.json"})", "lesson k: the lesson has no steps"},
      {R"({"id": "K", "script": "/dev/zero"})", "lesson k: could not read /dev/zero: the file is larger than 256 MiB"},
      // A step the lesson's run could not take is named in the user's file,
      // not in the script written for the run.
      {R"({"id": "K", "script": "s/broken.json"})",
       "lesson k: " + f.c("s/broken.json") +
           ": step 2: unknown action \"fly away\" (docs/DESKTOP_AUTOMATION.md lists them)"},
      {R"({"id": "K", "steps": ["home", {"action": "wait", "ms": 600001}]})", "lesson k: step 2: wait at most 600000 ms"},
      {R"({"id": "K", "script": "s/wide.json"})",
       "lesson k: " + f.c("s/wide.json") + ": the script is not UTF-8 text (save it as UTF-8)"},
  };
  for (const Case& c : cases) EXPECT_EQ(lesson_script(course, parse(c.lesson), f.folders).error(), c.error) << c.lesson;
}

TEST(LessonScript, ThumbnailSeconds) {
  struct Case {
    std::string lesson;
    double video, at;
  } cases[] = {
      {R"({"thumbnail": {"at": 999}})", 60, 59.9}, {R"({"thumbnail": {"at": -5}})", 60, 0},
      {R"({})", 60, 24},                           {R"({"thumbnail": {"at": "3"}})", 60, 24},
      {R"({"thumbnail": {"at": 5}})", 0, 0},       {R"({"thumbnail": 5})", 10, 4},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(thumbnail_seconds(parse(c.lesson), c.video), c.at) << c.lesson;
}

// A stand-in child that notes its arguments, prints the lines and exits with
// the code; and a stand-in ffmpeg that notes its arguments and copies a small
// picture to the file it is asked to write.
struct LessonFixture {
  TempFolder dir;
  std::filesystem::path child = dir.path() / "bin" / "child";
  std::filesystem::path ffmpeg = dir.path() / "bin" / "ffmpeg";
  std::filesystem::path ffmpeg_log = dir.path() / "ffmpeg.txt";
  LessonRunner runner{{dir.path() / "course", dir.path() / "out"}, true, child};
  ScopedEnv ffmpeg_env{"VELQOR_FFMPEG", ffmpeg.string()};

  LessonFixture() {
    std::filesystem::create_directories(runner.folders.course);
    std::filesystem::create_directories(runner.folders.out);
    EXPECT_TRUE(write_picture(dir.path() / "frame.png", testing::solid_picture(4, 4, 200, 10, 10)).ok());
    write_script(ffmpeg, "for a; do last=${a#file:}; done\necho \"$*\" >> '" + ffmpeg_log.string() + "'\ncp '" +
                             (dir.path() / "frame.png").string() + "' \"$last\"\n");
    canned({}, 0);
  }
  // Lines may use $KEY (the lesson folder's name) and $OUT (the lesson
  // folder, reached through the descriptor the run is given).
  // A negative code ends the child by that signal.
  void canned(const std::vector<std::string>& lines, int code) {
    std::string body = "PATH=/usr/bin:/bin\nOUT=$4\nKEY=$(basename \"$(readlink \"$OUT\")\")\nprintf '%s\\n' \"$@\" > '" +
                       (dir.path() / "args.txt").string() + "'\nreadlink \"$(dirname \"$2\")\" > '" +
                       (dir.path() / "script_folder.txt").string() + "'\nreadlink \"$OUT\" > '" +
                       (dir.path() / "out_folder.txt").string() + "'\n";
    for (const std::string& line : lines) body += "printf '%s\\n' \"" + line + "\"\n";
    body += code < 0 ? "kill -" + std::to_string(-code) + " $$\n" : "exit " + std::to_string(code) + "\n";
    write_script(child, body);
  }
  std::filesystem::path log(const std::string& key) const { return runner.folders.out / key / (key + ".log.jsonl"); }
};

const char* kRecording =
    R"({\"action\":\"record stop\",\"ok\":true,\"recording\":{\"file\":\"$KEY.mp4\",\"frames\":30,\"fps\":30,)"
    R"(\"seconds\":1.0,\"digest\":\"ab\",\"narration\":{\"spoken\":2},\"audio\":{\"loudness_lufs\":-16.0}}})";

TEST(RunLesson, ASuccessfulRun) {
  LessonFixture f;
  f.canned({R"({\"step\":1,\"action\":\"home\",\"ok\":true})", kRecording, R"({\"done\":true,\"step\":1,\"ok\":true})"},
           0);
  JsonValue course = parse(R"({"course": "ODEs"})");
  JsonValue lesson = parse(R"({"id": "Intro", "steps": [{"action": "home"}]})");
  BasicResult<JsonValue, std::string> summary = run_lesson(course, lesson, 2, 7, f.runner);
  ASSERT_TRUE(summary.ok()) << summary.error();
  std::string render = compact(*summary->find("render_seconds"));
  EXPECT_EQ(compact(*summary), R"({"id":"intro","title":"intro","seconds":1.0,"metadata":"intro/intro.metadata.json",)"
                               R"("chapters_youtube_ok":false,"spoken":2,"loudness_lufs":-16.0,"digest":"ab",)"
                               R"("render_seconds":)" + render + "}");
  std::filesystem::path folder = f.runner.folders.out / "intro";
  // The run reads its script where the lesson's new files are made, through
  // the descriptor of their staging folder, which it is given; the script
  // takes its name with them.
  std::string args = read_text(f.dir.path() / "args.txt");
  std::smatch script;
  ASSERT_TRUE(std::regex_match(
      args, script,
      std::regex("--script\n/proc/self/fd/[0-9]+/intro\\.script\\.json\n--out\n(/proc/self/fd/[0-9]+)\n--headless\n")))
      << args;
  std::string staging = read_text(f.dir.path() / "script_folder.txt");
  EXPECT_TRUE(std::regex_match(staging, std::regex(std::regex_replace((folder / "intro.mp4").string(),
                                                                      std::regex("[.]"), "\\.") +
                                                   "\\.part-[A-Za-z0-9]{6}\n")))
      << staging;
  // The lesson folder too: through the descriptor the lesson holds it by.
  EXPECT_EQ(read_text(f.dir.path() / "out_folder.txt"), folder.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(staging.substr(0, staging.size() - 1)));
  EXPECT_TRUE(std::filesystem::exists(folder / "intro.script.json"));
  JsonValue metadata = parse(read_text(folder / "intro.metadata.json"));
  EXPECT_EQ(compact(*metadata.find("lesson")), "2");
  EXPECT_EQ(compact(*metadata.find("of")), "7");
  EXPECT_TRUE(std::filesystem::exists(folder / "intro.thumbnail.png"));
  EXPECT_TRUE(std::filesystem::exists(folder / "intro.contact.png"));
  // No frame is asked for after the video's last one, which starts at 0.966 s.
  // A video the run did not hand over is read in the lesson folder, through
  // the descriptor the lesson holds it by.
  std::string calls = read_text(f.ffmpeg_log);
  EXPECT_TRUE(std::regex_search(calls, std::regex("-ss 0\\.400 -i file:/proc/self/fd/[0-9]+/intro\\.mp4 "))) << calls;
  EXPECT_TRUE(contains(calls, "-ss 0.966 ")) << calls;
  EXPECT_FALSE(contains(calls, "-ss 0.979 ")) << calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 25);
  // Without --headless the child shows its window.
  LessonRunner visible = f.runner;
  visible.headless = false;
  ASSERT_TRUE(run_lesson(course, lesson, 2, 7, visible).ok());
  EXPECT_FALSE(contains(read_text(f.dir.path() / "args.txt"), "--headless"));
}

TEST(RunLesson, TheChildsReportsJudgeTheRun) {
  LessonFixture f;
  JsonValue course = parse("{}");
  JsonValue lesson = parse(R"({"id": "K", "steps": ["home"]})");
  std::string log = f.log("k").string();
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    int code;
    std::string error;
  } cases[] = {
      {"a failed step, though the recording finished",
       {R"({\"step\":3,\"action\":\"home\",\"ok\":true})",
        R"({\"step\":4,\"action\":\"open ode/x\",\"ok\":false,\"error\":\"no such capability\"})",
        R"({\"step\":5,\"action\":\"home\",\"ok\":false,\"error\":\"later\"})", kRecording},
       0,
       "lesson k: step 4: open ode/x (no such capability); the log is " + log},
      {"a failed line without its fields", {R"({\"ok\":false})", kRecording}, 0, "lesson k: step null:  (); the log is " + log},
      {"no recording", {R"({\"done\":true,\"step\":0,\"ok\":true})"}, 0,
       "lesson k: the script did not finish (exit code: 0); the log is " + log},
      {"a recording without frames", {R"({\"recording\":{\"seconds\":1}})"}, 0,
       "lesson k: the script did not finish (exit code: 0); the log is " + log},
      {"a failing exit", {kRecording}, 3, "lesson k: the script did not finish (exit code: 3); the log is " + log},
      // The done line names no step: the run was ended by a signal after its
      // last step (its recording finished well).
      {"a signal after the last step",
       {R"({\"step\":1,\"action\":\"home\",\"ok\":true})", kRecording, R"({\"done\":true,\"step\":2,\"ok\":false})"},
       -SIGTERM,
       "lesson k: the script did not finish (signal: 15 (SIGTERM)); the log is " + log},
  };
  for (const Case& c : cases) {
    f.canned(c.lines, c.code);
    EXPECT_EQ(run_lesson(course, lesson, 1, 1, f.runner).error(), c.error) << c.label;
  }
  EXPECT_FALSE(std::filesystem::exists(f.ffmpeg_log));
}

TEST(RunLesson, EveryLineIsLoggedAndOnlyReportsCount) {
  LessonFixture f;
  // Stray text, CRLF line ends and a last line without its end.
  write_script(f.child, "PATH=/usr/bin:/bin\nKEY=$(basename \"$(readlink \"$4\")\")\n"
                        "printf 'stray text {\\r\\n'\n"
                        "printf '{\"step\":1,\"action\":\"home\",\"ok\":true}\\r\\n'\n"
                        "printf '%s' \"" + std::string(kRecording) + "\"\n");
  BasicResult<JsonValue, std::string> summary = run_lesson(parse("{}"), parse(R"({"id": "K", "steps": ["home"]})"), 1, 1, f.runner);
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_EQ(compact(*summary->find("digest")), "\"ab\"");
  std::string log = read_text(f.log("k"));
  const std::string first = "stray text {\n{\"step\":1,\"action\":\"home\",\"ok\":true}\n";
  EXPECT_EQ(log.substr(0, first.size()), first);
  EXPECT_TRUE(contains(log, "\"file\":\"k.mp4\"")) << log;
  EXPECT_EQ(log.back(), '\n');
  EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST(RunLesson, NoChildWithoutItsLog) {
  LessonFixture f;
  write_script(f.child, "touch '" + (f.dir.path() / "ran").string() + "'\n");
  std::filesystem::create_directories(f.log("k"));
  EXPECT_EQ(run_lesson(parse("{}"), parse(R"({"id": "K", "steps": ["home"]})"), 1, 1, f.runner).error(),
            "could not write " + f.log("k").string() + ": Is a directory");
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "ran"));
}

TEST(RunLesson, FailuresAroundTheChild) {
  LessonFixture f;
  JsonValue course = parse("{}");
  JsonValue lesson = parse(R"({"id": "K", "steps": ["home"]})");
  f.canned({kRecording}, 0);
  {
    ScopedEnv no_named("VELQOR_FFMPEG", std::nullopt);
    ScopedEnv no_path("PATH", (f.dir.path() / "empty").string());
    EXPECT_EQ(run_lesson(course, lesson, 1, 1, f.runner).error(),
              "ffmpeg is needed for a course (thumbnails, contact sheets)");
  }
  write_script(f.ffmpeg, "echo 'first\nbad seek' >&2\nexit 1\n");
  EXPECT_EQ(run_lesson(course, lesson, 1, 1, f.runner).error(), "ffmpeg failed: bad seek");
  LessonRunner missing = f.runner;
  missing.program = f.dir.path() / "no-such-program";
  EXPECT_EQ(run_lesson(course, lesson, 1, 1, missing).error(),
            "could not run the lesson's script: No such file or directory");
  write_text(f.runner.folders.out / "blocked", "");
  EXPECT_EQ(run_lesson(course, parse(R"({"id": "blocked", "steps": ["home"]})"), 1, 1, f.runner).error(),
            "could not make " + (f.runner.folders.out / "blocked").string() + ": Not a directory");
}

// A lesson's new files (its script and log, the video and side files its
// run hands over, its pictures, its metadata) take their names together,
// once all are made: a lesson that fails on the way leaves the lesson folder
// as it was, the earlier video's script and log too, and names where its
// new files are; one that ends well
// replaces the earlier lesson's files, removes the side files that the
// earlier recording wrote and the new one does not, and leaves every file
// of the user's (at the names ffmpeg's frames once had, at a side file's
// name) byte for byte as it was.
TEST(RunLesson, ALessonsNewFilesTakeTheirNamesTogether) {
  LessonFixture f;
  const std::filesystem::path folder = f.runner.folders.out / "intro";
  std::filesystem::create_directories(folder);
  // The earlier lesson: a recording with subtitles, and its pictures.
  {
    ScopedEnv real_ffmpeg("VELQOR_FFMPEG", std::nullopt);
    VideoWriterOptions options;
    options.output = folder / "intro.mp4";
    options.fps = 2;
    PixelMap picture = testing::solid_picture(64, 48, 1, 2, 3);
    BasicResult<Recorder, std::string> earlier = start_video_writer(options, view_of(picture));
    ASSERT_TRUE(earlier.ok()) << earlier.error();
    earlier->caption_cues.push_back({0, 2, "earlier words"});
    ASSERT_TRUE(record_hold_ms(*earlier, 2000).ok());
    ASSERT_TRUE(finish_recording(std::move(earlier).value()).ok());
  }
  for (const char* name :
       {"intro.thumbnail.png", "intro.contact.png", "intro.metadata.json", "intro.script.json", "intro.log.jsonl"})
    write_text(folder / name, std::string("earlier ") + name);
  // The user's files.
  for (const char* name : {"thumb-frame.png", "sheet01.png", "intro.chapters.txt"}) write_text(folder / name, "mine");
  std::map<std::string, testing::EntryState> before;
  for (const std::string& name : testing::entry_names(folder)) before[name] = testing::entry_state(folder / name);

  // The lesson's run hands its video and a narration script over.
  write_script(f.child, "PATH=/usr/bin:/bin\nKEY=$(basename \"$(readlink \"$4\")\")\n"
                        "printf 'new video' > \"$VELQOR_LESSON_STAGING/$KEY.mp4\"\n"
                        "printf 'new script' > \"$VELQOR_LESSON_STAGING/$KEY.narration.txt\"\n"
                        "printf '%s\\n' \"" + std::string(kRecording) + "\"\n");
  JsonValue course = parse("{}");
  JsonValue lesson = parse(R"({"id": "Intro", "steps": ["home"]})");
  std::string ffmpeg_that_works = read_text(f.ffmpeg);
  write_script(f.ffmpeg, "echo 'No space left on device' >&2\nexit 1\n");
  BasicResult<JsonValue, std::string> failed = run_lesson(course, lesson, 1, 1, f.runner);
  ASSERT_FALSE(failed.ok());
  std::optional<std::filesystem::path> kept = testing::staged_beside(folder / "intro.mp4");
  ASSERT_TRUE(kept);
  EXPECT_EQ(failed.error(), "ffmpeg failed: No space left on device; its new files are kept in " + kept->string());
  EXPECT_EQ(testing::entry_names(*kept), (std::vector<std::string>{"intro.log.jsonl", "intro.mp4",
                                                                    "intro.narration.txt", "intro.script.json"}));
  for (const auto& [name, state] : before) EXPECT_EQ(testing::entry_state(folder / name), state) << name;

  write_script(f.ffmpeg, ffmpeg_that_works.substr(ffmpeg_that_works.find('\n') + 1));
  std::filesystem::rename(*kept, f.dir.path() / "kept");  // the user's now; out of the way
  BasicResult<JsonValue, std::string> done = run_lesson(course, lesson, 1, 1, f.runner);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_text(folder / "intro.mp4"), "new video");
  EXPECT_EQ(read_text(folder / "intro.narration.txt"), "new script");
  EXPECT_TRUE(testing::load_png(folder / "intro.thumbnail.png"));
  EXPECT_TRUE(testing::load_png(folder / "intro.contact.png"));
  for (const char* name : {"thumb-frame.png", "sheet01.png", "intro.chapters.txt"})
    EXPECT_EQ(testing::entry_state(folder / name), before[name]) << name;
  EXPECT_EQ(testing::entry_names(folder),
            (std::vector<std::string>{"intro.chapters.txt", "intro.contact.png", "intro.log.jsonl",
                                      "intro.metadata.json", "intro.mp4", "intro.narration.txt", "intro.script.json",
                                      "intro.thumbnail.png", "sheet01.png", "thumb-frame.png"}));
  JsonValue metadata = parse(read_text(folder / "intro.metadata.json"));
  EXPECT_EQ(compact(*metadata.find("files")),
            R"({"video":"intro.mp4","subtitles_srt":null,"subtitles_vtt":null,"chapters":"intro.chapters.txt",)"
            R"("narration_script":"intro.narration.txt","thumbnail":"intro.thumbnail.png",)"
            R"("contact_sheet":"intro.contact.png","script":"intro.script.json","log":"intro.log.jsonl"})");
  EXPECT_EQ(compact(*metadata.find("thumbnail_bytes")),
            std::to_string(std::filesystem::file_size(folder / "intro.thumbnail.png")));
}

// What a course run printed.
struct CourseRun {
  int32_t code = -1;
  std::string lines, messages;
};

CourseRun run_course_captured(const std::filesystem::path& file, const std::filesystem::path& out,
                              const std::vector<std::string>& only, const std::filesystem::path& program) {
  char* lines_buf = nullptr;
  char* messages_buf = nullptr;
  size_t lines_size = 0, messages_size = 0;
  std::FILE* lines = open_memstream(&lines_buf, &lines_size);
  std::FILE* messages = open_memstream(&messages_buf, &messages_size);
  CourseRun run;
  run.code = run_course(file, out, only, true, program, lines, messages);
  std::fclose(lines);
  std::fclose(messages);
  run.lines.assign(lines_buf, lines_size);
  run.messages.assign(messages_buf, messages_size);
  std::free(lines_buf);
  std::free(messages_buf);
  return run;
}

TEST(RunCourse, CourseLevelFailures) {
  TempFolder dir;
  std::filesystem::path c = dir.path() / "c.json";
  std::filesystem::path out = dir.path() / "out";
  std::string invalid = "{\"lessons\": [}";
  struct Case {
    std::string file_text, message;
  } cases[] = {
      {R"({"lessons": {}})", c.string() + ": the course has no \"lessons\" list\n"},
      {R"([1])", c.string() + ": the course has no \"lessons\" list\n"},
      {invalid, "could not read the course " + c.string() + ": " + json_parse(invalid).error() + "\n"},
  };
  for (const Case& k : cases) {
    write_text(c, k.file_text);
    CourseRun run = run_course_captured(c, out, {}, "/bin/false");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.messages, k.message);
    EXPECT_EQ(run.lines, "");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_TRUE(contains(json_parse(invalid).error(), " at line 1 column "));
  CourseRun missing = run_course_captured(dir.path() / "none.json", out, {}, "/bin/false");
  EXPECT_EQ(missing.messages,
            "could not read the course " + (dir.path() / "none.json").string() + ": No such file or directory\n");
  write_text(c, R"({"lessons": []})");
  write_text(dir.path() / "file", "");
  CourseRun unmade = run_course_captured(c, dir.path() / "file" / "out", {}, "/bin/false");
  EXPECT_EQ(unmade.code, 2);
  EXPECT_EQ(unmade.messages, "could not make " + (dir.path() / "file" / "out").string() + ": Not a directory\n");
}

TEST(RunCourse, EmptyAndUnselected) {
  TempFolder dir;
  std::filesystem::path c = dir.path() / "c.json";
  std::filesystem::path out = dir.path() / "a" / "b";
  const std::string final_line = R"({"done":true,"lessons":0,"total_seconds":0.0,"ok":true})" "\n";
  write_text(c, R"({"course": "ODEs", "lessons": []})");
  CourseRun empty = run_course_captured(c, out, {}, "/bin/false");
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.lines, final_line);
  EXPECT_EQ(read_text(out / "course.json"),
            "{\n  \"course\": \"ODEs\",\n  \"description\": null,\n  \"lessons\": [],\n  \"total_seconds\": 0.0,\n"
            "  \"ok\": true\n}\n");
  // A byte order mark before the course is read as nothing.
  write_text(c, "\xEF\xBB\xBF" R"({"course": "ODEs", "lessons": []})");
  CourseRun marked = run_course_captured(c, out, {}, "/bin/false");
  EXPECT_EQ(marked.code, 0) << marked.messages;
  EXPECT_EQ(marked.lines, final_line);
}

// An --only id that names no lesson of the course is refused before
// anything runs or is written: a misspelt id does not empty the course's
// summary. Ids are compared by their keys, as lessons are selected.
TEST(RunCourse, AnIdThatNamesNoLessonIsRefused) {
  TempFolder dir;
  std::filesystem::path c = dir.path() / "c.json";
  std::filesystem::path out = dir.path() / "out";
  const std::string earlier = "{\n  \"lessons\": [\"the earlier summary\"]\n}\n";
  std::filesystem::create_directories(out);
  write_text(out / "course.json", earlier);
  const std::string prefix = c.string() + ": no lesson has the ";
  struct Case {
    const char* label;
    std::string lessons;
    std::vector<std::string> only;
    std::string message;
  } cases[] = {
      {"one unknown", R"([{"id": "Intro", "steps": ["home"]}, {"id": "basics", "steps": ["home"]}])", {"nosuch"},
       prefix + "id \"nosuch\"; its lessons are \"Intro\", \"basics\"\n"},
      {"one of two unknown", R"([{"id": "Intro", "steps": ["home"]}])", {"INTRO", "x", "y z"},
       prefix + "ids \"x\", \"y z\"; its lesson is \"Intro\"\n"},
      {"an empty course", "[]", {"a"}, prefix + "id \"a\"; it has no lessons with an id\n"},
  };
  for (const Case& k : cases) {
    write_text(c, "{\"lessons\": " + k.lessons + "}");
    CourseRun run = run_course_captured(c, out, k.only, "/bin/false");
    EXPECT_EQ(run.code, 2) << k.label;
    EXPECT_EQ(run.messages, k.message) << k.label;
    EXPECT_EQ(run.lines, "") << k.label;
    EXPECT_EQ(read_text(out / "course.json"), earlier) << k.label;
    EXPECT_EQ(testing::entry_names(out), (std::vector<std::string>{"course.json"})) << k.label;
  }
}

TEST(RunCourse, LessonsRunInTurn) {
  LessonFixture f;
  // Each lesson's video length comes from its key.
  write_script(f.child, "PATH=/usr/bin:/bin\nKEY=$(basename \"$(readlink \"$4\")\")\ncase $KEY in intro) s=1.0004;; "
                        "x) s=2.0004;; *) s=nothing;; esac\n"
                        "echo \"{\\\"recording\\\":{\\\"frames\\\":30,\\\"fps\\\":30,\\\"seconds\\\":$s}}\"\n");
  std::filesystem::path c = f.runner.folders.course / "c.json";
  write_text(c, R"({"course": "ODEs", "description": {"d": 1}, "lessons": [
      {"id": "intro", "steps": ["home"]}, {"title": "no id"}, {"id": "x", "steps": ["home"]}, {"id": "Intro!", "steps": ["home"]},
      {"id": "y", "steps": ["home"]}]})");
  std::filesystem::path out = f.runner.folders.out;
  CourseRun all = run_course_captured(c, out, {}, f.child);
  EXPECT_EQ(all.code, 1);
  std::vector<std::string> lines;
  for (size_t at = 0, eol; (eol = all.lines.find('\n', at)) != std::string::npos; at = eol + 1)
    lines.push_back(all.lines.substr(at, eol - at));
  ASSERT_EQ(lines.size(), 6u) << all.lines;
  EXPECT_TRUE(contains(lines[0], R"({"lesson":"intro","ok":true,"result":{"id":"intro","title":"intro","seconds":1.0004,)"))
      << lines[0];
  // A lesson without an id is named by its place and its title.
  EXPECT_EQ(lines[1], R"({"lesson":"lesson","ok":false,"error":"lesson 2 of 5 (\"no id\") has no \"id\""})");
  EXPECT_TRUE(contains(lines[2], R"({"lesson":"x","ok":true,)")) << lines[2];
  EXPECT_EQ(lines[3], R"({"lesson":"intro","ok":false,"error":"lesson intro: the same key as lesson 1"})");
  EXPECT_EQ(lines[4], R"({"lesson":"y","ok":false,"error":"lesson y: the script did not finish (exit code: 0); the log is )" +
                          f.log("y").string() + "\"}");
  EXPECT_EQ(lines[5], R"({"done":true,"lessons":2,"total_seconds":3.001,"ok":false})");
  // The first lesson's folder is its own: the later lesson of its key wrote nothing.
  EXPECT_EQ(compact(*parse(read_text(out / "intro" / "intro.metadata.json")).find("lesson")), "1");
  EXPECT_TRUE(contains(read_text(f.log("intro")), "1.0004"));
  JsonValue summary = parse(read_text(out / "course.json"));
  EXPECT_EQ(compact(*summary.find("description")), R"({"d":1})");
  EXPECT_EQ(summary.find("lessons")->items().size(), 2u);
  EXPECT_EQ(compact(*summary.find("total_seconds")), "3.001");

  // --only passes through the lesson key; numbers keep their places.
  CourseRun only = run_course_captured(c, out, {"X"}, f.child);
  EXPECT_EQ(only.code, 0);
  EXPECT_TRUE(contains(only.lines, R"({"lesson":"x","ok":true,)")) << only.lines;
  EXPECT_FALSE(contains(only.lines, R"("lesson":"intro")"));
  EXPECT_TRUE(contains(only.lines, R"({"done":true,"lessons":1,"total_seconds":2.0,"ok":true})")) << only.lines;
  JsonValue x = parse(read_text(out / "x" / "x.metadata.json"));
  EXPECT_EQ(compact(*x.find("lesson")) + " of " + compact(*x.find("of")), "3 of 5");
  CourseRun both = run_course_captured(c, out, {"X", "Intro"}, f.child);
  EXPECT_TRUE(contains(both.lines, R"("lessons":2,)")) << both.lines;
}

TEST(RunCourse, ABareCourseFileIsInTheWorkingFolder) {
  LessonFixture f;
  f.canned({kRecording}, 0);
  std::filesystem::path here = f.dir.path() / "here";
  std::filesystem::create_directories(here);
  write_text(here / "c.json",
             R"({"defaults": {"narration": {"voice": "v.onnx"}}, "lessons": [{"id": "a", "script": "a.json"}]})");
  write_text(here / "a.json", R"([{"action": "home"}])");
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here);
  CourseRun run = run_course_captured("c.json", "out", {}, f.child);
  std::filesystem::current_path(before);
  EXPECT_EQ(run.code, 0) << run.lines;
  std::filesystem::path real = std::filesystem::canonical(here);
  JsonValue script = parse(read_text(real / "out" / "a" / "a.script.json"));
  EXPECT_EQ(script.find("narration")->find("voice")->as_string(), (real / "v.onnx").string());
  EXPECT_EQ(script.find("narration")->find("cache")->as_string(), (real / "out" / "tts-cache").string());
}

// A summary that could not be written is refused before any lesson runs,
// rather than after they all ran well; one that cannot be written once they
// have (ItsOwnFilesAreWrittenWholeOrNotAtAll) fails the course.
TEST(RunCourse, AnUnwritableSummaryIsRefusedFirst) {
  LessonFixture f;
  f.canned({kRecording}, 0);
  const std::filesystem::path course_file = f.runner.folders.course / "c.json";
  write_text(course_file, R"({"lessons": [{"id": "a", "steps": ["home"]}]})");
  const std::filesystem::path summary = f.runner.folders.out / "course.json";
  struct Case {
    const char* label;
    std::function<std::optional<std::string>()> make;
    std::string cause;
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directories(summary); return std::optional<std::string>(); },
       "Is a directory"},
      {"a socket", [&] { return testing::make_user_entry(summary, testing::UserEntry::Socket); },
       "it is a socket, not a file"},
      {"an immutable file", [&] { return testing::make_attributed_file(summary, 'i'); },
       "Operation not permitted (the file is immutable)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(summary);
    if (std::optional<std::string> skip = c.make()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": " << *skip << "\n";
      continue;
    }
    CourseRun run = run_course_captured(course_file, f.runner.folders.out, {}, f.child);
    testing::clear_attributes(summary);
    EXPECT_EQ(run.code, 2) << c.label;
    EXPECT_EQ(run.messages, "could not write " + summary.string() + ": " + c.cause + "\n") << c.label;
    EXPECT_EQ(run.lines, "") << c.label;
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "args.txt")) << c.label << ": the lesson ran";
  }
}

// A course runs into an out folder whose name is not UTF-8 as a script
// run does.
TEST(RunCourse, AnOutFolderThatIsNotUtf8) {
  LessonFixture f;
  f.canned({kRecording}, 0);
  std::filesystem::path c = f.runner.folders.course / "c.json";
  write_text(c, R"({"lessons": [{"id": "k", "steps": ["home"]}]})");
  const std::filesystem::path out = f.dir.path() / "caf\xe9";
  CourseRun run = run_course_captured(c, out, {}, f.child);
  EXPECT_EQ(run.code, 0) << run.lines << run.messages;
  EXPECT_TRUE(contains(run.lines, R"({"lesson":"k","ok":true,)")) << run.lines;
  EXPECT_TRUE(std::filesystem::exists(out / "k" / "k.metadata.json"));
}

// The first character in the text that is never shown as it is (a line
// break between JSON values aside), as U+XXXX; none when there is none.
std::optional<std::string> raw_unsafe_character(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> scalar = utf8_decode(text, pos);
    if (!scalar) return fmt::format("the byte {:#04x}", static_cast<unsigned char>(text[pos]));
    if (scalar->cp != '\n' && unsafe_to_show(scalar->cp)) return fmt::format("U+{:04X}", uint32_t(scalar->cp));
    pos += scalar->len;
  }
  return std::nullopt;
}

// Texts of the course file and its lessons that hold controls, bidirectional
// controls and line separators are written as JSON escapes in the lesson
// lines, course.json and the lesson's metadata, never as they are, and read
// back as given.
TEST(RunCourse, OddCharactersAreEscapedInEverythingItWrites) {
  LessonFixture f;
  f.canned({kRecording}, 0);
  const std::string rlo = "\xe2\x80\xae", csi = "\xc2\x9b", ls = "\xe2\x80\xa8", lri = "\xe2\x81\xa6";
  const std::string title = "Intro" + rlo + "gnp" + csi + "2J";
  const std::string description = "First" + ls + "lesson" + lri;
  const std::string script = "s" + rlo + ".json";
  std::filesystem::path c = f.runner.folders.course / "c.json";
  JsonValue course = JsonObject{
      {"course", "ODEs" + rlo},
      {"tags", JsonArray{"tag" + csi}},
      {"lessons", JsonArray{JsonObject{{"id", "a"}, {"title", title}, {"description", description}, {"steps", JsonArray{"home"}}},
                            JsonObject{{"id", "b"}, {"script", script}}}},
  };
  write_text(c, json_write(course).text);
  CourseRun run = run_course_captured(c, f.runner.folders.out, {}, f.child);
  EXPECT_EQ(run.code, 1) << run.lines << run.messages;
  const std::string metadata = read_text(f.runner.folders.out / "a" / "a.metadata.json");
  const std::string summary = read_text(f.runner.folders.out / "course.json");
  for (const auto& [label, text] : {std::pair<const char*, const std::string&>{"lines", run.lines},
                                    {"metadata", metadata},
                                    {"course.json", summary}})
    EXPECT_EQ(raw_unsafe_character(text), std::nullopt) << label << ": " << text;
  EXPECT_TRUE(contains(run.lines, R"(could not read )" + (f.runner.folders.course / "s").string() + R"(\u202e.json: )"))
      << run.lines;
  EXPECT_TRUE(contains(metadata, R"("title": "Intro\u202egnp\u009b2J")")) << metadata;
  EXPECT_TRUE(contains(summary, R"("course": "ODEs\u202e")")) << summary;
  JsonValue read_back = parse(metadata);
  EXPECT_EQ(read_back.find("title")->as_string(), title);
  EXPECT_EQ(read_back.find("summary")->as_string(), description);
  EXPECT_EQ(read_back.find("tags")->items()[0].as_string(), "tag" + csi);
  EXPECT_EQ(parse(summary).find("lessons")->items()[0].find("title")->as_string(), title);
}

// On a disk that fills up, the course's own files (its summary, a lesson's
// script, log and metadata) are each written whole or not at all: an earlier
// file stays as it was rather than cut short.
TEST(RunCourse, ItsOwnFilesAreWrittenWholeOrNotAtAll) {
  testing::SmallDisk disk("size=1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  LessonFixture f;
  // A lesson whose log, some 400 kB, cannot fit in what is left.
  std::string body = "PATH=/usr/bin:/bin\nKEY=$(basename \"$(readlink \"$4\")\")\ni=0\nwhile [ $i -lt 4000 ]; do\n"
                     "  printf '{\"step\":1,\"action\":\"%090d\",\"ok\":true}\\n' $i\n  i=$((i+1))\ndone\n"
                     "printf '%s\\n' \"" + std::string(kRecording) + "\"\n";
  write_script(f.child, body);
  std::filesystem::path c = f.runner.folders.course / "c.json";
  write_text(c, R"({"lessons": [{"id": "k", "steps": ["home"]}]})");
  const std::filesystem::path out = disk.path() / "out";
  std::filesystem::create_directories(out / "k");
  const std::map<std::string, std::string> earlier = {{"course.json", "earlier course"},
                                                      {"k/k.script.json", "earlier script"},
                                                      {"k/k.log.jsonl", "earlier log"},
                                                      {"k/k.metadata.json", "earlier metadata"}};
  for (const auto& [name, text] : earlier) write_text(out / name, text);

  // Room for the small files, not for the log: it alone stays as it was.
  disk.fill_leaving(320 << 10);
  CourseRun run = run_course_captured(c, out, {}, f.child);
  EXPECT_EQ(run.code, 0) << run.lines << run.messages;
  EXPECT_EQ(read_text(out / "k" / "k.log.jsonl"), "earlier log");
  for (const char* name : {"course.json", "k/k.script.json", "k/k.metadata.json"})
    EXPECT_TRUE(json_parse(read_text(out / name)).ok()) << name << ": " << read_text(out / name);

  // No room at all: the lesson fails at its script, and every file stays.
  for (const auto& [name, text] : earlier) write_text(out / name, text);
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
      names.push_back(entry.path().lexically_relative(out).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> before = listing();
  disk.fill_leaving(0);
  run = run_course_captured(c, out, {}, f.child);
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(contains(run.lines, "could not write " + (out / "k" / "k.script.json").string() +
                                      ": No space left on device"))
      << run.lines;
  EXPECT_EQ(run.messages, "could not write " + (out / "course.json").string() + ": No space left on device\n");
  for (const auto& [name, text] : earlier) EXPECT_EQ(read_text(out / name), text) << name;
  EXPECT_EQ(listing(), before);
}

// A course's progress for run_process: the lines that an ffmpeg wrapper
// appends to `runs`, one a run (none before the first).
std::function<uint64_t()> ffmpeg_runs(const std::filesystem::path& runs) {
  return [runs] {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(runs, error);
    return error ? uint64_t{0} : static_cast<uint64_t>(size);
  };
}

// Every file under the folder, by its path inside it, with its content.
std::map<std::string, std::string> files_under(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = read_text(entry.path());
  return files;
}

// The out folder is the course folder C: a course that would write over a
// file it reads is refused whole, before anything is written.
TEST(RunCourse, NothingItReadsIsWrittenOver) {
  LessonFixture f;
  f.canned({kRecording}, 0);
  const std::filesystem::path c = std::filesystem::canonical(f.runner.folders.course);
  std::filesystem::create_directories(c / "k");
  const std::string steps = R"([{"action": "home"}])";
  write_text(c / "s.json", steps);
  write_text(c / "k" / "k.script.json", steps);
  write_text(c / "k" / "k.srt", steps);
  write_text(c / "k" / "said.json", R"({"narration": {"pronunciations": "k.contact.png"}, "steps": ["home"]})");
  write_text(c / "k" / "k.contact.png", "{}");
  write_text(c / "k" / "k.metadata.json", "{}");
  struct Case {
    const char* label;
    std::string file, text;
    std::vector<std::string> only;
    std::filesystem::path refused;
  } cases[] = {
      {"the summary over the course file", "course.json", R"({"lessons": [{"id": "k", "script": "s.json"}]})", {},
       c / "course.json"},
      {"the lesson script over its script file", "c.json", R"({"lessons": [{"id": "k", "script": "k/k.script.json"}]})",
       {}, c / "k" / "k.script.json"},
      {"the subtitles over the script file", "c.json", R"({"lessons": [{"id": "k", "script": "k/k.srt"}]})", {},
       c / "k" / "k.srt"},
      {"a lesson that does not run this time", "c.json",
       R"({"lessons": [{"id": "a", "script": "k/k.srt"}, {"id": "k", "script": "s.json"}]})", {"k"}, c / "k" / "k.srt"},
      {"the defaults' pronunciation list", "c.json",
       R"({"defaults": {"narration": {"pronunciations": "k/k.metadata.json"}},
           "lessons": [{"id": "k", "script": "s.json"}]})",
       {}, c / "k" / "k.metadata.json"},
      {"the lesson script's pronunciation list", "c.json", R"({"lessons": [{"id": "k", "script": "k/said.json"}]})", {},
       c / "k" / "k.contact.png"},
      {"a step's screenshot", "c.json",
       R"({"lessons": [{"id": "k", "steps": [{"action": "screenshot", "file": "../c.json"}]}]})", {}, c / "c.json"},
  };
  for (const Case& k : cases) {
    write_text(c / k.file, k.text);
    std::map<std::string, std::string> before = files_under(c);
    CourseRun run = run_course_captured(c / k.file, c, k.only, f.child);
    EXPECT_EQ(run.code, 2) << k.label;
    EXPECT_EQ(run.messages,
              "the run would write over " + k.refused.string() + ", which it reads: choose another --out\n")
        << k.label;
    EXPECT_EQ(run.lines, "") << k.label;
    EXPECT_EQ(files_under(c), before) << k.label;
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "args.txt")) << k.label;  // no lesson ran
    std::filesystem::remove(c / k.file);
  }
  // Into a folder of its own, the same course runs and leaves its inputs be.
  write_text(c / "course.json", cases[0].text);
  std::map<std::string, std::string> before = files_under(c);
  CourseRun run = run_course_captured(c / "course.json", c / "out", {}, f.child);
  EXPECT_EQ(run.code, 0) << run.lines << run.messages;
  std::filesystem::remove_all(c / "out");
  EXPECT_EQ(files_under(c), before);
}

// A refused course makes nothing, not even its out folder; lessons may not
// write one another's files (nor the course's).
TEST(RunCourse, ARefusedCourseMakesNothing) {
  LessonFixture f;
  f.canned({kRecording}, 0);
  const std::filesystem::path c = std::filesystem::canonical(f.runner.folders.course);
  const std::filesystem::path out = c / "new" / "out";
  const std::string shared = (c / "shared.png").string();
  struct Case {
    const char* label;
    std::string course;
    std::string refusal;
  } cases[] = {
      {"an absolute name over the course file",
       R"({"lessons": [{"id": "a", "steps": [{"action": "screenshot", "file": ")" + (c / "c.json").string() + R"("}]}]})",
       "the run would write over " + (c / "c.json").string() + ", which it reads: choose another name"},
      {"two lessons, one picture",
       R"({"lessons": [{"id": "a", "steps": ["screenshot )" + shared + R"("]}, {"id": "b", "steps": ["home"]},
                       {"id": "c", "steps": ["screenshot )" + shared + R"("]}]})",
       "lesson c would write over " + shared + ", which lesson a writes: choose another name"},
      {"a lesson over the summary", R"({"lessons": [{"id": "a", "steps": ["state ../course.json"]}]})",
       "lesson a would write over " + (out / "a" / ".." / "course.json").string() +
           ", which the course writes: choose another name"},
      {"a lesson over another's video", R"({"lessons": [{"id": "a", "steps": ["home"]},
                                                         {"id": "b", "steps": ["screenshot ../a/a.mp4"]}]})",
       "lesson b would write over " + (out / "b" / ".." / "a" / "a.mp4").string() +
           ", which lesson a writes: choose another name"},
  };
  for (const Case& k : cases) {
    write_text(c / "c.json", k.course);
    CourseRun run = run_course_captured(c / "c.json", out, {}, f.child);
    EXPECT_EQ(run.code, 2) << k.label;
    EXPECT_EQ(run.messages, k.refusal + "\n") << k.label;
    EXPECT_FALSE(std::filesystem::exists(c / "new")) << k.label;
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "args.txt")) << k.label;  // no lesson ran
  }
}

// The program in a folder holding a course and its lesson's script, asked to
// write the course into that same folder.
TEST(CourseProgram, ACourseIsNeverWrittenOverByItsOwnRun) {
  TempFolder dir;
  const std::string course = R"({"course": "Intro", "lessons": [{"id": "intro", "title": "First steps",
                                                                  "script": "intro/intro.script.json"}]})";
  const std::string lesson = R"(["home"])";
  std::filesystem::create_directories(dir.path() / "intro");
  write_text(dir.path() / "course.json", course);
  write_text(dir.path() / "intro" / "intro.script.json", lesson);
  testing::ProcessOptions options;
  options.env["LOCALAPPDATA"] = (dir.path() / "data").string();
  options.cwd = dir.path();
  testing::ProcessResult run = testing::run_process(testing::build_program("velqor-differential-equations"),
                                                    {"--course", "course.json", "--out", ".", "--headless"}, options);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "the run would write over course.json, which it reads: choose another --out\n");
  EXPECT_EQ(files_under(dir.path()),
            (std::map<std::string, std::string>{{"course.json", course}, {"intro/intro.script.json", lesson}}));
}

// The program itself, without a display: each lesson is a recorded child run
// whose video gets its thumbnail, contact sheet and metadata. The course file
// is named bare, its voice relative to it, and spoken by a stand-in for piper.
TEST(CourseProgram, ALessonVideoEndToEnd) {
  TempFolder dir;
  write_text(dir.path() / "c.json", R"({"course": "Checks",
      "defaults": {"size": "640x480", "record": {"fps": 10}, "narration": {"voice": "amy.onnx"}},
      "lessons": [{"id": "First look", "title": "A first look",
                   "steps": [{"action": "narrate", "text": "Hello there.", "block": true},
                             {"action": "wait", "ms": 500}, {"action": "home"}]}]})");
  write_text(dir.path() / "amy.onnx", "voice");
  std::filesystem::path bin = dir.path() / "bin";
  write_script(bin / "piper", testing::kPiperStandIn);
  testing::ProcessOptions options = testing::offscreen_options(dir.path());
  options.env["VELQOR_PIPER_VOICE"] = std::nullopt;
  options.env["VELQOR_TTS_CACHE"] = std::nullopt;
  options.env["PATH"] = testing::path_with(bin);
  options.env["LOCALAPPDATA"] = (dir.path() / "data").string();
  options.timeout = std::chrono::seconds(300);
  testing::ProcessResult run = testing::run_process(testing::build_program("velqor-differential-equations"),
                                                    {"--course", "c.json", "--out", "out", "--headless"}, options);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  std::filesystem::path folder = std::filesystem::canonical(dir.path()) / "out" / "first-look";
  EXPECT_TRUE(contains(run.out, R"({"lesson":"first-look","ok":true,"result":{"id":"first-look","title":"A first look",)"))
      << run.out;
  EXPECT_TRUE(contains(run.out, R"({"done":true,"lessons":1,"total_seconds":)")) << run.out;
  EXPECT_TRUE(contains(testing::probe_stream(folder / "first-look.mp4", "v", "codec_name,width,height"),
                       "codec_name=h264\nwidth=640\nheight=480\n"));
  std::optional<PixelMap> thumbnail = testing::load_png(folder / "first-look.thumbnail.png");
  std::optional<PixelMap> sheet = testing::load_png(folder / "first-look.contact.png");
  ASSERT_TRUE(thumbnail && sheet);
  EXPECT_EQ(std::to_string(thumbnail->width) + "x" + std::to_string(thumbnail->height), "1280x720");
  EXPECT_EQ(std::to_string(sheet->width) + "x" + std::to_string(sheet->height), "2360x1024");
  JsonValue metadata = parse(read_text(folder / "first-look.metadata.json"));
  EXPECT_EQ(compact(*metadata.find("files")->find("video")), "\"first-look.mp4\"");
  EXPECT_EQ(compact(*metadata.find("video")->find("fps")), "10");
  double seconds = parse_decimal_double(metadata.find("duration_seconds")->number_text()).value_or(0);
  EXPECT_GT(seconds, 1.4);
  EXPECT_EQ(compact(*metadata.find("narration")->find("spoken")), "1");
  EXPECT_TRUE(metadata.find("audio")->find("loudness_lufs")->is_number());
  EXPECT_TRUE(std::filesystem::exists(folder.parent_path() / "tts-cache"));
  JsonValue summary = parse(read_text(folder.parent_path() / "course.json"));
  EXPECT_EQ(compact(*summary.find("ok")), "true");
  EXPECT_EQ(summary.find("lessons")->items().size(), 1u);
}

// Another user who may write in the course's out folder (here a folder of
// mode 0777 without the sticky bit) moves a lesson's folder away as the
// lesson starts recording and puts a link to a folder of root's at its
// name. The lesson holds its folder by its descriptor and its run is given
// that, never the name: its screenshot, its video, its pictures and its
// metadata are all made in the folder it started in, wherever that went,
// and root's folder and the other user's link are as they were.
TEST(CourseProgram, ALessonFolderMovedAwayLeadsNothingElsewhere) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  TempFolder dir;
  const std::filesystem::path d = dir.path(), shared = d / "shared", mine = d / "mine", bin = d / "bin";
  ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(mine);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  write_text(mine / "precious", "precious");
  write_text(d / "c.json", R"({"defaults": {"size": "640x480", "record": {"fps": 10}},
      "lessons": [{"id": "one", "steps": ["home", "screenshot s.png", "wait 500"]}]})");
  // Once, as ffmpeg first starts (the lesson's recording).
  write_text(d / "swap.sh", "[ -L '" + (shared / "one").string() + "' ] || { mv '" + (shared / "one").string() +
                                "' '" + (shared / "one-away").string() + "' && ln -s '" + mine.string() + "' '" +
                                (shared / "one").string() + "'; }\n");
  write_script(bin / "ffmpeg", testing::as_other_user_text(d / "swap.sh") + " || exit 9\nexec /usr/bin/ffmpeg \"$@\"\n");
  testing::ProcessOptions options = testing::offscreen_options(d);
  options.env["LOCALAPPDATA"] = (d / "data").string();
  options.env["VELQOR_FFMPEG"] = (bin / "ffmpeg").string();
  options.timeout = std::chrono::seconds(300);
  testing::ProcessResult run = testing::run_process(testing::build_program("velqor-differential-equations"),
                                                    {"--course", "c.json", "--out", "shared", "--headless"}, options);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, R"({"lesson":"one","ok":true,)")) << run.out;
  // The other user's link, and root's folder behind it, as they were.
  EXPECT_EQ(testing::entry_state(shared / "one").kind, "link");
  EXPECT_EQ(testing::entry_state(shared / "one").uid, testing::kOrdinaryUser);
  EXPECT_EQ(testing::entry_names(mine), std::vector<std::string>{"precious"});
  EXPECT_EQ(read_text(mine / "precious"), "precious");
  // Everything of the lesson where its folder went, root's.
  const std::filesystem::path away = shared / "one-away";
  for (const char* name : {"s.png", "one.mp4", "one.thumbnail.png", "one.contact.png", "one.metadata.json",
                           "one.script.json", "one.log.jsonl"}) {
    EXPECT_EQ(testing::entry_state(away / name).kind, "file") << name;
    EXPECT_EQ(testing::entry_state(away / name).uid, 0u) << name;
  }
  EXPECT_EQ(testing::probe_stream(away / "one.mp4", "v", "codec_name"), "codec_name=h264\n");
  // The screenshot step says where it wrote.
  EXPECT_TRUE(contains(read_text(away / "one.log.jsonl"), R"("file":")" + away.string() + R"(/s.png")"))
      << read_text(away / "one.log.jsonl");
  EXPECT_TRUE(std::filesystem::exists(shared / "course.json"));
}

// A lesson's run names the lesson's files where they are, never by the
// descriptor it was given them through (/proc/self/fd/N): here the course's
// pronunciation list is another user's link in a folder others may write
// in, which the lesson's run refuses, naming its script in the lesson's
// folder.
TEST(CourseProgram, ALessonsMessagesNameItsFilesWhereTheyAre) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  ASSERT_TRUE(testing::make_shared_area(d));
  const std::filesystem::path D = std::filesystem::canonical(d);
  write_text(d / "mine" / "p.json", R"({"km": "kilometres"})");
  write_text(d / "plant.sh", "ln -s '" + (d / "mine" / "p.json").string() + "' '" + (d / "shared" / "p.json").string() +
                                 "'\n");
  ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh"));
  write_text(d / "c.json", R"({"defaults": {"size": "640x480", "narration": {"pronunciations": "shared/p.json"}},
      "lessons": [{"id": "one", "steps": ["home"]}]})");
  testing::ProcessOptions options = testing::offscreen_options(d);
  options.env["LOCALAPPDATA"] = (d / "data").string();
  testing::ProcessResult run = testing::run_process(testing::build_program("velqor-differential-equations"),
                                                    {"--course", "c.json", "--out", "out", "--headless"}, options);
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  const std::string folder = D.string() + "/out/one/one.mp4.part-[A-Za-z0-9]{6}";
  EXPECT_TRUE(std::regex_search(run.err, std::regex(std::regex_replace(folder, std::regex("[.]"), "\\.") +
                                                   "/one\\.script\\.json: narration: could not read " +
                                                   std::regex_replace(D.string(), std::regex("[.]"), "\\.") +
                                                   "/shared/p\\.json: it is a link, not a file\n")))
      << run.err;
  EXPECT_TRUE(contains(run.out, R"({"lesson":"one","ok":false,"error":"lesson one: the script did not finish)"))
      << run.out;
  EXPECT_FALSE(contains(run.err + run.out, "/proc/self/fd")) << run.err << run.out;
}

// Another user who may write in the course's out folder (mode 0777, no
// sticky bit) puts what they like at a lesson's names: they make the
// lesson's folder first, or, in the user's own folder that others may write
// in, put a fifo or a link at its files before the lesson runs or as it
// records. Nothing of theirs is waited on, read or followed, and a lesson
// that fails says which file of its folder, where that folder is: their
// folder is refused whole, with nothing made in it; a fifo at the chapters
// file of a lesson that writes none holds nothing up; a link at it is
// replaced by the lesson's own list, whose text is the description's, and
// root's file behind the link stays unread; a fifo at the subtitles stops
// the lesson before it records. Every entry under the test's folder is as
// it was but for those the rows name, and a SIGTERM ends the course at once.
TEST(CourseProgram, WhatAnotherUserPutsInALessonFolderIsNeitherWaitedOnNorRead) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  const std::string chapters = R"([{"action": "chapter", "title": "A"}, "wait 10s", {"action": "chapter", "title": "B"},
      "wait 10s", {"action": "chapter", "title": "C"}, "wait 10s"])";
  struct Row {
    const char* label;
    bool own_folder;    // the lesson's folder is root's, mode 0777, before the run
    std::string plant;  // run as the other user before the run ({d}: the test's folder)
    std::string swap;   // run as the other user as the lesson starts recording
    std::string steps;
    bool sigterm;       // a SIGTERM to the course once the lesson records
    std::string said;   // the lesson's line holds this ({D}: the test's folder, canonical)
    std::set<std::string> changed;  // entries under the test's folder the run may change
  } rows[] = {
      {"another user's lesson folder, made first, with a fifo at the chapters file and a link at the subtitles",
       false,
       "mkdir '{d}/shared/one' && chmod 777 '{d}/shared/one' && mkfifo '{d}/shared/one/one.chapters.txt' && "
       "ln -s '{d}/mine/secret' '{d}/shared/one/one.srt'",
       "", R"(["home"])", false,
       R"({"lesson":"one","ok":false,"error":"could not make {D}/shared/one: it belongs to another user"})", {}},
      {"a fifo at the chapters file of a lesson that writes none, put there as it records", true, "",
       "mkfifo '{d}/shared/one/one.chapters.txt'", R"(["home", "wait 1s"])", false,
       R"({"lesson":"one","ok":true,)", {"shared/one"}},
      {"a link to a file of root's at the chapters file, put there as the lesson records its own", true, "",
       "ln -s '{d}/mine/secret' '{d}/shared/one/one.chapters.txt'", chapters, false,
       R"({"lesson":"one","ok":true,)", {"shared/one"}},
      {"a fifo at the subtitles file before the lesson runs", true, "mkfifo '{d}/shared/one/one.srt'", "",
       R"(["home"])", false,
       R"(step 1: record start one.mp4 5 (could not write {D}/shared/one/one.srt: it is a fifo, not a file); )"
       R"(the log is {D}/shared/one/one.log.jsonl"})",
       {"shared/one"}},
      {"a fifo at the chapters file, the course ended by SIGTERM as the lesson records", true, "",
       "mkfifo '{d}/shared/one/one.chapters.txt'", R"(["home", "wait 600000"])", true, "", {"shared/one"}},
  };
  for (const Row& row : rows) {
    TempFolder dir;
    const std::filesystem::path d = dir.path(), shared = d / "shared", bin = d / "bin";
    const std::filesystem::path D = std::filesystem::canonical(d);
    ASSERT_TRUE(testing::make_shared_area(d));
    if (row.own_folder) {
      std::filesystem::create_directories(shared / "one");
      ASSERT_EQ(::chmod((shared / "one").c_str(), 0777), 0);
    }
    write_text(d / "c.json", R"({"defaults": {"size": "640x480", "record": {"fps": 5}},
        "lessons": [{"id": "one", "steps": )" + row.steps + "}]}");
    write_text(d / "swap.sh", testing::filled_in(row.swap, "{d}", d.string()) + "\n");
    // Every ffmpeg run is written down (a line in bin/runs): the run below
    // is a row of them, and may take as long as that row takes on a busy
    // machine, so long as it moves on.
    write_script(bin / "ffmpeg", "echo >>'" + (bin / "runs").string() + "'\ncase \"$*\" in *rawvideo*) " +
                                     testing::as_other_user_text(d / "swap.sh") + " || exit 9; touch '" +
                                     (d / "recording").string() + "';; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    if (!row.plant.empty()) {
      write_text(d / "plant.sh", testing::filled_in(row.plant, "{d}", d.string()) + "\n");
      ASSERT_TRUE(testing::run_as_other_user(d / "plant.sh")) << row.label;
    }
    const std::map<std::string, testing::EntryState> before = testing::tree_state(d);
    testing::ProcessOptions options = testing::offscreen_options(d);
    options.env["LOCALAPPDATA"] = (d / "data").string();
    options.env["VELQOR_FFMPEG"] = (bin / "ffmpeg").string();
    options.progress = ffmpeg_runs(bin / "runs");
    if (row.sigterm) {
      options.signal = SIGTERM;
      options.signal_when = [&](const std::string&) { return std::filesystem::exists(d / "recording"); };
      options.signal_delay = std::chrono::milliseconds(1000);
    }
    testing::ProcessResult run = testing::run_process(testing::build_program("velqor-differential-equations"),
                                                      {"--course", "c.json", "--out", "shared", "--headless"}, options);
    ASSERT_FALSE(run.timed_out) << row.label << ": " << run.out << run.err;
    if (row.sigterm) {
      EXPECT_EQ(run.signal, SIGTERM) << row.label << ": " << run.exit_code << run.out << run.err;
      // The lesson ends its recording in order, and the course with it.
      EXPECT_LT(run.ended_after_signal, std::chrono::seconds(20)) << row.label;
    } else {
      EXPECT_TRUE(contains(run.out, testing::filled_in(row.said, "{D}", D.string()))) << row.label << ": " << run.out;
    }
    EXPECT_FALSE(contains(run.out, "/proc/self/fd")) << row.label << ": " << run.out;
    // Root's file behind a link is unread and as it was; so is every entry
    // the rows do not name, and what the other user made.
    const std::map<std::string, testing::EntryState> after = testing::tree_state(d);
    for (const auto& [name, state] : before) {
      bool changed = false;
      for (const std::string& entry : row.changed) changed = changed || name == entry;
      if (changed || name.starts_with("data") || name == "shared/course.json") continue;
      ASSERT_TRUE(after.count(name)) << row.label << ": " << name << " is gone";
      EXPECT_EQ(after.at(name), state) << row.label << ": " << name;
    }
    if (!row.own_folder) {
      for (const auto& [name, state] : after) {
        if (name.starts_with("shared/one/")) {
          EXPECT_TRUE(before.count(name)) << row.label << ": " << name << " is new";
        }
      }
    }
    const std::string metadata = read_text(shared / "one" / "one.metadata.json");
    EXPECT_FALSE(contains(metadata, "secret")) << row.label;
    if (row.steps == chapters) {
      EXPECT_TRUE(contains(metadata, R"("description": "\n\nChapters\n0:00 A\n0:10 B\n0:20 C")")) << metadata;
      EXPECT_EQ(testing::entry_state(shared / "one" / "one.chapters.txt").kind, "file") << row.label;
    }
  }
}

// Whether a process runs whose command line holds the text (and, when one
// is given, whose working folder is that folder).
bool process_running_with(const std::string& text, const std::filesystem::path& cwd = {}) {
  for (const testing::RunningProcess& process : testing::running_processes()) {
    if (!contains(process.command, text)) continue;
    std::error_code ec;
    if (cwd.empty() || std::filesystem::read_symlink("/proc/" + std::to_string(process.pid) + "/cwd", ec) ==
                           std::filesystem::canonical(cwd))
      return true;
  }
  return false;
}

// The course's lesson for the signal tests: long enough to be ended midway,
// by its many steps or by one long one.
std::filesystem::path write_long_course(const TempFolder& dir, bool one_long_step = false) {
  std::string steps = R"(["home")";
  if (one_long_step)
    steps += R"(, "wait 600000")";
  else
    for (int i = 0; i < 200; ++i) steps += R"(, "about", "close")";
  write_text(dir.path() / "c.json", std::string(R"({"defaults": {"size": "640x480", "record": {"fps": )") +
                                        (one_long_step ? "30" : "5") + R"(}},
      "lessons": [{"id": "long", "steps": )" + steps + "]}]}");
  std::filesystem::create_directories(dir.path() / "out");
  write_text(dir.path() / "out" / "course.json", "earlier course");
  return dir.path() / "out" / "long" / "long.log.jsonl";
}

// Whether the lesson of that course runs: its command line names its
// script and the folder it makes its files in (through the descriptors it
// is given), and it works in the course's working folder.
bool lesson_running(const TempFolder& dir) {
  return process_running_with("long.script.json --out /proc/self/fd/", dir.path());
}

testing::ProcessResult run_course_until_signal(const TempFolder& dir, const std::filesystem::path& log, int sig) {
  testing::ProcessOptions options = testing::offscreen_options(dir.path());
  options.env["LOCALAPPDATA"] = (dir.path() / "data").string();
  options.signal = sig;
  // Once the lesson has recorded a step (its log is written among its new
  // files, beside its video, until the lesson ends), and is well into the
  // next.
  options.signal_when = [&](const std::string&) {
    std::optional<std::filesystem::path> staging =
        testing::staged_holding(log.parent_path() / "long.mp4", log.filename().string());
    return staging && contains(read_text(*staging / log.filename()), "\"step\":2");
  };
  options.signal_delay = std::chrono::milliseconds(500);
  return testing::run_process(testing::build_program("velqor-differential-equations"),
                              {"--course", "c.json", "--out", "out", "--headless"}, options);
}

// A course ended by a signal ends its lesson with it: the lesson keeps what
// it recorded in its staging folder, the earlier course.json stays, and the
// course ends by that signal.
TEST(CourseProgram, ASignalEndsTheLessonWithTheCourse) {
  TempFolder dir;
  const std::filesystem::path log = write_long_course(dir);
  testing::ProcessResult run = run_course_until_signal(dir, log, SIGTERM);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, SIGTERM) << run.exit_code << run.out << run.err;
  EXPECT_TRUE(contains(run.err, "VELQOR was ended by SIGTERM\n")) << run.err;
  // The lesson is no longer running, and its video was not made.
  EXPECT_FALSE(lesson_running(dir));
  EXPECT_TRUE(contains(read_text(log), "interrupted by SIGTERM")) << read_text(log);
  const std::filesystem::path video = dir.path() / "out" / "long" / "long.mp4";
  EXPECT_FALSE(std::filesystem::exists(video));
  std::optional<std::filesystem::path> staging = testing::staged_holding(video, "long.mp4");
  ASSERT_TRUE(staging);
  EXPECT_EQ(read_text(dir.path() / "out" / "course.json"), "earlier course");
}

// A signal that comes while the course makes a lesson's pictures ends the
// lesson there: its line says which lesson was interrupted, and its new
// files are kept. So does one that comes while the course looks for ffmpeg
// on the PATH (after the lesson's run, before its pictures): the probe it
// cut short found out nothing of ffmpeg, which is not taken to be missing.
TEST(CourseProgram, ASignalWhileALessonsPicturesAreMade) {
  struct Case {
    const char* label;
    bool on_path;       // ffmpeg is found on the PATH; else it is named by VELQOR_FFMPEG
    const char* waits;  // the ffmpeg run that waits for the signal, by its arguments
  } cases[] = {
      {"while a frame is taken", false, "*-frames:v*"},
      // Only the course's probe waits, not the probe of the lesson's run.
      {"while the course looks for ffmpeg", true, "-version"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    std::filesystem::path bin = dir.path() / "bin";
    // The one that waits is the course's: the parent of its watchdog.
    write_script(bin / "ffmpeg", std::string("case \"$*\" in ") + c.waits +
                                     ") if tr '\\0' ' ' < /proc/$(cut -d' ' -f4 /proc/$PPID/stat)/cmdline | grep -q -- --course; then "
                                     "touch \"$(dirname \"$0\")/started\"; exec sleep 600; fi;; esac\n"
                                     "exec /usr/bin/ffmpeg \"$@\"\n");
    write_text(dir.path() / "c.json", R"({"defaults": {"size": "640x480", "record": {"fps": 5}},
        "lessons": [{"id": "short", "steps": ["home", "wait 1s"]}]})");
    std::filesystem::create_directories(dir.path() / "out");
    write_text(dir.path() / "out" / "course.json", "earlier course");
    testing::ProcessOptions options = testing::offscreen_options(dir.path());
    options.env["LOCALAPPDATA"] = (dir.path() / "data").string();
    if (c.on_path) {
      options.env["VELQOR_FFMPEG"] = std::nullopt;
      options.env["PATH"] = testing::path_with(bin);
    } else {
      options.env["VELQOR_FFMPEG"] = (bin / "ffmpeg").string();
    }
    options.signal = SIGTERM;
    options.signal_when = [&](const std::string&) { return std::filesystem::exists(bin / "started"); };
    testing::ProcessResult run = testing::run_process(testing::build_program("velqor-differential-equations"),
                                                      {"--course", "c.json", "--out", "out", "--headless"}, options);
    EXPECT_EQ(run.signal, SIGTERM) << c.label << ": " << run.exit_code << run.out << run.err;
    EXPECT_TRUE(contains(run.out, R"({"lesson":"short","ok":false,"error":"lesson short: interrupted by SIGTERM; )"
                                  R"(its new files are kept in )"))
        << c.label << ": " << run.out;
    EXPECT_TRUE(testing::staged_holding(dir.path() / "out" / "short" / "short.mp4", "short.mp4")) << c.label;
    EXPECT_EQ(read_text(dir.path() / "out" / "course.json"), "earlier course") << c.label;
  }
}

// A course killed outright (SIGKILL cannot be caught or forwarded) still
// ends its lesson: the lesson ends as by SIGTERM, with what it recorded
// finished in its staging folder (a leftover of the course's run, which the
// next run removes). The earlier video's script and log are as they were,
// so that they still tell of it.
TEST(CourseProgram, AKilledCourseEndsItsLessonToo) {
  TempFolder dir;
  const std::filesystem::path log = write_long_course(dir);
  const std::filesystem::path lesson = dir.path() / "out" / "long";
  std::filesystem::create_directories(lesson);
  const std::map<std::string, std::string> earlier = {
      {"long.mp4", "earlier video"}, {"long.script.json", "earlier script"}, {"long.log.jsonl", "earlier log"}};
  for (const auto& [name, text] : earlier) write_text(lesson / name, text);
  testing::ProcessResult run = run_course_until_signal(dir, log, SIGKILL);
  EXPECT_EQ(run.signal, SIGKILL) << run.exit_code << run.out << run.err;
  auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lesson_running(dir) && std::chrono::steady_clock::now() < given_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(lesson_running(dir));
  for (const auto& [name, text] : earlier) EXPECT_EQ(read_text(lesson / name), text) << name;
  std::optional<std::filesystem::path> staging = testing::staged_holding(lesson / "long.mp4", "long.mp4");
  ASSERT_TRUE(staging);
  EXPECT_EQ(read_text(dir.path() / "out" / "course.json"), "earlier course");
}

// A lesson in the middle of a long step (ten minutes of recorded waiting)
// when its course is killed ends at once all the same, as by SIGTERM, with
// what it recorded finished in its staging folder. (Its report lines go
// nowhere: the course that logged them is gone.)
TEST(CourseProgram, AKilledCourseEndsItsLessonInTheMiddleOfAStep) {
  TempFolder dir;
  const std::filesystem::path log = write_long_course(dir, true);
  testing::ProcessResult run = run_course_until_signal(dir, log, SIGKILL);
  EXPECT_EQ(run.signal, SIGKILL) << run.exit_code << run.out << run.err;
  // The lesson holds the course's standard error: the run is over once the
  // lesson has ended too, or soon after.
  auto returned = std::chrono::steady_clock::now();
  while (lesson_running(dir) && std::chrono::steady_clock::now() < returned + std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(lesson_running(dir));
  // Far sooner than the minute and more that the step would take to record.
  EXPECT_LT(run.ended_after_signal + (std::chrono::steady_clock::now() - returned), std::chrono::seconds(20));
  std::optional<std::filesystem::path> staging =
      testing::staged_holding(dir.path() / "out" / "long" / "long.mp4", "long.mp4");
  ASSERT_TRUE(staging);
  EXPECT_EQ(testing::probe_stream(*staging / "long.mp4", "v", "codec_name"), "codec_name=h264\n");
  EXPECT_EQ(read_text(dir.path() / "out" / "course.json"), "earlier course");
}

// A course killed outright takes what it started with it: its lesson and
// ffmpeg, and what an ffmpeg wrapper that does not exec started itself
// (the course, its lesson and the programs hold the write end of a pipe
// whose reader sees its end once all have ended). The lesson ended by its
// course's end is the course's run: what it left (its recording's staging
// folder, like the course's own for the lesson's new files) goes with the
// next run of the course, which leaves the user's file at a frame's name
// alone.
TEST(CourseProgram, NothingAKilledCourseStartedRunsOn) {
  struct Case {
    const char* label;
    const char* hangs;  // the ffmpeg run that waits, by its arguments
    const char* wait;   // how: "exec sleep 600", or a wrapper's own sleep
  } cases[] = {
      {"the contact sheet's ffmpeg", "*-frames:v*", "exec sleep 600"},
      {"the contact sheet's ffmpeg in a wrapper that does not exec", "*-frames:v*", "sleep 600; :"},
      // It takes no frame for two seconds: the lesson waits on it, recording.
      {"a lesson that records", "*rawvideo*", "sleep 2"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    std::filesystem::path bin = dir.path() / "bin";
    // Every ffmpeg run is written down: a course is a row of them, and the
    // runs below may take as long as that row takes on a busy machine, so
    // long as it moves on. Once nothing hangs, a frame taken from the video
    // (the thumbnail's, and the contact sheet's 24) is a small picture of
    // ours: what is tested here is what the next run cleans up, not frames.
    ASSERT_TRUE(write_picture(dir.path() / "frame.png", testing::solid_picture(4, 4, 200, 10, 10)).ok());
    write_script(bin / "ffmpeg", std::string("echo >>\"$(dirname \"$0\")/runs\"\ncase \"$*\" in ") + c.hangs +
                                     ") if [ -e \"$(dirname \"$0\")/hang\" ]; then "
                                     "touch \"$(dirname \"$0\")/started\"; " +
                                     c.wait + "; fi;; esac\n"
                                     "case \"$*\" in *-frames:v*) if [ ! -e \"$(dirname \"$0\")/hang\" ]; then "
                                     "for a; do last=${a#file:}; done; exec cp '" + (dir.path() / "frame.png").string() +
                                     "' \"$last\"; fi;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    write_text(bin / "hang", "");
    write_text(dir.path() / "c.json", R"({"defaults": {"size": "640x480", "record": {"fps": 5}},
        "lessons": [{"id": "short", "steps": ["home", "wait 1s"]}]})");
    std::filesystem::create_directories(dir.path() / "out" / "short");
    write_text(dir.path() / "out" / "course.json", "earlier course");
    write_text(dir.path() / "out" / "short" / "sheet03.png", "mine");
    testing::ProcessOptions options = testing::offscreen_options(dir.path());
    options.env["LOCALAPPDATA"] = (dir.path() / "data").string();
    options.env["VELQOR_FFMPEG"] = (bin / "ffmpeg").string();
    options.progress = ffmpeg_runs(bin / "runs");
    options.signal = SIGKILL;
    options.signal_when = [&](const std::string&) { return std::filesystem::exists(bin / "started"); };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::vector<std::string> args = {"--course", "c.json", "--out", "out", "--headless"};
    testing::ProcessResult killed =
        testing::run_process(testing::build_program("velqor-differential-equations"), args, options);
    EXPECT_EQ(killed.signal, SIGKILL) << c.label << ": " << killed.exit_code << killed.out << killed.err;
    ::close(fds[1]);
    pollfd polled{fds[0], POLLIN, 0};
    char byte;
    EXPECT_TRUE(::poll(&polled, 1, 60000) == 1 && ::read(fds[0], &byte, 1) == 0) << c.label << ": something runs on";
    ::close(fds[0]);
    const std::filesystem::path folder = dir.path() / "out" / "short";
    EXPECT_EQ(read_text(dir.path() / "out" / "course.json"), "earlier course") << c.label;
    EXPECT_FALSE(std::filesystem::exists(folder / "short.mp4")) << c.label;
    EXPECT_FALSE(testing::all_staged_beside(folder / "short.mp4").empty()) << c.label << ": left until the next run";

    std::filesystem::remove(bin / "hang");
    options.signal = 0;
    testing::ProcessResult again =
        testing::run_process(testing::build_program("velqor-differential-equations"), args, options);
    ASSERT_EQ(again.exit_code, 0) << c.label << ": " << again.out << again.err;
    EXPECT_EQ(testing::entry_names(folder),
              (std::vector<std::string>{"sheet03.png", "short.contact.png", "short.log.jsonl", "short.metadata.json",
                                        "short.mp4", "short.script.json", "short.thumbnail.png"}))
        << c.label;
    EXPECT_EQ(read_text(folder / "sheet03.png"), "mine") << c.label;
  }
}

}  // namespace course_test
}  // namespace vq
