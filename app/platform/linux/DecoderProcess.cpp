/*
 * Building blocks for running a decoder in a child process and keeping it confined. Fd owns a
 * descriptor; spawnDecoder starts the program with a fixed descriptor layout, an empty environment
 * and default signal state; limit caps its resources; takeListener receives the seccomp listener
 * over a socket, and Question with answerCall receives and answers its notifications. A Child
 * dropped before it is reaped is killed and reaped, and reaping reports the largest of three
 * peak-memory readings. NoPipeSignal blocks SIGPIPE on the calling thread for its lifetime, so
 * that a write to a child that has gone fails with EPIPE and does not end the process.
 */
#include "app/platform/linux/DecoderProcess.hpp"

#include "app/platform/linux/svgdecoder/DecoderConfinement.hpp"
#include "app/platform/linux/svgdecoder/DecoderMemory.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tavolune::decoderprocess {

// Calling it again after closing does nothing.
void Fd::reset() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

Child::~Child() {
  if (pid <= 0 || reaped) return;
  // The peak is read while the process still has its memory, before the kill.
  look();
  ::kill(pid, SIGKILL);
  reap();
}

void Child::look() { seenPeak = std::max(seenPeak, decodermemory::statusBytes(pid, "VmHWM:").value_or(0)); }

void Child::reap() {
  rusage usage{};
  // Retried only on EINTR; any other error also ends the loop, and the child is marked reaped all
  // the same.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  reaped = true;
  std::uint64_t told = 0;
  // The child reports its peak on the peak pipe as eight bytes; a short read or none counts as 0.
  if (::read(peak.fd, &told, sizeof told) != ssize_t(sizeof told)) told = 0;
  // ru_maxrss is in kibibytes: 204800 becomes 209715200 bytes. A figure no larger than spawnerPeak
  // is treated as 0.
  const std::uint64_t kernels = std::uint64_t(usage.ru_maxrss) << 10;
  if (ended) ended(std::max({told, seenPeak, kernels > spawnerPeak ? kernels : 0}));
}

NoPipeSignal::NoPipeSignal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
}

NoPipeSignal::~NoPipeSignal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  const timespec none{0, 0};
  // Takes any SIGPIPE raised while it was blocked, with a zero timeout, so restoring the mask does
  // not deliver it.
  while (sigtimedwait(&pipe, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool makePipe(Fd& read, Fd& write) {
  int fds[2];
  // O_CLOEXEC keeps these out of spawned children; dup2 to a target descriptor clears that flag,
  // so only the descriptors mapped below reach the decoder.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read.fd = fds[0];
  write.fd = fds[1];
  return true;
}

pid_t spawnDecoder(const std::string& path, int input, int output, int peak, int answerer) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The peak pipe sits at descriptor 3 and the answerer at answererDescriptor; every descriptor
  // above the answerer is closed.
  posix_spawn_file_actions_adddup2(&actions, peak, 3);
  posix_spawn_file_actions_adddup2(&actions, answerer, decoderconfinement::answererDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, decoderconfinement::answererDescriptor + 1);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with nothing blocked and every signal at its default, whatever the spawning
  // thread had blocked or handled.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The only argument is this process's pid, and the environment is empty.
  std::string program = path, parent = std::to_string(::getpid());
  char* argv[] = {program.data(), parent.data(), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool limit(pid_t pid, decltype(RLIMIT_DATA) resource, rlim_t soft, rlim_t hard) {
  rlimit given{};
  if (::prlimit(pid, resource, nullptr, &given) != 0) return false;
  // Both values are clamped to the current hard limit: a soft 2 GiB under a hard 1 GiB sets both
  // to 1 GiB.
  const rlimit value{std::min(soft, given.rlim_max), std::min(hard, given.rlim_max)};
  return ::prlimit(pid, resource, &value, nullptr) == 0;
}

int takeListener(int socket) {
  char byte = 0;
  iovec io{&byte, 1};
  alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = room;
  message.msg_controllen = sizeof room;
  // Non-blocking: with no message waiting this returns -1 at once.
  if (::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) <= 0) return -1;
  const cmsghdr* rights = CMSG_FIRSTHDR(&message);
  // Exactly one descriptor must have been passed.
  if (!rights || rights->cmsg_type != SCM_RIGHTS || rights->cmsg_len != CMSG_LEN(sizeof(int))) return -1;
  int listener = -1;
  std::memcpy(&listener, CMSG_DATA(rights), sizeof listener);
  return listener;
}

Question::Question() {
  seccomp_notif_sizes sizes{};
  std::size_t bytes = sizeof(seccomp_notif);
  // The running kernel's notification may be larger than the header's struct, so the buffer takes
  // the larger size.
  if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) == 0)
    bytes = std::max<std::size_t>(bytes, sizes.seccomp_notif);
  // Rounded up to whole eight-byte elements: 76 bytes gives 10.
  room.assign((bytes + 7) / 8, 0);
}

bool Question::take(int listener) {
  // The kernel rejects a receive buffer that is not all zero.
  std::fill(room.begin(), room.end(), 0);
  return ::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, room.data()) == 0;
}

void answerCall(int listener, std::uint64_t id, int error) {
  // An error of 0 lets the call run as made; any other fails it with that errno. A failed send, as
  // when the calling thread has gone, is ignored.
  seccomp_notif_resp answer{id, 0, -error, error == 0 ? std::uint32_t(SECCOMP_USER_NOTIF_FLAG_CONTINUE) : 0u};
  [[maybe_unused]] const int answered = ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
}

bool anyThreadBusy(pid_t pid) {
  std::error_code error;
  // A process that has gone has no task directory: the error is set, the loop is empty and the
  // answer is false.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream file(task.path() / "stat");
    std::string stat;
    std::getline(file, stat);
    // After the name in parentheses, which may hold anything.
    const auto named = stat.rfind(')');
    // The state follows ") ": R is running, D is an uninterruptible sleep.
    if (named != std::string::npos && named + 2 < stat.size() && (stat[named + 2] == 'R' || stat[named + 2] == 'D')) {
      return true;
    }
  }
  return false;
}

}  // namespace tavolune::decoderprocess
