#pragma once
// Where the image pipeline has SVG documents drawn: in a process of their
// own in the application (a document may take hours or all memory, and
// librsvg's drawing cannot be interrupted), in this process when none is
// given, a fake in tests. Thread-safe; rasterize() blocks, for about its
// time limit (longer on a busy computer) beyond any wait for the memory of
// drawings under way, and returns soon after a stop request.

#include "app/render/SVGDrawing.hpp"

#include <QByteArray>
#include <QImage>

#include <chrono>
#include <stop_token>

namespace tavolune {

class SVGRasterizer {
 public:
  enum class Outcome {
    drawn,
    undecodable,  // not a document librsvg can draw
    overLimit,    // ran out of its own time or memory: too much for it at that size
    ended,        // killed drawing from outside (the kernel's OOM killer): says nothing of the document
    stopped,      // no longer wanted: ended, not waited for
    unavailable,  // could not be started or watched: says nothing of the document
    stalled,      // slept holding the document: a fault or a lie of it, not a size too much
  };
  struct Result {
    Outcome outcome = Outcome::undecodable;
    QImage image;  // premultiplied ARGB32, drawn into the box; only when drawn
  };

  virtual ~SVGRasterizer() = default;
  virtual Result rasterize(const QByteArray& document, svgdrawing::Box box, std::chrono::milliseconds timeLimit,
                           std::stop_token stop) = 0;
};

}  // namespace tavolune
