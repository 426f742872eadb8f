#pragma once
// What one page still waits for from the network: its requests to the
// live-art hosts that went out and have not ended yet. GUI thread only
// (Qt calls a page's interceptor there, after the rule list).
//
// Starts are seen here; ends are told by a small script in every frame:
// each resource whose timing entry the frame records (frames' own documents
// included), and the main document as it is made. A start whose end is
// never told (a redirect's later hop, a load that failed without an
// answer) stays counted: the page then looks busy, never hung.

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <cstddef>
#include <vector>

namespace tavolune {

class ArtPage;

class PageRequests final : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  // Watches the page from before its first load: its interceptor, its
  // script in every frame and its notes. Owned by owner, which must be
  // destroyed with or after the page.
  static PageRequests* watch(ArtPage& page, QObject* owner);
  // Requests with longer URLs, or past this many at once, are counted
  // without their URLs, as never ended.
  static constexpr qsizetype maxURLChars = 2048;
  static constexpr std::size_t maxStarts = 1024;

  std::size_t inFlight() const { return started_.size() + untold_; }

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  // A message a frame logged: an end, when it is one.
  void heard(const QString& message);

 private:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  struct Start {
    QUrl url;  // without its fragment
    bool mainFrame = false;
  };
  std::vector<Start> started_;
  std::size_t untold_ = 0;
};

}  // namespace tavolune
