/*
 * Lays out captions and title cards as SVG text, rasterises them and puts them into a recording. A
 * caption is only stored in the recorder as an overlay with a frame range, and the frames it
 * covers are recorded later. A title card pushes its own frames at once, then leaves its picture
 * behind as the fade overlay. Both start by letting a running caption reach its end frame, because
 * the recorder holds one caption at a time.
 */
#include "record/cards.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "record/frame.h"
#include "record/number_text.h"
#include "record/svg.h"
#include "shell/text.h"

namespace vq {
namespace {

constexpr const char* kFontFamily = "Liberation Sans, DejaVu Sans";

std::string one_decimal(float v) { return fmt::format("{:.1f}", v); }
std::string num(float v) { return plain_decimal_f32(v); }

// NaN fails the first test and gives 0, like zero and negatives. The upper limit is tested as a
// float because converting an out-of-range float to an integer is undefined.
uint32_t whole_pixels(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return 4294967295u;
  return static_cast<uint32_t>(v);
}

struct TitleColours {
  const char* background;
  const char* title;
  const char* line_under;
  const char* accent;
};
TitleColours title_colours(bool dark) {
  if (dark) return {"#0b0b10", "#eeedf3", "#a4a1ad", "#f0347a"};
  return {"#f6f4ef", "#19171f", "#57545f", "#c8155a"};
}

}  // namespace

CaptionLayout caption_layout(std::string_view text, uint32_t frame_width, uint32_t frame_height) {
  const float W = static_cast<float>(frame_width), H = static_cast<float>(frame_height);
  // Sizes are set for a frame 1080 high and scaled from there. At 720, F is 23, P 20, V 12 and L
  // 30.
  const float s = H / 1080.0f;
  const float F = std::max(std::round(34 * s), 12.0f);
  const float P = std::round(30 * s);
  const float V = std::round(18 * s);
  const float L = std::round(1.3f * F);
  std::vector<std::string> lines = wrap_lines(text, F, false, 0.78f * W - 2 * P);
  std::vector<float> widths;
  float widest = 0;
  for (const std::string& line : lines) {
    widths.push_back(measure_text(line, F, false));
    widest = std::max(widest, widths.back());
  }
  CaptionLayout layout;
  // The cap matters when a line comes out wider than the wrap width: the centred box still keeps
  // four pixels free on each side.
  layout.width = std::min(std::ceil(2 * P + widest), W - 8);
  layout.height = std::ceil(2 * V + static_cast<float>(lines.size()) * L);
  layout.font_size = F;
  layout.line_height = L;
  layout.lines = lines.size();
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\">"
      "<rect x=\"0\" y=\"0\" width=\"{0}\" height=\"{1}\" rx=\"{2}\" fill=\"#0b0b10\" fill-opacity=\"0.86\" "
      "stroke=\"#f0347a\" stroke-opacity=\"0.55\" stroke-width=\"{3}\"/>",
      num(layout.width), num(layout.height), num(std::round(14 * s)), num(std::max(2 * s, 1.0f)));
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are centred, but a line wider than the capped box starts half a padding in, not left
    // of the box.
    float x = std::max((layout.width - widths[i]) * 0.5f, 0.5f * P);
    // SVG places text by its baseline, hence most of a font size is added to the line's top. In a
    // frame 1080 high the first baseline is 0.98 × 34 + 18, written as 51.3.
    float y = 0.98f * F + static_cast<float>(i) * L + V;
    svg += fmt::format("<text x=\"{}\" y=\"{}\" font-family=\"{}\" font-size=\"{}\" fill=\"#ffffff\">{}</text>",
                       one_decimal(x), one_decimal(y), kFontFamily, num(F), xml_escape(lines[i]));
  }
  svg += "</svg>";
  layout.svg = std::move(svg);
  return layout;
}

float caption_seconds(std::string_view text) {
  float words = static_cast<float>(split_words(text).size());
  // 13 words give 6 seconds; three words or fewer get the 2.5 minimum.
  return std::max(words / 2.6f + 1, 2.5f);
}

BasicResult<Unit, std::string> draw_caption_card(Recorder& rec, std::string_view text, float seconds) {
  if (rec.caption) {
    // A new caption never cuts the running one short.
    while (rec.frames < rec.caption->end_frame) VQ_TRY(record_frame(rec));
    rec.caption.reset();
  }
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return Unit{};
  CaptionLayout layout = caption_layout(trimmed, rec.frame_width, rec.frame_height);
  std::optional<PixelMap> card = render_svg(layout.svg, whole_pixels(layout.width), whole_pixels(layout.height));
  if (!card) return std::string("the caption could not be drawn");
  const float W = static_cast<float>(rec.frame_width), H = static_cast<float>(rec.frame_height);
  CaptionOverlay overlay;
  overlay.x = static_cast<int32_t>(std::round((W - layout.width) * 0.5f));
  // Leaves 5% of the height below the box, and stops at the top edge for a box taller than the
  // frame. One line at 1080 is 80 high, so y_low is 946 and y_high 65.
  overlay.y_low = std::max(std::round(H - layout.height - 0.05f * H), 0.0f);
  overlay.y_high = std::round(0.06f * H);
  overlay.start_frame = rec.frames;
  // The end is exclusive: 75 frames starting at frame 100 end at 175, and the last one shown is
  // 174.
  overlay.end_frame = rec.frames + std::max<uint64_t>(1, frames_for_seconds(rec.fps, seconds));
  overlay.slide = pointer_target_overlaps(rec, static_cast<float>(overlay.x), overlay.y_low, layout.width, layout.height)
                      ? 1.0f
                      : 0.0f;
  overlay.card = std::move(*card);
  // The cue is added only once the card has rendered, so a failed caption leaves none. It copies
  // the text, which the view does not own.
  rec.caption_cues.push_back({overlay.start_frame, overlay.end_frame, std::string(trimmed)});
  rec.caption = std::move(overlay);
  return Unit{};
}

std::string title_card_svg(std::string_view title, std::string_view line_under, uint32_t frame_width,
                           uint32_t frame_height, bool dark) {
  const float W = static_cast<float>(frame_width), H = static_cast<float>(frame_height);
  const float s = H / 1080.0f;
  const float T = std::round(70 * s);
  const float U = std::round(36 * s);
  const float G = 40 * s;
  TitleColours colours = title_colours(dark);
  std::vector<std::string> title_lines = wrap_lines(title, T, true, 0.8f * W);
  std::vector<std::string> under_lines = wrap_lines(line_under, U, false, 0.8f * W);
  float block = static_cast<float>(title_lines.size()) * T * 1.18f;
  if (!under_lines.empty()) block += static_cast<float>(under_lines.size()) * U * 1.35f + G;
  // Centres title, gap and lower lines as one block. At 1080 with one line of each, the block is
  // 82.6 + 48.6 + 40 = 171.2 high and y starts at 454.4.
  float y = (H - block) * 0.5f;
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\">"
      "<rect width=\"{0}\" height=\"{1}\" fill=\"{2}\"/>",
      num(W), num(H), colours.background);
  for (const std::string& line : title_lines) {
    float w = measure_text(line, T, true);
    svg += fmt::format(
        "<text x=\"{}\" y=\"{}\" font-family=\"{}\" font-size=\"{}\" font-weight=\"700\" fill=\"{}\">{}</text>",
        one_decimal((W - w) * 0.5f), one_decimal(y + 0.95f * T), kFontFamily, num(T), colours.title,
        xml_escape(line));
    y += 1.18f * T;
  }
  if (!under_lines.empty()) {
    // After the loop y is the bottom of the title lines. The bar sits inside the gap G: at 1080 it
    // takes pixels 14 to 20 of the 40.
    svg += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"{}\" fill=\"{}\"/>",
                       one_decimal((W - 120 * s) * 0.5f), one_decimal(y + 0.35f * G), one_decimal(120 * s),
                       one_decimal(6 * s), one_decimal(3 * s), colours.accent);
    float y2 = y + G;
    for (const std::string& line : under_lines) {
      float w = measure_text(line, U, false);
      svg += fmt::format("<text x=\"{}\" y=\"{}\" font-family=\"{}\" font-size=\"{}\" fill=\"{}\">{}</text>",
                         one_decimal((W - w) * 0.5f), one_decimal(y2 + 0.95f * U), kFontFamily, num(U),
                         colours.line_under, xml_escape(line));
      y2 += 1.35f * U;
    }
  }
  svg += "</svg>";
  return svg;
}

BasicResult<Unit, std::string> draw_title_card(Recorder& rec, std::string_view title, std::string_view line_under,
                                               float seconds, const std::optional<std::string>& chapter) {
  // Blank text only finishes and clears the caption. This can add frames, so it comes before the
  // narration check, which compares against the current frame.
  VQ_TRY(draw_caption_card(rec, "", 0));
  // The title's own narration has just been spoken at this frame; any other
  // narration still running is let finish first.
  bool own_narration = !rec.narration_cues.empty() && rec.narration_cues.back().start_frame == rec.frames;
  if (!own_narration)
    while (rec.frames < rec.narration_end_frame) VQ_TRY(record_frame(rec));
  // Marked after both waits, when rec.frames is already the card's first frame.
  if (chapter) add_chapter_mark(rec, *chapter);
  rec.fade.reset();

  const uint32_t W = rec.frame_width, H = rec.frame_height;
  std::optional<PixelMap> card = render_svg(title_card_svg(title, line_under, W, H, rec.dark), W, H);
  if (!card) return std::string("the title card could not be drawn");

  uint64_t n = std::max<uint64_t>(1, frames_for_seconds(rec.fps, seconds));
  // The fade-in takes half a second but at most a third of the card: at 30 fps, 15 of 90 frames,
  // or 10 of 30. The minimum of one keeps the division below valid for cards under three frames.
  uint64_t m = std::max<uint64_t>(1, std::min(n / 3, frames_for_seconds(rec.fps, 0.5f)));
  // Read once before the loop, so the whole fade-in of an opening card blends over black, not just
  // its first frame.
  bool first = rec.frames == 0;
  if (first && (W == 0 || H == 0)) return std::string("frame size");
  rec.highlight.reset();
  rec.click.reset();
  uint64_t card_hash = frame_hash(card->data);
  for (uint64_t i = 0; i < n; ++i) {
    float t = i < m ? static_cast<float>(i + 1) / static_cast<float>(m) : 1.0f;
    // Once t reaches 1 the key stops changing and the last frame is pushed again without
    // composing. The key can leave out the window beneath, since the card's background then covers
    // it.
    std::string key = fmt::format("title:{}:{}:{}", card_hash, static_cast<uint64_t>(t * 1000), first);
    if (rec.last_frame && key == rec.last_key) {
      VQ_TRY(push_frame(rec, *rec.last_frame, key));
      continue;
    }
    std::vector<uint8_t> frame;
    if (first) {
      frame.assign(size_t{W} * H * 4, 0);
      // Every fourth byte is alpha, so this makes the black opaque.
      for (size_t p = 3; p < frame.size(); p += 4) frame[p] = 255;
    } else {
      frame = compose_base_frame(rec).data;
    }
    blend_over(frame, W, H, *card, 0, 0, t);
    VQ_TRY(push_frame(rec, std::move(frame), key));
  }
  // The card is moved out only after its last blend, and rec.frames is now the first frame after
  // it, where the fade back begins.
  rec.fade = FadeOverlay{std::move(*card), rec.frames};
  return Unit{};
}

}  // namespace vq
