#pragma once
// Ending a recording: the frames a running caption or the last narration line
// still owe, the output closed, the side files and the narration track
// written (and, for a live video, muxed in), and the "recording" object that
// the run reports.
#include <filesystem>
#include <string>
#include <vector>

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
// an earlier recording of that name as it was. The recording keeps a record
// of the side files it wrote with its video (or frame list): inode, size and
// content, which a file of the user's never shares, whatever its time.
// Side files of the recording it replaces that that recording's record names
// and that are still as it wrote them, and that this one does not write, are
// removed; every other file of those names stays.
//
// The recording takes its names in the folder it was started in, held by
// its descriptor from its start, and the report names where that folder is
// now (another user who may write in the folder around it may have moved it
// away, and put something else at its name).
//
// A recording that does not take its names keeps what it recorded in its
// staging folder, which then is the user's, and says where it is now:
// - the run failed (`place` false): "the run failed: the recording is kept
//   in {} and {} is left as it was" (or "... and not put at {}" when there
//   was no earlier recording), or, before its first frame, "the run failed
//   before the recording's first frame: nothing of it is kept";
// - the program was asked to end (shell/signals.h) before the recording took
//   its names: "interrupted by {SIGNAME}: what was recorded is in {}";
// - any other failure: its error, then "; what was recorded is kept in {}"
//   when something was.
// A recording with an output that ends before its first frame makes no
// video of no frame: it fails with "the recording has no frame, so no video
// is made: it ended before anything was recorded (a step or a wait after
// record start records frames)", and an earlier recording of its name
// stays as it was.
// The errors: "ffmpeg: {}", "ffmpeg could not write {} ({})" with the exit
// status, "no video was made", "the video is empty" or "the video is
// incomplete" and ffmpeg's last error line, "ffmpeg went away", "could not
// write frames.txt: {}", "could not write {}: {}", and those of the frames,
// side files, track and mux.
BasicResult<JsonValue, std::string> finish_recording(Recorder recorder, bool place = true);

// The side files beside the video that the recording whose record the
// anchor holds (its video, or its frame list) wrote and that are still as it
// wrote them, but for those of the extensions given. None when the anchor
// holds no record (a recording of another program, a file system that keeps
// no record with a file).
std::vector<std::filesystem::path> recorded_side_files(const std::filesystem::path& video,
                                                       const std::filesystem::path& anchor,
                                                       const std::vector<std::string>& except);

// A course lesson's run hands the recording of the lesson's video over to
// the course instead of putting it in place: the video and its side files
// go into the staging folder the course made beside the video (which names
// it), for the course to put in place together with the lesson's pictures
// and metadata. The course names that folder in the lesson's environment
// (lesson_staging_entry) by the path of its descriptor, which the lesson's
// run is given (shell/files.h); the lesson takes it from there once, at its
// start (the entry is removed and the descriptor kept from the lesson's own
// children).
std::string lesson_staging_entry(const std::filesystem::path& staging);
void take_lesson_staging_from_environment();

}  // namespace vq
