/*
 * Makes two pictures from a video: one frame under a title overlay, and a sheet of 24 labelled
 * frames. Both take their frames through ffmpeg into a staging folder, read them back as pixel
 * maps, blend a rendered SVG layer on top and write the output last, so a failed step leaves an
 * earlier output alone. Frame times are capped at a latest time the caller passes in, since a seek
 * past the last frame yields no picture.
 */
#include "course/thumbnail.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/unicode.h"
#include "course/picture.h"
#include "process/child.h"
#include "record/frame.h"
#include "record/number_text.h"
#include "record/svg.h"
#include "record/video_file.h"
#include "shell/files.h"
#include "shell/signals.h"

namespace vq {
namespace {

constexpr uint32_t kThumbW = 1280, kThumbH = 720;
// Six tiles at a pitch of 392 plus a margin of 8 make 6 * 392 + 8 = 2360, and four rows at a pitch
// of 254 make 4 * 254 + 8 = 1024. The pitches and margins are written out in make_contact_sheet
// and must change together with these sizes.
constexpr uint32_t kSheetW = 2360, kSheetH = 1024;
constexpr uint32_t kTileW = 384, kTileH = 216;

std::string whole(float v) { return fmt::format("{}", static_cast<long long>(std::round(v))); }

// Takes one frame, scaled, into `file`, which is in a staging folder of the
// maker's own, reached through its descriptor (which ffmpeg is given):
// ffmpeg writes its frame at a fixed name, which must never be a name a
// file of the user's has, nor one another user can lead elsewhere. A file left by an earlier frame is
// removed first: ffmpeg succeeds without writing anything for a time at or
// after the last frame, and an old picture must not pass for this one.
BasicResult<PixelMap, std::string> take_frame(const std::string& ffmpeg, const std::filesystem::path& video,
                                              double seconds, const std::string& scale,
                                              const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  // Made absolute because ffmpeg runs in the staging folder, where a relative video path would
  // lead elsewhere.
  std::filesystem::path input = std::filesystem::absolute(video, ec);
  if (ec) input = video;
  // The time goes out with three decimals, so callers should pass times already cut to the
  // millisecond: rounding up here could pass the last frame. The output is named by its file name
  // alone, resolved in the working folder given below.
  VQ_TRY(run_ffmpeg(ffmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-ss", fmt::format("{:.3f}", seconds), "-i",
                             ffmpeg_file(input), "-frames:v", "1", "-vf", scale, ffmpeg_file(file.filename())},
                    file.parent_path()));
  PixelMap frame = VQ_TRY(read_picture(file));
  std::filesystem::remove(file, ec);
  return frame;
}

// The staging folder in the working folder where a maker's frames are
// taken, named after the picture it makes.
BasicResult<StagingFolder, std::string> frames_folder(const std::filesystem::path& work,
                                                      const std::filesystem::path& output) {
  BasicResult<StagingFolder, std::string> folder = make_staging_folder(work / output.filename());
  if (!folder.ok()) return "could not write " + shown_name(output) + ": " + folder.error();
  return folder;
}

// Draws an opaque frame into the sheet with its top-left corner at (x, y).
void place_tile(PixelMap& sheet, const PixelMap& tile, uint32_t x, uint32_t y) {
  blend_over(sheet.data, sheet.width, sheet.height, tile, static_cast<int32_t>(x), static_cast<int32_t>(y), 1.0);
}

std::filesystem::path thumbnail_frame(const std::filesystem::path& work) { return work / "thumb-frame.png"; }
std::filesystem::path sheet_frame(const std::filesystem::path& work, uint32_t tile) {
  return work / fmt::format("sheet{:02}.png", tile);
}

}  // namespace

BasicResult<Unit, std::string> run_ffmpeg(const std::string& ffmpeg, const std::vector<std::string>& args,
                                          const std::filesystem::path& writes) {
  std::vector<std::string> argv{ffmpeg};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options;
  options.err = ChildStream::Pipe;
  options.cwd = writes;
  BasicResult<ChildOutput, RunError> run = run_child(argv, options);
  if (!run.ok()) {
    // The order matters: a child that never started is told apart first, then a run ended by a
    // signal to this program, and what is left counts as a failure of ffmpeg.
    if (!run.error().started) return "could not start ffmpeg: " + run.error().message;
    // A run that was asked to end stopped ffmpeg; ffmpeg did not fail.
    if (int signal = ending_signal(); signal != 0) return interrupted_message(signal);
    return "ffmpeg failed: " + run.error().message;
  }
  if (!run->status.success())
    return "ffmpeg failed: " + (writes.empty() ? last_error_line(run->err) : ffmpeg_cause(run->err, writes));
  return Unit{};
}

// Cut down to the millisecond, not rounded: 300 frames at 30 fps give 299 / 30 = 9.9667, so 9.966,
// while 9.967 would lie after the last frame's start. The guard also keeps frames - 1 from
// wrapping at zero.
double last_frame_start(uint64_t frames, uint32_t fps) {
  if (frames == 0 || fps == 0) return 0;
  return std::max(0.0, std::floor(1000.0 * static_cast<double>(frames - 1) / fps) / 1000.0);
}

std::string thumbnail_overlay_svg(std::string_view title, std::string_view kicker) {
  float size = 84;
  std::vector<std::string> lines = wrap_lines(title, size, true, 700);
  // Reads the current lines and size by reference, so it judges each new wrapping. Lines are
  // measured as well as counted, so one left wider than 700 also shrinks the text.
  auto fits = [&] {
    if (lines.size() > 3) return false;
    for (const std::string& line : lines)
      if (measure_text(line, size, true) > 700) return false;
    return true;
  };
  // Steps from 84 down by 4 and stops at 44 whether or not the title fits by then, so a very long
  // title can still have more than three lines.
  while (!fits() && size > 44) {
    size -= 4;
    lines = wrap_lines(title, size, true, 700);
  }
  // Centres the block of lines in the height of 720, shifted down by a fifth of the size. Two
  // lines at 84 give L = 92.4 and top = 16.8 + 267.6 = 284.4: the kicker's baseline is at 250, the
  // lines' at 360 and 452, and the bar starts at 495.
  const float n = static_cast<float>(lines.size());
  const float L = 1.1f * size;
  const float top = 0.2f * size + (720 - n * L) * 0.5f;
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1280\" height=\"720\"><defs><linearGradient id=\"g\" "
      "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"#0b0b10\" stop-opacity=\"0.96\"/><stop "
      "offset=\"0.55\" stop-color=\"#0b0b10\" stop-opacity=\"0.88\"/><stop offset=\"0.8\" stop-color=\"#0b0b10\" "
      "stop-opacity=\"0.25\"/><stop offset=\"1\" stop-color=\"#0b0b10\" stop-opacity=\"0\"/></linearGradient></defs>"
      "<rect width=\"1280\" height=\"720\" fill=\"url(#g)\"/>";
  // Upper-cased before it is escaped: the other way round, "&amp;" would become "&AMP;", which XML
  // does not know.
  svg += fmt::format(
      "<text x=\"64\" y=\"{}\" font-family=\"Liberation Sans\" font-size=\"32\" font-weight=\"700\" fill=\"#f0347a\" "
      "letter-spacing=\"1\">{}</text>",
      whole(top - 34), xml_escape(utf8_upper(kicker)));
  for (size_t i = 0; i < lines.size(); ++i)
    svg += fmt::format(
        "<text x=\"64\" y=\"{}\" font-family=\"Liberation Sans\" font-size=\"{}\" font-weight=\"700\" "
        "fill=\"#ffffff\">{}</text>",
        whole((0.9f * size + top) + static_cast<float>(i) * L), plain_decimal_f32(size), xml_escape(lines[i]));
  svg += fmt::format("<rect x=\"64\" y=\"{}\" width=\"120\" height=\"8\" rx=\"4\" fill=\"#f0347a\"/>",
                     whole((n * L + top) + 26));
  svg +=
      "<text x=\"64\" y=\"664\" font-family=\"Liberation Sans\" font-size=\"34\" font-weight=\"700\" "
      "fill=\"#eeedf3\">VELQOR</text></svg>";
  return svg;
}

BasicResult<Unit, std::string> make_thumbnail(const std::string& ffmpeg, const std::filesystem::path& video,
                                              double seconds, double latest, std::string_view title,
                                              std::string_view kicker, const std::filesystem::path& work,
                                              const std::filesystem::path& output) {
  StagingFolder frames = VQ_TRY(frames_folder(work, output));
  PixelMap frame = VQ_TRY(
      take_frame(ffmpeg, video, std::min(seconds, latest), "scale=1280:720", thumbnail_frame(frames.reach())));
  std::optional<PixelMap> overlay = render_svg(thumbnail_overlay_svg(title, kicker), kThumbW, kThumbH);
  if (!overlay) return std::string("the thumbnail could not be drawn");
  // A frame of another size is set at the top left of an opaque black canvas, so that the overlay
  // and the written picture keep 1280 x 720.
  if (frame.width != kThumbW || frame.height != kThumbH) {
    PixelMap sized{kThumbW, kThumbH, std::vector<uint8_t>(size_t{kThumbW} * kThumbH * 4, 0)};
    for (size_t i = 3; i < sized.data.size(); i += 4) sized.data[i] = 255;
    place_tile(sized, frame, 0, 0);
    frame = std::move(sized);
  }
  blend_over(frame.data, frame.width, frame.height, *overlay, 0, 0, 1.0);
  return write_picture(output, frame);
}

// A duration of 48 gives a step of 2 and the times 1, 3, 5 up to 47; with a latest of 46.5 the
// last one becomes 46.5. The negated comparison turns NaN into 0 as well as negative times.
std::vector<double> contact_sheet_times(double duration, double latest) {
  std::vector<double> times;
  double step = duration / 24;
  for (int i = 0; i < 24; ++i) {
    double t = std::round((i + 0.5) * step * 1000) / 1000;
    if (!(t >= 0)) t = 0;
    times.push_back(std::min(t, latest));
  }
  return times;
}

// 125.96 s is 125960 ms and gives "2:05.9". Rounding to milliseconds first keeps a time stored
// slightly under its tenth from losing that tenth; negative and NaN times become 0, as converting
// them to an unsigned integer is undefined.
std::string tile_label(double seconds) {
  double r = std::round(seconds * 1000);
  uint64_t ms = r > 0 ? static_cast<uint64_t>(r) : 0;
  return fmt::format("{}:{:02}.{}", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
}

BasicResult<Unit, std::string> make_contact_sheet(const std::string& ffmpeg, const std::filesystem::path& video,
                                                  double duration, double latest, const std::filesystem::path& work,
                                                  const std::filesystem::path& output) {
  std::vector<double> times = contact_sheet_times(duration, latest);
  PixelMap sheet{kSheetW, kSheetH, std::vector<uint8_t>(size_t{kSheetW} * kSheetH * 4)};
  for (size_t i = 0; i < sheet.data.size(); i += 4) {
    sheet.data[i] = 0x0b;
    sheet.data[i + 1] = 0x0b;
    sheet.data[i + 2] = 0x10;
    sheet.data[i + 3] = 0xff;
  }
  std::string labels = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2360\" height=\"1024\">";
  StagingFolder frames = VQ_TRY(frames_folder(work, output));
  for (uint32_t i = 0; i < 24; ++i) {
    PixelMap tile = VQ_TRY(take_frame(ffmpeg, video, times[i], fmt::format("scale={}:{}", kTileW, kTileH),
                                      sheet_frame(frames.reach(), i)));
    // Tiles fill row by row. Tile 7 has c = 1 and r = 1, so it sits at (400, 262) and ends at y =
    // 478; its label starts at x = 404 with the baseline at 500, in the 38-pixel gap before the
    // next row.
    uint32_t c = i % 6, r = i / 6;
    place_tile(sheet, tile, 8 + 392 * c, 8 + 254 * r);
    labels += fmt::format(
        "<text x=\"{}\" y=\"{}\" font-family=\"Liberation Sans\" font-size=\"20\" fill=\"#d6d4dd\">{}</text>",
        12 + 392 * c, 246 + 254 * r, tile_label(times[i]));
  }
  labels += "</svg>";
  std::optional<PixelMap> layer = render_svg(labels, kSheetW, kSheetH);
  if (!layer) return std::string("the labels could not be drawn");
  blend_over(sheet.data, sheet.width, sheet.height, *layer, 0, 0, 1.0);
  return write_picture(output, sheet);
}

}  // namespace vq
