#pragma once
// Whether a video file that ffmpeg says it wrote is there whole. ffmpeg can
// end with exit status 0 after a write failed (a disk that filled up, say),
// leaving a file whose index was never written; such a file must not take
// the place of an earlier video.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vq {

// Why the file is no whole video, or nothing when it is one: "no video was
// made" (there is no file), "the video is empty", or "the video is
// incomplete" when its container, told by the extension, does not hold
// together: an MP4, MOV or M4V whose boxes do not fill the file exactly or
// that has no index (moov); a Matroska file whose segment has no size or
// another than the file's; an AVI whose RIFF chunks do not fill it; an FLV
// whose tags do not; a transport stream cut inside a packet. The file is
// read only where its structure says, never whole into memory.
std::optional<std::string> video_file_problem(const std::filesystem::path& video);

// Why an ffmpeg that wrote into the folder failed, from what it wrote to its
// standard error: "No space left on device" when the folder's file system is
// full or ffmpeg says that it was (the line it ends with then names the
// step that failed with it, "Error initializing output stream 0:0 --");
// otherwise ffmpeg's last error line (empty when it wrote none).
std::string ffmpeg_cause(std::string_view errors, const std::filesystem::path& folder);

}  // namespace vq
