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
// "audio", "frames_folder", "frames_written", "make_video", "note".
//
// The video (checked to be whole first) or the frames folder, and the side
// files, are finished in the recording's staging folder and moved onto their
// own names together, and only once all is written: a failed finish leaves
// an earlier recording of that name as it was (and what it made in the
// staging folder). Side files of the recording it replaces that it does not
// write itself are removed; files of those names that belong to no earlier
// recording (the user's own) stay. With `place` false (the run failed) the
// recording is finished but stays in its staging folder, and the result is
// the error "the run failed: the recording is kept in {} and {} is left as
// it was" (or, before its first frame, "the run failed before the
// recording's first frame: nothing of it is kept", with nothing kept).
// Other errors: "ffmpeg: {}", "ffmpeg could not write {} ({})" with the exit
// status, "no video was made", "the video is empty" or "the video is
// incomplete" and ffmpeg's last error line, "ffmpeg went away", "could not
// write frames.txt: {}", "could not write {}: {}", and those of the frames,
// side files, track and mux.
BasicResult<JsonValue, std::string> finish_recording(Recorder recorder, bool place = true);

}  // namespace vq
