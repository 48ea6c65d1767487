#pragma once
// Title and caption cards: SVG documents drawn into a recording. A title card
// fills the frame for a while (fading in, from black when it is the first
// thing recorded) and then fades back into the window; a caption box sits
// low over the window, or high when it would cover what the pointer points at.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "record/recorder.h"

namespace vq {

// Lets a running caption finish, then shows the trimmed text as the caption
// of the next round(fps × seconds) frames (at least one) and adds its cue. A
// blank text only clears the caption. "the caption could not be drawn" when
// the card cannot be rasterised; frame errors are passed on.
BasicResult<Unit, std::string> draw_caption_card(Recorder& recorder, std::string_view text, float seconds);

// Records a title card (the title, the line under it when not empty, an
// accent bar between them) for round(fps × seconds) frames, marking the
// chapter when one is given; the frames after it fade from the card into
// the window. "the title card could not be drawn"; frame errors passed on.
BasicResult<Unit, std::string> draw_title_card(Recorder& recorder, std::string_view title, std::string_view line_under,
                                               float seconds, const std::optional<std::string>& chapter);

// The display time of a caption or title when its step gives none:
// max(words / 2.6 + 1, 2.5) seconds.
float caption_seconds(std::string_view text);

// The SVG documents of the cards, as drawn (exposed for their geometry).
struct CaptionLayout {
  std::string svg;
  float width = 0, height = 0;  // the box
  float font_size = 0, line_height = 0;
  size_t lines = 0;
};
CaptionLayout caption_layout(std::string_view trimmed_text, uint32_t frame_width, uint32_t frame_height);
std::string title_card_svg(std::string_view title, std::string_view line_under, uint32_t frame_width,
                           uint32_t frame_height, bool dark);

}  // namespace vq
