#include "app/render/SVGLadder.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tavolune {

std::vector<svgdrawing::Box> SVGLadder::boxes(svgdrawing::Box box) {
  const int longer = std::max(box.width, box.height), shorter = std::min(box.width, box.height);
  const double least = std::min({1.0, 1920.0 / std::max(longer, 1), 1080.0 / std::max(shorter, 1)});
  const svgdrawing::Box floor{std::max(1, int(std::lround(box.width * least))),
                              std::max(1, int(std::lround(box.height * least))), box.cover};
  std::vector<svgdrawing::Box> boxes{box};
  while (boxes.back() != floor) {
    const svgdrawing::Box half{boxes.back().width / 2, boxes.back().height / 2, box.cover};
    boxes.push_back(half.width <= floor.width || half.height <= floor.height ? floor : half);
  }
  return boxes;
}

SVGRasterizer::Result SVGLadder::descend(svgdrawing::Box box,
                                         const std::function<SVGRasterizer::Result(svgdrawing::Box)>& draw) {
  const std::vector<svgdrawing::Box> ladder = boxes(box);
  SVGRasterizer::Result result;
  auto tried = ladder.begin();
  // Running out at a size says the size is too much for it, not that it is
  // broken; a decoder the OOM killer ended, the largest first, may pass smaller.
  do result = draw(*tried);
  while ((result.outcome == Outcome::overLimit || result.outcome == Outcome::ended) && ++tried != ladder.end());
  if (result.outcome == Outcome::drawn && tried != ladder.begin() && !result.image.isNull()) {
    // Enlarged to the size asked: the composition is the same, only softer.
    result.image = result.image.scaled(box.width, box.height, box.cover ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
  }
  return result;
}

SVGLadder::Document SVGLadder::document(const QByteArray& data, svgdrawing::Box box) {
  const svgdrawing::Box least = boxes(box).back();
  return {std::hash<std::string_view>{}(std::string_view(data.constData(), std::size_t(data.size()))), least.width,
          least.height, least.cover};
}

std::optional<SVGLadder::Outcome> SVGLadder::refused(const Document& document, std::chrono::milliseconds limit,
                                                     Clock::time_point now) {
  // At a smaller size, or with more time, it may yet be drawn.
  if (const auto it = overLimit_.find(document); it != overLimit_.end() && it->second >= limit) {
    return Outcome::overLimit;
  }
  if (const auto it = endedUntil_.find(document); it != endedUntil_.end()) {
    if (now < it->second) return Outcome::ended;
    endedUntil_.erase(it);
  }
  if (now < backAt_) return Outcome::unavailable;
  return std::nullopt;
}

void SVGLadder::learn(const Document& document, std::chrono::milliseconds limit, Outcome last, Clock::time_point now) {
  switch (last) {
    case Outcome::overLimit: {
      auto& longest = overLimit_[document];
      longest = std::max(longest, limit);
      break;
    }
    // Ended at its smallest size, whatever came above: nothing says it is too much.
    case Outcome::ended: endedUntil_[document] = now + endedPause; break;
    case Outcome::unavailable: backAt_ = now + unavailablePause; break;
    case Outcome::drawn:
    case Outcome::undecodable:
    case Outcome::stopped: break;
  }
}

}  // namespace tavolune
