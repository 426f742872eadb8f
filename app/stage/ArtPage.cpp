#include "app/stage/ArtPage.hpp"

#include "app/qt/Convert.hpp"
#include "app/stage/ArtRuntime.hpp"
#include "app/stage/NetworkRules.hpp"
#include "app/stage/TavoluneSchemeHandler.hpp"
#include "core/media/DataURL.hpp"
#include "core/model/MediaResolver.hpp"

#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>

#include <signal.h>

namespace tavolune {

namespace {

QWebEngineScript script(const QString& name, const QString& source, QWebEngineScript::InjectionPoint point,
                        bool allFrames) {
  QWebEngineScript s;
  s.setName(name);
  s.setSourceCode(source);
  s.setInjectionPoint(point);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(allFrames);
  return s;
}

}  // namespace

// The profile's interceptor, which the engine asks on the GUI thread about
// every request of the page, tavolune: and refused ones included: the page
// weighs it, then the rule list judges it. It lives as long as the profile;
// once the page is gone it refuses everything.
class WeighedRequests final : public QWebEngineUrlRequestInterceptor {
 public:
  WeighedRequests(NetworkRules* rules, std::function<bool(const QUrl&)> weigh, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), rules_(rules), weigh_(std::move(weigh)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!weigh_ || !weigh_(info.requestUrl())) return info.block(true);
    if (rules_) rules_->interceptRequest(info);
  }
  void stopWeighing() { weigh_ = nullptr; }

 private:
  NetworkRules* const rules_;
  std::function<bool(const QUrl&)> weigh_;
};

ArtPage::ArtPage(const ContentFetcher& fetcher, QObject* parent)
    : QWebEnginePage(ownedProfile.get(), parent),
      handler_(new TavoluneSchemeHandler(fetcher, ownedProfile.get())),
      weighed_(new WeighedRequests(ArtRuntime::compiledRules(), [this](const QUrl& url) { return asked(url); },
                                   ownedProfile.get())),
      loadBudget_(TavoluneSchemeHandler::pageBudget) {
  QWebEngineProfile& profile = *ownedProfile;
  profile.installUrlSchemeHandler(QByteArray(MediaResolver::scheme.data(), qsizetype(MediaResolver::scheme.size())),
                                  handler_);
  profile.setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile.setSpellCheckEnabled(false);
  profile.setUrlRequestInterceptor(weighed_);
  profile.scripts()->insert(script(QStringLiteral("tavolune-runtime"), ArtRuntime::runtimeSource(),
                                   QWebEngineScript::DocumentCreation, true));
  profile.scripts()->insert(
      script(QStringLiteral("tavolune-style"), ArtRuntime::styleSource(), QWebEngineScript::DocumentReady, false));

  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  setAudioMuted(true);

  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
  });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::selectClientCertificate, this, [](QWebEngineClientCertificateSelection) {});

  requestTimeout_.setSingleShot(true);
  requestTimeout_.setInterval(requestTimeoutMs);
  connect(&requestTimeout_, &QTimer::timeout, this, [this] { triggerAction(Stop); });
  connect(this, &QWebEnginePage::loadFinished, &requestTimeout_, &QTimer::stop);
  // A title set through the page's title element passes its runtime by.
  connect(this, &QWebEnginePage::titleChanged, this, [this](const QString& title) { heard(title.size(), 20); });
}

ArtPage::~ArtPage() { weighed_->stopWeighing(); }

// Each message is weighed. The page's own go nowhere; only the runtime's
// notes are heard, and the error renderers throw or log where they get no
// WebGL context, which may come without any canvas the runtime saw refused.
void ArtPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) {
  if (!heard(message.size(), 1)) return;
  if (message == ArtRuntime::floodNote()) return flood(Flood::messages);
  const bool refused = message == ArtRuntime::webGLRefusedNote() || message.contains(u"Error creating WebGL context");
  if (onWebGLRefused && refused) onWebGLRefused();
  if (onDrew && message == ArtRuntime::drewNote()) onDrew();
  if (onConsoleMessage) onConsoleMessage(message);
}

// Counted here as well: a frame the runtime never reached (a worker, a
// fresh blank frame) logs past it.
bool ArtPage::heard(qsizetype chars, int units) {
  return weigh(messages_, double(units) + double(chars / 1024), Flood::messages);
}

bool ArtPage::asked(const QUrl& url) {
  return weigh(requests_, 1.0 + double(url.toEncoded().size() / 1024), Flood::requests);
}

bool ArtPage::weigh(Allowance& allowance, double units, Flood kind) {
  if (flooded_) return false;
  if (allowance.spend(units)) return true;
  flood(kind);
  return false;
}

bool ArtPage::Allowance::spend(double units) {
  if (weighed.isValid()) left = std::min(most, left + double(weighed.nsecsElapsed()) * 1e-9 * perSecond);
  weighed.start();
  left -= units;
  return left >= 0;
}

// Refusing its requests and messages is not enough: the engine hands each
// one over on the GUI thread, at a cost the page does not bear, in a task
// that runs for as long as more are queued, so that nothing the owner posts
// (its ending) runs while the page goes on. Its render process, its own
// as its profile is, is killed from here, and the queue ends.
void ArtPage::flood(Flood kind) {
  flooded_ = kind;
  if (const qint64 pid = renderProcessPid(); pid > 0) ::kill(pid_t(pid), SIGKILL);
  if (onFlood) onFlood(kind);
}

void ArtPage::setDownloadBudget(std::shared_ptr<ByteBudget> downloads) {
  handler_->setDownloadBudget(std::move(downloads));
}

void ArtPage::loadArtwork(const QUrl& url) {
  loadedInline_ = false;
  requestTimeout_.stop();
  // The last gate: whoever asks, no work's page loads past a broken seal.
  if (ArtRuntime::sealFault()) return;
  // The page's own navigations stay on the budget of the load we started.
  handler_->startLoad(loadBudget_);
  if (url.scheme() == u"data") {
    const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    if (auto decoded = DataURL::decode(text)) {
      const QByteArray bytes(decoded->data.data(), qsizetype(decoded->data.size()));
      const QByteArray mime = QByteArray::fromStdString(decoded->mime);
      // setContent percent-encodes the bytes into a data: URL of its own.
      const qsizetype inlineLength = 5 + mime.size() + 15 + bytes.toPercentEncoding().size();
      if (inlineLength <= maxInlineURL) {
        loadedInline_ = true;
        setContent(bytes, QString::fromUtf8(mime) + QStringLiteral(";charset=utf-8"), QUrl(dataDocumentBase));
        return;
      }
      load(handler_->serveDocument(bytes, mime));
      return;
    }
  }
  QWebEngineHttpRequest request(url);
  requestTimeout_.start();
  load(request);
}

}  // namespace tavolune
