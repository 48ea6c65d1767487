#pragma once
// The SVG drawing helpers of video cards, thumbnails and contact sheets:
// documents built as text, rasterised and measured with one process-wide set
// of fonts carried inside the program (Liberation Sans and DejaVu Sans,
// regular and bold; sans-serif means Liberation Sans), so that measured and
// drawn text agree on every machine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/pixel_map.h"

namespace vq {

// Makes sure the card fonts are built and that this thread's text layout
// uses them. render_svg and measure_text call it themselves.
void use_card_fonts_on_this_thread();

// The document drawn unscaled onto a transparent max(width, 1) ×
// max(height, 1) map (premultiplied RGBA); nothing when it is not
// well-formed XML or the SVG reader refuses it.
std::optional<PixelMap> render_svg(std::string_view svg, uint32_t width, uint32_t height);

// The width in pixels of one line of plain text drawn at the size; 0 for a
// blank text; an estimate of 0.55 × size a character when the measuring
// document cannot be read.
float measure_text(std::string_view text, float font_size, bool bold);

// The text made safe as SVG text content: & < > and " as entities, and the
// characters XML forbids (control characters but tab, line feed and carriage
// return; U+FFFE, U+FFFF) dropped, since one of them would make the whole
// document unreadable.
std::string xml_escape(std::string_view text);

// The words of the text in lines no wider than max_width (greedy); a word
// wider than that stands alone on its line.
std::vector<std::string> wrap_lines(std::string_view text, float font_size, bool bold, float max_width);

// The words of the text: the runs between Unicode white space.
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace vq
