#pragma once
// librsvg drawing of one SVG document into memory the caller provides, with
// no Qt: the image pipeline draws with it in its own process and the SVG
// decoder program in a process of its own. Thread-safe; blocks for as long
// as the document takes, which a hostile one makes unbounded.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavolune::svgdrawing {

// No single drawing may allocate more than this, whatever the document
// claims: the ceiling QImageReader applies by default.
inline constexpr double maxDecodedBytes = 256.0 * 1024 * 1024;
inline constexpr int maxSide = 32767;

// Where a document is drawn: fitted into width x height, its shape kept and
// small documents enlarged; or, with cover, enlarged to cover the box and cut
// to it about its centre, so that only what a filled screen shows is kept.
// librsvg still works on the whole document at that scale, as a blur near
// the cut takes in what lies past it. A bare pixel size is a square box.
struct Box {
  int width = 0;
  int height = 0;
  bool cover = false;
  constexpr Box() = default;
  constexpr Box(int maxPixel) : width(maxPixel), height(maxPixel) {}  // NOLINT(google-explicit-constructor)
  constexpr Box(int w, int h, bool covers) : width(w), height(h), cover(covers) {}
  friend bool operator==(const Box&, const Box&) = default;
};

// What a drawing of so many pixels still writes to once its document is
// read: room for eight or so layers the size of the canvas (a blurred group
// with its ground takes seven), and for the drawing's own work.
inline constexpr std::uint64_t drawingMemory(std::uint64_t pixels) { return (std::uint64_t(16) << 20) + 34 * pixels; }

// The memory a decoder writes to for a drawing of so many pixels: the
// program, the document's tree (some forty bytes for each byte of a document
// of many paths), and the drawing.
inline constexpr std::uint64_t decoderMemory(std::uint64_t pixels, std::size_t documentBytes) {
  return (std::uint64_t(48) << 20) + 48 * std::uint64_t(documentBytes) + drawingMemory(pixels);
}

// Memory for width x height premultiplied native-endian ARGB32 pixels of
// the given stride (width * 4), cleared to transparent, or null to give up;
// told the pixels of the whole document drawn, whose layers librsvg takes.
using Canvas = std::function<unsigned char*(int width, int height, int stride, std::uint64_t documentPixels)>;

enum class Drawing {
  drawn,
  failed,       // doesn't parse, has no positive size, is too large or fails to draw
  outOfMemory,  // an allocation failed while drawing: the document is too big, not broken
};

// The decoder program's exit status for a document that ran out of memory,
// for a decoder that could not confine itself (the kernel would not take
// its OOM score or its system call filters), and for one that could not
// start (the dynamic loader's own).
inline constexpr int outOfMemoryExitStatus = 3;
inline constexpr int unconfinedExitStatus = 4;
inline constexpr int notStartedExitStatus = 127;
// What the decoder writes first, once it has its document and is confined,
// before it reads it as SVG: from then on however it ends is the document's doing.
inline constexpr unsigned char confinedMark = 'C';

// Draws the document into the box; the canvas is asked for the pixels it
// takes. Unless drawn, the canvas holds nothing of use.
Drawing drawing(const unsigned char* data, std::size_t size, Box box, const Canvas& canvas);
inline bool draw(const unsigned char* data, std::size_t size, Box box, const Canvas& canvas) {
  return drawing(data, size, box, canvas) == Drawing::drawn;
}

}  // namespace tavolune::svgdrawing
