/*
 * Carries out one display's record: its live window and wall label are deleted with it, the
 * rotation history is trimmed as it grows, and a shared generation counter with a stop source
 * tells still passes on workers when they are overtaken. beginRender and stopPasses both raise
 * that counter, so any pass holding an older number gives up at its next check. The pending
 * pre-render and the release of a paused window are each kept as a single slot that a newer one
 * replaces.
 */
#include "app/desktop/DesktopDisplay.hpp"

#include "app/desktop/CartelPanel.hpp"
#include "app/desktop/StageWindow.hpp"
#include "app/stage/ArtStageView.hpp"

#include <algorithm>

namespace tavolune {

DesktopDisplay::~DesktopDisplay() {
  // Passes still under way see a newer generation and a stopped fetch before the windows go.
  stopPasses();
  delete window_.data();
  delete cartel_.data();
}

StageWindow* DesktopDisplay::window() const { return window_.data(); }

void DesktopDisplay::setWindow(StageWindow* window) { window_ = window; }

CartelPanel* DesktopDisplay::cartel() const { return cartel_.data(); }

void DesktopDisplay::setCartel(CartelPanel* panel) { cartel_ = panel; }

bool DesktopDisplay::releasesWindow(const StageWindow* window) const {
  return hasReleaseTask() && release_.window.data() == window;
}

ArtStageView* DesktopDisplay::stage() const {
  return window_ ? qobject_cast<ArtStageView*>(window_->stage()) : nullptr;
}

void DesktopDisplay::closeWindow() {
  if (auto* s = stage()) s->stop();
  delete window_.data();
  window_ = nullptr;
}

void DesktopDisplay::closeCartel() {
  delete cartel_.data();
  cartel_ = nullptr;
}

void RotationMemory::remember(const std::string& artworkID) {
  history_.push_back(artworkID);
  // With a limit of 200 and a keep of 100, the 201st entry drops the oldest 100, leaving 101.
  if (history_.size() > historyLimit) {
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(historyKeep));
  }
}

void RotationMemory::forget(const std::string& artworkID) { std::erase(history_, artworkID); }

void RotationMemory::step(const std::optional<std::string>& from, const std::string& to, bool forward) {
  upcoming_.reset();
  // Going back forgets the work returned to, so a second step back reaches further into the
  // history; going forward with no work left notes nothing.
  if (!forward) {
    forget(to);
  } else if (from) {
    remember(*from);
  }
}

std::uint64_t DesktopDisplay::beginRender() {
  // fetch_add returns the old value, so a counter at 4 becomes 5 and 5 is returned.
  const std::uint64_t generation = generation_->fetch_add(1) + 1;
  // The older render's fetch is of no use any more.
  fetchStop_.request_stop();
  fetchStop_ = std::stop_source();
  return generation;
}

void DesktopDisplay::stopPasses() {
  // Raised without handing out the new number, so no pass holds a generation that matches it.
  generation_->fetch_add(1);
  fetchStop_.request_stop();
}

bool DesktopDisplay::takePrerender(const std::shared_ptr<int>& token) {
  // With nothing pending, even a null token is refused.
  if (!prerender_ || prerender_ != token) return false;
  prerender_.reset();
  return true;
}

// The window is recorded with the timer so releasesWindow can tell whether it has since been
// replaced.
void DesktopDisplay::setRelease(std::unique_ptr<QTimer> timer) { release_ = Release{window_, std::move(timer)}; }

}  // namespace tavolune
