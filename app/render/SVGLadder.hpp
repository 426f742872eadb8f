#pragma once
// Which SVG documents the image pipeline has drawn, and at which sizes. A
// document that runs out of time or memory, or whose decoder is ended, is
// drawn again smaller, down to what a 1080p display shows, and enlarged: a
// soft picture beats none. One over its own limits even there is refused at
// that size with no more time for as long as this lives; one whose last
// decoder the computer ended (the OOM killer) is refused for
// endedPause, then drawn again from the top. After the rasterizer could not
// draw at all, every document is refused for unavailablePause. Not
// thread-safe: its owner guards it; descend() touches no state.

#include "app/render/SVGDrawing.hpp"
#include "app/render/SVGRasterizer.hpp"

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace tavolune {

class SVGLadder {
 public:
  using Outcome = SVGRasterizer::Outcome;
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds unavailablePause{60};
  // As long as the desktop's idle measuring waits: memory pressure passes,
  // and a document that was ended at a bad moment is shown on its next turn.
  static constexpr std::chrono::seconds endedPause{600};

  // The boxes a document is drawn into, each tried when the one before ran
  // out or was ended: the box, then halves of each side, down to what the
  // same framing shows on a 1920 x 1080 display.
  static std::vector<svgdrawing::Box> boxes(svgdrawing::Box box);
  // Draws down the boxes until one is not over its limits nor ended; a
  // smaller drawing is enlarged to the box.
  static SVGRasterizer::Result descend(svgdrawing::Box box,
                                       const std::function<SVGRasterizer::Result(svgdrawing::Box)>& draw);

  // A document by its content and the smallest of its boxes.
  using Document = std::tuple<std::size_t, int, int, bool>;
  static Document document(const QByteArray& data, svgdrawing::Box box);

  // Why the document is not drawn now with that time limit, if it is not.
  std::optional<Outcome> refused(const Document& document, std::chrono::milliseconds limit, Clock::time_point now);
  // What its drawing down the boxes came to: what the last one gave.
  void learn(const Document& document, std::chrono::milliseconds limit, Outcome last, Clock::time_point now);

 private:
  // The longest time limit it ran out of at its smallest box.
  std::map<Document, std::chrono::milliseconds> overLimit_;
  std::map<Document, Clock::time_point> endedUntil_;
  Clock::time_point backAt_;  // the rasterizer could not draw at all: not asked before this
};

}  // namespace tavolune
