#pragma once
// Draws each SVG document in a decoder process of its own (the program's
// SVG decoder, next to the executable): started with posix_spawn, never a
// fork of this multi-threaded process; given the bytes on a pipe, no file
// name and an empty environment; limited in the memory it writes to; killed
// when its processor time reaches the time limit (however busy the
// computer) or on a stop request, so nothing waits on a document that never
// ends; never leaving a core file; the first process the OOM killer ends.
// The decoders share one budget of resident memory, each taking its part
// for its box before it starts, in the order asked, and giving back what
// its drawing turns out neither to need nor to hold. A decoder that is
// missing is logged once, and every document is then undecodable. One that
// cannot be started or watched, cannot load its libraries or confine
// itself before it has its document, or gets no processor for long, is
// unavailable, each reason logged once, as is a kernel that cannot confine
// what a decoder reads. Once it has its document (it says so, confined,
// before it reads it as SVG), however it ends is the document's: killed by
// a SIGKILL not ours (the OOM killer) it is ended; by any other signal (its
// limits, a crash) over its limits; asleep for sleepLimit in all, stalled;
// any other failure undecodable. A decoder makes threads only while it
// holds fewer than threadsAtOnce (later ones wait for one to end), and a
// call its filter does not know is refused and logged once; past
// maxRefusedCalls of them it is undecodable.
// Thread-safe; rasterize() blocks.

#include "app/render/SVGRasterizer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tavolune {

class SpawnedSVGRasterizer final : public SVGRasterizer {
 public:
  static constexpr const char* decoderName = "tavolune-svg-decoder";
  // A decoder's threads at once, and never more than twice as many: each
  // asks for the next, and one let go may not be counted yet when the
  // next asks. Drawing text starts two a font looked up, which end soon.
  static constexpr std::uint64_t threadsAtOnce = 16;
  // How long a decoder that has its document may sleep in all, neither
  // running nor waiting for a processor or the disk, with nothing of its
  // answer left unread: drawing never waits on anything else.
  static constexpr std::chrono::seconds sleepLimit{3};
  // Calls its filter does not know that a decoder may make before it is
  // ended as undecodable: drawing makes none.
  static constexpr int maxRefusedCalls = 64;
  // All decoders running together hold no more than this resident.
  static constexpr std::uint64_t memoryBudget = std::uint64_t(1) << 30;
  // What a decoder holds resident beside what its data limit counts: its
  // libraries' code, the fonts it reads, its stack (limited to 8 MiB).
  static constexpr std::uint64_t residentBeyondData = std::uint64_t(32) << 20;
  // A decoder's part of the budget for drawing so many pixels, so a 5K
  // blurred still fits and a bomb stops there; the largest leaves room for a
  // thumbnail beside it. Taken for the box (the most for one to cover, as
  // the document's shape is not known yet), and given back down to what the
  // document drawn needs, or holds when that is more, once the decoder has
  // lowered its own limit to it. Its data limit is its part less residentBeyondData.
  static constexpr std::uint64_t memoryFor(std::uint64_t pixels, std::size_t documentBytes) {
    return std::min(memoryBudget - (std::uint64_t(128) << 20),
                    svgdrawing::decoderMemory(pixels, documentBytes) + residentBeyondData);
  }

  explicit SpawnedSVGRasterizer(std::string decoderPath);

  // The decoder beside the program's executable.
  static std::string besideProgram(const std::string& programPath);

  Result rasterize(const QByteArray& document, svgdrawing::Box box, std::chrono::milliseconds timeLimit,
                   std::stop_token stop) override;

  // The budget taken by the decoders running, and the drawings waiting for theirs.
  std::uint64_t memoryInUse() const;
  int waitingForMemory() const;
  // The most the decoders held resident together, as far as each one's
  // peak over its drawing tells: at the start of each, the peaks of those
  // then running, summed.
  std::uint64_t residentPeak() const;

 private:
  // Why no decoder could draw: told once each.
  enum class Unavailable { unstarted, unloaded, unconfined, starved, unwatched };
  Result unavailable(Unavailable why);
  // A call a decoder's filter refused.
  void refused(int call);
  bool reserve(std::uint64_t memory, std::stop_token stop);
  void release(std::uint64_t memory);
  // Gives back what the decoder neither may write to nor has held.
  void shrink(pid_t decoder, std::uint64_t residentPeak, std::uint64_t& memory);
  void started(pid_t decoder);
  void ended(pid_t decoder, std::uint64_t residentPeak);

  const std::string decoderPath_;
  const bool present_;
  std::atomic<unsigned> told_{0};  // of Unavailable, a bit each
  mutable std::mutex mutex_;
  std::condition_variable_any freed_;
  std::uint64_t inUse_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::set<std::uint64_t> waiting_;  // tickets, served lowest first
  // The decoders running at one decoder's start, and their peaks summed as they end.
  struct Moment {
    int running = 0;
    std::uint64_t peaks = 0;
  };
  std::map<pid_t, std::vector<std::shared_ptr<Moment>>> running_;
  std::uint64_t residentPeak_ = 0;
  std::set<int> toldCalls_;
};

}  // namespace tavolune
