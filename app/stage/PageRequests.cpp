#include "app/stage/PageRequests.hpp"

#include "app/stage/ArtPage.hpp"
#include "app/stage/NetworkRules.hpp"

#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>

namespace tavolune {

namespace {

const QString pageMade = QStringLiteral("__tavolune:page");
const QString endedNote = QStringLiteral("__tavolune:ended ");

// Taken before the page's own scripts run, so that they cannot silence it.
// A frame's own document is its parent's entry; the main one says it is made.
// Only URLs that are counted (PageRequests::maxURLChars) are told.
const char* const endsScript = R"js((function () {
  'use strict';
  var note = console.info.bind(console);
  if (window === window.top) note('__tavolune:page');
  try {
    new PerformanceObserver(function (list) {
      var entries = list.getEntries();
      for (var i = 0; i < entries.length; i++) {
        if (entries[i].name.length <= 2048) note('__tavolune:ended ' + entries[i].name);
      }
    }).observe({ type: 'resource', buffered: true });
  } catch (e) {}
})();)js";

}  // namespace

PageRequests* PageRequests::watch(ArtPage& page, QObject* owner) {
  auto* requests = new PageRequests(owner);
  page.setUrlRequestInterceptor(requests);
  QWebEngineScript script;
  script.setName(QStringLiteral("tavolune-requests"));
  script.setSourceCode(QString::fromUtf8(endsScript));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  page.scripts().insert(script);
  page.onConsoleMessage = [requests = QPointer<PageRequests>(requests)](const QString& message) {
    if (requests) requests->heard(message);
  };
  return requests;
}

void PageRequests::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  // The scheme's requests are its handler's to count; what the rule list
  // refuses never goes out.
  if ((url.scheme() != u"http" && url.scheme() != u"https") || !NetworkRules::allows(url)) return;
  // Kinds that leave no timing entry to end them, and that no page waits on
  // to load: counted, they would keep a finished page busy for good.
  using Info = QWebEngineUrlRequestInfo;
  switch (info.resourceType()) {
    case Info::ResourceTypeFavicon:
    case Info::ResourceTypePing:
    case Info::ResourceTypeCspReport:
    case Info::ResourceTypeMedia:
    case Info::ResourceTypeWorker:
    case Info::ResourceTypeSharedWorker:
    case Info::ResourceTypeServiceWorker:
    case Info::ResourceTypePrefetch:
      return;
    default:
      break;
  }
  const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
  // Whatever the page asks, what is kept stays small: a request past it is
  // counted as one whose end is never told.
  if (url.toEncoded().size() > maxURLChars || started_.size() >= maxStarts) {
    ++untold_;
    return;
  }
  started_.push_back({url.adjusted(QUrl::RemoveFragment), mainFrame});
}

void PageRequests::heard(const QString& message) {
  if (message == pageMade) {
    // The main document is made: every hop of its navigation has ended.
    std::erase_if(started_, [](const Start& s) { return s.mainFrame; });
  } else if (message.startsWith(endedNote)) {
    const QUrl url = QUrl(message.mid(endedNote.size())).adjusted(QUrl::RemoveFragment);
    const auto it = std::find_if(started_.begin(), started_.end(), [&](const Start& s) { return s.url == url; });
    if (it != started_.end()) started_.erase(it);
  }
}

}  // namespace tavolune
