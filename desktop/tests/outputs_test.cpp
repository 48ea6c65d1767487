// The files a run reads and writes, and the refusal of a run that would
// write over one of its inputs.
#include "automation/outputs.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace vq {
namespace outputs_test {

using testing::TempFolder;
using testing::write_text;

std::vector<std::string> names(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  for (const std::filesystem::path& p : paths) out.push_back(p.string());
  return out;
}

// The outputs' paths, each marked "*" when it is named whole by the user.
std::vector<std::string> names(const std::vector<RunOutput>& outputs) {
  std::vector<std::string> out;
  for (const RunOutput& o : outputs) out.push_back(o.path.string() + (o.named ? "*" : ""));
  return out;
}

TEST(RunFiles, WhatARecordingAndAScriptWrite) {
  RunFiles files;
  add_recording_outputs(files, RunOutput{"o/v.mp4"});
  EXPECT_EQ(names(files.outputs),
            (std::vector<std::string>{"o/v.mp4", "o/v.srt", "o/v.vtt", "o/v.chapters.txt", "o/v.narration.txt",
                                      "o/v.narration.wav"}));
  EXPECT_EQ(names(files.frame_folders), (std::vector<std::string>{"o/v_frames"}));

  BasicResult<Script, std::string> script = load_script(R"({"record": "r.mp4", "steps": [
      "home", {"action": "screenshot", "file": "s.png"}, {"action": "state", "file": "/abs/state.json"},
      {"action": "state"}, {"action": "record start", "file": "later.mp4"}, {"action": "record start", "file": ""}]})");
  ASSERT_TRUE(script.ok()) << script.error();
  RunFiles run;
  add_script_outputs(run, *script, "o");
  std::vector<std::string> written = names(run.outputs);
  ASSERT_EQ(written.size(), 14u);
  EXPECT_EQ(written[0], "o/r.mp4");
  EXPECT_EQ(written[6], "o/s.png");
  EXPECT_EQ(written[7], "/abs/state.json*");
  EXPECT_EQ(written[8], "o/later.mp4");
  EXPECT_EQ(names(run.frame_folders), (std::vector<std::string>{"o/r_frames", "o/later_frames"}));
  // The video that --record names is the user's whole name.
  RunFiles recorded;
  add_script_outputs(recorded, *script, "o", true);
  EXPECT_EQ(names(recorded.outputs)[0], "o/r.mp4*");
  EXPECT_EQ(names(recorded.frame_folders)[0], "o/r_frames*");
  EXPECT_EQ(names(recorded.outputs)[8], "o/later.mp4");

  RunFiles read;
  add_narration_inputs(read, json_parse(R"({"piper": "/bin/piper", "voice": "v.onnx", "pronunciations": "p.json",
                                            "cache": "c", "command": ["x"], "pad": 1})").value, "base");
  add_narration_inputs(read, json_parse(R"({"voice": 3})").value, "base");
  add_narration_inputs(read, json_parse(R"("voice")").value, "base");
  EXPECT_EQ(names(read.inputs), (std::vector<std::string>{"/bin/piper", "base/v.onnx", "base/p.json"}));
}

// Each case reads one input (in.json, also reached through a linked folder
// and a hard link, or frames.txt and f000012.png in v_frames) and writes one
// output, or one video whose frames folder is v_frames.
TEST(RunFiles, AnOutputOverAnInputIsRefused) {
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  std::filesystem::create_directories(d / "sub");
  std::filesystem::create_directories(d / "v_frames");
  write_text(d / "in.json", "{}");
  write_text(d / "other.json", "{}");
  write_text(d / "v_frames" / "frames.txt", "");
  write_text(d / "v_frames" / "notes.txt", "");
  write_text(d / "v_frames" / "f000012.png", "");
  write_text(d / "f000012.png", "");
  std::filesystem::create_directory_symlink(d, d / "link");
  std::filesystem::create_hard_link(d / "in.json", d / "sub" / "hard.json");
  const std::string refused = "the run would write over " + (d / "in.json").string() +
                              ", which it reads: choose another --out";
  struct Case {
    const char* label;
    std::filesystem::path input, output;
    bool video;  // the output is a recording
    std::optional<std::string> refusal;
  } cases[] = {
      {"the same path", d / "in.json", d / "in.json", false, refused},
      {"a path with dots", d / "in.json", d / "sub" / ".." / "in.json", false, refused},
      {"a linked folder", d / "in.json", d / "link" / "in.json", false, refused},
      {"a hard link", d / "in.json", d / "sub" / "hard.json", false, refused},
      {"a side file of the video", d / "in.json", d / "in.mp4", true, std::nullopt},
      {"another file", d / "in.json", d / "other.json", false, std::nullopt},
      {"a file not there yet", d / "in.json", d / "new" / "in.json", false, std::nullopt},
      {"the frame list", d / "v_frames" / "frames.txt", d / "v.mp4", true,
       "the run would write over " + (d / "v_frames" / "frames.txt").string() + ", which it reads: choose another --out"},
      {"an input not there", d / "new.json", d / "new.json", false, std::nullopt},
      {"a frame through a linked folder", d / "link" / "v_frames" / "f000012.png", d / "v.mp4", true,
       "the run would write over " + (d / "link" / "v_frames" / "f000012.png").string() +
           ", which it reads: choose another --out"},
      {"a file of another name among the frames", d / "v_frames" / "notes.txt", d / "v.mp4", true, std::nullopt},
      {"a frame name elsewhere", d / "f000012.png", d / "v.mp4", true, std::nullopt},
  };
  for (const Case& c : cases) {
    RunFiles files;
    files.inputs = {d / "missing.json", c.input};
    if (c.video)
      add_recording_outputs(files, RunOutput{c.output});
    else
      files.outputs = {RunOutput{d / "x.json"}, RunOutput{c.output}};
    EXPECT_EQ(overwrite_refusal(files), c.refusal) << c.label;
  }
  // A video named like its input's side file: in.srt is written beside
  // in.mp4. What the recording writes before it is finished goes into a
  // staging folder made afresh, so the names staged files once had are the
  // user's: in.part.srt, say.
  for (const char* side_file : {"in.srt", "in.part.srt", "in.part.mp4"}) {
    write_text(d / side_file, "");
    RunFiles side;
    side.inputs = {d / side_file};
    add_recording_outputs(side, RunOutput{d / "in.mp4"});
    std::optional<std::string> refusal;
    if (std::string(side_file) == "in.srt")
      refusal = "the run would write over " + (d / side_file).string() + ", which it reads: choose another --out";
    EXPECT_EQ(overwrite_refusal(side), refusal) << side_file;
  }
}

// Another --out moves only what is named inside it: a file the user named
// whole asks for another name, and so do the files written for it. A file
// replaced whole is written under a name made afresh first, so the user's
// file at the name that once was its temporary one is safe.
TEST(RunFiles, TheRefusalSaysWhatToChoose) {
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  std::filesystem::create_directories(d / "v_frames");
  for (const char* name : {"in.json", "in.json.part", "v_frames/f000001.png"}) write_text(d / name, "");
  struct Case {
    const char* label;
    std::filesystem::path input;
    RunOutput output;
    bool replaced;  // written under a staged name first
    bool video;
    std::optional<std::string> remedy;
  } cases[] = {
      {"a name inside --out", d / "in.json", {d / "in.json", false, {}}, false, false, "choose another --out"},
      {"an absolute name", d / "in.json", {d / "in.json", true, {}}, false, false, "choose another name"},
      {"a file replaced whole", d / "in.json", {d / "in.json", true, {}}, true, false, "choose another name"},
      {"the name its temporary file once had", d / "in.json.part", {d / "in.json", true, {}}, true, false,
       std::nullopt},
      {"the frames of --record's video", d / "v_frames" / "f000001.png", {d / "v.mp4", true, {}}, false, true,
       "choose another name"},
  };
  for (const Case& c : cases) {
    RunFiles files;
    files.inputs = {c.input};
    if (c.video)
      add_recording_outputs(files, c.output);
    else if (c.replaced)
      add_replaced_output(files, c.output);
    else
      files.outputs = {c.output};
    std::optional<std::string> refusal;
    if (c.remedy) refusal = "the run would write over " + c.input.string() + ", which it reads: " + *c.remedy;
    EXPECT_EQ(overwrite_refusal(files), refusal) << c.label;
  }
}

// Writers of one run (a course's lessons) must not write the same file; one
// writer may write a file again.
TEST(RunFiles, TwoWritersOfOneFileAreRefused) {
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  std::filesystem::create_directories(d / "a");
  std::filesystem::create_directory_symlink(d / "a", d / "link");
  struct Case {
    const char* label;
    std::vector<RunOutput> outputs;
    std::optional<std::string> refusal;
  } cases[] = {
      {"one writer twice", {{d / "a" / "x.png", false, "lesson a"}, {d / "a" / "x.png", false, "lesson a"}}, std::nullopt},
      {"two writers", {{d / "a" / "x.png", false, "lesson a"}, {d / "x.png", true, "lesson b"}}, std::nullopt},
      {"the same file", {{d / "a" / "x.png", false, "lesson a"}, {d / "b" / ".." / "a" / "x.png", false, "lesson b"}},
       "lesson b would write over " + (d / "b" / ".." / "a" / "x.png").string() + ", which lesson a writes: choose another name"},
      {"through a link", {{d / "course.json", false, "the course"}, {d / "a" / "x.png", true, "lesson a"},
                          {d / "link" / "x.png", true, "lesson b"}},
       "lesson b would write over " + (d / "link" / "x.png").string() + ", which lesson a writes: choose another name"},
      {"the course's summary", {{d / "course.json", false, "the course"}, {d / "a" / ".." / "course.json", false, "lesson a"}},
       "lesson a would write over " + (d / "a" / ".." / "course.json").string() +
           ", which the course writes: choose another name"},
      {"a run of one writer", {{d / "x.png", false, {}}, {d / "x.png", false, {}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    RunFiles files;
    files.outputs = c.outputs;
    EXPECT_EQ(overwrite_refusal(files), c.refusal) << c.label;
  }
}

// A step the start of the run could not know (a control line, a request in
// plain words) is checked when it runs: every file it would write, the
// files beside a recording's video and its frames among them.
TEST(RunFiles, AStepsFilesAreCheckedWhenItRuns) {
  TempFolder dir;
  const std::filesystem::path d = dir.path();
  std::filesystem::create_directories(d / "v_frames");
  for (const char* name : {"shot.png", "v.chapters.txt", "w.narration.txt", "v_frames/f000001.png"})
    write_text(d / name, "steps");
  auto refused = [&](const char* input) {
    return "the run would write over " + (d / input).string() + ", which it reads: choose another --out";
  };
  struct Case {
    std::string step;
    const char* input;
    std::optional<std::string> refusal;
  } cases[] = {
      {"screenshot shot.png", "shot.png", refused("shot.png")},
      {"state shot.png", "shot.png", refused("shot.png")},
      {"screenshot " + (d / "other.png").string(), "shot.png", std::nullopt},
      {"record start v.mp4 5", "v.chapters.txt", refused("v.chapters.txt")},
      {"record start w.mp4", "w.narration.txt", refused("w.narration.txt")},
      {"record start v.mp4", "v_frames/f000001.png", refused("v_frames/f000001.png")},
      {"record start w.mp4", "v.chapters.txt", std::nullopt},
      {"home", "shot.png", std::nullopt},
  };
  for (const Case& c : cases) {
    BasicResult<Action, std::string> action = parse_action_text(c.step);
    ASSERT_TRUE(action.ok()) << c.step;
    EXPECT_EQ(step_output_refusal({d / "missing.txt", d / c.input}, *action, d), c.refusal) << c.step;
    EXPECT_EQ(step_output_refusal({}, *action, d), std::nullopt) << c.step;
  }
}

}  // namespace outputs_test
}  // namespace vq
