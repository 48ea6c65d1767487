#pragma once
// How wide a figure's text is drawn, so that labels, legends, ticks and
// titles can be placed where they neither cover one another nor leave the
// figure.
//
// Figures are drawn in three faces, the ones the window reads figures with:
// DejaVu Sans Book (the document's own family and every class without one),
// DejaVu Sans Bold (classes of weight 600 in the proportional family) and
// DejaVu Sans Mono (the monospace classes, whatever their weight). The width
// of a text is the sum of its characters' advance widths: exact for ASCII,
// taken from the faces' metrics, and a bound for everything else (a face
// without the character draws it from DejaVu Sans, and no glyph of these
// faces is wider than the bound of its range). Kerning only ever narrows a
// pair, so the width bounds what is drawn.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

enum class FigureFace { Sans, SansBold, Mono };

struct FigureFont {
  FigureFace face = FigureFace::Sans;
  double size = 12;  // pixels
};

// The font of text of a style sheet class: "vqp-t" monospace 14, "vqp-l"
// bold 15, "vqp-mt" monospace 15, "vqp-vt" monospace 13, "vqp-ht" monospace
// at `own_size`, "vqp-bt" bold 13, "vqp-lt" sans 13; any other class sans at
// `own_size`. A class's own size wins over the element's font-size, as a
// style sheet rule wins over an attribute.
FigureFont class_font(std::string_view cls, double own_size = 12);

// The advance of one character in units of the em (ASCII exact; others the
// bound of their range: Latin-1 and Latin Extended-A 1.2, Greek 1.1, general
// punctuation, letterlike symbols, arrows and mathematical operators 1.5
// (per mille and per ten thousand 2), anything else 2.1).
double char_advance_em(char32_t c, FigureFace face);

// The width in pixels of the text in the font; a text that is not UTF-8 is
// measured byte by byte at the widest bound.
double figure_text_width(std::string_view text, const FigureFont& font);
// The same for a style sheet class.
double class_text_width(std::string_view text, std::string_view cls);

// The text as shorten_text cuts it to the most characters (at most
// `max_chars`) whose width in the font is at most `width`: the whole text
// when it fits, else its head and "..." (never cut inside a number, as
// shorten_to_fit shortens); "..." alone, or the empty text when not even
// that fits.
std::string fit_text_width(std::string_view text, const FigureFont& font, double width, size_t max_chars);
// The same, shortened by whole words (shorten_by_words): for titles and
// axis labels, which read as words.
std::string fit_words_width(std::string_view text, const FigureFont& font, double width, size_t max_chars);

// The cut texts `shown` of `labels` (one each, in order; an empty one is not
// shown), where different labels were cut to one text, cut in the middle
// instead: each keeps its head and its tail around "..." in no more
// characters, and no more width in the font, than that text, with the split
// nearest the middle that tells them all apart from each other and from the
// other shown texts; no split falls inside a number. Texts that are not cuts of their labels, and labels no
// such split tells apart, stay as they are. Never fails.
std::vector<std::string> keep_labels_apart(const std::vector<std::string>& labels, std::vector<std::string> shown,
                                           const FigureFont& font);

// Every label cut by shorten_text to n characters, then kept apart by
// character count. Never fails.
std::vector<std::string> shorten_labels_apart(const std::vector<std::string>& labels, size_t n);

}  // namespace vq
