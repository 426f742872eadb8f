/*
 * Draws one SVG document with librsvg into pixels that the caller's canvas supplies. It finds the
 * document's shape and scales it to fit or cover the box. If the result stays within the side and
 * byte ceilings, it renders through a cairo surface wrapped round the canvas memory. A failure
 * comes back as failed, or as outOfMemory when cairo or librsvg reports a failed allocation.
 */
#include "app/render/SVGDrawing.hpp"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavolune::svgdrawing {
namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

// The document's shape: its intrinsic size, else its view box for a
// relative or missing width and height.
bool intrinsicSize(RsvgHandle* handle, double& w, double& h) {
  // A size in pixels is used when librsvg can give one; otherwise only a view box gives a shape,
  // and a document with neither is not drawn.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) return positive(w) && positive(h);
  gboolean hasW = false, hasH = false, hasBox = false;
  RsvgLength lw{}, lh{};
  RsvgRectangle box{};
  rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasBox, &box);
  if (!hasBox) return false;
  w = box.width;
  h = box.height;
  return positive(w) && positive(h);
}

// librsvg reports cairo's failed allocations only in its error text.
bool outOfMemory(cairo_t* cr, const GError* error) {
  if (cairo_status(cr) == CAIRO_STATUS_NO_MEMORY) return true;
  return error && error->message &&
         (std::strstr(error->message, "NoMemory") != nullptr || std::strstr(error->message, "out of memory") != nullptr);
}

}  // namespace

Drawing drawing(const unsigned char* data, std::size_t size, Box box, const Canvas& canvas) {
  if (box.width <= 0 || box.height <= 0 || size == 0 || !data) return Drawing::failed;
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(data, gsize(size), &error);
  if (!handle) {
    g_clear_error(&error);
    return Drawing::failed;
  }
  Drawing drawn = Drawing::failed;
  double w = 0, h = 0;
  if (intrinsicSize(handle, w, h)) {
    const double across = box.width / w, down = box.height / h;
    // Example: a 100 x 50 document in a 400 x 400 box scales by max(4, 8) = 8 to cover, giving 800
    // x 400, or by min(4, 8) = 4 to fit, giving 400 x 200.
    const double scale = box.cover ? std::max(across, down) : std::min(across, down);
    // The whole document's size, and the part of it drawn.
    const double dw = std::max(1.0, std::round(w * scale));
    const double dh = std::max(1.0, std::round(h * scale));
    // With cover, only the box is allocated: the 800 x 400 drawing gets a 400 x 400 canvas.
    const double pw = box.cover ? std::min<double>(dw, box.width) : dw;
    const double ph = box.cover ? std::min<double>(dh, box.height) : dh;
    // cairo's fixed-point coordinates end near 2^23.
    if (pw <= maxSide && ph <= maxSide && pw * ph * 4 <= maxDecodedBytes && dw < 8e6 && dh < 8e6) {
      const int width = int(pw), height = int(ph);
      const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
      // The canvas is asked only when cairo's stride equals width * 4, the layout Canvas promises.
      // It is told dw * dh because librsvg works on the whole document.
      unsigned char* pixels = stride == width * 4 ? canvas(width, height, stride, std::uint64_t(dw * dh)) : nullptr;
      cairo_surface_t* surface =
          pixels ? cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride) : nullptr;
      if (surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        // Negative offsets centre an oversized document, so cover cuts equally from both sides:
        // (400 - 800) / 2 = -200. For fit they are zero.
        const RsvgRectangle viewport{(pw - dw) / 2, (ph - dh) / 2, dw, dh};
        if (rsvg_handle_render_document(handle, cr, &viewport, &error)) {
          drawn = Drawing::drawn;
        } else if (outOfMemory(cr, error)) {
          drawn = Drawing::outOfMemory;
        }
        g_clear_error(&error);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
      }
      if (surface) cairo_surface_destroy(surface);
    }
  }
  // drawn is still failed on every path that never reached rendering.
  g_object_unref(handle);
  return drawn;
}

}  // namespace tavolune::svgdrawing
