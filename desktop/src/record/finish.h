#pragma once
// Ending a recording: the frames a running caption or the last narration line
// still owe, the output closed, the side files and the narration track
// written (and, for a live video, muxed in), and the "recording" object that
// the run reports.
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "record/recorder.h"

namespace vq {

// Finishes the recording (the recorder is spent, whatever the outcome) and
// returns its result object: "frames", "fps", "seconds", "width", "height",
// "distinct_frames", "digest", then by output "file", the side files' keys,
// "audio", "frames_folder", "frames_written", "make_video", "note". The video
// and its side files are made under the staged name and moved onto their
// own names only once all is written, so that a failed finish leaves an
// earlier recording of that name as it was (and what it wrote under the
// staged name). Errors: "ffmpeg: {}", "ffmpeg could not write {} ({})" with
// the exit status, "no video was made" or "the video is empty" and ffmpeg's
// last error line, "ffmpeg went away", "could not write frames.txt: {}",
// "could not write {}: {}", and those of the frames, side files, track and
// mux.
BasicResult<JsonValue, std::string> finish_recording(Recorder recorder);

}  // namespace vq
