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
// "audio", "frames_folder", "frames_written", "make_video", "note". Errors:
// "ffmpeg: {}", "ffmpeg could not write {} ({})", "ffmpeg went away",
// "could not write frames.txt: {}", and those of the frames, side files,
// track and mux.
BasicResult<JsonValue, std::string> finish_recording(Recorder recorder);

}  // namespace vq
