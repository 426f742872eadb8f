#pragma once
// The window that has the focus, noted before the screen saver covers the
// displays and given the focus back after; and one of our own windows
// brought to the user wherever it was left. GUI thread only; a read costs
// two round trips to the local X server, a request a few.

#include <cstdint>
#include <optional>

namespace tavolune {

struct FocusedWindow {
  std::uint32_t id = 0;
  // The window belongs to this process.
  bool ours = false;

  friend bool operator==(const FocusedWindow&, const FocusedWindow&) = default;
};

class ActiveWindow {
 public:
  virtual ~ActiveWindow() = default;
  // nullopt when no window has the focus or no window manager says which.
  virtual std::optional<FocusedWindow> focused() = 0;
  // Asks the window manager to focus and raise the window, as for a user's
  // direct request. A window that is gone is ignored.
  virtual void activate(std::uint32_t window) = 0;
  // Puts one of our windows on the workspace the user is on (a window on
  // every workspace stays so) and activates it as above, which also takes it
  // out of the taskbar; window managers refuse to activate a window on
  // another workspace. False when no window manager takes such requests.
  virtual bool bringHere(std::uint32_t window) = 0;
};

}  // namespace tavolune
