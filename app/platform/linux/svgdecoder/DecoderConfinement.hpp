#pragma once
// The SVG decoder's system call filters: how one is installed, and the one
// that keeps a decoder that has read its document to reading and drawing.
// A document that takes over the decoder through a fault of the libraries
// that draw it can then make no process, change no file and reach into no
// other process; it can still read, as fonts are read. Thread-safe; the
// calls change the calling process and the threads it starts afterwards.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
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
// descriptors, signalling it or changing its limits (the program that
// started it among them), and typing into the terminal; openat2's flags
// lie behind a pointer, and it and the calls of kernels newer than this
// filter answer ENOSYS, so callers fall back to what the filter can judge.
inline bool keepToReading() {
  constexpr std::uint32_t noProcess = SECCOMP_RET_ERRNO | EPERM, noChange = SECCOMP_RET_ERRNO | EACCES,
                          absent = SECCOMP_RET_ERRNO | ENOSYS, allow = SECCOMP_RET_ALLOW;
  constexpr std::uint32_t writing = O_ACCMODE | O_CREAT | O_TRUNC;
  // Its own aborts and limits still work: raise() and setrlimit() name it.
  const auto self = std::uint32_t(::getpid());
  // cachestat's number onwards (fchmodat2, the *xattrat calls, file_setattr…).
  constexpr std::uint32_t newerCalls = 451;
  // The call answered by one argument: `ifMatched` when `test` of it against
  // `value` holds, `otherwise` when not.
#define TAVOLUNE_BY_ARGUMENT(call, n, test, value, ifMatched, otherwise)                            \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 4), BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(n)), \
      BPF_JUMP(BPF_JMP | test | BPF_K, value, 0, 1), BPF_STMT(BPF_RET | BPF_K, ifMatched),          \
      BPF_STMT(BPF_RET | BPF_K, otherwise)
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
    // prlimit64: its own (0, or its pid) only.
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prlimit64, 0, 5),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(0)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, self, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, noProcess),
    BPF_STMT(BPF_RET | BPF_K, allow),
  };
#undef TAVOLUNE_BY_ARGUMENT
  return filterCalls(std::move(program));
}

}  // namespace tavolune::decoderconfinement
