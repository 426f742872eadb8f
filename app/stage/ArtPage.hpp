#pragma once
// One live work's web page with the off-the-record profile it alone uses.
// GUI thread only.

#include "core/media/ByteBudget.hpp"
#include "core/media/ContentFetcher.hpp"

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QUrl;

namespace tavolune {

class TavoluneSchemeHandler;
class WeighedRequests;

namespace detail {
// Constructed before and destroyed after the page that uses the profile.
struct ArtProfileOwner {
  std::unique_ptr<QWebEngineProfile> ownedProfile = std::make_unique<QWebEngineProfile>();
};
}  // namespace detail

class ArtPage final : private detail::ArtProfileOwner, public QWebEnginePage {
 public:
  // The fixed secure origin of documents given as data: URLs.
  static constexpr const char* dataDocumentBase = "https://artwork.tavolune.invalid/";
  // setContent refuses a document whose data: URL is longer than this.
  static constexpr qsizetype maxInlineURL = 2 * 1024 * 1024;
  // A request load is stopped after this long.
  static constexpr int requestTimeoutMs = 60'000;
  // What the page's frames may send the program, weighed as the page
  // runtime weighs it (a unit a console message, twenty a title change,
  // one more a KiB of text): an allowance refilled at this many units a
  // second, up to two seconds' worth. Past it the page floods.
  static constexpr int floodUnitsPerSecond = 6'000;
  // What the page may ask for, by any route the engine takes to the
  // program (its own scheme, the network, WebSockets; allowed or refused),
  // weighed the same way: a unit a request, one more a KiB of its URL.
  // Each request costs the GUI thread, where the engine hands it over, and
  // waits there in a queue that grows without bound once they come faster.
  // Ten seconds' worth covers a page that loads a few hundred files as it
  // starts; the rate, one that polls a file every frame many times over.
  static constexpr int requestUnitsPerSecond = 400;
  static constexpr int requestUnitsAtOnce = 10 * requestUnitsPerSecond;
  enum class Flood { messages, requests };

  // Sets up the profile as ArtRuntime::configuration describes.
  ArtPage(const ContentFetcher& fetcher, QObject* parent);
  ~ArtPage() override;

  QWebEngineProfile& artProfile() { return *ownedProfile; }
  TavoluneSchemeHandler& schemeHandler() { return *handler_; }

  // The one way a live work's URL is loaded: a decodable data: URL as a
  // document with a secure base (through the scheme when too large for
  // setContent), anything else as a request that stops after 60 s; nothing
  // at all while ArtRuntime::sealFault() is set.
  void loadArtwork(const QUrl& url);
  // Whether the last loadArtwork went through setContent.
  bool loadedInline() const { return loadedInline_; }
  // What the page's scheme requests may download (a fresh budget of its
  // own until set); the same work on the same stage keeps one across its
  // pages, loads and reloads. Each loadArtwork may besides be served a
  // budget of bytes, from the cache as well.
  void setDownloadBudget(std::shared_ptr<ByteBudget> downloads);
  // Bytes each later loadArtwork may be served through the scheme.
  void setLoadBudget(std::int64_t bytes) { loadBudget_ = bytes; }

  // Called when a frame's page runtime notes a WebGL context the engine
  // refused or its first 2D drawing in the document.
  std::function<void()> onWebGLRefused;
  std::function<void()> onDrew;
  // Every message a frame logs, for a listener that knows its own notes.
  std::function<void(const QString&)> onConsoleMessage;
  // Called once when the page floods the program, with console messages or
  // title changes past their allowance or as a frame's runtime tells, or
  // with requests past theirs; the page is heard no more, every request it
  // makes from then on is refused, its render process is killed at once,
  // and its owner ends it.
  std::function<void(Flood)> onFlood;
  // How the page flooded, once it has: whatever the engine reports of it
  // afterwards (a failed load, its renderer gone) comes of that.
  std::optional<Flood> flooded() const { return flooded_; }

 protected:
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return true; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  // Refilled as time passes, at most to its fill.
  struct Allowance {
    double perSecond;
    double left;
    double most = left;
    QElapsedTimer weighed = {};
    // Takes the units; false once it has none left.
    bool spend(double units);
  };
  // Weighs what the page sent; false once it floods.
  bool heard(qsizetype chars, int units);
  // Weighs a request; false once the page floods.
  bool asked(const QUrl& url);
  // Takes the units from the allowance; past it, the page floods.
  bool weigh(Allowance& allowance, double units, Flood kind);
  void flood(Flood kind);

  TavoluneSchemeHandler* handler_;  // a child of the profile
  WeighedRequests* weighed_;         // the profile's interceptor, its child
  QTimer requestTimeout_;
  bool loadedInline_ = false;
  std::int64_t loadBudget_;
  Allowance messages_{floodUnitsPerSecond, 2.0 * floodUnitsPerSecond};
  Allowance requests_{requestUnitsPerSecond, requestUnitsAtOnce};
  std::optional<Flood> flooded_;
};

}  // namespace tavolune
