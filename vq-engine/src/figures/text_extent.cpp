// Widths of figure text from the advance widths of the faces it is drawn in.
#include "figures/text_extent.h"

#include <algorithm>

#include "base/unicode.h"
#include "figures/records.h"
#include "figures/shorten.h"

namespace vq {

namespace {

// The advance widths of the printable ASCII characters, space to "~", in
// units of 1/2048 em, as DejaVu Sans Book and Bold 2.37 give them (their
// "hmtx" tables; a test compares them with the carried fonts).
constexpr unsigned short kSansAdvance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716,
};
constexpr unsigned short kSansBoldAdvance[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716,
};
// Every glyph of DejaVu Sans Mono is as wide.
constexpr double kMonoAdvance = 1233.0 / 2048;

// The widest glyph of DejaVu Sans Book and Bold in each range, rounded up.
double range_bound_em(char32_t c) {
  if (c >= 0xA0 && c <= 0x17F) return 1.2;    // Latin-1 and Latin Extended-A: the Œ of the bold face
  if (c >= 0x370 && c <= 0x3FF) return 1.1;   // Greek and Coptic
  if (c == 0x2030 || c == 0x2031) return 2;   // per mille, per ten thousand
  if (c >= 0x2000 && c <= 0x206F) return 1.1;  // general punctuation
  if (c >= 0x2070 && c <= 0x209F) return 0.7;  // super- and subscripts
  if (c >= 0x2190 && c <= 0x21FF) return 0.9;  // arrows
  if (c >= 0x2200 && c <= 0x22FF) return 1.5;  // mathematical operators
  return 2.1;  // above the widest glyph of either face
}

// The label's first `head` and last `tail` characters around "..."
// (white space next to the dots dropped), with the head shortened until the
// text is no wider than `room` in the font; none when even an empty head is
// too wide, or when the two parts would leave nothing out. No part ends or
// starts inside a number.
std::optional<std::string> middle_cut(std::string_view label, size_t head, size_t tail, const FigureFont& font,
                                      double room) {
  auto is_space = [](std::string_view text, size_t at) {
    std::optional<Utf8Scalar> s = utf8_decode(text, at);
    return s && uchar_is_white_space(s->cp);
  };
  const size_t count = utf8_count(label);
  if (head + tail >= count) return std::nullopt;  // nothing left out: not a cut
  const std::vector<TextNumber> numbers = text_numbers(label);
  const size_t tail_start = utf8_byte_offset(label, count - tail);
  if (cuts_a_number(numbers, tail_start)) return std::nullopt;
  std::string_view end = label.substr(tail_start);
  while (!end.empty() && is_space(end, 0)) end.remove_prefix(utf8_byte_offset(end, 1));
  for (size_t h = head;; --h) {
    const size_t head_end = utf8_byte_offset(label, h);
    std::string_view start = label.substr(0, head_end);
    while (!start.empty()) {
      const size_t last = utf8_byte_offset(start, utf8_count(start) - 1);
      if (!is_space(start, last)) break;
      start = start.substr(0, last);
    }
    if (!cuts_a_number(numbers, head_end)) {
      std::string text = std::string(start) + "..." + std::string(end);
      if (figure_text_width(text, font) <= room) return text;
    }
    if (h == 0) return std::nullopt;
  }
}

}  // namespace

FigureFont class_font(std::string_view cls, double own_size) {
  if (cls == "vqp-t") return {FigureFace::Mono, 14};
  if (cls == "vqp-l") return {FigureFace::SansBold, 15};
  if (cls == "vqp-mt") return {FigureFace::Mono, 15};
  if (cls == "vqp-vt") return {FigureFace::Mono, 13};
  if (cls == "vqp-ht") return {FigureFace::Mono, own_size};
  if (cls == "vqp-bt") return {FigureFace::SansBold, 13};
  if (cls == "vqp-lt") return {FigureFace::Sans, 13};
  return {FigureFace::Sans, own_size};
}

double char_advance_em(char32_t c, FigureFace face) {
  if (c >= 0x20 && c <= 0x7E) {
    if (face == FigureFace::Mono) return kMonoAdvance;
    const unsigned short* table = face == FigureFace::Sans ? kSansAdvance : kSansBoldAdvance;
    return table[c - 0x20] / 2048.0;
  }
  return range_bound_em(c);
}

double figure_text_width(std::string_view text, const FigureFont& font) {
  double em = 0;
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    if (!s) {
      em += range_bound_em(0xFFFD);
      ++pos;
      continue;
    }
    em += char_advance_em(s->cp, font.face);
    pos += s->len;
  }
  return em * font.size;
}

double class_text_width(std::string_view text, std::string_view cls) {
  return figure_text_width(text, class_font(cls));
}

std::string fit_text_width(std::string_view text, const FigureFont& font, double width, size_t max_chars) {
  std::optional<std::string> shown = shorten_to_fit(text, [&](std::string_view t) {
    return utf8_count(t) <= max_chars && figure_text_width(t, font) <= width;
  });
  return shown ? std::move(*shown) : std::string();
}

std::string fit_words_width(std::string_view text, const FigureFont& font, double width, size_t max_chars) {
  std::optional<std::string> shown = shorten_by_words(text, [&](std::string_view t) {
    return utf8_count(t) <= max_chars && figure_text_width(t, font) <= width;
  });
  return shown ? std::move(*shown) : std::string();
}

std::vector<std::string> keep_labels_apart(const std::vector<std::string>& labels, std::vector<std::string> shown,
                                           const FigureFont& font) {
  const size_t n = std::min(labels.size(), shown.size());
  auto is_cut = [&](size_t i) { return !shown[i].empty() && shown[i] != labels[i]; };
  for (size_t i = 0; i < n; ++i) {
    if (!is_cut(i)) continue;
    // The labels cut to this same text; nothing to do when they are all one
    // label.
    std::vector<size_t> group;
    bool differ = false;
    for (size_t j = 0; j < n; ++j) {
      if (shown[j] != shown[i]) continue;
      differ = differ || labels[j] != labels[i];
      if (is_cut(j)) group.push_back(j);
    }
    if (!differ) continue;
    const std::string cut_text = shown[i];
    const size_t chars = utf8_count(cut_text);
    if (chars < 4) continue;
    const size_t kept = chars - 3;
    const double room = figure_text_width(cut_text, font);
    // Tails from the middle outwards: the one nearest a half, then one more,
    // one less, and so on.
    std::vector<size_t> tails;
    const size_t middle = std::max<size_t>(kept / 2, 1);
    for (size_t d = 0; tails.size() < kept; ++d) {
      if (middle + d <= kept) tails.push_back(middle + d);
      if (d > 0 && d < middle) tails.push_back(middle - d);
    }
    for (size_t tail : tails) {
      std::vector<std::string> texts;
      for (size_t j : group) {
        std::optional<std::string> text = middle_cut(labels[j], kept - tail, tail, font, room);
        if (!text) break;
        texts.push_back(std::move(*text));
      }
      if (texts.size() != group.size()) continue;
      bool apart = true;
      for (size_t a = 0; a < group.size() && apart; ++a) {
        for (size_t b = 0; b < a && apart; ++b)
          apart = texts[a] != texts[b] || labels[group[a]] == labels[group[b]];
        for (size_t m = 0; m < n && apart; ++m)
          apart = std::find(group.begin(), group.end(), m) != group.end() || shown[m] != texts[a];
      }
      if (!apart) continue;
      for (size_t a = 0; a < group.size(); ++a) shown[group[a]] = std::move(texts[a]);
      break;
    }
  }
  return shown;
}

std::vector<std::string> shorten_labels_apart(const std::vector<std::string>& labels, size_t n) {
  std::vector<std::string> shown;
  for (const std::string& label : labels) shown.push_back(shorten_text(label, n));
  // Every character of the monospaced face is as wide: widths count characters.
  return keep_labels_apart(labels, std::move(shown), FigureFont{FigureFace::Mono, 1});
}

}  // namespace vq
