// Rendering SVG text with librsvg for tests.
#include "svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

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

}  // namespace vq::testsvg
