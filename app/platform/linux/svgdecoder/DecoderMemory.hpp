#pragma once
// The SVG decoder's memory as the kernel counts it: what a process holds
// against its data limit, read by the decoder and by the program that
// watches it, and the confinement that keeps a decoder to memory that limit
// counts. Thread-safe; the calls read /proc or change the calling process.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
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

// The private writable memory a process has mapped (VmData, with its
// stack's few pages), which its data limit bounds; none for a process gone.
inline std::optional<std::uint64_t> dataInUse(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[4096];
  std::size_t got = 0;
  for (ssize_t n; got < sizeof text - 1 && (n = ::read(fd, text + got, sizeof text - 1 - got)) != 0;) {
    if (n < 0 && errno != EINTR) break;
    if (n > 0) got += std::size_t(n);
  }
  ::close(fd);
  text[got] = '\0';
  const char* line = std::strstr(text, "\nVmData:");
  if (!line) return std::nullopt;
  char* end = nullptr;
  const unsigned long long kilobytes = std::strtoull(line + 8, &end, 10);
  if (end == line + 8) return std::nullopt;
  return std::uint64_t(kilobytes) << 10;
}

// The data limit counts private memory only. Memory shared with nobody yet
// would escape it: shared anonymous maps, System V segments, memfd and
// secret memory, and files on a tmpfs grown or given blocks. Those calls are
// refused (EPERM, or EFBIG for a file grown, so libraries fall back or fail
// cleanly rather than end the decoder), and the kernel's OOM killer is asked
// to end this process before any the user runs. False when the refusal
// could not be installed.
inline bool keepToOwnMemory() {
  if (const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC); fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, "1000", 4);
    ::close(fd);
  }
  const rlimit noFiles{0, 0};
  std::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &noFiles) != 0) return false;
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
#error "the decoder's system call filter knows x86-64 and AArch64"
#endif
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mmap's flags are read as the low half of its argument");
  constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | EPERM, allow = SECCOMP_RET_ALLOW;
  constexpr std::uint32_t anonymous = MAP_ANONYMOUS, kind = MAP_ANONYMOUS | MAP_TYPE;
#define TAVOLUNE_REFUSE(call) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1), BPF_STMT(BPF_RET | BPF_K, refuse)
  sock_filter calls[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, refuse),  // another ABI's calls
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __X32_SYSCALL_BIT
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, refuse),
#endif
      TAVOLUNE_REFUSE(__NR_shmget),
      TAVOLUNE_REFUSE(__NR_shmat),
      TAVOLUNE_REFUSE(__NR_memfd_create),
#ifdef __NR_memfd_secret
      TAVOLUNE_REFUSE(__NR_memfd_secret),
#endif
      TAVOLUNE_REFUSE(__NR_fallocate),
      // mmap: refused when anonymous and not private.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mmap, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 3 * sizeof(std::uint64_t)),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kind),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, anonymous, 0, 2),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, anonymous | MAP_PRIVATE, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, refuse),
      BPF_STMT(BPF_RET | BPF_K, allow),
  };
#undef TAVOLUNE_REFUSE
  const sock_fprog program{static_cast<unsigned short>(sizeof calls / sizeof calls[0]), calls};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

}  // namespace tavolune::decodermemory
