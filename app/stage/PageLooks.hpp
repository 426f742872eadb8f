#pragma once
// A page's successive small looks, read for when it has settled or stays
// blank: each look a thumbprint, agreeing with the one before when within
// settledDifference of it. Plain data; one owner's thread.

#include <cstdint>
#include <vector>

namespace tavolune {

class PageLooks {
 public:
  static constexpr double settledDifference = 0.004;

  // Takes the next look, judged blank or not; true once the page has
  // settled: this look and the one before agreed and were not blank.
  bool take(std::vector<std::uint8_t> print, bool blank);
  // Agreeing blank looks in a row.
  int blankRun() const { return blankRun_; }

 private:
  std::vector<std::uint8_t> lastPrint_;
  bool settledOnce_ = false;
  int blankRun_ = 0;
};

}  // namespace tavolune
