#pragma once
// The SVG decoder's memory as the kernel counts it: what a process holds
// against its data limit, read by the decoder and by the program that
// watches it, and the confinement that keeps a decoder to memory that limit
// counts and first in line for the OOM killer. Thread-safe; the calls read
// /proc or change the calling process.

#include "app/platform/linux/svgdecoder/DecoderConfinement.hpp"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tavolune::decodermemory {

// One of the numbers ("VmData:" in kB, "Threads:") in a /proc status file
// open at `fd`, read afresh: a decoder confined to the files drawing reads
// still reads its own through the descriptor it opened before. Safe in a
// signal handler: a decoder ending on its own abort tells its peak with it.
inline std::optional<std::uint64_t> statusNumberAt(int fd, const char* field) {
  char text[4096];
  std::size_t got = 0;
  for (ssize_t n; got < sizeof text - 1 && (n = ::pread(fd, text + got, sizeof text - 1 - got, off_t(got))) != 0;) {
    if (n < 0 && errno != EINTR) return std::nullopt;
    if (n > 0) got += std::size_t(n);
  }
  text[got] = '\0';
  char line[24] = "\n";
  const std::size_t length = std::strlen(field);
  if (length + 2 > sizeof line) return std::nullopt;
  std::memcpy(line + 1, field, length + 1);
  const char* at = std::strstr(text, line);
  if (!at) return std::nullopt;
  at += length + 1;
  while (*at == ' ' || *at == '\t') ++at;
  std::uint64_t number = 0;
  const char* digits = at;
  for (; *at >= '0' && *at <= '9' && number < (UINT64_MAX >> 14); ++at) number = number * 10 + unsigned(*at - '0');
  if (at == digits) return std::nullopt;
  return number;
}

// One of the sizes ("VmData:", "VmHWM:"), in bytes.
inline std::optional<std::uint64_t> statusBytesAt(int fd, const char* field) {
  const auto kilobytes = statusNumberAt(fd, field);
  return kilobytes ? std::optional(*kilobytes << 10) : std::nullopt;
}

// One of a process's /proc status numbers, and sizes in bytes; none for a process gone.
inline std::optional<std::uint64_t> statusNumber(pid_t pid, const char* field) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto number = statusNumberAt(fd, field);
  ::close(fd);
  return number;
}
inline std::optional<std::uint64_t> statusBytes(pid_t pid, const char* field) {
  const auto kilobytes = statusNumber(pid, field);
  return kilobytes ? std::optional(*kilobytes << 10) : std::nullopt;
}

// The private writable memory a process has mapped (VmData, with its
// stack's few pages), which its data limit bounds.
inline std::optional<std::uint64_t> dataInUse(pid_t pid) { return statusBytes(pid, "VmData:"); }

// Asks the kernel's OOM killer to end this process before any the user
// runs. Done while the process is dumpable: after, its /proc files are
// root's, and a user's decoder could not open this one. False when it could
// not be asked.
inline bool offerToOOMKiller() {
  const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool told = ::write(fd, "1000", 4) == 4;
  return ::close(fd) == 0 && told;
}

// The descriptors a decoder may have open: its pipes and error stream, its
// status file, and the few files fonts are read from at once.
inline constexpr rlim_t descriptorLimit = 32;

// The data limit counts private memory only. Memory shared with nobody yet
// would escape it: shared anonymous maps, System V segments, semaphores
// and message queues, POSIX message queues, memfd and secret memory, files
// on a tmpfs grown or given blocks, stacks that grow down (the kernel
// counts those as stack), and pipes' buffers, grown or many. Those calls are
// refused (EPERM, or EFBIG for a file grown, so libraries fall back or fail
// cleanly rather than end the decoder), and its descriptors are limited.
// False when the refusal could not be installed.
inline bool keepToOwnMemory() {
  const rlimit noFiles{0, 0}, descriptors{descriptorLimit, descriptorLimit};
  std::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &noFiles) != 0 || ::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) return false;
  constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | EPERM, allow = SECCOMP_RET_ALLOW;
  constexpr std::uint32_t anonymous = MAP_ANONYMOUS, kind = MAP_ANONYMOUS | MAP_TYPE;
  return decoderconfinement::filterCalls({
      TAVOLUNE_ANSWER(__NR_shmget, refuse),
      TAVOLUNE_ANSWER(__NR_shmat, refuse),
      TAVOLUNE_ANSWER(__NR_msgget, refuse),
      TAVOLUNE_ANSWER(__NR_semget, refuse),
      TAVOLUNE_ANSWER(__NR_mq_open, refuse),
      TAVOLUNE_BY_ARGUMENT(__NR_fcntl, 1, BPF_JEQ, F_SETPIPE_SZ, refuse, allow),
      TAVOLUNE_ANSWER(__NR_memfd_create, refuse),
#ifdef __NR_memfd_secret
      TAVOLUNE_ANSWER(__NR_memfd_secret, refuse),
#endif
      TAVOLUNE_ANSWER(__NR_fallocate, refuse),
      // mmap: refused when growing down, or anonymous and not private.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mmap, 0, 6),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, decoderconfinement::argument(3)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, MAP_GROWSDOWN, 3, 0),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kind),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, anonymous, 0, 2),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, anonymous | MAP_PRIVATE, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, refuse),
      BPF_STMT(BPF_RET | BPF_K, allow),
  });
}

}  // namespace tavolune::decodermemory
