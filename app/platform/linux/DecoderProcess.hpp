#pragma once
// The SVG decoder's process as the program holds it: its descriptors, its
// start, its end and peak, its limits, and the questions its filter asks.

#include <linux/seccomp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavolune::decoderprocess {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset();
};

// The decoder is killed and reaped however the drawing ends, and its peak
// resident memory told: the most of what it told as it ended (it cannot
// when killed), what it was seen holding, and the kernel's figure at its
// end where that is its own (exec records the spawner's peak when higher).
struct Child {
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
  Fd peak;  // its end of the pipe the decoder tells its peak on
  std::uint64_t spawnerPeak = 0, seenPeak = 0;
  std::function<void(std::uint64_t residentPeak)> ended;
  ~Child();
  void look();
  void reap();
};

// A write to a pipe whose reader died raises SIGPIPE, which would end the
// program: blocked on this thread while it writes, and any pending one
// taken before the mask goes back.
struct NoPipeSignal {
  sigset_t old{};
  NoPipeSignal();
  ~NoPipeSignal();
};

bool makePipe(Fd& read, Fd& write);

// Spawns the decoder on the given ends of its pipes: told this process's
// id, no environment, no descriptor but its input, output, an empty error
// stream, where it tells its peak and where it hands over what its filter
// asks, default signal handling.
pid_t spawnDecoder(const std::string& path, int input, int output, int peak, int answerer);

// Never above the limit the decoder was given: only a privileged process
// may raise a hard limit, and a user's lower one holds.
bool limit(pid_t pid, decltype(RLIMIT_DATA) resource, rlim_t soft, rlim_t hard);

// The listener a decoder handed over on its socket; -1 for none.
int takeListener(int socket);

// A question of a decoder's filter, in room as large as this kernel's.
struct Question {
  std::vector<std::uint64_t> room;
  Question();
  seccomp_notif& asked() { return *reinterpret_cast<seccomp_notif*>(room.data()); }
  bool take(int listener);
};

// Answers a question: the call goes on, or fails with the error.
void answerCall(int listener, std::uint64_t id, int error);

// Whether a thread of the process runs, waits for a processor or for the
// disk: the computer's doing when it gets on slowly, not a sleep of its own.
bool anyThreadBusy(pid_t pid);

}  // namespace tavolune::decoderprocess
