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

SVGRasterizer::Result SVGLadder::descend(svgdrawing::Box box, const std::vector<svgdrawing::Box>& rungs,
                                         const std::function<SVGRasterizer::Result(svgdrawing::Box)>& draw,
                                         Tried& tried) {
  SVGRasterizer::Result result;
  // Running out at a size says the size is too much for it, not that it is
  // broken; a decoder the OOM killer ended, the largest first, may pass smaller.
  for (const svgdrawing::Box rung : rungs) {
    result = draw(rung);
    tried.emplace_back(rung, result.outcome);
    if (result.outcome != Outcome::overLimit && result.outcome != Outcome::ended) break;
  }
  if (result.outcome == Outcome::drawn && tried.back().first != box && !result.image.isNull()) {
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

bool SVGLadder::overLimitAt(const Document& document, int width, int height, std::chrono::milliseconds limit) const {
  const auto it = overLimit_.find(document);
  if (it == overLimit_.end()) return false;
  const auto size = it->second.find({width, height});
  return size != it->second.end() && size->second >= limit;
}

std::optional<SVGLadder::Outcome> SVGLadder::refused(const Document& document, std::chrono::milliseconds limit,
                                                     Clock::time_point now) {
  // At a smaller size, or with more time, it may yet be drawn.
  if (overLimitAt(document, std::get<1>(document), std::get<2>(document), limit)) return Outcome::overLimit;
  if (const auto it = endedUntil_.find(document); it != endedUntil_.end()) {
    if (now < it->second) return Outcome::ended;
    endedUntil_.erase(it);
  }
  if (now < backAt_) return Outcome::unavailable;
  return std::nullopt;
}

std::vector<svgdrawing::Box> SVGLadder::rungs(const Document& document, svgdrawing::Box box,
                                              std::chrono::milliseconds limit, Clock::time_point now) {
  std::vector<svgdrawing::Box> rungs = boxes(box);
  if (const auto it = startAt_.find(document); it != startAt_.end()) {
    // Memory pressure passes: the sizes above are tried again after a while.
    if (now >= it->second.until) {
      startAt_.erase(it);
    } else if (const auto from = std::find(rungs.begin(), rungs.end(), it->second.box); from != rungs.end()) {
      rungs.erase(rungs.begin(), from);
    }
  }
  std::erase_if(rungs, [&](svgdrawing::Box rung) { return overLimitAt(document, rung.width, rung.height, limit); });
  return rungs;
}

void SVGLadder::learn(const Document& document, std::chrono::milliseconds limit, const Tried& tried,
                      Clock::time_point now) {
  bool endedAbove = false;
  for (const auto& [rung, outcome] : tried) {
    if (outcome == Outcome::overLimit) {
      auto& longest = overLimit_[document][{rung.width, rung.height}];
      longest = std::max(longest, limit);
    }
    endedAbove = endedAbove || outcome == Outcome::ended;
  }
  if (tried.empty()) return;
  switch (tried.back().second) {
    // Ended at its smallest size: nothing says it is too much there. A
    // decoder asleep with it is its own fault, at any size.
    case Outcome::ended:
    case Outcome::stalled: endedUntil_[document] = now + endedPause; break;
    case Outcome::unavailable: backAt_ = now + unavailablePause; break;
    // Drawn where the sizes above were ended: started there for a while,
    // not where the computer ends it again.
    case Outcome::drawn:
      if (endedAbove) startAt_[document] = {tried.back().first, now + endedPause};
      break;
    case Outcome::overLimit:
    case Outcome::undecodable:
    case Outcome::stopped: break;
  }
}

}  // namespace tavolune
