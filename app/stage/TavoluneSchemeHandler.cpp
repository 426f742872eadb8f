/*
 * Answers the page's requests on the custom scheme. Documents registered through serveDocument are
 * replied from memory at once. Any other URL is parsed, checked against the in-flight cap and
 * fetched on a shared thread pool, with at most maxRunning fetches per handler and the rest queued
 * in order. Each worker posts its result back through the mailbox to the GUI thread, where answers
 * are drained in short slices and replied as streamed bodies. active_ maps each live job to the
 * stop source that cancels its fetch. requestEnded is emitted when a job is abandoned, failed, or
 * its body has been read or dropped.
 */
#include "app/stage/TavoluneSchemeHandler.hpp"

#include "app/qt/Convert.hpp"
#include "app/qt/ResultMailbox.hpp"
#include "core/model/MediaResolver.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace tavolune {

// A fetched file: the cache's open file, or the bytes. Closes what it holds.
struct TavoluneSchemeHandler::Fetched {
  ContentFetcher::LocalFile file;
  Fetched() = default;
  Fetched(const Fetched&) = delete;
  Fetched& operator=(const Fetched&) = delete;
  // Closes the descriptor only if ReplyBody never claimed it, since that constructor leaves
  // file.fd at -1 when it takes it.
  ~Fetched() {
    if (file.fd >= 0) ::close(file.fd);
  }
};

namespace {

// Serves a fetched file where it lies: streamed from the cache's file, or
// from the downloaded bytes when they could not be stored (never a copy).
// done runs once, when the page has read it all or dropped it. The engine
// reads it on its own IO thread and deletes it on the GUI thread, so done
// may run on either: it must touch nothing but thread-safe state.
class ReplyBody final : public QIODevice {
 public:
  ReplyBody(ContentFetcher::LocalFile& file, std::function<void()> done, QObject* parent)
      : QIODevice(parent), size_(file.size), bytes_(std::move(file.bytes)), done_(std::move(done)) {
    // Takes the descriptor, leaving -1 behind so Fetched does not close it a second time. If QFile
    // cannot open it, it is closed here and the body serves nothing.
    if (const int fd = std::exchange(file.fd, -1); fd >= 0) {
      if (file_.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        size_ = file_.size();
      } else {
        ::close(fd);
        size_ = 0;
      }
    }
    open(QIODevice::ReadOnly);
  }
  // Being deleted counts as the end when the page dropped the body before reading it all.
  ~ReplyBody() override { finished(); }
  qint64 size() const override { return size_; }
  bool isSequential() const override { return false; }
  // The memory path reads from pos(), so only the file needs to follow a seek.
  bool seek(qint64 pos) override {
    if (!QIODevice::seek(pos)) return false;
    return !file_.isOpen() || file_.seek(pos);
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 at = pos();
    // Reading at or past the end marks the body finished and signals end of data.
    if (at >= size_) {
      finished();
      return -1;
    }
    const qint64 n = std::min(maxSize, size_ - at);
    if (file_.isOpen()) return file_.read(data, n);
    std::memcpy(data, bytes_.data() + at, std::size_t(n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  void finished() {
    // The exchange lets done run once even when a read on the IO thread and the delete on the GUI
    // thread both get here.
    if (!over_.exchange(true)) done_();
  }
  QFile file_;
  qint64 size_;
  Bytes bytes_;
  const std::function<void()> done_;
  std::atomic<bool> over_{false};
};

// The number of live handlers, which sets the size of the shared pool.
int& handlerCount() {
  static int count = 0;
  return count;
}

// Gives every handler maxRunning threads, never fewer than maxRunning in all. For example, 3
// handlers with a maxRunning of 4 give 12 threads.
void sizePool() {
  TavoluneSchemeHandler::pool().setMaxThreadCount(
      std::max<int>(int(TavoluneSchemeHandler::maxRunning), handlerCount() * int(TavoluneSchemeHandler::maxRunning)));
}

}  // namespace

QThreadPool& TavoluneSchemeHandler::pool() {
  // Created once, on first use, and parented to the application, so it outlives every handler.
  static QThreadPool* shared = [] {
    auto* p = new QThreadPool(QCoreApplication::instance());
    p->setMaxThreadCount(int(maxRunning));
    p->setObjectName(QStringLiteral("tavolune-scheme"));
    return p;
  }();
  return *shared;
}

TavoluneSchemeHandler::TavoluneSchemeHandler(ContentFetcher fetcher, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      fetcher_(std::move(fetcher)),
      mailbox_(ResultMailbox::to(this)),
      budget_(std::make_shared<ByteBudget>(pageBudget)),
      downloads_(std::make_shared<ByteBudget>(pageBudget)) {
  ++handlerCount();
  sizePool();
}

TavoluneSchemeHandler::~TavoluneSchemeHandler() {
  mailbox_->close();
  // The mailbox is closed first, so stopped fetches that still post results reach no handler.
  for (auto& [job, stop] : active_) stop.request_stop();
  --handlerCount();
  sizePool();
}

void TavoluneSchemeHandler::startLoad(std::int64_t budget) {
  // Each load gets its own budget. Answers from fetches launched under the old one no longer match
  // budget_, so they cannot raise this load's budget warning.
  budget_ = std::make_shared<ByteBudget>(budget);
  budgetNoted_ = false;
}

void TavoluneSchemeHandler::setDownloadBudget(std::shared_ptr<ByteBudget> downloads) {
  downloads_ = std::move(downloads);
}

std::chrono::milliseconds TavoluneSchemeHandler::fetchBound() const {
  // Fetches may try each gateway in turn, so the bound grows with their number. For example, a
  // local time-out of 10 s over 3 gateways gives 30000 ms.
  const auto candidates = std::max<std::size_t>(1, fetcher_.gateways.size());
  return std::chrono::milliseconds(std::llround(ContentFetcher::localTimeout * 1000 * double(candidates)));
}

QUrl TavoluneSchemeHandler::serveDocument(QByteArray bytes, QByteArray mime) {
  const QString path = QStringLiteral("/document/%1").arg(nextDocument_++);
  documents_.insert(path, Document{std::move(bytes), std::move(mime)});
  QUrl url;
  url.setScheme(qt::str(MediaResolver::scheme));
  url.setHost(qt::str(MediaResolver::localHost));
  url.setPath(path);
  return url;
}

void TavoluneSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // A document is served only when both its path and the local host match; anything else is
  // fetched.
  if (auto document = documents_.constFind(url.path());
      document != documents_.cend() && url.host() == qt::str(MediaResolver::localHost)) {
    auto* body = new QBuffer(job);
    body->setData(document->bytes);
    job->reply(document->mime, body);
    return;
  }
  const QString text = url.toString(QUrl::FullyEncoded);
  // URLs longer than maxURLChars fail as invalid without being parsed.
  auto parsed = text.size() <= maxURLChars ? Url::parse(text.toStdString()) : std::nullopt;
  if (!parsed) {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    return;
  }
  if (inFlight() >= maxInFlight) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Registered before launching, because launch reads this job's stop token from active_.
  active_.emplace(job, std::stop_source());
  // The engine deletes a job it abandons: stop its fetch, never answer it.
  connect(job, &QObject::destroyed, this, [this, job] {
    if (auto found = active_.find(job); found != active_.end()) {
      found->second.request_stop();
      active_.erase(found);
      emit requestEnded();
    }
  });
  if (running_ < maxRunning) {
    launch(job, std::move(*parsed));
  } else {
    waiting_.emplace_back(job, std::move(*parsed));
  }
}

void TavoluneSchemeHandler::launch(QWebEngineUrlRequestJob* job, Url url) {
  ++running_;
  // Lets finish see whether the engine deleted the job while it was being fetched.
  QPointer<QWebEngineUrlRequestJob> target(job);
  pool().start([fetcher = fetcher_, url = std::move(url), token = active_.at(job).get_token(), mailbox = mailbox_,
                budget = budget_, downloads = downloads_, target, self = this] {
    Answer answer{target, nullptr, budget, downloads};
    // A job stopped before its worker started is answered as failed without fetching.
    if (!token.stop_requested()) {
      try {
        auto fetched = std::make_shared<Fetched>();
        fetched->file = fetcher.openLocal(url, token, budget.get(), downloads.get());
        answer.fetched = std::move(fetched);
      } catch (...) {
        // Any failure answers as a failed request.
      }
    }
    // Always told, stopped or not: the worker is free again.
    mailbox->post([self, answer = std::move(answer)]() mutable {
      // A freed slot goes to the queue first; the answer itself waits for drain.
      --self->running_;
      self->launchWaiting();
      self->queue(std::move(answer));
    });
  });
}

void TavoluneSchemeHandler::launchWaiting() {
  while (running_ < maxRunning && !waiting_.empty()) {
    auto [job, url] = std::move(waiting_.front());
    waiting_.pop_front();
    // Skips jobs that the engine deleted or abandoned while they waited.
    if (job && active_.contains(job)) launch(job, std::move(url));
  }
}

void TavoluneSchemeHandler::queue(Answer answer) {
  answers_.push_back(std::move(answer));
  // Keeps at most one drain queued at a time.
  if (draining_) return;
  draining_ = true;
  QMetaObject::invokeMethod(this, &TavoluneSchemeHandler::drain, Qt::QueuedConnection);
}

void TavoluneSchemeHandler::drain() {
  QElapsedTimer slice;
  slice.start();
  // Works for about 4 ms, then queues itself again for the rest, so the GUI thread is not held.
  while (!answers_.empty() && slice.elapsed() < 4) {
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    finish(answer);
  }
  draining_ = !answers_.empty();
  if (draining_) QMetaObject::invokeMethod(this, &TavoluneSchemeHandler::drain, Qt::QueuedConnection);
}

void TavoluneSchemeHandler::finish(Answer& answer) {
  QWebEngineUrlRequestJob* job = answer.job;
  // The job was deleted, or was abandoned and already removed from active_: nothing to answer.
  if (!job) return;
  auto found = active_.find(job);
  if (found == active_.end()) return;
  active_.erase(found);
  disconnect(job, &QObject::destroyed, this, nullptr);
  if (!answer.fetched) {
    // Warns once per load, and only for a failure under the current load's budget after it, or the
    // shared download budget, was spent.
    if (answer.budget == budget_ && (budget_->spent() || answer.downloads->spent()) && !budgetNoted_) {
      budgetNoted_ = true;
      qWarning("Tavolune: a live work went past its byte budget; its further files fail");
      emit budgetSpent();
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    emit requestEnded();
    return;
  }
  ++unread_;
  ContentFetcher::LocalFile& file = answer.fetched->file;
  const QByteArray mime = QByteArray::fromStdString(file.mime);
  // Counted down on this thread; the mailbox drops it once the handler is gone.
  auto* body = new ReplyBody(file, [mailbox = mailbox_, self = this] {
    mailbox->post([self] {
      --self->unread_;
      emit self->requestEnded();
    });
  }, job);
  job->reply(mime, body);
}

}  // namespace tavolune
