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

TEST(RunFiles, WhatARecordingAndAScriptWrite) {
  RunFiles files;
  add_recording_outputs(files, "o/v.mp4");
  EXPECT_EQ(names(files.outputs), (std::vector<std::string>{"o/v.mp4", "o/v.srt", "o/v.vtt", "o/v.chapters.txt",
                                                             "o/v.narration.txt", "o/v.narration.wav",
                                                             "o/v.mux.mp4"}));
  EXPECT_EQ(names(files.frame_folders), (std::vector<std::string>{"o/v_frames"}));

  BasicResult<Script, std::string> script = load_script(R"({"record": "r.mp4", "steps": [
      "home", {"action": "screenshot", "file": "s.png"}, {"action": "state", "file": "/abs/state.json"},
      {"action": "state"}, {"action": "record start", "file": "later.mp4"}, {"action": "record start", "file": ""}]})");
  ASSERT_TRUE(script.ok()) << script.error();
  RunFiles run;
  add_script_outputs(run, *script, "o");
  std::vector<std::string> written = names(run.outputs);
  ASSERT_EQ(written.size(), 17u);
  EXPECT_EQ(written[0], "o/r.mp4");
  EXPECT_EQ(written[7], "o/s.png");
  EXPECT_EQ(written[8], "/abs/state.json");
  EXPECT_EQ(written[9], "/abs/state.json.part");
  EXPECT_EQ(written[10], "o/later.mp4");
  EXPECT_EQ(names(run.frame_folders), (std::vector<std::string>{"o/r_frames", "o/later_frames"}));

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
      add_recording_outputs(files, c.output);
    else
      files.outputs = {d / "x.json", c.output};
    EXPECT_EQ(overwrite_refusal(files), c.refusal) << c.label;
  }
  // A video named like its input's side file: in.srt is written beside in.mp4.
  write_text(d / "in.srt", "");
  RunFiles side;
  side.inputs = {d / "in.srt"};
  add_recording_outputs(side, d / "in.mp4");
  EXPECT_EQ(overwrite_refusal(side),
            "the run would write over " + (d / "in.srt").string() + ", which it reads: choose another --out");
}

}  // namespace outputs_test
}  // namespace vq
