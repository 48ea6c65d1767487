/*
 * Turns the recorder's state into video frames. record_frame works out which overlays the current
 * frame number calls for and builds a text key for the result; an unchanged key repeats the last
 * frame, otherwise the base picture is composed and cairo draws the overlays on it. The hold,
 * zoom, highlight and chapter functions change the state and call record_frame in a loop, so time
 * here is counted in recorded frames, not by a clock. Overlay start and end frames are compared
 * with rec.frames, which push_frame advances once the sink has taken a frame.
 */
#include "record/frame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "shell/text.h"

namespace vq {
namespace {

struct Mapped {
  float x, y;
};

// A normalised point in frame pixels through the view.
Mapped map_point(const Recorder& rec, float nx, float ny) {
  // With a view of x 0.25 and width 0.5 on a 1920 pixel wide frame, 0.5 maps to 960. Nothing is
  // clamped: points outside the view land outside the frame.
  const NormRect& v = rec.view;
  return {(nx - v.x) / v.w * static_cast<float>(rec.frame_width),
          (ny - v.y) / v.h * static_cast<float>(rec.frame_height)};
}

float scale_of(const Recorder& rec) { return static_cast<float>(rec.frame_height) / 1080.0f; }

// At least one frame, since callers divide by the result. 30 fps for 0.25 s is 7.5, which rounds
// to 8.
uint64_t ramp_frames(uint32_t fps, float seconds) {
  return std::max<uint64_t>(1, saturating_u64(static_cast<float>(fps) * seconds));
}

// cairo's ARGB32 is B, G, R, A in memory on this little-endian machine; the
// frames are R, G, B, A. Swapping red and blue converts either way.
void swap_red_blue(uint8_t* data, size_t bytes) {
  for (size_t i = 0; i + 3 < bytes; i += 4) std::swap(data[i], data[i + 2]);
}

// A cairo surface over a copy of a premultiplied RGBA picture.
struct OverlaySurface {
  // The surface draws straight from this buffer, so the buffer must outlive it: the destructor
  // lets the surface go before the members are destroyed, and copying is ruled out.
  std::vector<uint8_t> bytes;
  cairo_surface_t* surface = nullptr;
  explicit OverlaySurface(const PixelMap& map) : bytes(map.data) {
    // A short picture is filled up with transparent pixels, so cairo does not read past the end.
    bytes.resize(size_t{map.width} * map.height * 4);
    swap_red_blue(bytes.data(), bytes.size());
    surface = cairo_image_surface_create_for_data(bytes.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(map.width),
                                                  static_cast<int>(map.height), static_cast<int>(map.width) * 4);
  }
  ~OverlaySurface() { cairo_surface_destroy(surface); }
  OverlaySurface(const OverlaySurface&) = delete;
  OverlaySurface& operator=(const OverlaySurface&) = delete;
};

void set_colour(cairo_t* cr, std::array<uint8_t, 3> rgb, double alpha) {
  cairo_set_source_rgba(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, alpha);
}

// Cuts the opacity down to a whole 8-bit step: 127.5 becomes 127 / 255.
double byte_opacity(float value) { return std::trunc(std::clamp(value, 0.0f, 255.0f)) / 255.0; }

// What one frame draws over its base, decided before any pixel is touched.
struct Overlays {
  // An empty optional means not drawn; an opacity of 0 still counts as drawn in any().
  std::optional<float> ring;  // opacity
  std::optional<uint64_t> ripple;  // frames since the click
  std::optional<float> caption;  // opacity
  std::optional<float> fade;  // opacity
  bool pointer = false;
  bool any() const { return ring || ripple || caption || fade || pointer; }
};

void draw_ring(cairo_t* cr, const Recorder& rec, float a) {
  const NormRect& r = rec.highlight->rect;
  float s = scale_of(rec);
  Mapped p0 = map_point(rec, r.x, r.y);
  Mapped p1 = map_point(rec, r.x + r.w, r.y + r.h);
  double left = p0.x - 6 * s, top = p0.y - 6 * s;
  double width = p1.x - p0.x + 12 * s, height = p1.y - p0.y + 12 * s;
  // The corner radius is at most half the shorter side, so that opposite corners do not cross on a
  // small region.
  double rho = std::max(0.0, std::min({10.0 * s, width / 2, height / 2}));
  // The usual factor for a Bézier curve that stands in for a quarter circle.
  double k = 0.5522848 * rho;
  double right = left + width, bottom = top + height;
  cairo_new_path(cr);
  cairo_move_to(cr, left + rho, top);
  cairo_line_to(cr, right - rho, top);
  cairo_curve_to(cr, right - rho + k, top, right, top + rho - k, right, top + rho);
  cairo_line_to(cr, right, bottom - rho);
  cairo_curve_to(cr, right, bottom - rho + k, right - rho + k, bottom, right - rho, bottom);
  cairo_line_to(cr, left + rho, bottom);
  cairo_curve_to(cr, left + rho - k, bottom, left, bottom - rho + k, left, bottom - rho);
  cairo_line_to(cr, left, top + rho);
  cairo_curve_to(cr, left, top + rho - k, left + rho - k, top, left + rho, top);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_miter_limit(cr, 4);
  std::array<uint8_t, 3> accent = accent_colour(rec.dark);
  // The same path is stroked twice: a wide, faint glow first, then the thin solid line over it,
  // which is why the first stroke preserves the path.
  set_colour(cr, accent, byte_opacity(a * 70));
  cairo_set_line_width(cr, 9 * s);
  cairo_stroke_preserve(cr);
  set_colour(cr, accent, byte_opacity(a * 255));
  cairo_set_line_width(cr, 3 * s);
  cairo_stroke(cr);
}

void draw_ripple(cairo_t* cr, const Recorder& rec, uint64_t n) {
  float s = scale_of(rec);
  // Must be the duration record_frame uses to end the ripple, so that p stays below 1. At 20 fps
  // it is 7 frames: p runs from 0 to 6/7 and the radius from 10 s to about 32.3 s.
  uint64_t d = ramp_frames(rec.fps, 0.35f);
  float p = static_cast<float>(n) / static_cast<float>(d);
  float radius = (26 * p + 10) * s;
  Mapped c = map_point(rec, rec.click->point.x, rec.click->point.y);
  // A view without width or height maps to infinite or NaN coordinates; the ripple is then left
  // out.
  if (!std::isfinite(c.x - radius) || !std::isfinite(c.x + radius) || !std::isfinite(c.y - radius) ||
      !std::isfinite(c.y + radius))
    return;
  cairo_new_path(cr);
  cairo_arc(cr, c.x, c.y, radius, 0, 2 * M_PI);
  cairo_set_line_width(cr, 3.5 * s);
  set_colour(cr, accent_colour(rec.dark), byte_opacity((1 - p) * 220));
  cairo_stroke(cr);
}

void arrow_path(cairo_t* cr, const std::array<PathPoint, 7>& points) {
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_close_path(cr);
}

void draw_pointer(cairo_t* cr, const Recorder& rec) {
  float s = scale_of(rec);
  Mapped m = map_point(rec, rec.pointer->x, rec.pointer->y);
  PathPoint at{m.x, m.y};
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // The shadow is the same arrow moved right and down, filled first so that the body covers most
  // of it.
  arrow_path(cr, pointer_arrow_path(at, s, {2.0 * s, 3.0 * s}));
  cairo_set_source_rgba(cr, 0, 0, 0, 70 / 255.0);
  cairo_fill(cr);
  std::array<PathPoint, 7> body = pointer_arrow_path(at, s, {0, 0});
  arrow_path(cr, body);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.6 * s);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_miter_limit(cr, 4);
  cairo_set_source_rgba(cr, 20 / 255.0, 20 / 255.0, 28 / 255.0, 1);
  cairo_stroke(cr);
}

void paint_picture(cairo_t* cr, const PixelMap& picture, double x, double y, double opacity) {
  // The red and blue swap happens in this copy, so the caller's picture keeps its byte order.
  OverlaySurface overlay(picture);
  cairo_set_source_surface(cr, overlay.surface, x, y);
  cairo_paint_with_alpha(cr, opacity);
  cairo_set_source_rgb(cr, 0, 0, 0);  // lets go of the overlay before it goes
}

int32_t saturating_i32(float value) {
  if (std::isnan(value)) return 0;
  // Casting a float that does not fit is undefined. The limit written here rounds to 2147483648 as
  // a float, so >= catches the first value too large.
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Works on its own copy of the frame, in cairo's byte order between the two swaps. The order of
// drawing is the stacking: a fading title card covers ring, ripple and pointer, and the caption
// lies above them all.
std::vector<uint8_t> draw_overlays(const Recorder& rec, std::vector<uint8_t> frame, const Overlays& drawn) {
  uint32_t w = rec.frame_width, h = rec.frame_height;
  swap_red_blue(frame.data(), frame.size());
  cairo_surface_t* surface = cairo_image_surface_create_for_data(frame.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(w),
                                                                 static_cast<int>(h), static_cast<int>(w) * 4);
  cairo_t* cr = cairo_create(surface);
  if (drawn.ring) draw_ring(cr, rec, *drawn.ring);
  if (drawn.ripple) draw_ripple(cr, rec, *drawn.ripple);
  if (drawn.pointer) draw_pointer(cr, rec);
  if (drawn.fade) paint_picture(cr, rec.fade->from, 0, 0, std::clamp(*drawn.fade, 0.0f, 1.0f));
  if (drawn.caption) {
    const CaptionOverlay& cap = *rec.caption;
    float t = std::clamp(cap.slide, 0.0f, 1.0f);
    // Eases the slide at both ends: a slide of 0.25 puts the card only 0.156 of the way from y_low
    // to y_high.
    float e = 3 * t * t - 2 * t * t * t;
    int32_t y = saturating_i32(std::round(cap.y_low + (cap.y_high - cap.y_low) * e));
    paint_picture(cr, cap.card, cap.x, y, *drawn.caption);
  }
  cairo_destroy(cr);
  // Cairo's drawing must have reached the buffer before the bytes are swapped back.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  swap_red_blue(frame.data(), frame.size());
  return frame;
}

std::string rect_text(const NormRect& r) { return fmt::format("{},{},{},{}", r.x, r.y, r.w, r.h); }

// Climbs from 0 to 1 over r frames and then stays at 1; r must not be 0, which ramp_frames
// ensures.
float ramp_ratio(uint64_t num, uint64_t r) {
  return static_cast<float>(std::min(num, r)) / static_cast<float>(r);
}

}  // namespace

std::array<uint8_t, 3> accent_colour(bool dark) {
  return dark ? std::array<uint8_t, 3>{240, 52, 122} : std::array<uint8_t, 3>{200, 21, 90};
}

std::array<PathPoint, 7> pointer_arrow_path(PathPoint at, double scale, PathPoint offset) {
  // The first point is the origin, so the tip sits exactly on the given position. At scale 1 the
  // lowest point is 36.25 pixels below it.
  static constexpr std::array<PathPoint, 7> kOutline = {
      PathPoint{0, 0},   PathPoint{0, 25},     PathPoint{6, 19.5}, PathPoint{10.5, 29},
      PathPoint{14.5, 27.2}, PathPoint{10.2, 18}, PathPoint{18, 18}};
  std::array<PathPoint, 7> out;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = {at.x + offset.x + kOutline[i].x * 1.25 * scale, at.y + offset.y + kOutline[i].y * 1.25 * scale};
  return out;
}

bool pointer_target_overlaps(const Recorder& rec, float x, float y, float width, float height) {
  if (!rec.pointer_target) return false;
  const NormRect& t = *rec.pointer_target;
  float m = 12 * scale_of(rec);
  Mapped p0 = map_point(rec, t.x, t.y);
  Mapped p1 = map_point(rec, t.x + t.w, t.y + t.h);
  // The margin widens the caption box on all four sides; boxes that only touch at its edge do not
  // overlap.
  return x - m < p1.x && p0.x < x + width + m && p0.y < y + height + m && y - m < p1.y;
}

PixelMap compose_base_frame(const Recorder& rec) {
  uint32_t W = rec.frame_width, H = rec.frame_height;
  PixelMap out{W, H, {}};
  // The whole window at frame size needs no resampling, so the picture is copied as it is.
  if (rec.view == NormRect{0, 0, 1, 1} && rec.picture_width == W && rec.picture_height == H) {
    out.data = rec.picture;
    out.data.resize(size_t{W} * H * 4);
    return out;
  }
  // Opaque white: an empty picture gives a white frame, and the loop below writes only the
  // colours, leaving alpha at 255.
  out.data.assign(size_t{W} * H * 4, 255);
  uint32_t pw = rec.picture_width, ph = rec.picture_height;
  if (pw == 0 || ph == 0) return out;
  const NormRect& v = rec.view;
  const float fpw = static_cast<float>(pw), fph = static_cast<float>(ph);
  const float step_x = v.w * fpw / static_cast<float>(W), step_y = v.h * fph / static_cast<float>(H);
  const uint8_t* P = rec.picture.data();
  // Does no bounds check: it relies on the clamped coordinates below and on the picture holding
  // its full size.
  auto px = [&](uint32_t x, uint32_t y, int c) { return static_cast<float>(P[(size_t{y} * pw + x) * 4 + c]); };
  for (uint32_t y = 0; y < H; ++y) {
    // Maps pixel centre to pixel centre. With 2160 picture rows on 1080 frame rows, row 0 reads at
    // 0.5, halfway between picture rows 0 and 1. The clamp repeats the border pixels at the edges.
    float sy = std::clamp((static_cast<float>(y) + 0.5f) * step_y + v.y * fph - 0.5f, 0.0f, fph - 1);
    uint32_t y0 = static_cast<uint32_t>(std::floor(sy));
    uint32_t y1 = std::min(y0 + 1, ph - 1);
    float fy = sy - static_cast<float>(y0);
    for (uint32_t x = 0; x < W; ++x) {
      float sx = std::clamp((static_cast<float>(x) + 0.5f) * step_x + v.x * fpw - 0.5f, 0.0f, fpw - 1);
      uint32_t x0 = static_cast<uint32_t>(std::floor(sx));
      uint32_t x1 = std::min(x0 + 1, pw - 1);
      float fx = sx - static_cast<float>(x0);
      uint8_t* o = &out.data[(size_t{y} * W + x) * 4];
      for (int c = 0; c < 3; ++c) {
        // Blends the four neighbours, first across, then down; the 0.5 makes the cast below round
        // to nearest instead of cutting off.
        float value = (px(x1, y1, c) * fx + px(x0, y1, c) * (1 - fx)) * fy +
                      (px(x1, y0, c) * fx + px(x0, y0, c) * (1 - fx)) * (1 - fy) + 0.5f;
        o[c] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
      }
    }
  }
  return out;
}

BasicResult<Unit, std::string> record_frame(Recorder& rec) {
  if (rec.frame_width == 0 || rec.frame_height == 0 || rec.picture_width == 0 || rec.picture_height == 0)
    return std::string("frame size");
  Overlays drawn;
  // Whatever changes the pixels has to be in this key, or a stale frame is repeated. The picture
  // count stands for the picture's content.
  std::string key = fmt::format("{}:{}:{}", rec.pictures, rect_text(rec.view),
                                rec.pointer ? fmt::format("{},{}", rec.pointer->x, rec.pointer->y) : "none");
  const uint64_t frames = rec.frames;
  if (rec.highlight && rec.highlight->start_frame <= frames && frames < rec.highlight->end_frame) {
    const Highlight& hl = *rec.highlight;
    uint64_t r = ramp_frames(rec.fps, 0.25f);
    // The lower of the two ramps fades the ring in and out. At 30 fps the ramp is 8 frames:
    // opacity is 0 on the first frame, 0.5 on the fifth and 1/8 on the last.
    float a = std::min(ramp_ratio(frames - hl.start_frame, r), ramp_ratio(hl.end_frame - frames, r));
    drawn.ring = a;
    key += fmt::format(":ring{}/{}/{}{:.3f}", rect_text(hl.rect), hl.start_frame, hl.end_frame, a);
  }
  if (rec.click) {
    uint64_t d = ramp_frames(rec.fps, 0.35f);
    if (rec.click->frame <= frames && frames < rec.click->frame + d) {
      drawn.ripple = frames - rec.click->frame;
      key += fmt::format(":click{}", *drawn.ripple);
    }
  }
  if (rec.caption) {
    CaptionOverlay& cap = *rec.caption;
    // Tested at the low position, not where the card is now: otherwise moving up would end the
    // overlap and send the card down again.
    float target = pointer_target_overlaps(rec, static_cast<float>(cap.x), cap.y_low,
                                           static_cast<float>(cap.card.width), static_cast<float>(cap.card.height))
                       ? 1.0f
                       : 0.0f;
    // The slide advances on every recorded frame while a caption is set, even before its start
    // frame, and stops exactly on the target.
    float step = 1.0f / static_cast<float>(ramp_frames(rec.fps, 0.35f));
    if (cap.slide < target)
      cap.slide = std::min(cap.slide + step, target);
    else if (cap.slide > target)
      cap.slide = std::max(cap.slide - step, target);
    if (cap.start_frame <= frames && frames < cap.end_frame) {
      uint64_t r = ramp_frames(rec.fps, 0.25f);
      // The + 1 makes the first frame visible already, at 1/r, matching the last.
      float opacity = std::min(ramp_ratio(frames - cap.start_frame + 1, r), ramp_ratio(cap.end_frame - frames, r));
      drawn.caption = opacity;
      key += fmt::format(":cap{}:{}:{:.3f}:{:.3f}", cap.start_frame, cap.end_frame, opacity, cap.slide);
    }
  }
  if (rec.fade) {
    uint64_t d = ramp_frames(rec.fps, 0.5f);
    if (frames < rec.fade->start_frame + d) {
      // At 30 fps the fade has 15 frames, from 15/16 down to 1/16: the full card and the bare
      // window are left to the frames around it.
      float opacity = 1.0f - static_cast<float>(frames - rec.fade->start_frame + 1) / static_cast<float>(d + 1);
      drawn.fade = opacity;
      key += fmt::format(":fade{:.4f}", opacity);
    } else {
      rec.fade.reset();
    }
  }
  drawn.pointer = rec.pointer && rec.show_pointer;
  key += rec.dark ? ":d" : ":l";

  // Passes a copy, because push_frame moves its argument into rec.last_frame. The equal key also
  // spares hashing the frame again.
  if (rec.last_frame && key == rec.last_key) return push_frame(rec, *rec.last_frame, key);
  std::vector<uint8_t> frame = compose_base_frame(rec).data;
  if (drawn.any()) frame = draw_overlays(rec, std::move(frame), drawn);
  return push_frame(rec, std::move(frame), key);
}

void set_frame_picture(Recorder& rec, PictureView picture) {
  rec.picture.assign(picture.rgba.begin(), picture.rgba.end());
  for (size_t i = 3; i < rec.picture.size(); i += 4) rec.picture[i] = 255;
  rec.picture_width = picture.width;
  rec.picture_height = picture.height;
  // A short buffer would be read past its end by the resampling.
  rec.picture.resize(size_t{picture.width} * picture.height * 4, 255);
  // Changes the key, so the next frame is composed anew even if the picture looks the same.
  ++rec.pictures;
  // Only a highlight that has not ended needs removing, and only once the count has reached 2.
  if (rec.highlight && rec.pictures >= 2 && rec.frames < rec.highlight->end_frame) rec.highlight.reset();
}

BasicResult<Unit, std::string> record_hold_seconds(Recorder& rec, float seconds) {
  uint64_t n = frames_for_seconds(rec.fps, seconds);
  for (uint64_t i = 0; i < n; ++i) VQ_TRY(record_frame(rec));
  return Unit{};
}

BasicResult<Unit, std::string> record_hold_ms(Recorder& rec, uint64_t ms) {
  // At 25 fps, 100 ms is 2.5 frames and records 3.
  uint64_t n = saturating_u64(static_cast<float>(rec.fps) * static_cast<float>(ms) / 1000.0f);
  for (uint64_t i = 0; i < n; ++i) VQ_TRY(record_frame(rec));
  return Unit{};
}

NormRect zoom_target(const std::optional<NormRect>& region) {
  if (!region) return {0, 0, 1, 1};
  const NormRect& r = *region;
  // One side for both directions in window fractions keeps the window's proportions. A region at x
  // 0.9 of width 0.1 gets the least side, 0.32, and its x of 0.79 is pulled back to 0.68.
  float k = std::min(std::max({r.w * 1.16f, 0.32f, r.h * 1.16f}), 1.0f);
  float x0 = std::clamp(r.x + r.w / 2 - k / 2, 0.0f, 1 - k);
  float y0 = std::clamp(r.y + r.h / 2 - k / 2, 0.0f, 1 - k);
  return {x0, y0, k, k};
}

BasicResult<Unit, std::string> animate_zoom(Recorder& rec, const std::optional<NormRect>& region, float seconds) {
  NormRect target = zoom_target(region);
  NormRect from = rec.view;
  uint64_t n = std::max<uint64_t>(1, frames_for_seconds(rec.fps, seconds));
  // Starts at 1, so the first frame already moves and the last one arrives.
  for (uint64_t i = 1; i <= n; ++i) {
    float t = std::min(static_cast<float>(i) / static_cast<float>(n), 1.0f);
    float e = t * t * (3 - 2 * t);
    rec.view = {from.x + e * (target.x - from.x), from.y + e * (target.y - from.y), from.w + e * (target.w - from.w),
                from.h + e * (target.h - from.h)};
    VQ_TRY(record_frame(rec));
  }
  // Interpolation can miss the target by a rounding error, and compose_base_frame takes its plain
  // copy only for an exact whole-window view.
  rec.view = target;
  return Unit{};
}

BasicResult<Unit, std::string> animate_highlight(Recorder& rec, NormRect region, float seconds) {
  uint64_t n = frames_for_seconds(rec.fps, seconds);
  // The end is fixed before the loop advances rec.frames. With n of 0 start and end are equal, so
  // record_frame does not draw the ring.
  rec.highlight = Highlight{region, rec.frames, rec.frames + n};
  for (uint64_t i = 0; i < n; ++i) VQ_TRY(record_frame(rec));
  return Unit{};
}

// A frame that fails ends the wait, and no chapter is marked.
BasicResult<Unit, std::string> mark_chapter(Recorder& rec, std::string_view title) {
  while (rec.frames < rec.narration_end_frame) VQ_TRY(record_frame(rec));
  add_chapter_mark(rec, title);
  return Unit{};
}

void add_chapter_mark(Recorder& rec, std::string_view title) {
  std::string_view trimmed = trim_white_space(title);
  if (trimmed.empty()) return;
  rec.chapters.push_back({rec.frames, std::string(trimmed)});
}

// Changes the frame in place, and needs width × height × 4 bytes in it, since cairo draws directly
// into them.
void blend_over(std::vector<uint8_t>& frame, uint32_t width, uint32_t height, const PixelMap& picture, int32_t x,
                int32_t y, double opacity) {
  swap_red_blue(frame.data(), frame.size());
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      frame.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width) * 4);
  cairo_t* cr = cairo_create(surface);
  paint_picture(cr, picture, x, y, opacity);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  swap_red_blue(frame.data(), frame.size());
}

}  // namespace vq
