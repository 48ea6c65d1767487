// Rendering SVG text with librsvg for tests.
#include "svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vq::testsvg {

namespace {

// The document read, with its intrinsic size in pixels; no handle, and the
// reason in `error`, when it does not load or has no such size.
struct LoadedDocument {
  RsvgHandle* handle = nullptr;
  double width = 0, height = 0;
};

// On success the caller owns the one reference to the handle and releases it with g_object_unref.
// On failure there is nothing to release, so a caller needs to test only the handle and can return
// at once.
LoadedDocument load_document(std::string_view svg, std::string& error) {
  LoadedDocument doc;
  GError* failure = nullptr;
  doc.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &failure);
  if (doc.handle == nullptr) {
    // The message belongs to the GError, so it is copied into the string before the error is
    // freed.
    error = failure != nullptr ? failure->message : "the document did not load";
    if (failure != nullptr) g_error_free(failure);
    return doc;
  }
  // A document can parse well and still fail here, for instance when its width and height are
  // percentages, which mean nothing without a window around it. The handle is then released on the
  // spot, because callers leave early on a null handle.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(doc.handle, &doc.width, &doc.height)) {
    error = "the document has no size in pixels";
    g_object_unref(doc.handle);
    doc.handle = nullptr;
  }
  return doc;
}

// Draws the document into the context over its intrinsic size; false, with
// the reason in `error`, when it does not render.
bool draw_document(const LoadedDocument& doc, cairo_t* cr, std::string& error) {
  GError* failure = nullptr;
  // The viewport is the document's own unrounded size, so the picture is not stretched here; any
  // enlargement comes from the transform the caller has set on the context.
  const RsvgRectangle viewport{0, 0, doc.width, doc.height};
  if (rsvg_handle_render_document(doc.handle, cr, &viewport, &failure)) return true;
  error = failure != nullptr ? failure->message : "the document did not render";
  if (failure != nullptr) g_error_free(failure);
  return false;
}

}  // namespace

SvgRender render_svg(std::string_view svg) {
  SvgRender out;
  const LoadedDocument doc = load_document(svg, out.error);
  if (doc.handle == nullptr) return out;
  // The surface needs whole pixels, so a width of 99.5 gives 100 columns, while the drawing itself
  // still uses 99.5.
  out.width = static_cast<int>(std::lround(doc.width));
  out.height = static_cast<int>(std::lround(doc.height));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height);
  cairo_t* cr = cairo_create(surface);
  if (draw_document(doc, cr, out.error)) {
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < out.height; ++y) {
      // Rows are found by the stride in bytes, which may be larger than width * 4. The product is
      // widened first so that it cannot overflow an int on a large surface.
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      // An ARGB32 pixel is one native-endian 32-bit number with alpha in its top byte. The surface
      // starts transparent, so a nonzero alpha means something was drawn there, even a faint
      // antialiased edge: 0x01000000 counts, 0x00000000 does not.
      for (int x = 0; x < out.width; ++x)
        if ((row[x] >> 24) != 0) ++out.painted;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(doc.handle);
  return out;
}

std::array<int, 3> SvgPixels::at(double x, double y) const {
  // Rounding down, not toward zero, keeps points just left of or above the picture outside it:
  // -0.3 becomes -1 and is rejected, where a plain cast would give pixel 0.
  const int px = static_cast<int>(std::floor(x * scale)), py = static_cast<int>(std::floor(y * scale));
  if (px < 0 || py < 0 || px >= width || py >= height) return {0, 0, 0};
  // With scale 2 and width 10, the point (1.6, 0.5) is pixel (3, 1), and its red byte is at (1 *
  // 10 + 3) * 3 = 39.
  const size_t i = (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

SvgPixels render_pixels(std::string_view svg, unsigned background, double scale) {
  SvgPixels out;
  out.scale = scale;
  const LoadedDocument doc = load_document(svg, out.error);
  if (doc.handle == nullptr) return out;
  // Rounded up, so a partly covered last column or row is kept: 10.5 units at scale 1.5 are 15.75
  // pixels and give 16. render_svg rounds to the nearest instead.
  out.width = static_cast<int>(std::ceil(doc.width * scale));
  out.height = static_cast<int>(std::ceil(doc.height * scale));
  // An RGB surface painted with the background first: every pixel comes out
  // opaque, already laid on it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, out.width, out.height);
  cairo_t* cr = cairo_create(surface);
  // Cairo takes each channel from 0 to 1: 0x336699 splits into 51, 102 and 153, which become 0.2,
  // 0.4 and 0.6.
  cairo_set_source_rgb(cr, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                       (background & 0xFF) / 255.0);
  cairo_paint(cr);
  // The scale is set on the context before drawing, so shapes and text are drawn at the finer
  // resolution and the viewport can stay in document units.
  cairo_scale(cr, scale, scale);
  if (draw_document(doc, cr, out.error)) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    out.rgb.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < out.width; ++x) {
        // The cast keeps the low eight bits, so 0x336699 gives 0x33, then 0x66, then 0x99. Going
        // row by row with three bytes a pixel is the layout SvgPixels::at indexes.
        out.rgb.push_back(static_cast<unsigned char>(row[x] >> 16));
        out.rgb.push_back(static_cast<unsigned char>(row[x] >> 8));
        out.rgb.push_back(static_cast<unsigned char>(row[x]));
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(doc.handle);
  return out;
}

std::string svg_attribute(std::string_view tag, std::string_view name) {
  // The space in front makes the name match whole, so "x" is not found inside "cx" or "class"
  // inside "data-class". Only attributes after a space and in double quotes are found.
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const size_t start = at + key.size();
  // In <rect x="12"> the key is found at 5, the value starts at 9 and the quote is at 11, so two
  // characters are taken. Without a closing quote the length is huge and substr stops at the end
  // of the tag.
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

namespace {

constexpr std::string_view kDrawnTags[] = {"text", "rect", "path", "circle", "line", "polyline", "polygon", "ellipse"};

}  // namespace

std::vector<SvgElementBox> element_boxes(std::string_view svg) {
  // Every drawn element gets an id of its own, so the reader can be asked
  // for its box.
  std::vector<SvgElementBox> elements;
  std::string marked;
  // The last entry speaks for all the groups around the current position, because each group takes
  // over the clipping of its parent.
  std::vector<bool> groups;  // whether each open group clips
  size_t i = 0;
  while (i < svg.size()) {
    if (svg[i] != '<') {
      marked += svg[i++];
      continue;
    }
    if (svg.compare(i, 4, "</g>") == 0) {
      if (!groups.empty()) groups.pop_back();
      marked += "</g>";
      i += 4;
      continue;
    }
    const size_t end = svg.find('>', i);
    // An unfinished tag ends the scan, and neither it nor what follows goes into the marked copy.
    if (end == std::string_view::npos) break;
    const std::string_view tag = svg.substr(i, end + 1 - i);
    if (tag.starts_with("<g ") || tag == "<g>") {
      const bool clips = tag.find("clip-path") != std::string_view::npos;
      const bool parent = !groups.empty() && groups.back();
      // A self-closing group has no </g> to pop it, so pushing it would leave every later element
      // one level too deep.
      if (!tag.ends_with("/>")) groups.push_back(clips || parent);
      marked += tag;
      i = end + 1;
      continue;
    }
    std::string_view name;
    // The character after the name is checked too, so "textPath" is not taken for "text" or
    // "linearGradient" for "line".
    for (std::string_view t : kDrawnTags)
      if (tag.size() > t.size() + 1 && tag.substr(1, t.size()) == t &&
          (tag[t.size() + 1] == ' ' || tag[t.size() + 1] == '>' || tag[t.size() + 1] == '/'))
        name = t;
    if (name.empty()) {
      marked += tag;
      i = end + 1;
      continue;
    }
    SvgElementBox box;
    box.tag = std::string(name);
    box.element = std::string(tag);
    box.cls = svg_attribute(tag, "class");
    box.clipped = std::find(groups.begin(), groups.end(), true) != groups.end();
    if (name == "text") {
      // The content is taken up to the next </text>, with any inner markup. The scan still goes on
      // right after the start tag, so this content is also copied into the marked document.
      const size_t close = svg.find("</text>", end);
      box.text = std::string(svg.substr(end + 1, close == std::string_view::npos ? 0 : close - end - 1));
    }
    // The number in the id is the element's index in the list, which is how the measuring loop
    // finds it again. The second drawn element <rect x="1"/> becomes <rect id="vqbox1" x="1"/>;
    // the stored start tag stays without the id.
    marked += "<" + std::string(name) + " id=\"vqbox" + std::to_string(elements.size()) + "\"";
    marked += tag.substr(1 + name.size());
    elements.push_back(std::move(box));
    i = end + 1;
  }

  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(marked.data()), marked.size(), &error);
  if (handle == nullptr) {
    if (error != nullptr) g_error_free(error);
    return {};
  }
  gdouble w = 0, h = 0;
  rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h);
  const RsvgRectangle viewport{0, 0, w, h};
  for (size_t k = 0; k < elements.size(); ++k) {
    // The marks inside a clip are many and lie in the plot area; only texts
    // among them are measured.
    if (elements[k].clipped && elements[k].tag != "text") continue;
    const std::string id = "#vqbox" + std::to_string(k);
    RsvgRectangle ink{}, logical{};
    // The box is measured as if the whole document were drawn, so transforms of enclosing groups
    // are included. The ink box is used because it covers what is really painted, strokes
    // included.
    if (!rsvg_handle_get_geometry_for_layer(handle, id.c_str(), &viewport, &ink, &logical, &error)) {
      if (error != nullptr) g_error_free(error);
      // GLib wants the error pointer null before the next call, and the old one has just been
      // freed. An element that cannot be measured keeps its zero box and its place in the list.
      error = nullptr;
      continue;
    }
    if (ink.width <= 0 || ink.height <= 0) continue;
    elements[k].left = ink.x;
    elements[k].top = ink.y;
    elements[k].right = ink.x + ink.width;
    elements[k].bottom = ink.y + ink.height;
  }
  g_object_unref(handle);
  return elements;
}

}  // namespace vq::testsvg
