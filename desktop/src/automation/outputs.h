#pragma once
// The files a run reads and the files it writes, gathered before the run
// starts so that a run that would write over one of its own inputs (a course
// whose summary lands on the course file, a recording named like its script)
// is refused while nothing has been written yet.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation/script.h"
#include "base/json.h"

namespace vq {

// A file (or frames folder) a run writes.
struct RunOutput {
  std::filesystem::path path;
  // Named whole by the user: an absolute name, or the video of --record and
  // the files beside it. Another --out would not move it.
  bool named = false;
  // Who writes it, when a run holds several writers (a course's lessons:
  // "lesson {key}", "the course"); what different writers write must differ.
  std::string writer{};
};

struct RunFiles {
  // Files the run reads, as the messages name them, in the order in which a
  // refusal names the first one that would be replaced.
  std::vector<std::filesystem::path> inputs;
  // Files the run writes (or replaces by renaming onto them).
  std::vector<RunOutput> outputs;
  // Folders of a recording's kept frames, where the run writes "frames.txt"
  // and one "f000001.png" after another.
  std::vector<RunOutput> frame_folders;
};

// The path a script's output name stands for: an absolute name as it is, any
// other inside the output folder.
std::filesystem::path script_output_path(const std::filesystem::path& out, const std::string& file);

// An output named in a script, at script_output_path: an absolute name is
// the user's whole name.
RunOutput script_output(const std::filesystem::path& out, const std::string& file);

// A file that is replaced whole. What it is written under first is in a
// staging folder made afresh beside it (create_staged_file), which no input
// can be in.
void add_replaced_output(RunFiles& files, RunOutput output);

// A recording's video and what it writes beside it: subtitles, chapters,
// narration script and track, and the frames folder. What it makes before
// they take these names is in a staging folder made afresh, which no input
// can be in.
void add_recording_outputs(RunFiles& files, const RunOutput& video);

// What a run of the script writes: its recording (named by --record when
// `record_named`), and the screenshot, snapshot and recording files its
// steps name. An empty name writes nothing.
void add_script_outputs(RunFiles& files, const Script& script, const std::filesystem::path& out,
                        bool record_named = false);

// The files a "narration" object names ("piper", "voice", "pronunciations",
// as text), resolved against the base folder; other values name nothing.
void add_narration_inputs(RunFiles& files, const JsonValue& narration, const std::filesystem::path& base);

// The file this process's standard input reads, when it is a file (a
// redirection "< steps.txt"), by the path it has now; none for a terminal,
// a pipe, a device, or a file no longer named. A control run reads it: a
// step must not write over it.
std::optional<std::filesystem::path> standard_input_file();

// The refusal of a run of which an output would replace an input that
// exists, the same file by canonical path or by device and inode:
// "the run would write over {}, which it reads: choose another --out" naming
// the first such input ("choose another name" when that output is named
// whole by the user); then of two writers that would write the same file:
// "{later writer} would write over {}, which {earlier writer} writes: choose
// another name". None when the outputs leave every input and one another
// alone.
std::optional<std::string> overwrite_refusal(const RunFiles& files);

// The refusal of a step whose file name (a screenshot's, a snapshot's, a
// recording's) holds a NUL character, which no file name can hold (the
// system would take the name as cut at it): "invalid file name \"{}\": a
// file name cannot hold a NUL character"; none for any other step.
std::optional<std::string> invalid_file_name(const Action& action);

// The refusal of the files a step writes that the start of the run could
// not know (a step of the control channel, or one made from a request in
// plain words): overwrite_refusal of the run's inputs and every file the
// step writes (a screenshot, a snapshot, a recording's video with the files
// beside it and its frames folder), named inside the output folder `out`.
std::optional<std::string> step_output_refusal(const std::vector<std::filesystem::path>& inputs,
                                               const Action& action, const std::filesystem::path& out);

}  // namespace vq
