#pragma once
// Which SVG documents the image pipeline has drawn, and at which sizes. A
// document that runs out of time or memory, or whose decoder is ended, is
// drawn again smaller, down to what a 1080p display shows, and enlarged: a
// soft picture beats none. A size it was over its own limits at is skipped
// with no more time for as long as this lives; over them at the smallest
// size too, it is refused. One whose decoders the computer ended (the OOM
// killer) down to a size that drew starts at that size for endedPause;
// ended at the smallest size, or whose decoder stalled at any, it is
// refused for endedPause; then it is drawn again from the top. After the rasterizer could not draw at all,
// every document is refused for unavailablePause. Not thread-safe: its
// owner guards it; descend() touches no state.

#include "app/render/SVGDrawing.hpp"
#include "app/render/SVGRasterizer.hpp"

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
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
  // Draws down the rungs until one is not over its limits nor ended; a
  // smaller drawing is enlarged to the box. Each rung tried goes to tried.
  using Tried = std::vector<std::pair<svgdrawing::Box, Outcome>>;
  static SVGRasterizer::Result descend(svgdrawing::Box box, const std::vector<svgdrawing::Box>& rungs,
                                       const std::function<SVGRasterizer::Result(svgdrawing::Box)>& draw, Tried& tried);

  // A document by its content and the smallest of its boxes.
  using Document = std::tuple<std::size_t, int, int, bool>;
  static Document document(const QByteArray& data, svgdrawing::Box box);

  // Why the document is not drawn now with that time limit, if it is not.
  std::optional<Outcome> refused(const Document& document, std::chrono::milliseconds limit, Clock::time_point now);
  // The boxes to draw it into now with that time limit, when not refused.
  std::vector<svgdrawing::Box> rungs(const Document& document, svgdrawing::Box box, std::chrono::milliseconds limit,
                                     Clock::time_point now);
  // What its drawing down the rungs came to.
  void learn(const Document& document, std::chrono::milliseconds limit, const Tried& tried, Clock::time_point now);

 private:
  // Whether it was over its own limits at that size with that time limit or more.
  bool overLimitAt(const Document& document, int width, int height, std::chrono::milliseconds limit) const;
  // The longest time limit it was over its own limits with, by size.
  std::map<Document, std::map<std::pair<int, int>, std::chrono::milliseconds>> overLimit_;
  std::map<Document, Clock::time_point> endedUntil_;
  struct Start {
    svgdrawing::Box box;
    Clock::time_point until;
  };
  std::map<Document, Start> startAt_;
  Clock::time_point backAt_;  // the rasterizer could not draw at all: not asked before this
};

}  // namespace tavolune
