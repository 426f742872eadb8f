#pragma once
// The SVG decoder's system call filters: how one is installed, and the one
// that keeps a decoder that has read its document to reading and drawing.
// A document that takes over the decoder through a fault of the libraries
// that draw it can then make no process, change no file and reach into no
// other process; it reads only what drawing reads, where the kernel has
// Landlock. Thread-safe; the calls change the calling process and the
// threads it starts afterwards.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/ioprio.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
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
// False when the kernel would not take it.
inline bool filterCalls(std::vector<sock_filter> program) {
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
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

// From here on the decoder reads and draws. Making a process is refused
// (EPERM), but for threads: clone only with CLONE_THREAD, and clone3
// answered as an older kernel would (ENOSYS), so pthread_create falls back
// to clone. Changing a file is refused (EACCES): opening for writing,
// creating or truncating, and every call that removes, renames, links,
// makes, truncates or changes the owner, mode, times or attributes of a
// file; fontconfig, refused its cache, reads the fonts themselves. Calls
// that could do any of that through another process are refused too:
// sockets (a session's service manager starts programs), io_uring, which
// the filter does not see into, reaching into another process's memory or
// descriptors, signalling it or changing its limits, priority, scheduling
// or processors (the program that started it among them), and typing into
// the terminal; openat2's flags lie behind a pointer, and it and the calls
// of kernels newer than this filter answer ENOSYS, so callers fall back to
// what the filter can judge. It enters its Landlock domain first.
inline bool keepToReading() {
  constexpr std::uint32_t noProcess = SECCOMP_RET_ERRNO | EPERM, noChange = SECCOMP_RET_ERRNO | EACCES,
                          absent = SECCOMP_RET_ERRNO | ENOSYS, allow = SECCOMP_RET_ALLOW;
  constexpr std::uint32_t writing = O_ACCMODE | O_CREAT | O_TRUNC;
  // Its own aborts and limits still work: raise() and setrlimit() name it.
  const auto self = std::uint32_t(::getpid());
  // cachestat's number onwards (fchmodat2, the *xattrat calls, file_setattr…).
  constexpr std::uint32_t newerCalls = 451;
  // The call allowed when its argument n names this process (0 or its pid).
#define TAVOLUNE_ITSELF(call, n)                                                                     \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 5), BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(n)),  \
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 2, 0), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, self, 1, 0), \
      BPF_STMT(BPF_RET | BPF_K, noProcess), BPF_STMT(BPF_RET | BPF_K, allow)
  // The same when its first argument (which kind of target) is `which` too.
#define TAVOLUNE_ITSELF_AS(call, which)                                                                  \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 7), BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(0)),      \
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, which, 0, 3), BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(1)), \
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 2, 0), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, self, 1, 0),     \
      BPF_STMT(BPF_RET | BPF_K, noProcess), BPF_STMT(BPF_RET | BPF_K, allow)
  std::vector<sock_filter> program = {
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, newerCalls, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, absent),
    TAVOLUNE_ANSWER(__NR_clone3, absent),
    TAVOLUNE_ANSWER(__NR_openat2, absent),
    TAVOLUNE_ANSWER(__NR_io_uring_setup, absent),
    TAVOLUNE_ANSWER(__NR_execve, noProcess),
    TAVOLUNE_ANSWER(__NR_execveat, noProcess),
    TAVOLUNE_ANSWER(__NR_ptrace, noProcess),
    TAVOLUNE_ANSWER(__NR_process_vm_readv, noProcess),
    TAVOLUNE_ANSWER(__NR_process_vm_writev, noProcess),
    TAVOLUNE_ANSWER(__NR_pidfd_getfd, noProcess),
    TAVOLUNE_ANSWER(__NR_socket, noChange),
    TAVOLUNE_ANSWER(__NR_truncate, noChange),
    TAVOLUNE_ANSWER(__NR_ftruncate, noChange),
    TAVOLUNE_ANSWER(__NR_unlinkat, noChange),
    TAVOLUNE_ANSWER(__NR_renameat2, noChange),
    TAVOLUNE_ANSWER(__NR_linkat, noChange),
    TAVOLUNE_ANSWER(__NR_symlinkat, noChange),
    TAVOLUNE_ANSWER(__NR_mkdirat, noChange),
    TAVOLUNE_ANSWER(__NR_mknodat, noChange),
    TAVOLUNE_ANSWER(__NR_fchmod, noChange),
    TAVOLUNE_ANSWER(__NR_fchmodat, noChange),
    TAVOLUNE_ANSWER(__NR_fchown, noChange),
    TAVOLUNE_ANSWER(__NR_fchownat, noChange),
    TAVOLUNE_ANSWER(__NR_utimensat, noChange),
    TAVOLUNE_ANSWER(__NR_setxattr, noChange),
    TAVOLUNE_ANSWER(__NR_lsetxattr, noChange),
    TAVOLUNE_ANSWER(__NR_fsetxattr, noChange),
    TAVOLUNE_ANSWER(__NR_removexattr, noChange),
    TAVOLUNE_ANSWER(__NR_lremovexattr, noChange),
    TAVOLUNE_ANSWER(__NR_fremovexattr, noChange),
    TAVOLUNE_ANSWER(__NR_open_by_handle_at, noChange),
#ifdef __NR_renameat
    TAVOLUNE_ANSWER(__NR_renameat, noChange),
#endif
#if defined(__x86_64__)  // the calls AArch64 has only as *at calls
    TAVOLUNE_ANSWER(__NR_fork, noProcess),
    TAVOLUNE_ANSWER(__NR_vfork, noProcess),
    TAVOLUNE_ANSWER(__NR_creat, noChange),
    TAVOLUNE_ANSWER(__NR_unlink, noChange),
    TAVOLUNE_ANSWER(__NR_rmdir, noChange),
    TAVOLUNE_ANSWER(__NR_rename, noChange),
    TAVOLUNE_ANSWER(__NR_link, noChange),
    TAVOLUNE_ANSWER(__NR_symlink, noChange),
    TAVOLUNE_ANSWER(__NR_mkdir, noChange),
    TAVOLUNE_ANSWER(__NR_mknod, noChange),
    TAVOLUNE_ANSWER(__NR_chmod, noChange),
    TAVOLUNE_ANSWER(__NR_chown, noChange),
    TAVOLUNE_ANSWER(__NR_lchown, noChange),
    TAVOLUNE_ANSWER(__NR_utime, noChange),
    TAVOLUNE_ANSWER(__NR_utimes, noChange),
    TAVOLUNE_ANSWER(__NR_futimesat, noChange),
    TAVOLUNE_BY_ARGUMENT(__NR_open, 1, BPF_JSET, writing, noChange, allow),
#endif
    TAVOLUNE_BY_ARGUMENT(__NR_openat, 2, BPF_JSET, writing, noChange, allow),
    TAVOLUNE_BY_ARGUMENT(__NR_clone, 0, BPF_JSET, CLONE_THREAD, allow, noProcess),
    TAVOLUNE_BY_ARGUMENT(__NR_ioctl, 1, BPF_JEQ, TIOCSTI, noProcess, allow),
    TAVOLUNE_ANSWER(__NR_tkill, noProcess),
    TAVOLUNE_ANSWER(__NR_pidfd_open, noProcess),
    TAVOLUNE_ANSWER(__NR_pidfd_send_signal, noProcess),
    TAVOLUNE_BY_ARGUMENT(__NR_kill, 0, BPF_JEQ, self, allow, noProcess),
    TAVOLUNE_BY_ARGUMENT(__NR_tgkill, 0, BPF_JEQ, self, allow, noProcess),
    TAVOLUNE_BY_ARGUMENT(__NR_rt_sigqueueinfo, 0, BPF_JEQ, self, allow, noProcess),
    TAVOLUNE_BY_ARGUMENT(__NR_rt_tgsigqueueinfo, 0, BPF_JEQ, self, allow, noProcess),
    TAVOLUNE_ITSELF(__NR_prlimit64, 0),
    TAVOLUNE_ITSELF(__NR_sched_setscheduler, 0),
    TAVOLUNE_ITSELF(__NR_sched_setparam, 0),
    TAVOLUNE_ITSELF(__NR_sched_setattr, 0),
    TAVOLUNE_ITSELF(__NR_sched_setaffinity, 0),
    TAVOLUNE_ITSELF_AS(__NR_setpriority, PRIO_PROCESS),
    TAVOLUNE_ITSELF_AS(__NR_ioprio_set, IOPRIO_WHO_PROCESS),
  };
#undef TAVOLUNE_ITSELF
#undef TAVOLUNE_ITSELF_AS
  return keepToDrawingFiles() && filterCalls(std::move(program));
}

}  // namespace tavolune::decoderconfinement
