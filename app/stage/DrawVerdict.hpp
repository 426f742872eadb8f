#pragma once
// Whether a page the engine refused WebGL shows a picture of its own anyway.
// Only its media count (canvases drawn on, SVG, images, videos, backgrounds
// drawn from image files), by the pixels they show on screen; nothing the
// page builds of its own elements does (text, borders, shadows, gradients,
// boxes), since pages use those both as art and as furniture and nothing
// tells which. Where unsure, the still: it is the work's own picture, while
// a loader or a notice is not.
// Plain data in, a call out: no web engine. see() is thread-safe; the rest
// is GUI thread only.

#include "app/stage/PageLooks.hpp"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavolune {

class DrawVerdict {
 public:
  enum class Call { wait, play, fail };

  // What one frame reports of its media when asked.
  struct Report {
    bool top = false;      // the page's own frame, not a child
    bool holds2D = false;  // a 2D canvas of a real size in sight, not drawn on yet
    bool loading = false;  // the document or a request of its own is under way
    // In the top window's CSS pixels: the media in sight, and within them
    // what shows none of their own pixels (text written on a canvas,
    // elements lying over a medium).
    std::vector<QRect> media;
    std::vector<QRect> masks;
    // The text after the note's name: the flags as words, '|' and the
    // window's "w,h", '|' and the media as "x,y,w,h" parted by ';', '|' and
    // the masks alike. None when it is not such a text, or longer than
    // maxChars. Boxes of no size or not in whole numbers are dropped, a
    // round keeps some thousands, and the window's size is left unread,
    // since the stage knows its own.
    static std::optional<Report> parse(QStringView text);
    // The most a round's boxes can need: more is dropped unread, as a text
    // of millions takes the GUI thread a good part of a second.
    static constexpr qsizetype maxChars = 256 * 1024;
  };

  // What a look weighs: the latest round of reports.
  struct Scene {
    QSize view;  // the window, CSS pixels, as the stage knows it; empty: the shot's size
    std::vector<QRect> media;
    std::vector<QRect> masks;
  };

  // What one shot shows of the media.
  struct Sight {
    bool picture = false;
    // Of the media's own pixels alone, to tell when they have settled.
    std::vector<std::uint8_t> print;
  };

  // A page whose media show no picture, that sits still and waits for
  // nothing, fails after this; one that holds a 2D canvas not drawn on yet
  // or still loads is given until maxMs, whatever it says, and so is one
  // never heard from.
  static constexpr int settleMs = 3000;
  static constexpr int maxMs = 20'000;
  // How far a pixel may stray from the media's dominant colour on any
  // channel and still be that colour: a study a few levels off its ground
  // is a picture.
  static constexpr int tolerance = 3;
  // Media of less area together than a square of this side (CSS pixels),
  // clear parts of a canvas left out, cover or reach nothing: a loader or a
  // spinner is smaller, a sketch of a fixed size is not.
  static constexpr int minSide = 160;
  // What differs from the dominant colour is a picture once it covers one
  // in this many parts of the media, counted at most over a square on the
  // window's shorter side: a message panel on a window-sized canvas is less,
  // a sketch centred in a large window is not less of its own canvas.
  static constexpr int coverShare = 4;
  // Or it reaches into one in reachShare of the regions the media lie in,
  // squares a regionsAcross'th of the window's shorter side, counted over
  // a square on that side at most: line art does, a message panel or a
  // loading ring does not.
  static constexpr int regionsAcross = 12;
  static constexpr int reachShare = 2;
  // Or as many separate spots as this, spread over a third of the window
  // either way: a star field, a field of dots, but not a loader's dots.
  static constexpr int manySpots = 16;
  // Shots are weighed at most this many pixels along their longer side,
  // each the average of the shot's pixels it stands for.
  static constexpr int workSide = 384;

  void start();
  void take(const Report& report);
  // A first drawing was told: the round it brings may be heard while a look
  // at the round before is weighed, or before its frame is on screen, so
  // the next look before maxMs fails nothing. Any page can tell one, as
  // often as it likes: only the first counts. Whether this one did.
  bool drew() {
    if (std::exchange(toldDrawing_, true)) return false;
    return drew_ = true;
  }
  bool reported() const { return reported_; }
  const Scene& scene() const { return scene_; }

  // What a shot of the page shows of the scene's media. Thread-safe.
  static Sight see(const QImage& shot, const Scene& scene);

  // The call after one look (none when no shot could be taken or nothing
  // was reported yet), elapsedMs since start; fetching: requests of the
  // stage's own under way.
  Call look(const std::optional<Sight>& sight, qint64 elapsedMs, bool fetching);

 private:
  Scene scene_;
  bool reported_ = false;
  bool holds2D_ = false;  // in the latest round
  bool loading_ = false;  // since the last look
  bool drew_ = false;     // since the last look
  bool toldDrawing_ = false;
  PageLooks looks_;
};

}  // namespace tavolune
