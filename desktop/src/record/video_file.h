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
// standard error: its last error line (empty when it wrote none), unless
// that line does not say that the disk is full while the folder's file
// system is full, or an earlier line says so: the line ffmpeg ends with then
// names only the step that failed with it ("Error initializing output
// stream 0:0 --"), and the cause is "No space left on device".
std::string ffmpeg_cause(std::string_view errors, const std::filesystem::path& folder);

// The path as ffmpeg is to read it on its command line: a file, and nothing
// else ("file:" before it), so that a name that starts with "-" is not an
// option and one with ":" in it not a protocol.
std::string ffmpeg_file(const std::filesystem::path& path);

}  // namespace vq
