#pragma once
// The side files of a finished recording, beside its video and named after
// its stem: subtitles ("{}.srt", "{}.vtt") from the narration texts or else
// the captions, the chapter list ("{}.chapters.txt") with the video
// platform's chapter checks, and the narration script ("{}.narration.txt").
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "record/recorder.h"

namespace vq {

// The path beside the video named "{stem}.{extension}" ("video" as the stem
// when the path has no file name).
std::filesystem::path side_file_path(const std::filesystem::path& video, std::string_view extension);

// The extensions of the files a recording writes beside its video.
inline constexpr std::array<std::string_view, 5> kRecordingSideFiles = {"srt", "vtt", "chapters.txt",
                                                                        "narration.txt", "narration.wav"};

// The files of one recording: the name its video takes once the recording
// has finished well, its name inside the recording's staging folder until
// then, and the side files written so far beside the staged name, by
// extension. With `staged` equal to `video` the side files are written
// under their own names at once.
struct RecordingFiles {
  std::filesystem::path video;
  std::filesystem::path staged;
  std::vector<std::string> written;
};

// Pieces of the text cut after each mark character that ends the text or is
// followed by white space; pieces trimmed, empty ones dropped.
std::vector<std::string> split_after_marks(std::string_view text, std::u32string_view marks);

// The text unchanged below 43 characters or without a space; else broken into
// two lines at the space nearest its middle.
std::string two_line_cue(std::string_view text);

// "hh:mm:ss,mmm" (separator ',' for SubRip, '.' for WebVTT), from seconds.
std::string cue_time_text(double seconds, char separator);
// "m:ss" under an hour, "h:mm:ss" from one hour on.
std::string clock_time_text(double seconds);

struct SubtitleCue {
  double start = 0, end = 0;
  std::string text;
};
// One narration or caption text cut into cues of at most 84 characters
// (sentences, then clauses, then words), sharing its time span by characters.
std::vector<SubtitleCue> split_timed_text(std::string_view text, double start, double end);

// Writes the side files beside the staged name (noting each in `written`)
// and adds "subtitles", "chapters" and "narration" to the result object,
// each once its file is written, naming the files beside the video;
// "could not write {}: {}" ends it at the first file that cannot be written.
BasicResult<Unit, std::string> write_recording_outputs(const Recorder& recorder, RecordingFiles& files,
                                                       JsonValue& result);

// Sets a member of a JSON object, replacing its value in place or appending it.
void set_member(JsonValue& object, std::string_view name, JsonValue value);

// x rounded half away from zero to `decimals` decimals, as a JSON number;
// null when not finite.
JsonValue rounded_number(double x, int decimals);

}  // namespace vq
