/*
 * Compares each thumbprint with the one before; it reports settled only after two agreeing,
 * non-blank comparisons in a row.
 */
#include "app/stage/PageLooks.hpp"

#include "app/render/WallpaperComposer.hpp"

#include <utility>

namespace tavolune {

bool PageLooks::take(std::vector<std::uint8_t> print, bool blank) {
  const bool agrees = !lastPrint_.empty() && WallpaperComposer::difference(lastPrint_, print) < settledDifference;
  // A disagreeing look, or any non-blank one, restarts the blank run at zero.
  blankRun_ = agrees && blank ? blankRun_ + 1 : 0;
  const bool settled = agrees && !blank;
  const bool twice = settled && settledOnce_;
  settledOnce_ = settled;
  lastPrint_ = std::move(print);
  return twice;
}

}  // namespace tavolune
