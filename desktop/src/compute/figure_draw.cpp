#include "compute/figure_draw.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "base/json.h"
#include "base/numtext.h"
#include "compute/figure_fonts.h"
#include "figures/entry.h"
#include "figures/theme.h"
#include "shell/crash.h"

namespace vq {
namespace {

constexpr double kLargestCoordinate = 100000;
constexpr double kNearPath = 3000;
constexpr uint32_t kLargestSide = 4096;

// The box that far path segments are clipped to: the 520 by 340 figure with
// 4000 units of margin on every side, enough for any stroke to leave the
// picture cleanly.
constexpr double kClipLeft = -4000, kClipRight = 4520, kClipTop = -4000, kClipBottom = 4340;

constexpr std::array<std::string_view, 15> kCoordinateAttributes = {
    "d", "x", "y", "r", "cx", "cy", "x1", "y1", "x2", "y2", "rx", "ry", "width", "height", "points"};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_digit_or_point(char c) { return (c >= '0' && c <= '9') || c == '.'; }

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

bool inside_box(Point p) { return p.x >= kClipLeft && p.x <= kClipRight && p.y >= kClipTop && p.y <= kClipBottom; }

// The part of the segment inside the box (parametric clipping); none when
// the segment lies wholly outside.
std::optional<std::pair<Point, Point>> clip_segment(Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - kClipLeft, kClipRight - a.x, a.y - kClipTop, kClipBottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    double r = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return std::nullopt;
  }
  // An end that needs no clipping is kept exactly, so that a path's points
  // still join up.
  Point start = t0 == 0 ? a : Point{a.x + t0 * dx, a.y + t0 * dy};
  Point end = t1 == 1 ? b : Point{a.x + t1 * dx, a.y + t1 * dy};
  return std::pair{start, end};
}

struct PathCommand {
  char letter = 0;
  std::vector<double> numbers;
};

std::vector<PathCommand> parse_path(std::string_view d) {
  std::vector<PathCommand> commands;
  std::string number;
  auto finish = [&] {
    if (number.empty()) return;
    std::optional<double> x = parse_decimal_double(number);
    number.clear();
    if (!x || commands.empty()) return;
    double value = *x;
    commands.back().numbers.push_back(value);
  };
  for (char c : d) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && c != 'e' && c != 'E') {
      finish();
      commands.push_back(PathCommand{c, {}});
    } else if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
      finish();
    } else if (c == '-' && !(number.size() > 0 && (number.back() == 'e' || number.back() == 'E'))) {
      finish();
      number.push_back(c);
    } else {
      number.push_back(c);
    }
  }
  finish();
  return commands;
}

void write_point(std::string& out, char letter, Point p) {
  out.push_back(letter);
  out += svg_number_text(p.x);
  out.push_back(',');
  out += svg_number_text(p.y);
  out.push_back(' ');
}

// A side of the picture in pixels: ceil(scale x side) in single precision
// (the scale of a drawing is asked width / document width, so the product
// must land back on the asked width), 1 to 4096. The float to unsigned
// conversion is undefined for NaN and beyond the range, so both are settled
// first.
uint32_t pixel_side(float scale, float side) {
  float pixels = std::ceil(scale * side);
  if (!(pixels >= 1)) return 1;  // NaN, negative, zero
  if (pixels > static_cast<float>(kLargestSide)) return kLargestSide;
  return static_cast<uint32_t>(pixels);
}

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// The document's width and height in its own units: its intrinsic size in
// pixels, else its view box, else 100 by 100.
FigureImage::Size document_size(RsvgHandle* handle) {
  double w = 0, h = 0;
  rsvg_handle_set_dpi(handle, 96);
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) return {static_cast<float>(w), static_cast<float>(h)};
  gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
  RsvgLength width{}, height{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
  if (has_viewbox) return {static_cast<float>(viewbox.width), static_cast<float>(viewbox.height)};
  return {100, 100};
}

// The surface figures are drawn on. A thread keeps its last one (up to
// 16 MiB) and clears it for the next drawing of the same size: a fresh
// surface is a fresh mapping of memory whose every page faults in on first
// touch, which costs more than drawing a figure's lines.
constexpr size_t kLargestKeptSurface = size_t{16} << 20;

struct KeptSurface {
  cairo_surface_t* surface = nullptr;
  ~KeptSurface() {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

KeptSurface& kept_surface() {
  thread_local KeptSurface kept;
  return kept;
}

// A transparent ARGB32 surface of that size, or nullptr when none can be made.
cairo_surface_t* clear_surface(uint32_t width, uint32_t height) {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  KeptSurface& kept = kept_surface();
  if (cairo_surface_t* surface = std::exchange(kept.surface, nullptr)) {
    if (cairo_image_surface_get_width(surface) == w && cairo_image_surface_get_height(surface) == h &&
        cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      // Cleared through cairo, not by writing the bytes: a surface that
      // cairo knows to be clear is drawn on by other compositing paths than
      // one it does not, and the picture must come out as on a fresh one.
      cairo_t* cr = cairo_create(surface);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_destroy(cr);
      return surface;
    }
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

// Hands a drawn surface back: kept for the thread's next drawing when small
// enough, else destroyed.
void release_surface(cairo_surface_t* surface) {
  const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                       static_cast<size_t>(cairo_image_surface_get_height(surface));
  KeptSurface& kept = kept_surface();
  if (bytes > kLargestKeptSurface || kept.surface != nullptr) {
    cairo_surface_destroy(surface);
    return;
  }
  kept.surface = surface;
}

// straight[a][c]: the straight colour of the premultiplied channel c at
// alpha a, (c x 255 / a) + 0.5 in single precision, limited to 255 and
// truncated: for the partly covered pixels along every line and letter of a
// figure, a lookup in place of three divisions. Row 0 is unused.
using StraightColours = std::array<std::array<uint8_t, 256>, 256>;

const StraightColours& straight_colours() {
  static const StraightColours table = [] {
    StraightColours t{};
    for (int a = 1; a < 256; ++a)
      for (int c = 0; c < 256; ++c)
        t[a][c] = static_cast<uint8_t>(std::min(static_cast<float>(c) * 255.0f / static_cast<float>(a) + 0.5f, 255.0f));
    return t;
  }();
  return table;
}

}  // namespace

std::string svg_number_text(double x) {
  std::string text = double_to_fixed(x, 2).value_or("0");
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty() || text == "-") return "0";
  return text;
}

void push_svg_number(std::string& buffer, std::string& out) {
  if (buffer.empty()) return;
  std::optional<double> x = parse_decimal_double(buffer);
  if (!x || std::isnan(*x) || std::fabs(*x) <= kLargestCoordinate) {
    out += buffer;
  } else if (std::isinf(*x)) {
    out += "0";
  } else {
    out += svg_number_text(std::clamp(*x, -kLargestCoordinate, kLargestCoordinate));
  }
  buffer.clear();
}

std::string rewrite_attribute_numbers(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  std::string buffer;
  for (char c : value) {
    if (is_digit_or_point(c)) {
      buffer.push_back(c);
    } else if (c == '+' || c == '-') {
      if (buffer.empty() || buffer.back() == 'e' || buffer.back() == 'E') {
        buffer.push_back(c);
      } else {
        push_svg_number(buffer, out);
        out.push_back(c);
      }
    } else if (c == 'e' || c == 'E') {
      if (!buffer.empty())
        buffer.push_back(c);
      else
        out.push_back(c);
    } else {
      push_svg_number(buffer, out);
      out.push_back(c);
    }
  }
  push_svg_number(buffer, out);
  return out;
}

std::string clip_path_data(std::string_view d) {
  std::vector<PathCommand> commands = parse_path(d);
  bool lines_only = true;
  bool far = false;
  for (const PathCommand& command : commands) {
    lines_only = lines_only && (command.letter == 'M' || command.letter == 'L') && command.numbers.size() % 2 == 0;
    for (double x : command.numbers) far = far || std::fabs(x) > kNearPath;
  }
  if (!lines_only) return rewrite_attribute_numbers(d);
  if (!far) return std::string(d);

  std::string out;
  std::optional<Point> previous;
  Point last_written;
  bool written = false;  // last_written holds the last point written
  // An infinite coordinate cannot be clipped (its segment has no direction):
  // it reads as 0, as the number rewriting writes it.
  auto finite = [](double x) { return std::isinf(x) ? 0.0 : x; };
  for (const PathCommand& command : commands) {
    for (size_t i = 0; i + 1 < command.numbers.size(); i += 2) {
      Point p{finite(command.numbers[i]), finite(command.numbers[i + 1])};
      bool segment = (command.letter == 'L' && previous) || (command.letter == 'M' && i > 0);
      if (segment) {
        if (std::optional<std::pair<Point, Point>> kept = clip_segment(*previous, p)) {
          if (!written || kept->first != last_written) write_point(out, 'M', kept->first);
          write_point(out, 'L', kept->second);
          last_written = kept->second;
          written = true;
        }
      } else if (inside_box(p)) {
        write_point(out, 'M', p);
        last_written = p;
        written = true;
      } else {
        written = false;
      }
      previous = p;
    }
  }
  return out.empty() ? std::string("M0,0") : out;
}

std::string rewrite_svg_attributes(std::string_view svg) {
  std::string out;
  out.reserve(svg.size());
  size_t pos = 0;
  while (pos < svg.size()) {
    size_t equals = svg.find("=\"", pos);
    if (equals == std::string_view::npos) break;
    size_t value_start = equals + 2;
    size_t value_end = svg.find('"', value_start);
    if (value_end == std::string_view::npos) break;
    size_t name_start = equals;
    while (name_start > 0 && is_name_char(svg[name_start - 1])) --name_start;
    std::string_view name = svg.substr(name_start, equals - name_start);
    bool rewritten = !name.empty() && name_start > 0 && svg[name_start - 1] == ' ' &&
                     std::find(kCoordinateAttributes.begin(), kCoordinateAttributes.end(), name) !=
                         kCoordinateAttributes.end();
    out.append(svg.substr(pos, value_start - pos));
    std::string_view value = svg.substr(value_start, value_end - value_start);
    if (!rewritten)
      out.append(value);
    else if (name == "d")
      out += clip_path_data(value);
    else
      out += rewrite_attribute_numbers(value);
    pos = value_end;
  }
  out.append(svg.substr(pos));
  return out;
}

std::optional<FigureImage> rasterize_figure(std::string_view svg, bool dark, float scale) {
  FigureImage image;
  if (!rasterize_figure_into(svg, dark, scale, image)) return std::nullopt;
  return image;
}

bool rasterize_figure_into(std::string_view svg, bool dark, float scale, FigureImage& image) {
  // No picture can be drawn at a scale of nothing (the drawing transform
  // would not invert).
  if (svg.empty() || !(scale > 0) || !std::isfinite(scale)) return false;
  std::string text = rewrite_svg_attributes(svg);
  if (dark) text = dark_theme_document(std::move(text));

  use_figure_fonts_on_this_thread();
  GError* error = nullptr;
  // No base URL: a document cannot reach files beside it.
  RsvgHandle* read = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  if (error != nullptr) g_error_free(error);
  if (read == nullptr) return false;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(read);

  image.size = document_size(handle.get());
  image.width = pixel_side(scale, image.size.width);
  image.height = pixel_side(scale, image.size.height);

  cairo_surface_t* surface = clear_surface(image.width, image.height);
  if (surface == nullptr) return false;
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  RsvgRectangle viewport{0, 0, image.size.width, image.size.height};
  gboolean drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
  if (error != nullptr) g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (!drawn) {
    cairo_surface_destroy(surface);  // a failed drawing's surface is not kept
    return false;
  }

  // Native-endian ARGB32 is B, G, R, A in memory on this machine, with the
  // colour premultiplied by alpha; the window wants straight RGBA. Every
  // byte of the pixels is written below, so a buffer of the right size is
  // taken as it is.
  const uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  image.pixels.resize(size_t{image.width} * image.height * 4);
  const StraightColours& straight = straight_colours();
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = data + static_cast<size_t>(stride) * y;
    uint8_t* dst = &image.pixels[size_t{y} * image.width * 4];
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* px = row + 4 * x;
      uint8_t a = px[3];
      uint8_t rgb[3] = {px[2], px[1], px[0]};
      if (a == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
      } else if (a != 255) {
        for (uint8_t& c : rgb) c = straight[a][c];
      }
      dst[4 * x] = rgb[0];
      dst[4 * x + 1] = rgb[1];
      dst[4 * x + 2] = rgb[2];
      dst[4 * x + 3] = a;
    }
  }
  release_surface(surface);
  return true;
}

std::vector<DrawnFigure> listed_figures(const Engine& engine, std::string_view request) {
  std::vector<DrawnFigure> figures;
  JsonParseResult list = json_parse(figures_json(engine, request));
  if (!list.ok() || !list.value.is_array()) return figures;
  for (const JsonValue& record : list.value.items()) {
    auto text = [&](std::string_view name) {
      const JsonValue* v = record.find(name);
      return v != nullptr && v->is_string() ? v->as_string() : std::string();
    };
    figures.push_back(DrawnFigure{text("slug"), text("title"), text("caption"), text("svg"), nullptr});
  }
  return figures;
}

std::vector<DrawnFigure> request_figures(const Engine& engine, std::string_view request, bool dark, float scale) {
  std::vector<DrawnFigure> figures = listed_figures(engine, request);
  for (DrawnFigure& figure : figures) {
    if (std::optional<FigureImage> image = rasterize_figure(figure.svg, dark, scale))
      figure.image = std::make_shared<const FigureImage>(std::move(*image));
  }
  return figures;
}

uint32_t figure_pixel_width(float points, float pixels_per_point) {
  double pixels = std::max(static_cast<double>(points) * pixels_per_point, 64.0);
  if (!(pixels <= kLargestSide)) return kLargestSide;  // NaN too
  double rounded = std::ceil(pixels / 48) * 48;
  return static_cast<uint32_t>(std::min(rounded, static_cast<double>(kLargestSide)));
}

void figure_worker(FigureJob job) {
  std::shared_ptr<const FigureImage> image;
  run_guarded([&] {
    if (std::optional<FigureImage> drawn = rasterize_figure(job.svg, job.dark, job.scale))
      image = std::make_shared<const FigureImage>(std::move(*drawn));
  });
  job.sender.send(FigureDrawn{std::move(image), job.generation, job.index, job.width, job.enlarged, job.dark});
  job.repaint.request();
}

}  // namespace vq
