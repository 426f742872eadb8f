#include "app/model/WindowManager.hpp"
#include "app/platform/linux/X11ActiveWindow.hpp"
#include "app/platform/linux/Xcb.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/SingleInstance.hpp"
#include "app/style/Theme.hpp"

#include "tests/app/menubar/PopoverRig.hpp"
#include "tests/app/platform/PrivateDesktop.hpp"
#include "tests/app/platform/XClient.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tavolune {
namespace {

// The window as the X server shows it.
QImage onScreen(QWidget& window) {
  QCoreApplication::processEvents();
  return window.screen()->grabWindow(window.winId()).toImage();
}

int greyAt(QWidget& window, QPoint at) {
  const QImage shot = onScreen(window);
  return shot.isNull() ? -1 : qGray(shot.pixel(at));
}

TEST(WindowManagerX11, WallBackgroundFollowingThePaletteCentredFirstThenWhereLeft) {
  QTemporaryDir dir;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  const QPalette light = QApplication::palette();
  ASSERT_FALSE(Theme::isDark(light));
  // The application's palette is the process's: put back whatever happens.
  struct Restore {
    QPalette palette;
    ~Restore() { QApplication::setPalette(palette); }
  } restore{light};

  WindowManager manager;
  manager.setBackground([](const QPalette& p) { return Theme::wallColor(p); });
  manager.registerContent("settings", [] { return new QLabel("Settings"); });
  manager.registerContent("library", [] { return new QLabel("Library"); });
  QWidget* settings = manager.showSettings();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
  const QRect available = settings->screen()->availableGeometry();
  EXPECT_LE((settings->geometry().center() - available.center()).manhattanLength(), 2) << "centred the first time";
  // 0.965 and 0.105 white.
  EXPECT_TRUE(QTest::qWaitFor([&] { return greyAt(*settings, {4, 4}) == 246; }, 5000)) << greyAt(*settings, {4, 4});
  onScreen(*settings).save(QDir::temp().filePath(QStringLiteral("tavolune-wall-light.png")));

  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  EXPECT_TRUE(QTest::qWaitFor([&] { return greyAt(*settings, {4, 4}) == 27; }, 5000)) << greyAt(*settings, {4, 4});
  onScreen(*settings).save(QDir::temp().filePath(QStringLiteral("tavolune-wall-dark.png")));
  QWidget* library = manager.showLibrary();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(library));
  EXPECT_TRUE(QTest::qWaitFor([&] { return greyAt(*library, {4, 4}) == 27; }, 5000)) << "opened in the dark";
  QApplication::setPalette(light);
  EXPECT_TRUE(QTest::qWaitFor([&] { return greyAt(*settings, {4, 4}) == 246; }, 5000)) << "back to light";
  EXPECT_TRUE(QTest::qWaitFor([&] { return greyAt(*library, {4, 4}) == 246; }, 5000)) << "every window";

  // Moved, closed and opened again: where it was left, fixed at its size.
  settings->move(available.topLeft() + QPoint(30, 40));
  EXPECT_TRUE(QTest::qWaitFor([&] { return settings->pos() == available.topLeft() + QPoint(30, 40); }, 5000));
  manager.close("settings");
  QWidget* again = manager.showSettings();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
  EXPECT_EQ(again->pos(), available.topLeft() + QPoint(30, 40));
  EXPECT_EQ(again->size(), QSize(580, 640));
  EXPECT_EQ(again->minimumSize(), again->maximumSize());
  manager.close("settings");
  manager.close("library");
}

// The window's WM_STATE (1 normal, 3 iconic, 0 none) and whether it shows,
// as the X server has them.
std::pair<uint32_t, bool> xState(testsupport::XClient& x, xcb_window_t w) {
  xcb_connection_t* c = x.connection();
  auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, w, x.atom("WM_STATE"), XCB_ATOM_ANY, 0, 2), nullptr);
  const uint32_t state =
      p && xcb_get_property_value_length(p) >= 4 ? *static_cast<uint32_t*>(xcb_get_property_value(p)) : 0;
  auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(p);
  std::free(a);
  return {state, viewable};
}

// Asks the window manager, as a pager would.
void ask(testsupport::XClient& x, xcb_window_t w, const char* type, uint32_t first, uint32_t second = 0) {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE, m.format = 32, m.window = w, m.type = x.atom(type);
  m.data.data32[0] = first, m.data.data32[1] = second;
  xcb_send_event(x.connection(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  x.sync();
}

// Qt's geometry of the window is where the X server has it, once the window
// manager has framed it and, for a maximised one, said so and filled its work
// area: nothing moves it any more.
bool settled(testsupport::XClient& x, QWidget& window) {
  xcb_connection_t* c = x.connection();
  const xcb_window_t w = xcb_window_t(window.winId());
  auto* to = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, x.root(), 0, 0), nullptr);
  auto* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  const QRect there = to && size ? QRect(to->dst_x, to->dst_y, size->width, size->height) : QRect();
  std::free(to);
  std::free(size);
  const auto area = xcb::cardinals(c, x.root(), x.atom("_NET_WORKAREA"));
  const auto frame = xcb::cardinals(c, w, x.atom("_NET_FRAME_EXTENTS"));  // left, right, top, bottom
  const auto state = xcb::cardinals(c, w, x.atom("_NET_WM_STATE"));
  const auto vertically = x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), horizontally = x.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  const bool maximised = std::ranges::count(state, vertically) + std::ranges::count(state, horizontally) == 2;
  if (area.size() < 4 || frame.size() < 4 || window.geometry() != there || maximised != window.isMaximized()) {
    return false;
  }
  return !maximised || there == QRect(area[0], area[1], area[2] - frame[0] - frame[1], area[3] - frame[2] - frame[3])
                                    .translated(frame[0], frame[2]);
}

TEST(WindowManagerX11, EveryWayBringsAWindowToTheUsersWorkspaceAsItWasUnderAWindowManager) {
  QTemporaryDir dir;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  QProcess openbox;
  openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  struct Stop {
    QProcess& p;
    ~Stop() { testsupport::stopProcess(p); }
  } stop{openbox};
  testsupport::XClient x(qgetenv("DISPLAY"));
  // Up once it manages a window of the test's own, then on every one of four workspaces.
  const xcb_window_t probe = x.createWindow({0, 0, 10, 10});
  xcb_map_window(x.connection(), probe);
  ASSERT_TRUE(QTest::qWaitFor([&] { return xState(x, probe).first == 1; }, 15000)) << "openbox runs";
  ask(x, probe, "_NET_WM_DESKTOP", 0xFFFFFFFF, 2);
  ask(x, x.root(), "_NET_NUMBER_OF_DESKTOPS", 4);

  // A work on show and a wallet failing, for the popover's picture and warning.
  testsupport::PopoverRig rig;
  rig.startWithTwo("A", MediaKind::image);
  seedLibrary(*rig.model, [](LibraryState& s) { s.wallets.front().lastError = "tezos: timed out"; });
  X11ActiveWindow active;
  rig.manager.setActiveWindow(&active);
  AppCommands commands(rig.manager, {});
  AppDelegate delegate(*rig.model, rig.manager, nullptr, {}, {});
  SingleInstance instance(dir.path());
  ASSERT_EQ(instance.claim(), SingleInstance::Role::primary);
  QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);
  MenuBarContent popover(rig.services());
  popover.show();
  const auto click = [&](const char* part) {
    QTest::mouseClick(testsupport::PopoverRig::part(popover, part), Qt::LeftButton);
  };

  QWidget* library = rig.manager.showLibrary();
  QWidget* settings = rig.manager.showSettings();
  QWidget* welcome = rig.manager.showWelcome();
  library->showMaximized();
  // Asked again should the window manager's first look at the window have undone it.
  const auto maximised = [&] { return library->isMaximized() || (library->showMaximized(), false); };
  for (QWidget* w : {library, settings, welcome}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return (w != library || maximised()) && settled(x, *w); }, 10000));
  }
  ASSERT_TRUE(library->isMaximized());
  const std::map<QWidget*, QRect> where{
      {library, library->geometry()}, {settings, settings->geometry()}, {welcome, welcome->geometry()}};
  // The sidebar's "Settings…" and the welcome window's openers call the
  // window manager as below.
  const struct {
    const char* way;
    QWidget* window;
    std::function<void()> bring;
  } rows[] = {
      {"second start", library,
       [&] { EXPECT_EQ(SingleInstance(dir.path()).claim(), SingleInstance::Role::secondary); }},
      {"popover picture", library, [&] { click("picture"); }},
      {"popover Library…", library, [&] { click("row.library"); }},
      {"sync warning", library, [&] { click("syncWarning"); }},
      {"Ctrl+,", settings, [&] { QTest::keyClick(welcome, Qt::Key_Comma, Qt::ControlModifier); }},
      {"popover Settings…", settings, [&] { click("row.settings"); }},
      {"sidebar Settings…", settings, [&] { rig.manager.showSettings(QStringLiteral("display")); }},
      {"welcome", welcome, [&] { rig.manager.showWelcome(); }},
  };
  // Where the window was left: that many workspaces on from the user's, or on every one.
  const struct {
    const char* name;
    uint32_t on;
    bool minimised;
  } lefts[] = {{"on another workspace", 2, false}, {"minimised", 0, true}, {"minimised elsewhere", 3, true},
               {"already there", 0, false}, {"on every workspace", 0xFFFFFFFF, false}};
  const auto value = [&](xcb_window_t w, const char* name) { return xcb::cardinal(x.connection(), w, x.atom(name)); };
  uint32_t here = 0;
  for (const auto& row : rows) {
    for (const auto& left : lefts) {
      const std::string name = row.way + std::string(" ") + left.name;
      const xcb_window_t w = xcb_window_t(row.window->winId());
      // The user moves on to the next workspace and works in another window there.
      here = (here + 1) % 4;
      const uint32_t on = left.on == 0xFFFFFFFF ? left.on : (here + left.on) % 4;
      const uint32_t there = left.on == 0xFFFFFFFF ? left.on : here;  // once brought forward
      ask(x, x.root(), "_NET_CURRENT_DESKTOP", here);
      // Minimised where openbox lets it be, on the user's workspace, and then sent on.
      ask(x, w, "_NET_WM_DESKTOP", left.minimised ? here : on, 2);
      ask(x, probe, "_NET_ACTIVE_WINDOW", 2);
      ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto desktop = value(w, "_NET_WM_DESKTOP");
        const bool iconic = std::ranges::count(xcb::cardinals(x.connection(), w, x.atom("_NET_WM_STATE")),
                                               x.atom("_NET_WM_STATE_HIDDEN"));
        // Asked again while openbox still plays the last coming back.
        if (left.minimised && desktop == here && !iconic) ask(x, w, "WM_CHANGE_STATE", 3);  // IconicState
        if (left.minimised && iconic && desktop != on) ask(x, w, "_NET_WM_DESKTOP", on, 2);
        return value(x.root(), "_NET_CURRENT_DESKTOP") == here && desktop == on && iconic == left.minimised &&
               value(x.root(), "_NET_ACTIVE_WINDOW") == probe &&
               xState(x, w).second == (!left.minimised && on == there);
      }, 10000)) << name;
      row.bring();
      EXPECT_TRUE(QTest::qWaitFor([&] {
        return xState(x, w) == std::pair<uint32_t, bool>{1, true} && value(x.root(), "_NET_ACTIVE_WINDOW") == w &&
               value(w, "_NET_WM_DESKTOP") == there && !row.window->isMinimized() &&
               settled(x, *row.window) && row.window->geometry() == where.at(row.window);
      }, 10000)) << name << ": here, shown, active, at its size and place";
    }
  }
  EXPECT_EQ(rig.manager.window("settings"), settings) << "no second window";
  ask(x, x.root(), "_NET_CURRENT_DESKTOP", 0);
}

}  // namespace
}  // namespace tavolune
