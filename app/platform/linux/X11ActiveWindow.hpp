#pragma once
// ActiveWindow on the window manager's EWMH hints: _NET_ACTIVE_WINDOW read
// from the root window, and a _NET_ACTIVE_WINDOW request (as from a pager,
// so that focus-stealing prevention lets it through, stamped with the
// server's time) to give the focus. Bringing a window here first asks for it
// on _NET_CURRENT_DESKTOP with a _NET_WM_DESKTOP request. GUI thread only; a
// read is two round trips to the local X server, a request up to five.

#include "app/platform/ActiveWindow.hpp"

#include <QString>

#include <memory>

namespace tavolune {

class XcbConnection;

class X11ActiveWindow final : public ActiveWindow {
 public:
  // Empty display: $DISPLAY. ownPid decides which windows are ours; by
  // default this process's.
  explicit X11ActiveWindow(const QString& display = {}, qint64 ownPid = 0);
  ~X11ActiveWindow() override;

  bool connected() const;
  std::optional<FocusedWindow> focused() override;
  void activate(std::uint32_t window) override;
  bool bringHere(std::uint32_t window) override;

 private:
  void request(std::uint32_t window, std::uint32_t type, std::uint32_t data0, std::uint32_t data1);
  std::uint32_t serverTime();

  std::unique_ptr<XcbConnection> x_;
  std::uint32_t activeAtom_ = 0;
  std::uint32_t pidAtom_ = 0;
  std::uint32_t desktopAtom_ = 0;
  std::uint32_t currentAtom_ = 0;
  std::uint32_t supportedAtom_ = 0;
  std::uint32_t clock_ = 0;  // a window of ours whose property changes tell the time
  qint64 ownPid_;
};

}  // namespace tavolune
