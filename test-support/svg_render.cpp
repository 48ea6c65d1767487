// Rendering SVG text with librsvg for tests.
#include "svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vq::testsvg {

SvgRender render_svg(std::string_view svg) {
  SvgRender out;
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (handle == nullptr) {
    out.error = error != nullptr ? error->message : "the document did not load";
    if (error != nullptr) g_error_free(error);
    return out;
  }
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    out.error = "the document has no size in pixels";
    g_object_unref(handle);
    return out;
  }
  out.width = static_cast<int>(std::lround(w));
  out.height = static_cast<int>(std::lround(h));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, w, h};
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
    out.error = error != nullptr ? error->message : "the document did not render";
    if (error != nullptr) g_error_free(error);
  } else {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < out.width; ++x)
        if ((row[x] >> 24) != 0) ++out.painted;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return out;
}

namespace {

constexpr std::string_view kDrawnTags[] = {"text", "rect", "path", "circle", "line", "polyline", "polygon", "ellipse"};

// The value of an attribute in a start tag, empty when it has none.
std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const size_t start = at + key.size();
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

}  // namespace

std::vector<SvgElementBox> element_boxes(std::string_view svg) {
  // Every drawn element gets an id of its own, so the reader can be asked
  // for its box.
  std::vector<SvgElementBox> elements;
  std::string marked;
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
    if (end == std::string_view::npos) break;
    const std::string_view tag = svg.substr(i, end + 1 - i);
    if (tag.starts_with("<g ") || tag == "<g>") {
      const bool clips = tag.find("clip-path") != std::string_view::npos;
      const bool parent = !groups.empty() && groups.back();
      if (!tag.ends_with("/>")) groups.push_back(clips || parent);
      marked += tag;
      i = end + 1;
      continue;
    }
    std::string_view name;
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
    box.cls = attribute(tag, "class");
    box.clipped = std::find(groups.begin(), groups.end(), true) != groups.end();
    if (name == "text") {
      const size_t close = svg.find("</text>", end);
      box.text = std::string(svg.substr(end + 1, close == std::string_view::npos ? 0 : close - end - 1));
    }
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
    if (!rsvg_handle_get_geometry_for_layer(handle, id.c_str(), &viewport, &ink, &logical, &error)) {
      if (error != nullptr) g_error_free(error);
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
