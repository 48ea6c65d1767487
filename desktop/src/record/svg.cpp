/*
 * Draws SVG documents to pixels, measures text and prepares text for such documents, with a fixed
 * set of fonts. render_svg and measure_text both go through read_document, which first points the
 * calling thread's layout engine at the carried faces, so measured widths match drawn ones. The
 * font configuration is built once and shared by the process, while each thread has its own font
 * map. wrap_lines takes its words from split_words and measures every line it tries with
 * measure_text.
 */
#include "record/svg.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "base/unicode.h"
#include "fonts/font_data.h"
#include "record/number_text.h"
#include "shell/text.h"

namespace vq {
namespace {

// The carried faces the cards use: Liberation Sans first, DejaVu Sans for
// the characters it lacks.
constexpr const char* kCardFaces[] = {"ui", "ui-bold", "sans", "bold"};

// Sends the generic families to the carried faces, serif and monospace included. Times New Roman
// is listed because librsvg falls back on it when a document names no family.
constexpr const char* kAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>sans-serif</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>Liberation Sans</family></prefer></alias>
</fontconfig>
)";

// A private font configuration holding only the carried faces. Font files
// must have a path for the layout engine to open them; each face lives in an
// anonymous memory file reached through /proc, so nothing is written to disk
// and nothing depends on the fonts a machine has installed.
FcConfig* card_font_config() {
  static FcConfig* config = nullptr;
  static std::once_flag once;
  // Threads may ask for the fonts at the same time; one builds them and the others wait. The
  // configuration is never freed, since the font maps go on using it.
  std::call_once(once, [] {
    config = FcConfigCreate();
    for (const char* name : kCardFaces) {
      std::span<const unsigned char> bytes = font_data(name);
      int fd = ::memfd_create(name, MFD_CLOEXEC);
      // A face that gets no memory file is skipped, and the others still load.
      if (fd < 0) continue;
      size_t done = 0;
      // write may take only part of the bytes, so it is repeated from where it stopped.
      while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      // The descriptor stays open for the life of the process: the path
      // below names it.
      std::string path = "/proc/self/fd/" + std::to_string(fd);
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcFalse);
  });
  return config;
}

struct GObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// Returns null when the document cannot be read; the error text is dropped, as the callers only
// test for null. Otherwise the caller owns the reference and must release it.
RsvgHandle* read_document(std::string_view svg) {
  use_card_fonts_on_this_thread();
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (error) g_error_free(error);
  return handle;
}

}  // namespace

void use_card_fonts_on_this_thread() {
  // The layout engine's default font map is per thread, and the SVG reader
  // uses the default one.
  thread_local PangoFontMap* map = nullptr;
  if (!map) {
    // The FreeType kind is asked for by name because only a map backed by fontconfig can take the
    // private configuration on the next line.
    map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), card_font_config());
  }
  // Checked on every call, not just the first, so the card fonts come back if something else on
  // this thread has set another default map.
  if (pango_cairo_font_map_get_default() != map) pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
}

std::optional<PixelMap> render_svg(std::string_view svg, uint32_t width, uint32_t height) {
  RsvgHandle* handle = read_document(svg);
  if (!handle) return std::nullopt;
  std::unique_ptr<RsvgHandle, GObjectDeleter> own(handle);
  // The surface is at least 1 by 1 so that there is a pixel to return, while the viewport below
  // keeps the size asked for. 32767 is the largest side a cairo image surface can have.
  uint32_t w = std::max<uint32_t>(width, 1), h = std::max<uint32_t>(height, 1);
  if (w > 32767 || h > 32767) return std::nullopt;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  // cairo reports failure through the status of a surface object, not through null, and that
  // object must be destroyed too.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  GError* error = nullptr;
  gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  // Pending drawing has to reach the memory before the pixels are read directly.
  cairo_surface_flush(surface);
  std::optional<PixelMap> out;
  if (drawn) {
    PixelMap map{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    const uint8_t* src = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (uint32_t y = 0; y < h; ++y) {
      // Source rows are found by the stride, which may be larger than 4 * w; the rows of the
      // result are packed with no gap.
      const uint8_t* row = src + static_cast<size_t>(stride) * y;
      uint8_t* dst = &map.data[size_t{y} * w * 4];
      // B, G, R, A in memory (native-endian ARGB32) to R, G, B, A; both
      // premultiplied.
      for (uint32_t x = 0; x < w; ++x) {
        // Swaps the first and third bytes: 10, 20, 30, 255 becomes 30, 20, 10, 255.
        dst[4 * x] = row[4 * x + 2];
        dst[4 * x + 1] = row[4 * x + 1];
        dst[4 * x + 2] = row[4 * x];
        dst[4 * x + 3] = row[4 * x + 3];
      }
    }
    out = std::move(map);
  }
  cairo_surface_destroy(surface);
  return out;
}

// Lays the text out in a throwaway document, with its baseline at twice the font size in a space
// three times as high, and asks librsvg for the extent without drawing it.
float measure_text(std::string_view text, float font_size, bool bold) {
  if (trim_white_space(text).empty()) return 0;
  std::string size = plain_decimal_f32(font_size);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"" +
                    plain_decimal_f32(3 * font_size) + "\"><text x=\"0\" y=\"" + plain_decimal_f32(2 * font_size) +
                    "\" font-family=\"Liberation Sans, DejaVu Sans\" font-size=\"" + size + "\" font-weight=\"" +
                    (bold ? "700" : "400") + "\">" + xml_escape(text) + "</text></svg>";
  RsvgHandle* handle = read_document(svg);
  if (handle) {
    std::unique_ptr<RsvgHandle, GObjectDeleter> own(handle);
    RsvgRectangle viewport{0, 0, 20000, 3.0 * font_size};
    RsvgRectangle ink{}, logical{};
    GError* error = nullptr;
    gboolean ok = rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical, &error);
    if (error) g_error_free(error);
    if (ok) {
      // The right edge of the ink counted from x = 0, so the small gap before the first letter is
      // included, but white space after the last one is not.
      float right = static_cast<float>(ink.x + ink.width);
      return std::isnan(right) || right < 0 ? 0.0f : right;
    }
  }
  // Ten characters at size 20 are taken as 110 pixels wide.
  return font_size * static_cast<float>(utf8_count(text)) * 0.55f;
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t pos = 0;
  while (pos < text.size()) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    size_t len = s ? s->len : 1;
    char32_t cp = s ? s->cp : 0xFFFD;
    // The position moves on before the switch, so each `continue` goes to the next character; the
    // copy below therefore looks back by len.
    pos += len;
    switch (cp) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      default: break;
    }
    bool forbidden = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
    if (forbidden) continue;
    if (s)
      out.append(text.substr(pos - len, len));
    else
      utf8_append(out, 0xFFFD);
  }
  return out;
}

// The words are views into `text`, so they hold only as long as its memory does. `start` is npos
// between words; a byte that does not decode counts as part of a word.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    size_t len = s ? s->len : 1;
    bool white = s && uchar_is_white_space(s->cp);
    if (white) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += len;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::vector<std::string> wrap_lines(std::string_view text, float font_size, bool bold, float max_width) {
  std::vector<std::string> lines;
  std::string current;
  for (std::string_view word : split_words(text)) {
    if (current.empty()) {
      current = word;
      continue;
    }
    std::string candidate = current + " " + std::string(word);
    // The whole candidate is measured rather than adding up word widths, since spaces and kerning
    // count too; this costs one document per word tried. If "aa bb" is 90 wide and "aa bb cc" 130,
    // a limit of 100 gives "aa bb" and "cc". The first word of a line is taken unmeasured, so a
    // line is never empty.
    if (measure_text(candidate, font_size, bold) > max_width) {
      lines.push_back(std::move(current));
      current = word;
    } else {
      current = std::move(candidate);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace vq
