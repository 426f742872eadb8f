/*
 * Keeps at most one top-level window per identifier, built from a registered content factory and
 * the fixed table of title, size and resizability. show() either brings an open window forward or
 * builds, places and paints a new one and puts the event filter on it. The filter then drives
 * everything else: palette changes repaint the background, each move or resize restarts the
 * single-shot places_ timer whose timeout writes every window's geometry, and a close writes that
 * window's geometry and drops its entry. Geometry is stored in QSettings under settingsKey(id) and
 * read back by place() the next time that window opens.
 */
#include "app/model/WindowManager.hpp"

#include "app/platform/ActiveWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace tavolune {
namespace {

// "library" is stored as "tavolune.library".
QString settingsKey(const QString& id) { return QStringLiteral("tavolune.") + id; }

}  // namespace

const WindowManager::Definition* WindowManager::definition(const QString& id) {
  // Built once on the first call and never changed, so the returned pointers stay valid for the
  // rest of the run.
  static const std::map<QString, Definition> table{
      {QStringLiteral("library"), {QStringLiteral("Tavolune"), {1180, 760}, true}},
      {QStringLiteral("settings"), {QStringLiteral("Tavolune Settings"), {580, 640}, false}},
      {QStringLiteral("welcome"), {QStringLiteral("Welcome"), {600, 580}, false}},
      {QStringLiteral("menu"), {QStringLiteral("Menu Preview"), {320, 640}, true}},
  };
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

WindowManager::WindowManager(QObject* parent) : QObject(parent) {
  // Each move or resize restarts this single-shot timer, so a drag is written once, placesDelay
  // after its last event.
  places_.setSingleShot(true);
  places_.setTimerType(Qt::CoarseTimer);
  places_.setInterval(placesDelay);
  connect(&places_, &QTimer::timeout, this, &WindowManager::keepPlaces);
  // Ctrl+Q, "Quit Tavolune", a signal or the session's end: no window is closed first.
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &WindowManager::keepPlaces);
  }
}

WindowManager::~WindowManager() {
  // Entries whose window was already deleted hold a null QPointer and are skipped, both here and
  // in keepPlaces.
  keepPlaces();
  for (auto& [id, window] : windows_) {
    if (window) window->removeEventFilter(this);
  }
}

void WindowManager::registerContent(const QString& id, ContentFactory factory) {
  factories_[id] = std::move(factory);
}

QWidget* WindowManager::window(const QString& id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* WindowManager::show(const QString& id) {
  // An open window is reused, never duplicated.
  if (QWidget* open = window(id)) {
    bringForward(*open);
    return open;
  }
  const Definition* s = definition(id);
  auto factory = factories_.find(id);
  // An unknown identifier, a missing factory or an empty std::function all open nothing.
  if (!s || factory == factories_.end() || !factory->second) return nullptr;

  // Parentless, so it is a top-level window; WA_DeleteOnClose deletes it on close, after which its
  // QPointer in windows_ reads null.
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The event filter finds a window's entry through this object name.
  window->setObjectName(id);
  window->setWindowTitle(s->title);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  // A factory that returns null leaves an empty window.
  if (QWidget* content = factory->second()) layout->addWidget(content);

  if (!s->resizable) {
    // Fixed windows open at their own size whatever was saved, and cannot
    // be maximised or put in full screen.
    window->setFixedSize(s->size);
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window->setWindowFlag(Qt::WindowFullscreenButtonHint, false);
  }
  // Placed and painted before it is first shown, so it appears at its restored or centred
  // geometry.
  place(*window, id, *s);
  paintBackground(*window);
  window->installEventFilter(this);
  windows_[id] = window;
  bringForward(*window);
  return window;
}

void WindowManager::bringForward(QWidget& window) {
  // A window the window manager knows already; a new one opens where the user is.
  const bool broughtHere = window.isVisible() && active_ && active_->bringHere(std::uint32_t(window.winId()));
  // Out of the taskbar as it went in: maximised stays maximised, and a
  // normal window comes back at the size and place it had.
  if (window.windowState() & Qt::WindowMinimized) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  // Qt's own activation is used only when bringHere was not tried or returned false.
  if (!broughtHere) window.activateWindow();
}

QWidget* WindowManager::showLibrary(const QString& selecting) {
  // An empty identifier emits nothing and just opens or raises the library.
  if (!selecting.isEmpty()) emit librarySelectionRequested(selecting);
  return show(QStringLiteral("library"));
}

QWidget* WindowManager::showSettings(const QString& tab) {
  // Emitted on every call, even for an empty tab.
  emit settingsTabRequested(tab);
  return show(QStringLiteral("settings"));
}

void WindowManager::place(QWidget& window, const QString& id, const Definition& definition) {
  const QByteArray saved = QSettings().value(settingsKey(id)).toByteArray();
  // Nothing saved, or data restoreGeometry rejects, falls through to the default size, centred.
  if (!saved.isEmpty() && window.restoreGeometry(saved)) {
    // Restoring may change the size, so a fixed window is set back to its own size and keeps only
    // the saved place.
    if (!definition.resizable) window.setFixedSize(definition.size);
    return;
  }
  window.resize(definition.size);
  // The screen under the pointer, else the primary one; with neither, the window keeps Qt's
  // default position.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(), definition.size);
  // A 600×580 window on a 1920×1040 available area at the origin gets its top-left at (660, 230).
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void WindowManager::paintBackground(QWidget& window) const {
  if (!background_) return;
  // Against the application's palette: the window's own has its background
  // set already, which would decide light or dark by itself.
  const QColor wall = background_(QApplication::palette(&window));
  // setPalette sends a PaletteChange back through the filter, and this equality test ends that
  // round.
  if (window.palette().color(QPalette::Window) == wall) return;  // also ends the change this makes
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, wall);
  window.setPalette(palette);
}

void WindowManager::showUIPreview(const QString& selecting, const QString& tab) {
  showLibrary(selecting);
  showSettings(tab);
  showWelcome();
  // Each show raises its window, so the "menu" window, shown last, ends in front.
  show(QStringLiteral("menu"));
}

bool WindowManager::hasContent(const QString& id) const {
  auto it = factories_.find(id);
  return it != factories_.end() && it->second;
}

void WindowManager::close(const QString& id) {
  if (QWidget* open = window(id)) open->close();
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
    if (auto* window = qobject_cast<QWidget*>(watched)) paintBackground(*window);
  }
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType()) {
    const auto* window = static_cast<QWidget*>(watched);
    // Only the window currently registered under its object name counts, and only while it is
    // visible.
    if (window->isVisible() && this->window(window->objectName()) == window) places_.start();
  }
  if (event->type() == QEvent::Close) {
    auto* window = qobject_cast<QWidget*>(watched);
    const QString id = window ? window->objectName() : QString();
    // contains is checked first so that operator[] never adds an entry for a stray window.
    if (window && windows_.contains(id) && windows_[id] == window) {
      QSettings().setValue(settingsKey(id), window->saveGeometry());
      forget(id);
    }
  }
  // The base result is returned, so no event is ever swallowed here.
  return QObject::eventFilter(watched, event);
}

void WindowManager::keepPlaces() {
  // Stopped so that a pending write is not repeated when the timer would have fired.
  places_.stop();
  QSettings settings;
  for (const auto& [id, window] : windows_) {
    if (window) settings.setValue(settingsKey(id), window->saveGeometry());
  }
}

void WindowManager::forget(const QString& id) {
  windows_.erase(id);
  // Runs during the close event, before the window's deletion.
  if (windows_.empty()) emit lastWindowClosed();
}

}  // namespace tavolune
