#pragma once
// A focused window the test sets; records the windows asked to be
// activated or brought here. GUI thread only.

#include "app/platform/ActiveWindow.hpp"

#include <vector>

namespace tavolune::testsupport {

class FakeActiveWindow final : public ActiveWindow {
 public:
  std::optional<FocusedWindow> focused() override { return focus; }
  void activate(std::uint32_t window) override { activated.push_back(window); }
  bool bringHere(std::uint32_t window) override {
    broughtHere.push_back(window);
    return true;
  }

  std::optional<FocusedWindow> focus;
  std::vector<std::uint32_t> activated;
  std::vector<std::uint32_t> broughtHere;
};

}  // namespace tavolune::testsupport
