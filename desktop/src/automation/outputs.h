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
#include "shell/picture_bytes.h"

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

// The format a screenshot is written in: the one its name asks for
// (picture_format_named), or PNG for a fifo or a character device already
// there, whose name says nothing of a format (a pipe to a viewer,
// /dev/null); none otherwise.
std::optional<PictureFormat> picture_format_for(const std::filesystem::path& path);

// Why a picture or a video cannot be written under the name `file`, typed as
// it is, at `path`, where the run writes it; known before anything is drawn
// or recorded: "\"{file}\": " and the cause, a name that asks for no format
// the program writes ("pictures are written as PNG or BMP: name it .png or
// .bmp"; video_container_refusal's cause) or a folder ("that is a folder:
// name the picture's file in it, such as {file}/window.png"). A video named
// with a trailing "/" is "video.mp4" in that folder, which is no refusal.
// None for a name the program can write under.
std::optional<std::string> picture_name_refusal(const std::string& file, const std::filesystem::path& path);
std::optional<std::string> video_name_refusal(const std::string& file, const std::filesystem::path& path);

// The refusal of the name of a step's picture or video (a screenshot's, a
// recording's), named inside the output folder `out`: the step's action
// word ("screenshot", "record start"), a space and the refusal of
// picture_name_refusal or video_name_refusal; none for other steps and for
// an empty name (a recording that writes nothing).
std::optional<std::string> written_name_refusal(const Action& action, const std::filesystem::path& out);

// The first refusal of the names a run of the script writes pictures and
// videos under: its recording's ("record " and video_name_refusal's), then
// its steps' in order (written_name_refusal).
std::optional<std::string> script_name_refusal(const Script& script, const std::filesystem::path& out);

// The refusal of the files a step writes that the start of the run could
// not know (a step of the control channel, or one made from a request in
// plain words): overwrite_refusal of the run's inputs and every file the
// step writes (a screenshot, a snapshot, a recording's video with the files
// beside it and its frames folder), named inside the output folder `out`.
std::optional<std::string> step_output_refusal(const std::vector<std::filesystem::path>& inputs,
                                               const Action& action, const std::filesystem::path& out);

}  // namespace vq
