// The SVG decoder the program starts for each document it draws, given the
// program's process id as its argument: reads the box to draw into (width,
// height and whether to cover it, four bytes each) and the document from
// its input, confines itself, writes svgdrawing::confinedMark, lowers its
// memory limit to what the drawing needs and writes its width and height
// (four bytes each), draws with librsvg and writes the premultiplied ARGB32
// rows to its output; exits 1 for a document it cannot draw, 3 for one that
// ran out of memory, and 4 when it cannot confine itself: to no
// capabilities, to its own memory, first for the OOM killer, to dying with
// the program, and, once it has its document, to reading and drawing, with
// the calls its filter leaves to the program asked on descriptor 4. However
// it ends, but killed, the last it writes is the most it held resident
// (eight bytes) on descriptor 3, when it was given one. The parent gives it
// no file name and no environment, and ends it at its time and memory
// limits. It never leaves a core file.

#include "app/platform/linux/svgdecoder/DecoderConfinement.hpp"
#include "app/platform/linux/svgdecoder/DecoderMemory.hpp"
#include "app/render/SVGDrawing.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The document's size is the parent's to bound; this bounds a broken pipe.
constexpr std::size_t maxDocumentBytes = std::size_t(512) * 1024 * 1024;

bool readAll(std::vector<unsigned char>& into) {
  unsigned char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (into.size() + std::size_t(n) > maxDocumentBytes) return false;
    into.insert(into.end(), chunk, chunk + n);
  }
}

bool writeAll(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

namespace memory = tavolune::decodermemory;

// Where it tells its peak, and its own /proc status, which it may still
// read once confined.
constexpr int peakOutput = 3;
bool peakWanted = false;
int status = -1;

// Once: the kernel's count at its end would be the program's, when that
// was higher at its start.
void tellPeak() {
  if (!peakWanted) return;
  peakWanted = false;
  if (const auto peak = memory::statusBytesAt(status, "VmHWM:")) {
    [[maybe_unused]] const ssize_t n = ::write(peakOutput, &*peak, sizeof *peak);
  }
}

// Its own aborts (an allocation refused under its data limit) and its CPU
// limit end it as they would, its peak told first.
void tellPeakAndEnd(int signal) {
  tellPeak();
  ::raise(signal);  // the default again, taken as the handler returns
}

int draw(pid_t parent) {
  // First of all: a core of a document's drawing would be as large as the
  // memory it took, left in whatever folder the program runs in. Turned
  // non-dumpable once the OOM killer has its score, which it could not be
  // given after.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  namespace svg = tavolune::svgdrawing;
  if (!tavolune::decoderconfinement::giveUpCapabilities()) return svg::unconfinedExitStatus;
  // Asked before the status file could take its number.
  peakWanted = fcntl(peakOutput, F_GETFD) >= 0;
  status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (status < 0 || !memory::offerToOOMKiller()) return svg::unconfinedExitStatus;
  struct sigaction ending {};
  ending.sa_handler = tellPeakAndEnd;
  ending.sa_flags = SA_RESETHAND;
  sigemptyset(&ending.sa_mask);
  if (sigaction(SIGABRT, &ending, nullptr) != 0 || sigaction(SIGXCPU, &ending, nullptr) != 0) {
    return svg::unconfinedExitStatus;
  }
  prctl(PR_SET_DUMPABLE, 0);
  // While it is one thread: its system call filters pass to the threads it starts.
  if (!memory::keepToOwnMemory()) return svg::unconfinedExitStatus;
  // librsvg's filters draw on a thread pool as wide as the machine, which
  // would use the CPU limit up before the deadline.
  setenv("RAYON_NUM_THREADS", "1", 1);
  // Ends with the program that started it, however that ends: a program
  // that quits leaves no drawing behind. One that had already ended is no
  // longer its parent.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) return svg::unconfinedExitStatus;
  // Under the parent's memory limit, one heap per drawing thread would
  // spend it on free space of heaps that sit idle.
  mallopt(M_ARENA_MAX, 2);
  std::vector<unsigned char> input;
  std::uint32_t header[3] = {0, 0, 0};
  if (!readAll(input) || input.size() <= sizeof header) return 1;
  namespace confinement = tavolune::decoderconfinement;
  if (!confinement::keepToReading(confinement::answererDescriptor)) return svg::unconfinedExitStatus;
  // Before a byte of the document is read as SVG: however it ends from
  // here on is the document's doing, and no document can take it back.
  if (!writeAll(&svg::confinedMark, 1)) return 1;
  std::memcpy(header, input.data(), sizeof header);
  const auto side = [](std::uint32_t n) { return n > 0 && n <= std::uint32_t(svg::maxSide); };
  if (!side(header[0]) || !side(header[1])) return 1;
  const svg::Box box{int(header[0]), int(header[1]), header[2] != 0};
  const std::size_t documentBytes = input.size() - sizeof header;

  std::vector<unsigned char> pixels;
  const auto canvas = [&](int width, int height, int stride, std::uint64_t documentPixels) -> unsigned char* {
    // Lowered before the size is told: the parent takes back what it
    // reserved beyond this drawing's need. Never below what the document
    // already holds (its tree may outgrow the estimate), with room for the
    // drawing still to come: the kernel would take a lower limit, and the
    // parent would give memory still held to another decoder.
    const auto held = memory::statusBytesAt(status, "VmData:");
    const auto memory = rlim_t(std::max(svg::decoderMemory(documentPixels, documentBytes),
                                        held ? *held + svg::drawingMemory(documentPixels) : UINT64_MAX));
    rlimit data{};
    if (getrlimit(RLIMIT_DATA, &data) == 0 && memory < data.rlim_max) {
      data.rlim_cur = data.rlim_max = memory;
      setrlimit(RLIMIT_DATA, &data);
    }
    const std::uint32_t size[2] = {std::uint32_t(width), std::uint32_t(height)};
    if (!writeAll(size, sizeof size)) return nullptr;
    pixels.assign(std::size_t(stride) * std::size_t(height), 0);
    return pixels.data();
  };
  const svg::Drawing drawn = svg::drawing(input.data() + sizeof header, documentBytes, box, canvas);
  if (drawn == svg::Drawing::outOfMemory) return svg::outOfMemoryExitStatus;
  if (drawn != svg::Drawing::drawn) return 1;
  std::vector<unsigned char>().swap(input);
  return writeAll(pixels.data(), pixels.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int ended = draw(argc > 1 ? pid_t(std::strtol(argv[1], nullptr, 10)) : getppid());
  tellPeak();
  return ended;
}
