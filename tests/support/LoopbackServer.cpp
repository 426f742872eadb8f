#include "tests/support/LoopbackServer.hpp"

#include "core/network/HTTPClient.hpp"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

namespace tavolune::testsupport {
namespace {

// Compares ASCII names without regard to case; the cast to unsigned char keeps std::tolower
// defined for bytes above 127.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// httplib hands every accepted connection to its task queue as one task:
// counting the tasks counts the TCP connections.
class CountingQueue : public httplib::TaskQueue {
 public:
  // The counter is shared with the server so it can be read and reset after httplib creates the
  // queue.
  CountingQueue(std::size_t threads, std::shared_ptr<std::atomic<std::size_t>> count)
      : pool_(threads), count_(std::move(count)) {}
  // Counts before handing the task to the pool, so the count already includes a connection whose
  // task has not started.
  void enqueue(std::function<void()> fn) override {
    count_->fetch_add(1);
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::shared_ptr<std::atomic<std::size_t>> count_;
};

}  // namespace

// Returns the first header whose name matches without regard to case, or nullopt if none does.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (sameName(k, name)) return v;
  }
  return std::nullopt;
}

// Parameter names match exactly, unlike header names.
std::optional<std::string> RecordedRequest::param(const std::string& name) const {
  auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

// Paths are built from a folder fixed at build time.
LoopbackServer::Tls LoopbackServer::Tls::loopback() {
  const std::string folder = TAVOLUNE_LOOPBACK_TLS_DIR;
  return {folder + "/cert.pem", folder + "/key.pem"};
}

LoopbackServer::LoopbackServer(std::size_t workerThreads)
    : LoopbackServer(std::make_unique<httplib::Server>(), workerThreads, Role::outsideHost) {}

// A role can only be chosen through this constructor, which always uses 16 worker threads.
LoopbackServer::LoopbackServer(Role role) : LoopbackServer(std::make_unique<httplib::Server>(), 16, role) {}

// secure_ makes baseURL produce https.
LoopbackServer::LoopbackServer(const Tls& tls, std::size_t workerThreads)
    : LoopbackServer(std::make_unique<httplib::SSLServer>(tls.certificateFile.c_str(), tls.keyFile.c_str()),
                     workerThreads, Role::outsideHost) {
  secure_ = true;
}

// Shared by every constructor; the connection counter is created before the task-queue factory
// captures it.
LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server, std::size_t workerThreads, Role role)
    : server_(std::move(server)), role_(role), connections_(std::make_shared<std::atomic<std::size_t>>(0)) {
  // Only SSLServer can fail here, when the certificate or key cannot be loaded.
  if (!server_->is_valid()) throw std::runtime_error("loopback server: unusable certificate or key");
  auto count = connections_;
  server_->new_task_queue = [workerThreads, count] { return new CountingQueue(workerThreads, count); };
  // Keep connections open as long as a client wants them, so tests can see
  // reuse; short poll intervals let stop() finish quickly.
  server_->set_tcp_nodelay(true);
  // Set so high that the count never closes a connection; only the 2-second idle timeout does.
  server_->set_keep_alive_max_count(1000000);
  server_->set_keep_alive_timeout(2);
  server_->set_read_timeout(5);
  server_->set_write_timeout(5);

  // Copies the httplib request into a RecordedRequest, picks an answer, and waits out any delay
  // before replying.
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    // The query is kept raw, exactly as sent, while params holds the decoded values.
    if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    for (const auto& [k, v] : req.params) r.params.emplace(k, v);
    r.body = req.body;
    r.remotePort = req.remote_port;

    CannedResponse answer = this->answer(r);
    // A pause cut short by shutdown answers 503 at once instead of the canned answer.
    if (!pause(latency_.load() + answer.delay)) {
      res.status = 503;
      return;
    }
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    // Only a non-empty body with a chunk delay is streamed; everything else is sent in one piece.
    if (answer.chunkDelay.count() > 0 && !answer.body.empty()) {
      // The provider is called again after the handler returns, so the body is moved into shared
      // ownership it keeps alive.
      auto body = std::make_shared<std::string>(std::move(answer.body));
      auto chunkDelay = answer.chunkDelay;
      std::size_t chunk = std::max<std::size_t>(answer.chunkSize, 1);
      res.set_chunked_content_provider(answer.contentType.empty() ? "application/octet-stream" : answer.contentType,
                                       [this, body, chunkDelay, chunk, before = answer.beforeChunk](
                                           std::size_t offset, httplib::DataSink& sink) {
                                         // Each call sends at most one chunk from the given
                                         // offset; past the end it marks the stream as finished.
                                         if (offset >= body->size()) {
                                           sink.done();
                                           return true;
                                         }
                                         // The first chunk goes out at once; each later chunk
                                         // first runs beforeChunk, then waits chunkDelay, and
                                         // returning false aborts the transfer.
                                         if (offset > 0 && before) before(offset);
                                         if (offset > 0 && !pause(chunkDelay)) return false;
                                         std::size_t n = std::min(chunk, body->size() - offset);
                                         return sink.write(body->data() + offset, n);
                                       });
    } else if (!answer.body.empty() || !answer.contentType.empty()) {
      res.set_content(answer.body, answer.contentType.empty() ? "application/octet-stream" : answer.contentType);
    }
  };
  // The pattern matches every path, so routing happens in answer() rather than in httplib.
  const char* any = ".*";
  server_->Get(any, handle);
  server_->Post(any, handle);
  server_->Put(any, handle);
  server_->Patch(any, handle);
  server_->Delete(any, handle);
  server_->Options(any, handle);
  // A proxy's tunnel requests, recorded with the address they name as path.
  server_->set_pre_routing_handler([handle](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "CONNECT") return httplib::Server::HandlerResponse::Unhandled;
    handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });

  // Binds to loopback only; the port is chosen by the system.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: no free port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (role_ == Role::outsideHost) HTTPClient::allowLocalServer("127.0.0.1", port_);
}

// Registration is removed first, then stopping is set under the lock, so no new gate is added and
// every pause sees the flag.
LoopbackServer::~LoopbackServer() {
  if (role_ == Role::outsideHost) HTTPClient::forgetLocalServer("127.0.0.1", port_);
  std::vector<std::weak_ptr<Gate>> gates;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    gates.swap(gates_);
  }
  changed_.notify_all();
  // Opens gates that are still alive, so handlers blocked on them can return before stop().
  for (const auto& g : gates) {
    if (auto gate = g.lock()) gate->open();
  }
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::baseURL() const {
  return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::string LoopbackServer::url(std::string_view pathAndQuery) const { return baseURL() + std::string(pathAndQuery); }

// A one-element sequence, whose element then answers every request.
void LoopbackServer::on(std::string method, std::string path, CannedResponse response) {
  onSequence(std::move(method), std::move(path), {std::move(response)});
}

void LoopbackServer::onSequence(std::string method, std::string path, std::vector<CannedResponse> responses) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier route for the same method and path and starts its sequence again at 0.
  routes_[{std::move(method), std::move(path)}] = Route{std::move(responses), 0, nullptr};
}

void LoopbackServer::onRequest(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}] = Route{{}, 0, std::move(handler)};
}

void LoopbackServer::otherwise(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

// Records the request, then chooses in this order: the route's handler, the next element of its
// sequence, the fallback, or the 404 default.
CannedResponse LoopbackServer::answer(const RecordedRequest& request) {
  Handler handler;
  CannedResponse canned = CannedResponse::json(R"({"error":"no canned response"})", 404);
  {
    std::lock_guard lock(mutex_);
    recorded_.push_back(request);
    // HEAD is answered like GET.
    std::string method = request.method == "HEAD" ? "GET" : request.method;
    auto it = routes_.find({method, request.path});
    if (it != routes_.end()) {
      Route& route = it->second;
      if (route.handler) {
        handler = route.handler;
      } else if (!route.sequence.empty()) {
        // Once a sequence is used up, its last element repeats: with two answers, the third
        // request gets the second one again.
        canned = route.sequence[std::min(route.next, route.sequence.size() - 1)];
        ++route.next;
      }
    } else if (fallback_) {
      handler = fallback_;
    }
  }
  // Notified after the lock is released, waking waitForRequests; handlers run outside the lock so
  // they may call back into the server.
  changed_.notify_all();
  return handler ? handler(request) : canned;
}

void LoopbackServer::Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

void LoopbackServer::Gate::wait() const {
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [this] { return open_; });
}

std::shared_ptr<LoopbackServer::Gate> LoopbackServer::gate() {
  auto gate = std::make_shared<Gate>();
  std::lock_guard lock(mutex_);
  gates_.push_back(gate);
  return gate;
}

// Returns true once the full wait has passed and false as soon as stopping is set; a wait of zero
// or less returns true at once.
bool LoopbackServer::pause(std::chrono::milliseconds wait) {
  if (wait.count() <= 0) return true;
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, wait, [this] { return stopping_; });
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

std::vector<RecordedRequest> LoopbackServer::requests(std::string_view method, std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : recorded_) {
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

std::size_t LoopbackServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return recorded_.size();
}

std::optional<RecordedRequest> LoopbackServer::lastRequest() const {
  std::lock_guard lock(mutex_);
  if (recorded_.empty()) return std::nullopt;
  return recorded_.back();
}

// Clears the recorded requests and zeroes the connection count together, so both restart from the
// same point.
void LoopbackServer::resetRecords() {
  std::lock_guard lock(mutex_);
  recorded_.clear();
  connections_->store(0);
}

// True once at least n requests are recorded within the time limit.
bool LoopbackServer::waitForRequests(std::size_t n, std::chrono::milliseconds within) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, within, [&] { return recorded_.size() >= n; });
}

}  // namespace tavolune::testsupport
