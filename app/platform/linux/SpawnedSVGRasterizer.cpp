#include "app/platform/linux/SpawnedSVGRasterizer.hpp"

#include "app/platform/linux/DecoderProcess.hpp"
#include "app/platform/linux/svgdecoder/DecoderConfinement.hpp"
#include "app/platform/linux/svgdecoder/DecoderMemory.hpp"
#include "app/render/SVGDrawing.hpp"

#include <QtGlobal>

#include <fcntl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavolune {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = SVGRasterizer::Outcome;

using namespace decoderprocess;

// The decoder's answer (its mark, width, height, premultiplied ARGB32
// rows), the rows read straight into the image it describes: a 5K still is held once.
class Answer {
 public:
  enum class Read { more, ended, wrong, noImage, failed };

  explicit Answer(svgdrawing::Box box) : box_(box) {}

  Read readFrom(int fd) {
    unsigned char spare;
    unsigned char* into = &spare;
    std::size_t want = 1;  // anything past its rows is wrong
    if (!confined_) {
      const ssize_t n = ::read(fd, &spare, 1);
      if (n == 0) return Read::ended;
      if (n < 0) return errno == EAGAIN || errno == EINTR ? Read::more : Read::failed;
      confined_ = spare == svgdrawing::confinedMark;
      return confined_ ? Read::more : Read::wrong;
    }
    if (got_ < sizeof size_) {
      into = reinterpret_cast<unsigned char*>(size_) + got_;
      want = sizeof size_ - got_;
    } else if (const std::size_t rows = got_ - sizeof size_; rows < bytes()) {
      into = image_.bits() + rows;
      want = bytes() - rows;
    }
    const ssize_t n = ::read(fd, into, want);
    if (n == 0) return Read::ended;
    if (n < 0) return errno == EAGAIN || errno == EINTR ? Read::more : Read::failed;
    if (into == &spare) return Read::wrong;
    got_ += std::size_t(n);
    if (got_ != sizeof size_) return Read::more;
    if (size_[0] == 0 || size_[1] == 0 || size_[0] > std::uint32_t(box_.width) ||
        size_[1] > std::uint32_t(box_.height)) {
      return Read::wrong;
    }
    image_ = QImage(int(size_[0]), int(size_[1]), QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull() || image_.bytesPerLine() != qsizetype(size_[0]) * 4) return Read::noImage;
    return Read::more;
  }
  // The mark came: the decoder has its document, and how it ends is the document's.
  bool confined() const { return confined_; }
  // The size came: the decoder has lowered its memory limit to it.
  bool sized() const { return got_ >= sizeof size_; }
  // After the end: the image, when all of it came.
  QImage take() { return got_ == sizeof size_ + bytes() ? std::move(image_) : QImage(); }

 private:
  std::size_t bytes() const { return std::size_t(size_[0]) * size_[1] * 4; }

  const svgdrawing::Box box_;
  bool confined_ = false;
  std::uint32_t size_[2] = {0, 0};
  std::size_t got_ = 0;
  QImage image_;
};

}  // namespace

SpawnedSVGRasterizer::SpawnedSVGRasterizer(std::string decoderPath)
    : decoderPath_(std::move(decoderPath)), present_(::access(decoderPath_.c_str(), X_OK) == 0) {
  if (!present_) qWarning("Tavolune: no SVG decoder at %s; SVG stills are not shown", decoderPath_.c_str());
  // Said once a run: the kernel is the same for every decoder.
  static std::atomic<bool> toldNoLandlock{false};
  if (present_ && decoderconfinement::landlockVersion() == 0 && !toldNoLandlock.exchange(true)) {
    qWarning(
        "Tavolune: the SVG decoder at %s cannot confine its reading to the files drawing reads (this kernel has "
        "no Landlock); its system call filters still hold",
        decoderPath_.c_str());
  }
}

std::string SpawnedSVGRasterizer::besideProgram(const std::string& programPath) {
  return (std::filesystem::path(programPath).parent_path() / decoderName).string();
}

SVGRasterizer::Result SpawnedSVGRasterizer::rasterize(const QByteArray& document, svgdrawing::Box box,
                                                      std::chrono::milliseconds timeLimit, std::stop_token stop) {
  const auto side = [](int n) { return n > 0 && n <= svgdrawing::maxSide; };
  if (!present_ || !side(box.width) || !side(box.height) || document.isEmpty()) return {};
  if (stop.stop_requested()) return {Outcome::stopped, {}};
  // Waiting for memory is not the document's time.
  const std::uint64_t memory = memoryFor(box.cover ? std::uint64_t(svgdrawing::maxSide) * svgdrawing::maxSide
                                                   : std::uint64_t(box.width) * std::uint64_t(box.height),
                                         std::size_t(document.size()));
  if (!reserve(memory, stop)) return {Outcome::stopped, {}};
  struct Reserved {
    SpawnedSVGRasterizer& owner;
    std::uint64_t memory;
    ~Reserved() { owner.release(memory); }
  } reserved{*this, memory};
  // The document's time is the processor time its decoder takes, however
  // busy the computer; a decoder kept waiting for a processor so long that
  // this tells nothing is let go as this computer's failure, as is any
  // failure from here on to start or watch it (descriptors, processes, memory).
  const auto busyDeadline = Clock::now() + 10 * timeLimit + std::chrono::seconds(30);

  Fd inRead, inWrite, outRead, outWrite, peakWrite, answerer, answererWrite;
  Child child;
  int sockets[2];
  if (!makePipe(inRead, inWrite) || !makePipe(outRead, outWrite) || !makePipe(child.peak, peakWrite) ||
      ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    return unavailable(Unavailable::unstarted);
  }
  answerer.fd = sockets[0];
  answererWrite.fd = sockets[1];
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.fd < 0) return unavailable(Unavailable::unstarted);
  child.pid = spawnDecoder(decoderPath_, inRead.fd, outWrite.fd, peakWrite.fd, answererWrite.fd);
  if (child.pid <= 0) return unavailable(Unavailable::unstarted);
  child.spawnerPeak = decodermemory::statusBytes(::getpid(), "VmHWM:").value_or(UINT64_MAX);
  inRead.reset();
  outWrite.reset();
  peakWrite.reset();
  answererWrite.reset();
  ::fcntl(child.peak.fd, F_SETFL, O_NONBLOCK);
  started(child.pid);
  child.ended = [this, pid = child.pid](std::uint64_t resident) { ended(pid, resident); };
  // Set before it has a byte to draw. The data limit counts what it writes
  // to, not the libraries and reservations in its address space; the rest
  // of its part is for what it holds beside that. The CPU limit is a
  // backstop behind the time limit watched here.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeLimit).count();
  const rlim_t cpu = rlim_t(2 * seconds + 1), data = memory - residentBeyondData, stack = 8 << 20;
  clockid_t processorTime{};
  if (!limit(child.pid, RLIMIT_CORE, 0, 0) || !limit(child.pid, RLIMIT_DATA, data, data) ||
      !limit(child.pid, RLIMIT_STACK, stack, stack) || !limit(child.pid, RLIMIT_CPU, cpu, cpu + 1) ||
      ::clock_getcpuclockid(child.pid, &processorTime) != 0) {
    return unavailable(Unavailable::unstarted);
  }
  // Readable when it exits (glibc's own declaration lacks C linkage in C++).
  Fd exited(int(::syscall(SYS_pidfd_open, child.pid, 0)));
  ::fcntl(inWrite.fd, F_SETFL, O_NONBLOCK);
  ::fcntl(outRead.fd, F_SETFL, O_NONBLOCK);
  std::stop_callback wakeOnStop(stop, [fd = wake.fd] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  });

  const std::uint32_t header[3] = {std::uint32_t(box.width), std::uint32_t(box.height), box.cover ? 1u : 0u};
  std::string_view pending[2] = {{reinterpret_cast<const char*>(header), sizeof header},
                                 {document.constData(), std::size_t(document.size())}};
  int part = 0;
  Answer answer(box);
  bool answered = false;  // the output reached its end
  bool shrunk = false;
  // What its filter asks once it has its document: threads wait here while it holds threadsAtOnce.
  Fd calls;
  Question question;
  std::vector<std::uint64_t> threadsAsked;
  int refusedCalls = 0;
  NoPipeSignal noPipeSignal;
  // Looked at every 100 ms while it runs: one killed tells nothing.
  constexpr long long lookEveryMs = 100;
  auto nextLook = Clock::now(), lastLook = nextLook;
  // How long it has slept holding its document, and its processor time at the last look.
  Clock::duration slept{}, usedAtLook{};
  while (!answered || (exited.fd >= 0 && !child.reaped)) {
    if (stop.stop_requested()) return {Outcome::stopped, {}};
    // It may run up to 2 * threadsAtOnce threads at once: a thread not
    // yet counted was let go to each that asked at most.
    if (!threadsAsked.empty()) {
      auto threads = decodermemory::statusNumber(child.pid, "Threads:").value_or(threadsAtOnce);
      for (; !threadsAsked.empty() && threads < threadsAtOnce; ++threads) {
        answerCall(calls.fd, threadsAsked.front(), 0);
        threadsAsked.erase(threadsAsked.begin());
      }
    }
    // Its processor time: its threads' and those that ended.
    timespec used{};
    ::clock_gettime(processorTime, &used);
    const auto usedTime = std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    if (const auto now = Clock::now(); now >= nextLook) {
      child.look();
      // Sleeping, with nothing of its answer left for this side to read,
      // is the document's doing (a lie, or a fault of the libraries):
      // waiting for a processor or the disk is not.
      int unread = 0;
      if (answer.confined() && ::ioctl(outRead.fd, FIONREAD, &unread) == 0 && unread == 0 &&
          (usedTime - usedAtLook) * 10 < now - lastLook && !anyThreadBusy(child.pid)) {
        slept += now - lastLook;
      }
      if (slept >= sleepLimit) return {Outcome::stalled, {}};
      usedAtLook = usedTime;
      lastLook = now;
      nextLook = now + std::chrono::milliseconds(lookEveryMs);
    }
    const auto timeLeft = timeLimit - std::chrono::ceil<std::chrono::milliseconds>(usedTime);
    if (timeLeft.count() <= 0) return {Outcome::overLimit, {}};
    const auto waitLeft = std::chrono::ceil<std::chrono::milliseconds>(busyDeadline - Clock::now());
    if (waitLeft.count() <= 0) return unavailable(Unavailable::starved);
    // Not woken more than every 20 ms by a decoder kept from the processor
    // near its limit: the CPU limit catches what it draws meanwhile. A
    // thread waiting is let go soon after one ends.
    const long long left = std::max<long long>(std::min(timeLeft, waitLeft).count(), 20);
    pollfd fds[6];
    nfds_t count = 0;
    fds[count++] = {wake.fd, POLLIN, 0};
    const nfds_t writeAt = inWrite.fd >= 0 ? count : nfds_t(-1);
    if (inWrite.fd >= 0) fds[count++] = {inWrite.fd, POLLOUT, 0};
    const nfds_t readAt = !answered ? count : nfds_t(-1);
    if (!answered) fds[count++] = {outRead.fd, POLLIN, 0};
    const nfds_t exitAt = answered && exited.fd >= 0 ? count : nfds_t(-1);
    if (exitAt != nfds_t(-1)) fds[count++] = {exited.fd, POLLIN, 0};
    const nfds_t handedAt = answerer.fd >= 0 ? count : nfds_t(-1);
    if (answerer.fd >= 0) fds[count++] = {answerer.fd, POLLIN, 0};
    const nfds_t askedAt = calls.fd >= 0 ? count : nfds_t(-1);
    if (calls.fd >= 0) fds[count++] = {calls.fd, POLLIN, 0};
    const int ready = ::poll(fds, count, int(std::min(left, threadsAsked.empty() ? lookEveryMs : 10)));
    if (ready < 0 && errno != EINTR) return unavailable(Unavailable::unwatched);
    if (ready <= 0) continue;
    if (writeAt != nfds_t(-1) && fds[writeAt].revents) {
      const ssize_t n = ::write(inWrite.fd, pending[part].data(), pending[part].size());
      if (n > 0) pending[part].remove_prefix(std::size_t(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) inWrite.reset();  // the decoder is gone
      while (inWrite.fd >= 0 && part < 2 && pending[part].empty()) ++part;
      if (part == 2) inWrite.reset();  // end of the document
    }
    if (readAt != nfds_t(-1) && fds[readAt].revents) {
      switch (answer.readFrom(outRead.fd)) {
        case Answer::Read::more:
          if (!shrunk && answer.sized()) {
            child.look();
            shrink(child.pid, child.seenPeak, reserved.memory);
            shrunk = true;
          }
          break;
        case Answer::Read::ended:
          answered = true;
          break;
        case Answer::Read::wrong: return {};
        case Answer::Read::noImage:
        case Answer::Read::failed: return unavailable(Unavailable::unwatched);
      }
    }
    if (exitAt != nfds_t(-1) && fds[exitAt].revents) child.reap();
    if (handedAt != nfds_t(-1) && fds[handedAt].revents) {
      calls.fd = takeListener(answerer.fd);
      answerer.reset();
    }
    if (askedAt != nfds_t(-1) && fds[askedAt].revents) {
      if (!question.take(calls.fd)) {
        if (!(fds[askedAt].revents & POLLIN)) calls.reset();  // it ended
      } else if (question.asked().data.nr == __NR_clone) {
        threadsAsked.push_back(question.asked().id);
      } else {
        refused(question.asked().data.nr);
        answerCall(calls.fd, question.asked().id, ENOSYS);
        // A library falls back after a refusal or two; one that asks on
        // and on is the document's doing, and would keep this thread busy.
        if (++refusedCalls > maxRefusedCalls) return {};
      }
    }
  }
  if (!child.reaped) child.reap();  // no pidfd: its output ended, so it is ending
  const int status = child.status;
  // A SIGKILL we did not send is the OOM killer's, which ends decoders
  // first when the computer runs short: that says nothing of the document.
  // Any other signal is its own doing: its CPU limit, an allocation refused
  // under its data limit (librsvg aborts), its stack overflowed, a crash.
  if (WIFSIGNALED(status)) return {WTERMSIG(status) == SIGKILL ? Outcome::ended : Outcome::overLimit, {}};
  // The computer's failure, not the document's, unless it had its
  // document: the work is kept. Then no status says anything but that it
  // did not draw.
  if (WIFEXITED(status) && !answer.confined()) {
    if (WEXITSTATUS(status) == svgdrawing::notStartedExitStatus) return unavailable(Unavailable::unloaded);
    if (WEXITSTATUS(status) == svgdrawing::unconfinedExitStatus) return unavailable(Unavailable::unconfined);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == svgdrawing::outOfMemoryExitStatus) return {Outcome::overLimit, {}};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  QImage image = answer.take();
  if (image.isNull()) return {};
  return {Outcome::drawn, std::move(image)};
}

SVGRasterizer::Result SpawnedSVGRasterizer::unavailable(Unavailable why) {
  static constexpr const char* reasons[] = {
      "could not be started or limited (no descriptors, processes or memory)",
      "could not load its libraries",
      "cannot confine itself (the kernel refused its OOM score, the dropping of its capabilities, its death "
      "signal, its system call filters or its Landlock domain)",
      "was kept waiting for a processor for too long",
      "could not be watched (no memory for its answer)",
  };
  if (!(told_.fetch_or(1u << int(why)) & (1u << int(why)))) {
    qWarning("Tavolune: the SVG decoder at %s %s; SVG stills are not drawn for a while", decoderPath_.c_str(),
             reasons[int(why)]);
  }
  return {Outcome::unavailable, {}};
}

void SpawnedSVGRasterizer::refused(int call) {
  std::lock_guard lock(mutex_);
  if (!toldCalls_.insert(call).second) return;
  qWarning(
      "Tavolune: an SVG decoder made system call %d, which drawing is not known to make: it was refused. A "
      "library that draws may have changed; a drawing that needs it fails",
      call);
}

bool SpawnedSVGRasterizer::reserve(std::uint64_t memory, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  waiting_.insert(ticket);
  // In the order asked: a 5K still is not passed over for ever by thumbnails.
  const bool reserved =
      freed_.wait(lock, stop, [&] { return *waiting_.begin() == ticket && inUse_ + memory <= memoryBudget; });
  waiting_.erase(ticket);
  if (reserved) inUse_ += memory;
  freed_.notify_all();  // the next in line may fit beside it
  return reserved;
}

void SpawnedSVGRasterizer::release(std::uint64_t memory) {
  std::lock_guard lock(mutex_);
  inUse_ -= memory;
  freed_.notify_all();
}

void SpawnedSVGRasterizer::shrink(pid_t decoder, std::uint64_t residentPeak, std::uint64_t& memory) {
  // The kernel's word, not the decoder's: it can only lower its limit, and
  // a limit lowered below what it holds takes none of that away.
  rlimit now{};
  if (::prlimit(decoder, RLIMIT_DATA, nullptr, &now) != 0) return;
  const std::optional<std::uint64_t> held = decodermemory::dataInUse(decoder);
  if (!held) return;
  // Nor below the most it has held resident (reading can peak above what
  // it keeps): the decoders' peaks together stay within the budget.
  const std::uint64_t kept =
      std::max(residentBeyondData + std::max<std::uint64_t>(now.rlim_max, *held), residentPeak);
  if (kept >= memory) return;
  release(memory - kept);
  memory = kept;
}

void SpawnedSVGRasterizer::started(pid_t decoder) {
  std::lock_guard lock(mutex_);
  auto moment = std::make_shared<Moment>();
  running_[decoder];
  for (auto& [pid, moments] : running_) {
    moments.push_back(moment);
    ++moment->running;
  }
}

void SpawnedSVGRasterizer::ended(pid_t decoder, std::uint64_t residentPeak) {
  std::lock_guard lock(mutex_);
  for (const auto& moment : running_[decoder]) {
    moment->peaks += residentPeak;
    if (--moment->running == 0) residentPeak_ = std::max(residentPeak_, moment->peaks);
  }
  running_.erase(decoder);
}

std::uint64_t SpawnedSVGRasterizer::residentPeak() const {
  std::lock_guard lock(mutex_);
  return residentPeak_;
}

std::uint64_t SpawnedSVGRasterizer::memoryInUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

int SpawnedSVGRasterizer::waitingForMemory() const {
  std::lock_guard lock(mutex_);
  return int(waiting_.size());
}

}  // namespace tavolune
