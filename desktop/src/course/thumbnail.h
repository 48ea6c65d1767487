#pragma once
// A lesson video's thumbnail (a 1280 × 720 frame with the title over a dark
// gradient) and contact sheet (24 labelled frames spread over the video),
// each frame taken by one ffmpeg run.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vq {

// Runs ffmpeg with the arguments, standard error captured; a run that
// writes into the folder `writes` runs in it, so that it can name its file
// there by its name alone (ffmpeg cuts a picture's path past 1,023 bytes).
// Errors: "could not start ffmpeg: {}", "ffmpeg failed: {}" with its last
// line (for a run that writes into `writes`, the cause as ffmpeg_cause
// says: "No space left on device" on a full disk), and "interrupted by
// {SIGNAME}" when the program was asked to end meanwhile.
BasicResult<Unit, std::string> run_ffmpeg(const std::string& ffmpeg, const std::vector<std::string>& args,
                                          const std::filesystem::path& writes = {});

// The time of a video's last frame: max(0, floor(1000 × (frames − 1) / fps) /
// 1000) seconds. ffmpeg writes no picture for a seek past it.
double last_frame_start(uint64_t frames, uint32_t fps);

// Takes the frame at `seconds` (capped at `latest`), sets the kicker (upper
// case), the title (fitted from 84 px down to 44 px) and the brand over it,
// and writes the PNG. ffmpeg writes the frame ("thumb-frame.png") into a
// staging folder made in `work` for it (shell/files.h), which goes with it:
// no file of the user's in `work` is touched.
BasicResult<Unit, std::string> make_thumbnail(const std::string& ffmpeg, const std::filesystem::path& video,
                                              double seconds, double latest, std::string_view title,
                                              std::string_view kicker, const std::filesystem::path& work,
                                              const std::filesystem::path& output);

// 24 frames at the middles of 24 equal slices of the video (capped at
// `latest`), 6 × 4 tiles of 384 × 216 with their times, on a 2360 × 1024 PNG.
// The frames ("sheet00.png" to "sheet23.png") are taken as make_thumbnail
// takes its frame, in a staging folder in `work`.
BasicResult<Unit, std::string> make_contact_sheet(const std::string& ffmpeg, const std::filesystem::path& video,
                                                  double duration, double latest, const std::filesystem::path& work,
                                                  const std::filesystem::path& output);

// The overlay of a thumbnail as SVG text (1280 × 720).
std::string thumbnail_overlay_svg(std::string_view title, std::string_view kicker);
// The 24 frame times, in seconds to the millisecond.
std::vector<double> contact_sheet_times(double duration, double latest);
// A tile's label: "m:ss.t", the tenth cut, not rounded.
std::string tile_label(double seconds);

}  // namespace vq
