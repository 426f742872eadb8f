/*
 * Tests AppDelegate's launch, reopen and quit paths against a real AppModel and WindowManager. The
 * Launch fixture keeps QSettings and the library file in temporary folders of its own. It
 * registers window content that logs the order views are built in, and replaces the delegate's
 * hooks with ones that log their names. Each launch test calls applicationDidFinishLaunching,
 * waits on the launched signal while the event loop runs the library load, and then compares both
 * logs. The death test runs a child that saves a setting on SIGTERM and ends without destructors,
 * then reads the file back.
 */
#include "app/model/AppModel.hpp"
#include "app/model/WindowManager.hpp"
#include "app/render/ImagePipeline.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/EndWithoutWaiting.hpp"
#include "app/shell/QuitSignals.hpp"
#include "core/persistence/LibraryStore.hpp"
#include "tests/support/LibraryFixtures.hpp"
#include "tests/support/fakes/FakeImageSource.hpp"
#include "tests/support/fakes/FakeSVGRasterizer.hpp"
#include "tests/support/fakes/FakeTrayHostWatch.hpp"
#include "tests/support/ModelEdits.hpp"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gmock/gmock.h>

#include <csignal>
#include <unistd.h>

namespace tavolune {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A missing or unreadable file yields an empty array, so comparing bytes shows any change,
// including the file disappearing.
QByteArray bytes(const std::filesystem::path& file) {
  QFile f(QString::fromStdString(file.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A data folder, QSettings of the test's own, windows whose views record
// the order they open in, and hooks that record what launch ran.
class Launch : public ::testing::Test {
 protected:
  // Both formats are redirected because QSettings picks its format per call, and either could
  // otherwise reach the user's real settings.
  Launch() {
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
    }
    for (const char* id : {"library", "settings", "welcome", "menu"}) {
      // The factory runs only when a window's content is built, so opened records creation order;
      // reopening an already open window adds nothing.
      windows.registerContent(id, [this, id] {
        opened.push_back(id);
        return new QLabel(id);
      });
    }
    // Each hook only appends its name, so ran shows which launch steps ran and in what order,
    // without touching a real desktop or updater.
    hooks.prepareRules = [this] { ran.push_back("rules"); };
    hooks.startDesktop = [this] { ran.push_back("desktop"); };
    hooks.shutdownDesktop = [this] { ran.push_back("shutdown"); };
    hooks.refreshScreens = [this] { ran.push_back("screens"); };
    hooks.showScreenSaver = [this] { ran.push_back("saver"); };
    hooks.touchUpdater = [this] { ran.push_back("updater"); };
  }
  // Closes every window a test may have left open before the WindowManager member is destroyed.
  ~Launch() override {
    for (const char* id : {"library", "settings", "welcome", "menu"}) windows.close(id);
  }

  std::filesystem::path store() const { return std::filesystem::path(dataDir.path().toStdString()) / "library.json"; }

  // The 20 ms save delay lets a scheduled save fire well inside the 200 ms that tests wait for the
  // saved signal, so a missing save means none was made.
  std::unique_ptr<AppModel> model() {
    AppModel::Options o;
    o.storeURL = store();
    o.cacheDirectory = std::filesystem::path(dataDir.path().toStdString()) / "Media";
    o.timings.saveDelay = 20ms;
    return std::make_unique<AppModel>(std::move(o));
  }

  QTemporaryDir settingsDir;
  QTemporaryDir dataDir;
  WindowManager windows;
  AppDelegate::Hooks hooks;
  std::vector<std::string> opened;
  std::vector<std::string> ran;
};

TEST_F(Launch, FirstRunOpensNothingBeforeTheLibraryIsLoadedThenTheWelcome) {
  auto m = model();
  AppDelegate delegate(*m, windows, nullptr, {}, hooks);
  QSignalSpy launched(&delegate, &AppDelegate::launched);
  // Only the rules hook runs synchronously; everything else waits for the loaded library.
  delegate.applicationDidFinishLaunching();
  // The load's result comes back through the event loop, not before.
  EXPECT_FALSE(m->isLoaded());
  EXPECT_FALSE(windows.hasOpenWindows());
  EXPECT_THAT(ran, ElementsAre("rules"));

  ASSERT_TRUE(launched.wait(10000));
  EXPECT_TRUE(m->isLoaded());
  EXPECT_THAT(ran, ElementsAre("rules", "desktop", "updater"));
  EXPECT_THAT(opened, ElementsAre("welcome"));
  ASSERT_TRUE(windows.window("welcome"));
  EXPECT_EQ(windows.window("welcome")->size(), QSize(600, 580));
  // With no stored file and onboarding not done, the load leaves nothing changed to write.
  EXPECT_FALSE(std::filesystem::exists(store()));  // nothing to save on a first run
}

TEST_F(Launch, ASaveAskedForBeforeTheLoadLeavesTheFileAsItWas) {
  LibraryState saved;
  saved.settings.hasCompletedOnboarding = true;
  saved.settings.rotationInterval = 900;
  LibraryStore(store()).save(saved);
  const QByteArray before = bytes(store());
  ASSERT_FALSE(before.isEmpty());

  auto m = model();
  AppDelegate delegate(*m, windows, nullptr, {}, hooks);
  QSignalSpy launched(&delegate, &AppDelegate::launched);
  QSignalSpy written(m.get(), &AppModel::saved);
  delegate.applicationDidFinishLaunching();
  // A control used while the library loads: the empty library it sees must
  // not be written over the real one.
  seedLibrary(*m, [](LibraryState& s) { s.settings.rotationInterval = 60; });
  m->scheduleSave();

  ASSERT_TRUE(launched.wait(10000));
  EXPECT_EQ(m->state().settings.rotationInterval, 900);
  EXPECT_FALSE(written.wait(200));
  EXPECT_EQ(bytes(store()), before);
  // Onboarding done: no window at all, the desktop and updater started.
  EXPECT_FALSE(windows.hasOpenWindows());
  EXPECT_THAT(ran, ElementsAre("rules", "desktop", "updater"));
}

TEST_F(Launch, PreviewOpensItsFourWindowsInOrderAndStartsNothing) {
  LibraryState saved;
  saved.settings.hasCompletedOnboarding = true;
  const Wallet owner = testsupport::wallet();
  testsupport::hold(saved, owner, {testsupport::work("1", "First")});
  LibraryStore(store()).save(saved);

  // Each case gives the command line, the hooks expected to run and the settings tab the delegate
  // should request.
  struct Case {
    QStringList arguments;
    std::vector<std::string> hooks;
    QString tab;
  };
  const std::vector<Case> cases{
      {{"tavolune", "--ui-preview", "--settings-tab=display"}, {"rules", "screens"}, "display"},
      {{"tavolune", "--screen-saver", "--ui-preview", "--settings-tab=Display"}, {"rules", "screens", "saver"},
       "general"},
  };
  for (const Case& c : cases) {
    // Logs are cleared and windows closed at the end of each pass, so the second case's content is
    // built afresh and logged from empty.
    opened.clear();
    ran.clear();
    auto m = model();
    AppDelegate delegate(*m, windows, nullptr, LaunchSwitches::from(c.arguments), hooks);
    QSignalSpy launched(&delegate, &AppDelegate::launched);
    QSignalSpy selected(&windows, &WindowManager::librarySelectionRequested);
    QSignalSpy tabs(&windows, &WindowManager::settingsTabRequested);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(launched.wait(10000));

    EXPECT_THAT(opened, ElementsAre("library", "settings", "welcome", "menu"));
    EXPECT_EQ(ran, c.hooks);
    ASSERT_EQ(selected.count(), 1);
    // The library is asked to select the one held work, by its id.
    EXPECT_EQ(selected[0][0].toString().toStdString(), testsupport::work("1", "First").id);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs[0][0].toString(), c.tab);
    const std::vector<std::pair<const char*, QSize>> sizes{
        {"library", {1180, 760}}, {"settings", {580, 640}}, {"welcome", {600, 580}}, {"menu", {320, 640}}};
    for (const auto& [id, size] : sizes) {
      ASSERT_TRUE(windows.window(id)) << id;
      EXPECT_EQ(windows.window(id)->size(), size) << id;
    }
    for (const char* id : {"library", "settings", "welcome", "menu"}) windows.close(id);
  }
}

TEST_F(Launch, ReopenOpensTheLibraryAndTheMenuOnlyWithoutATray) {
  auto m = model();
  testsupport::FakeTrayHostWatch tray;
  AppDelegate delegate(*m, windows, &tray, {}, hooks);
  // The tray watch starts without a host, so both the library and the menu open.
  delegate.applicationShouldHandleReopen();
  EXPECT_THAT(opened, ElementsAre("library", "menu"));
  // Closed so the next reopen builds their content again and shows up in opened.
  windows.close("menu");
  windows.close("library");

  tray.set(true);
  opened.clear();
  delegate.applicationShouldHandleReopen();
  EXPECT_THAT(opened, ElementsAre("library"));
}

// After the quit path has saved: nothing more, a further SIGTERM, or an SVG
// drawing that never ends on a pool thread that lent its place.
enum class Teardown { none, signalledAgain, endlessDrawing };

// In a child process: the library loads, a setting changes and its save is
// pending for a minute when SIGTERM arrives. Only the quit path may write
// it: the process then ends without running any destructor.
[[noreturn]] void terminateDuringAPendingSave(const std::filesystem::path& store, Teardown teardown) {
  // The 60 s delay keeps the scheduled save from firing on its own, so only the quit path can have
  // written 1234.
  AppModel::Options o;
  o.storeURL = store;
  o.cacheDirectory = store.parent_path() / "Media";
  o.timings.saveDelay = 60s;
  // Everything is left on the heap and never deleted, so no destructor can write the save; only
  // the quit path does.
  auto* m = new AppModel(std::move(o));
  auto* windows = new WindowManager;
  auto* delegate = new AppDelegate(*m, *windows, nullptr, {}, {});
  auto* quitSignals = new QuitSignals;
  delegate->quitOn(*quitSignals);
  QObject::connect(delegate, &AppDelegate::launched, m, [m] {
    seedLibrary(*m, [](LibraryState& s) { s.settings.rotationInterval = 1234; });
    m->scheduleSave();
    ::kill(::getpid(), SIGTERM);
  });
  delegate->applicationDidFinishLaunching();
  const int code = QApplication::exec();
  // Exit 1 marks a quit that did not come through QuitSignals or returned a nonzero code.
  if (!quitSignals->isActive() || code != 0) std::_Exit(1);
  if (teardown == Teardown::signalledAgain) {
    // Only the signal's report, were it caught, ends this teardown.
    QSignalSpy reported(quitSignals, &QuitSignals::quitRequested);
    ::kill(::getpid(), SIGTERM);
    // The row expects death by SIGTERM, so once exec returns the second signal must not be caught;
    // a caught one reaches exit 3 and fails the row.
    reported.wait(60'000);
    std::_Exit(3);
  }
  if (teardown == Teardown::endlessDrawing) {
    auto source = std::make_shared<testsupport::FakeImageSource>();
    auto svg = std::make_shared<testsupport::FakeSVGRasterizer>();
    Artwork endless = testsupport::work("1", "Endless");
    endless.imageURI = "https://media.test/endless.svg";
    source->serve(*endless.imageURI, testsupport::FakeSVGRasterizer::endlessDocument(), "image/svg+xml");
    // The pool thread blocks in the fake rasterizer's endless document, and waitForStuck(1)
    // confirms one drawing is stuck before teardown.
    QThreadPool::globalInstance()->start(
        [requests = (new ImagePipeline(source, svg))->requests(), endless] { requests->image(endless, 64, false); });
    if (!svg->waitForStuck(1)) std::_Exit(4);
    EndWithoutWaiting end;
    // The row expects 42, and falling through to the last line would give 5, so leaving this scope
    // must end the process with this code despite the stuck thread.
    end.code = 42;
  }
  std::_Exit(teardown == Teardown::none ? 42 : 5);
}

TEST(QuitDeathTest, SigtermWritesThePendingSave) {
  // The threadsafe style re-executes the test binary, so the child runs this test body from the
  // start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from the start: it must use our folder.
  static constexpr const char* variable = "TAVOLUNE_TEST_QUIT_FOLDER";
  QTemporaryDir dir;
  // Only the parent sets the variable; the child inherits it and ignores its own temporary folder,
  // so both use one store.
  if (qEnvironmentVariableIsEmpty(variable)) qputenv(variable, dir.path().toUtf8());
  const std::filesystem::path store = std::filesystem::path(qgetenv(variable).toStdString()) / "library.json";
  LibraryState saved;
  saved.settings.hasCompletedOnboarding = true;
  const struct {
    Teardown teardown;
    std::function<bool(int)> ends;
  } rows[] = {{Teardown::none, ::testing::ExitedWithCode(42)},
              {Teardown::signalledAgain, ::testing::KilledBySignal(SIGTERM)},
              {Teardown::endlessDrawing, ::testing::ExitedWithCode(42)}};
  for (const auto& row : rows) {
    // Each row starts from a file without 1234, so the check below proves that row's child wrote
    // it.
    LibraryStore(store).save(saved);
    EXPECT_EXIT(terminateDuringAPendingSave(store, row.teardown), row.ends, "") << int(row.teardown);
    EXPECT_EQ(LibraryStore(store).load().settings.rotationInterval, 1234) << int(row.teardown);
  }
  // Cleared so later tests in this process do not inherit the folder.
  qunsetenv(variable);
}

}  // namespace
}  // namespace tavolune
