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

struct RunFiles {
  // Files the run reads, as the messages name them, in the order in which a
  // refusal names the first one that would be replaced.
  std::vector<std::filesystem::path> inputs;
  // Files the run writes (or replaces by renaming onto them).
  std::vector<std::filesystem::path> outputs;
  // Folders of a recording's kept frames, where the run writes "frames.txt"
  // and one "f000001.png" after another.
  std::vector<std::filesystem::path> frame_folders;
};

// The path a script's output name stands for: an absolute name as it is, any
// other inside the output folder.
std::filesystem::path script_output_path(const std::filesystem::path& out, const std::string& file);

// A recording's video and what it writes beside it: subtitles, chapters,
// narration script and track, the muxed video and the frames folder.
void add_recording_outputs(RunFiles& files, const std::filesystem::path& video);

// What a run of the script writes: its recording, and the screenshot,
// snapshot (with its temporary "{}.part") and recording files its steps
// name. An empty name writes nothing.
void add_script_outputs(RunFiles& files, const Script& script, const std::filesystem::path& out);

// The files a "narration" object names ("piper", "voice", "pronunciations",
// as text), resolved against the base folder; other values name nothing.
void add_narration_inputs(RunFiles& files, const JsonValue& narration, const std::filesystem::path& base);

// The refusal of a run of which an output would replace an input that
// exists, the same file by canonical path or by device and inode:
// "the run would write over {}, which it reads: choose another --out" naming
// the first such input; none when the outputs leave every input alone.
std::optional<std::string> overwrite_refusal(const RunFiles& files);

}  // namespace vq
