#pragma once
// The SVG decoder's system call filters: how one is installed, and the one
// that keeps a decoder that has read its document to the calls drawing
// makes. A document that takes over the decoder through a fault of the
// libraries that draw it can then make no process and only threads the
// program lets it, change no file, and reach no other process, its keys,
// its IPC or the kernel's namespaces; it reads only what drawing reads,
// where the kernel has Landlock. Thread-safe; the calls change the calling
// thread and the threads it starts afterwards.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tavolune::decoderconfinement {

// Where a filter finds the low half of a call's argument.
constexpr std::uint32_t argument(int n) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "an argument's low half comes first");
  return std::uint32_t(offsetof(seccomp_data, args) + std::size_t(n) * sizeof(std::uint64_t));
}

// A filter's step: `answer` for the call of that number (its number loaded).
#define TAVOLUNE_ANSWER(call, answer) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1), BPF_STMT(BPF_RET | BPF_K, answer)
// The call answered by one argument: `ifMatched` when `test` of it against
// `value` holds, `otherwise` when not.
#define TAVOLUNE_BY_ARGUMENT(call, n, test, value, ifMatched, otherwise)                   \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 4),                                         \
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, tavolune::decoderconfinement::argument(n)),       \
      BPF_JUMP(BPF_JMP | test | BPF_K, value, 0, 1), BPF_STMT(BPF_RET | BPF_K, ifMatched), \
      BPF_STMT(BPF_RET | BPF_K, otherwise)

// Gives up every capability a process started by root has, for good: the
// bounding set (which only a holder of CAP_SETPCAP can lower; a process
// without it has nothing to give up), the ambient set, and the effective,
// permitted and inheritable sets. False when one is left.
inline bool giveUpCapabilities() {
  for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EPERM) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {}, left[2] = {};
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 || ::syscall(SYS_capset, &header, none) != 0 ||
      ::syscall(SYS_capget, &header, left) != 0) {
    return false;
  }
  for (const auto& set : left) {
    if (set.effective || set.permitted || set.inheritable) return false;
  }
  return true;
}

// The Landlock ABI this kernel has; 0 for none (or switched off).
inline int landlockVersion() {
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version > 0 ? int(version) : 0;
}

// What drawing reads once the document is in: libraries loaded late (image
// loaders), fonts, their configuration and caches, and the types of files.
inline constexpr const char* drawingReads[] = {
    "/usr/lib",
    "/usr/lib64",
    "/lib",
    "/lib64",
    "/etc/ld.so.cache",
    "/etc/fonts",
    "/usr/share/fonts",
    "/usr/local/share/fonts",
    "/usr/share/fontconfig",
    "/var/cache/fontconfig",
    "/usr/share/mime",
};

// A Landlock domain of its own: files and folders are read only beneath
// drawingReads, and none is written, made, removed or run; no process
// outside the domain can be reached (its memory, its /proc files, and
// signals where the kernel scopes them). Without Landlock nothing changes
// (the program says so). False when the kernel would not take the domain.
inline bool keepToDrawingFiles() {
  const int abi = landlockVersion();
  if (abi == 0) return true;
  struct {
    std::uint64_t fs = 0, net = 0, scoped = 0;
  } handled;
  handled.fs = (abi >= 2 ? LANDLOCK_ACCESS_FS_REFER << 1 : LANDLOCK_ACCESS_FS_REFER) - 1;
  if (abi >= 3) handled.fs |= std::uint64_t(1) << 14;  // truncating
  if (abi >= 5) handled.fs |= std::uint64_t(1) << 15;  // device ioctls
  if (abi >= 4) handled.net = 3;                       // binding and connecting TCP
  if (abi >= 6) handled.scoped = 3;                    // abstract Unix sockets, signals
  const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0));
  if (ruleset < 0) return false;
  bool ruled = true;
  for (const char* path : drawingReads) {
    const int beneath = ::open(path, O_PATH | O_CLOEXEC);
    if (beneath < 0) continue;  // not on this computer
    struct stat kind {};
    landlock_path_beneath_attr rule{LANDLOCK_ACCESS_FS_READ_FILE, beneath};
    if (::fstat(beneath, &kind) == 0 && S_ISDIR(kind.st_mode)) rule.allowed_access |= LANDLOCK_ACCESS_FS_READ_DIR;
    ruled = ruled && ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    ::close(beneath);
  }
  ruled =
      ruled && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  ::close(ruleset);
  return ruled;
}

// Installs a filter over this process's calls from now on: calls of
// another ABI are refused, the given program answers the rest, starting
// with the call's number loaded, and what runs off its end is allowed.
// With a listener, its SECCOMP_RET_USER_NOTIF answers are asked of
// whoever holds the descriptor stored there. False when the kernel would
// not take the filter.
inline bool filterCalls(std::vector<sock_filter> program, int* listener = nullptr) {
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
#error "the decoder's system call filters know x86-64 and AArch64"
#endif
  constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | EPERM;
  std::vector<sock_filter> calls = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, refuse),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __X32_SYSCALL_BIT
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, refuse),
#endif
  };
  calls.insert(calls.end(), program.begin(), program.end());
  calls.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(calls.size()), calls.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  const long answer =
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, listener ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0, &filter);
  if (listener) *listener = int(answer);
  return answer >= 0;
}

// A filter's steps: the call answered `ifOneOf` when its argument n (the
// low half, all the kernel reads of these), masked, is one of values,
// `otherwise` when not.
inline void answerBy(std::vector<sock_filter>& program, std::uint32_t call, int n,
                     std::initializer_list<std::uint32_t> values, std::uint32_t ifOneOf, std::uint32_t otherwise,
                     std::uint32_t mask = ~std::uint32_t(0)) {
  const bool masked = mask != ~std::uint32_t(0);
  auto left = std::uint8_t(values.size());
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, std::uint8_t(left + 3 + (masked ? 1 : 0))));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(n)));
  if (masked) program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
  for (const std::uint32_t value : values) program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, left--, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, otherwise));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, ifOneOf));
}

// Hands the listener to the program over the socket at `to`, and closes
// both: the program then holds the only one, and with it gone, the calls
// it would be asked are refused.
inline void handOver(int to, int listener) {
  char none = 0;
  iovec byte{&none, 1};
  alignas(cmsghdr) char room[CMSG_SPACE(sizeof listener)] = {};
  msghdr message{};
  message.msg_iov = &byte;
  message.msg_iovlen = 1;
  message.msg_control = room;
  message.msg_controllen = sizeof room;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof listener);
  std::memcpy(CMSG_DATA(rights), &listener, sizeof listener);
  if (to >= 0) {
    [[maybe_unused]] const ssize_t sent = ::sendmsg(to, &message, MSG_NOSIGNAL);
    ::close(to);
  }
  ::close(listener);
}

// The flags glibc's pthread_create gives clone: a thread, and nothing more.
inline constexpr std::uint32_t threadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                                             CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

// Where the decoder hands the program that started it the calls its
// filter leaves to the program: a Unix socket.
inline constexpr int answererDescriptor = 4;

// From here on the decoder reads and draws, and makes only the calls that
// drawing makes (found by tracing drawings of text in many scripts and
// families, embedded PNG, JPEG and GIF, every filter, gradients, patterns,
// masks, small and 5K, out of memory and at the CPU limit). Opening for
// writing is refused (EACCES; fontconfig, refused its cache, reads the
// fonts themselves), as are the commands of fcntl and prctl drawing does
// not give (EPERM: no owner or signal for a descriptor, no lease, no death
// signal cleared), futexes that pass a priority on, and signals and limits
// of other processes. A thread (clone with exactly the threads' flags),
// another ioctl than isatty()'s and every call off the list are asked of
// the program at answeredBy, to which the filter's listener is handed:
// it lets a thread be made while the decoder holds few enough, and
// refuses the rest, saying which call, so a library that needs a call the
// list lacks fails a drawing with a line in the log, not a crash. Where
// nobody answers, those are refused too (ENOSYS). clone3, whose flags lie
// behind a pointer, answers ENOSYS, so pthread_create falls back to clone.
// It enters its Landlock domain first.
inline bool keepToReading(int answeredBy) {
  constexpr std::uint32_t allow = SECCOMP_RET_ALLOW, refuse = SECCOMP_RET_ERRNO | EPERM,
                          noChange = SECCOMP_RET_ERRNO | EACCES, absent = SECCOMP_RET_ERRNO | ENOSYS,
                          ask = SECCOMP_RET_USER_NOTIF;
  constexpr std::uint32_t writing = O_ACCMODE | O_CREAT | O_TRUNC;
  // Its own aborts and limits still work: raise() and setrlimit() name it.
  const auto self = std::uint32_t(::getpid());
  // Each call walks the list: the frequent ones come first.
  std::vector<std::uint32_t> allowed = {
      // Its input, fonts, their configuration and caches, and image loaders read.
      __NR_read, __NR_pread64, __NR_close, __NR_newfstatat, __NR_fstat, __NR_getdents64, __NR_fstatfs, __NR_fadvise64,
      __NR_readlinkat, __NR_faccessat, __NR_faccessat2,
      // Its answer and its peak written, and glibc's last words before an abort.
      __NR_write, __NR_writev,
      // Memory: the heap, fonts and loaders mapped, and threads' stacks.
      __NR_mmap, __NR_munmap, __NR_mprotect, __NR_madvise, __NR_brk, __NR_mremap,
      // Its threads: their start (glibc), pools waiting their turn, GLib's and Rust's hash seeds.
      __NR_rseq, __NR_set_robust_list, __NR_sched_yield, __NR_sched_getaffinity, __NR_getrandom,
      // Its own signals (masks, handlers, their stack and return, raise(), abort()), clocks without a vDSO, the end.
      __NR_rt_sigprocmask, __NR_rt_sigaction, __NR_rt_sigreturn, __NR_sigaltstack, __NR_restart_syscall, __NR_getpid,
      __NR_gettid, __NR_clock_gettime, __NR_exit, __NR_exit_group};
#if defined(__x86_64__)  // the calls AArch64 has only as *at calls
  allowed.insert(allowed.end(), {__NR_access, __NR_readlink});
#endif
  std::vector<sock_filter> program;
  answerBy(
      program, __NR_futex, 1,
      {FUTEX_WAIT, FUTEX_WAKE, FUTEX_REQUEUE, FUTEX_CMP_REQUEUE, FUTEX_WAKE_OP, FUTEX_WAIT_BITSET, FUTEX_WAKE_BITSET},
      allow, refuse, FUTEX_CMD_MASK);
  for (const std::uint32_t call : allowed) program.insert(program.end(), {TAVOLUNE_ANSWER(call, allow)});
  answerBy(program, __NR_openat, 2, {0}, allow, noChange, writing);
  answerBy(program, __NR_clone, 0, {threadFlags}, ask, refuse);
  answerBy(program, __NR_fcntl, 1, {F_GETFD, F_SETFD, F_GETFL}, allow, refuse);
  answerBy(program, __NR_prctl, 0, {PR_SET_NAME}, allow, refuse);
  // isatty() on its error stream, where GLib writes a warning.
  answerBy(program, __NR_ioctl, 1, {TCGETS}, allow, ask);
  answerBy(program, __NR_tgkill, 0, {self}, allow, refuse);
  answerBy(program, __NR_prlimit64, 0, {0, self}, allow, refuse);
  answerBy(program, __NR_sendmsg, 0, {std::uint32_t(answeredBy)}, allow, refuse);
  program.insert(program.end(), {TAVOLUNE_ANSWER(__NR_clone3, absent)});
  program.push_back(BPF_STMT(BPF_RET | BPF_K, ask));
  int listener = -1;
  if (!keepToDrawingFiles() || !filterCalls(std::move(program), &listener)) return false;
  handOver(answeredBy, listener);
  return true;
}

}  // namespace tavolune::decoderconfinement
