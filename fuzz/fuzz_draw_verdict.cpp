// The verdict on a page refused WebGL: no report a page may send, and no
// shot or window of any size, may crash it or let a box of no size through.
// The input: the shot's width and height, the window's as the stage knows it
// (two bytes each, 0: none), a byte of the look's elapsed time, the reports
// parted by newlines up to a zero byte (one that begins with '*' is read
// again, repeated past the longest a report may be), then the shot's
// pixels, repeated.
#include "app/render/WallpaperComposer.hpp"
#include "app/stage/DrawVerdict.hpp"

#include <QImage>
#include <QString>
#include <QStringTokenizer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using tavolune::DrawVerdict;

namespace {

// A side of 1 to 64 pixels, or rarely of 384 to 608, scaled down to the
// weighed grid: a shot's every pixel is weighed, so most stay small.
int side(std::uint8_t b) { return b < 0xf8 ? 1 + b % 64 : 384 + (b - 0xf8) * 32; }

bool sane(const std::vector<QRect>& boxes) {
  const auto near = [](int v) { return v >= -1'000'000 && v <= 1'000'000; };
  for (const QRect& r : boxes) {
    if (r.width() <= 0 || r.height() <= 0 || !near(r.x()) || !near(r.y()) || !near(r.width()) || !near(r.height())) {
      return false;
    }
  }
  return boxes.size() <= 8192;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t head = 7;
  if (size < head) return 0;
  const int w = side(data[0]), h = side(data[1]);
  const QSize view((data[2] << 8) | data[3], (data[4] << 8) | data[5]);
  const qint64 elapsed = qint64(data[6]) * 100;
  std::size_t at = head;
  while (at < size && data[at] != 0) ++at;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + head), qsizetype(at - head));
  const std::uint8_t* pixels = data + std::min(at + 1, size);
  const std::size_t count = size - std::size_t(pixels - data);

  DrawVerdict verdict;
  verdict.start();
  for (const QStringView line : QStringView(text).tokenize(u'\n')) {
    const auto report = DrawVerdict::Report::parse(line);
    if (line.startsWith(u'*') &&
        DrawVerdict::Report::parse(line.toString().repeated(DrawVerdict::Report::maxChars / line.size() + 1))) {
      __builtin_trap();
    }
    if (!report) continue;
    if (!sane(report->media) || !sane(report->masks)) __builtin_trap();
    verdict.take(*report);
  }
  if (!sane(verdict.scene().media) || !sane(verdict.scene().masks)) __builtin_trap();

  QImage shot(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(shot.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = count ? pixels[(std::size_t(y) * w + x) % count] : 0;
      row[x] = qRgb(v, std::uint8_t(v * 3), std::uint8_t(v * 7));
    }
  }
  DrawVerdict::Scene scene = verdict.scene();
  scene.view = view;
  const DrawVerdict::Sight sight = DrawVerdict::see(shot, scene);
  const std::size_t printSize =
      std::size_t(tavolune::WallpaperComposer::thumbprintSide) * tavolune::WallpaperComposer::thumbprintSide;
  if (sight.print.size() != printSize) __builtin_trap();
  for (int look = 0; look < 3; ++look) verdict.look(sight, elapsed, false);
  return 0;
}
