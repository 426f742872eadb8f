#include "app/platform/linux/X11ActiveWindow.hpp"

#include "app/platform/linux/Xcb.hpp"
#include "app/platform/linux/XcbConnection.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tavolune {

namespace {

constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
// The source of a request: a pager, i.e. the user's direct request, which
// focus-stealing prevention lets through.
constexpr std::uint32_t fromUser = 2;

// The first 32-bit value of a property; nullopt when absent (frees both).
std::optional<std::uint32_t> first(xcb_get_property_reply_t* reply, xcb_generic_error_t* error) {
  std::optional<std::uint32_t> value;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  }
  std::free(reply);
  std::free(error);
  return value;
}
}  // namespace

X11ActiveWindow::X11ActiveWindow(const QString& display, qint64 ownPid)
    : x_(std::make_unique<XcbConnection>(display)), ownPid_(ownPid ? ownPid : QCoreApplication::applicationPid()) {
  if (!x_->ok()) return;
  activeAtom_ = x_->atom("_NET_ACTIVE_WINDOW");
  pidAtom_ = x_->atom("_NET_WM_PID");
  desktopAtom_ = x_->atom("_NET_WM_DESKTOP");
  currentAtom_ = x_->atom("_NET_CURRENT_DESKTOP");
  supportedAtom_ = x_->atom("_NET_SUPPORTED");
}

X11ActiveWindow::~X11ActiveWindow() = default;

bool X11ActiveWindow::connected() const { return x_->ok(); }

std::optional<FocusedWindow> X11ActiveWindow::focused() {
  if (!connected() || !activeAtom_) return std::nullopt;
  xcb_connection_t* c = x_->get();
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, x_->root(), activeAtom_, XCB_ATOM_WINDOW, 0, 1), &error);
  const auto window = first(reply, error);
  if (!window || *window == XCB_NONE) return std::nullopt;
  // A window gone meanwhile answers with an error: not ours.
  error = nullptr;
  reply = xcb_get_property_reply(c, xcb_get_property(c, 0, *window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), &error);
  const auto pid = first(reply, error);
  return FocusedWindow{*window, pid && qint64(*pid) == ownPid_};
}

void X11ActiveWindow::activate(std::uint32_t window) {
  if (!connected() || !activeAtom_ || window == XCB_NONE) return;
  request(window, activeAtom_, fromUser, serverTime());
  xcb_flush(x_->get());
}

bool X11ActiveWindow::bringHere(std::uint32_t window) {
  if (!connected() || !activeAtom_ || window == XCB_NONE) return false;
  xcb_connection_t* c = x_->get();
  const auto supported = xcb::cardinals(c, x_->root(), supportedAtom_);
  if (std::find(supported.begin(), supported.end(), activeAtom_) == supported.end()) return false;
  const auto here = xcb::cardinal(c, x_->root(), currentAtom_);
  const auto there = xcb::cardinal(c, window, desktopAtom_);
  if (here && there && *there != *here && *there != everyDesktop) request(window, desktopAtom_, *here, fromUser);
  // The time is read after the move was sent, so the move is handled first.
  request(window, activeAtom_, fromUser, serverTime());
  // And both before the toolkit's own requests, which go on its connection.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return true;
}

void X11ActiveWindow::request(std::uint32_t window, std::uint32_t type, std::uint32_t data0, std::uint32_t data1) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = data0;
  event.data.data32[1] = data1;
  // data32[2] stays none: we hold no active window of our own to name.
  xcb_send_event(x_->get(), 0, x_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

std::uint32_t X11ActiveWindow::serverTime() {
  xcb_connection_t* c = x_->get();
  if (!clock_) {
    clock_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, clock_, x_->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
  }
  // An empty append changes nothing, but its notification carries the time.
  // Checked: once it was made, its notification is already on its way.
  const auto append =
      xcb_change_property_checked(c, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  if (xcb_generic_error_t* error = xcb_request_check(c, append)) {
    std::free(error);
    return XCB_CURRENT_TIME;
  }
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == clock_) return notify->time;
  }
  return XCB_CURRENT_TIME;  // the connection broke
}

}  // namespace tavolune
