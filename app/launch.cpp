// `tavolune`: holds back the quit signals, then becomes the program beside
// it, in the same process. Loading the program's libraries takes tens of
// milliseconds before any of its code runs; a logout's SIGTERM then would end
// it by the signal, unsaved. Held back, the signal waits until the program
// catches it. Linked statically, so that nothing runs before they are held.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

int main(int, char* argv[]) {
  sigset_t held;
  ::sigemptyset(&held);
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&held, signo);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);

  static constexpr char program[] = "tavolune-app";
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
    std::fprintf(stderr, "Tavolune: cannot find where it is installed (/proc/self/exe): %s\n", std::strerror(errno));
    return 127;
  }
  path[length] = '\0';
  char* const folderEnd = std::strrchr(path, '/') + 1;
  if (static_cast<size_t>(folderEnd - path) + sizeof program > sizeof path) return 127;
  std::memcpy(folderEnd, program, sizeof program);
  ::execv(path, argv);
  std::fprintf(stderr, "Tavolune: cannot start %s: %s\n", path, std::strerror(errno));
  return 127;
}
