/*
 * Drives launch, reopen and quit against the model, window manager and the given hooks. Launch
 * work after the library's load is split into afterLoad, reached by a queued call or a one-shot
 * loadedChanged connection. A terminated_ flag keeps a quit that came first from opening windows,
 * and keeps teardown to a single run. quitOn sets a flag that the quit handler reads.
 */
#include "app/shell/AppDelegate.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/WindowManager.hpp"
#include "app/platform/TrayHostWatch.hpp"
#include "app/shell/DefaultsMigration.hpp"
#include "app/shell/QuitSignals.hpp"
#include "app/style/WindowIcon.hpp"

#include <QApplication>
#include <QIcon>

namespace tavolune {

namespace {
// An unset std::function in Hooks is skipped, so any hook may be left empty.
void run(const std::function<void()>& hook) {
  if (hook) hook();
}
}  // namespace

AppDelegate::AppDelegate(AppModel& model, WindowManager& windows, const TrayHostWatch* tray,
                         LaunchSwitches switches, Hooks hooks, QObject* parent)
    : QObject(parent),
      model_(model),
      windows_(windows),
      tray_(tray),
      switches_(switches),
      hooks_(std::move(hooks)) {
  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

QString AppDelegate::tabName(SettingsTab tab) {
  const std::string_view name = rawValue(tab);
  // The size is passed explicitly because a string_view need not end in a null character.
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void AppDelegate::applicationDidFinishLaunching() {
  DefaultsMigration::migrateTileSize();
  const QIcon icon = renderedWindowIcon(QStringLiteral(":/tavolune/icons/tavolune.svg"));
  if (!icon.isNull()) QApplication::setWindowIcon(icon);

  run(hooks_.prepareRules);
  if (model_.isLoaded()) {
    // A queued call keeps the order of a load that finishes later.
    QMetaObject::invokeMethod(this, &AppDelegate::afterLoad, Qt::QueuedConnection);
    return;
  }
  // The connection is made before load() so that a loadedChanged emitted during load() itself
  // still reaches afterLoad, once only.
  connect(&model_, &AppModel::loadedChanged, this, &AppDelegate::afterLoad, Qt::SingleShotConnection);
  model_.load();
}

void AppDelegate::afterLoad() {
  // A quit that began before the load finished leaves nothing to open.
  if (terminated_) return;
  if (switches_.uiPreview) {
    run(hooks_.refreshScreens);
    const auto pool = model_.state().desktopPool();
    // An empty pool gives the preview a null id.
    const QString first = pool.empty() ? QString() : QString::fromStdString(pool.front()->id);
    windows_.showUIPreview(first, tabName(switches_.settingsTab));
    if (switches_.screenSaver) run(hooks_.showScreenSaver);
    emit launched();
    return;
  }
  run(hooks_.startDesktop);
  run(hooks_.touchUpdater);
  if (model_.state().settings.hasCompletedOnboarding) {
    model_.walletSync().syncStale();
  } else {
    windows_.showWelcome();
  }
  emit launched();
}

void AppDelegate::applicationShouldHandleReopen() {
  windows_.showLibrary();
  if (!tray_ || !tray_->available()) windows_.show(QStringLiteral("menu"));
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  // Set before the hooks run, so a call that comes back in during teardown returns at once.
  terminated_ = true;
  run(hooks_.shutdownDesktop);
  model_.flush();
  // Saved: a teardown that hangs must not keep the session's next signal
  // from ending the program.
  if (quitsOnSignals_) QuitSignals::endProcessOnSignal();
}

void AppDelegate::quitOn(QuitSignals& quitSignals) {
  // Read at quit, so endProcessOnSignal is called only when this delegate handles the signals.
  quitsOnSignals_ = true;
  connect(&quitSignals, &QuitSignals::quitRequested, this, [] { QCoreApplication::quit(); });
}

}  // namespace tavolune
