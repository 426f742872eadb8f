#include "app/stage/DrawVerdict.hpp"

#include "app/render/WallpaperComposer.hpp"

#include <QStringTokenizer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace tavolune {

namespace {

// Boxes one round may hold: more are a page's own business.
constexpr std::size_t maxBoxes = 8192;

// A box's "x,y,w,h": whole numbers of a real size. Read in one pass that
// stops at a fifth number, as a page's text may be of any length.
std::optional<QRect> box(QStringView text) {
  std::array<int, 4> n{};
  std::size_t count = 0;
  for (const QStringView part : text.tokenize(u',')) {
    bool ok = false;
    if (count == n.size()) return std::nullopt;
    const int v = n[count++] = part.trimmed().toInt(&ok);
    // Far beyond any window, and out of reach of sums that overflow.
    if (!ok || v < -1'000'000 || v > 1'000'000) return std::nullopt;
  }
  if (count != n.size() || n[2] <= 0 || n[3] <= 0) return std::nullopt;
  return QRect(n[0], n[1], n[2], n[3]);
}

void boxes(QStringView text, std::vector<QRect>& into) {
  for (const QStringView part : text.tokenize(u';', Qt::SkipEmptyParts)) {
    if (into.size() >= maxBoxes) return;
    if (const auto b = box(part)) into.push_back(*b);
  }
}

// The cells of a w by h grid that a box of CSS pixels spans, scaled by sx
// and sy: those wholly inside it, or with outward those it touches at all.
// A box within one cell spans none inward; one beyond the grid, none.
struct Span {
  int x0, y0, x1, y1;
};
Span span(const QRect& r, double sx, double sy, int w, int h, bool outward) {
  const auto at = [outward](double v, int most, bool end) {
    const double cell = outward != end ? std::floor(v) : std::ceil(v);
    return cell > 0 ? int(std::min(cell, double(most))) : 0;  // NaN too
  };
  const double l = r.left() * sx, t = r.top() * sy, right = (double(r.right()) + 1) * sx,
               bottom = (double(r.bottom()) + 1) * sy;
  return {at(l, w, false), at(t, h, false), at(right, w, true), at(bottom, h, true)};
}

// The cells the boxes span, counted on a difference grid and summed once:
// any number of boxes costs one pass over the cells.
std::vector<std::uint8_t> spanned(const std::vector<QRect>& boxes, double sx, double sy, int w, int h,
                                  bool outward) {
  const std::size_t stride = std::size_t(w) + 1;
  std::vector<int> d(stride * (std::size_t(h) + 1));
  for (const QRect& r : boxes) {
    const Span s = span(r, sx, sy, w, h, outward);
    if (r.isEmpty() || s.x0 >= s.x1 || s.y0 >= s.y1) continue;
    ++d[s.y0 * stride + s.x0], --d[s.y0 * stride + s.x1], --d[s.y1 * stride + s.x0], ++d[s.y1 * stride + s.x1];
  }
  std::vector<std::uint8_t> marked(std::size_t(w) * h);
  for (std::size_t y = 0; y < std::size_t(h); ++y) {
    int run = 0;  // along the row; the row above holds its sums already
    for (std::size_t x = 0; x < std::size_t(w); ++x) {
      run += d[y * stride + x];
      d[y * stride + x] = run + (y > 0 ? d[(y - 1) * stride + x] : 0);
      marked[y * w + x] = d[y * stride + x] > 0;
    }
  }
  return marked;
}

// Whether the marked cells form at least `enough` separate spots, cells
// that touch (diagonals too) making one.
bool spots(const std::vector<std::uint8_t>& marked, int w, int h, int enough) {
  std::vector<std::uint8_t> seen(marked.size());
  std::vector<int> stack;
  int count = 0;
  for (int start = 0; start < w * h; ++start) {
    if (!marked[start] || seen[start]) continue;
    if (++count >= enough) return true;
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back(), x = at % w, y = at / w;
      stack.pop_back();
      for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
        for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
          const int next = ny * w + nx;
          if (marked[next] && !seen[next]) {
            seen[next] = 1;
            stack.push_back(next);
          }
        }
      }
    }
  }
  return false;
}

// Whether the marked cells reach into a real share of the regions the own
// cells lie in, squares of `side` cells, counted over a square of
// regionsAcross regions at most.
bool reaches(const std::vector<std::uint8_t>& own, const std::vector<std::uint8_t>& marked, int w, int h,
             double side) {
  side = std::max(1.0, side);
  const int across = int(std::ceil(w / side)), down = int(std::ceil(h / side));
  std::vector<std::uint8_t> regions(std::size_t(across) * down);  // 1: holds own cells, 2: marked ones too
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t at = std::size_t(y) * w + x;
      if (!own[at]) continue;
      auto& region = regions[std::size_t(y / side) * across + std::size_t(x / side)];
      region = std::max<std::uint8_t>(region, marked[at] ? 2 : 1);
    }
  }
  const auto held = std::count_if(regions.begin(), regions.end(), [](std::uint8_t r) { return r > 0; });
  const auto reached = std::count(regions.begin(), regions.end(), std::uint8_t{2});
  return held > 0 && reached * DrawVerdict::reachShare >=
                         std::min<std::ptrdiff_t>(held, DrawVerdict::regionsAcross * DrawVerdict::regionsAcross);
}

}  // namespace

std::optional<DrawVerdict::Report> DrawVerdict::Report::parse(QStringView text) {
  // Counted before anything is split.
  if (text.size() > maxChars || text.count(u'|') != 3) return std::nullopt;
  Report report;
  int section = 0;
  for (const QStringView part : text.tokenize(u'|')) {
    if (section == 0) {
      for (const QStringView word : part.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (word == u"top") report.top = true;
        if (word == u"holds2d") report.holds2D = true;
        if (word == u"loading") report.loading = true;
      }
    }
    if (section >= 2) boxes(part, section == 2 ? report.media : report.masks);
    ++section;
  }
  return report;
}

void DrawVerdict::start() { *this = DrawVerdict(); }

void DrawVerdict::take(const Report& report) {
  reported_ = true;
  if (report.top) {
    // The top frame answers first in each round: the scene starts afresh.
    scene_ = Scene{};
    holds2D_ = false;
  }
  const auto add = [](std::vector<QRect>& into, const std::vector<QRect>& more) {
    into.insert(into.end(), more.begin(), more.begin() + qsizetype(std::min(more.size(), maxBoxes - into.size())));
  };
  add(scene_.media, report.media);
  add(scene_.masks, report.masks);
  holds2D_ = holds2D_ || report.holds2D;
  loading_ = loading_ || report.loading;
}

DrawVerdict::Sight DrawVerdict::see(const QImage& shot, const Scene& scene) {
  Sight sight;
  if (shot.isNull()) return sight;
  const double f = std::min(1.0, double(workSide) / std::max(shot.width(), shot.height()));
  const int w = std::max(1, int(std::lround(shot.width() * f))), h = std::max(1, int(std::lround(shot.height() * f)));
  // Downscaled by averaging: a thin line or a small star still tells, fainter.
  QImage work =
      shot.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  if (work.size() != QSize(w, h)) return sight;  // out of memory
  const QSize view = scene.view.isEmpty() ? shot.size() : scene.view;
  const double sx = double(w) / view.width(), sy = double(h) / view.height();

  // The media's own cells: wholly inside a medium, touching no mask.
  std::vector<std::uint8_t> own = spanned(scene.media, sx, sy, w, h, false);
  const std::vector<std::uint8_t> masked = spanned(scene.masks, sx, sy, w, h, true);
  for (std::size_t i = 0; i < own.size(); ++i) own[i] = own[i] && !masked[i];
  std::vector<QRgb> sorted;  // the own cells' colours
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = 0; x < w; ++x) {
      if (own[std::size_t(y) * w + x]) {
        sorted.push_back(row[x]);
      } else {
        row[x] = qRgb(0, 0, 0);  // what the print leaves out
      }
    }
  }
  sight.print = WallpaperComposer::thumbprint(work);
  const double cellArea = sx * sy;  // of a CSS pixel, in cells
  const double ownCells = double(sorted.size());
  if (sorted.empty()) return sight;
  // A loader's box is small, and a canvas's clear parts are none of its own;
  // a field of spots plays however little of it there is.
  const bool sized = ownCells >= double(minSide) * minSide * cellArea;

  std::sort(sorted.begin(), sorted.end());
  QRgb dominant = sorted.front();
  std::size_t longest = 0;
  for (auto run = sorted.begin(); run != sorted.end();) {
    const auto end = std::upper_bound(run, sorted.end(), *run);
    if (std::size_t(end - run) > longest) {
      longest = std::size_t(end - run);
      dominant = *run;
    }
    run = end;
  }
  std::vector<std::uint8_t> differs(own.size());
  std::size_t count = 0;
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(work.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb p = row[x];
      if (!own[std::size_t(y) * w + x] ||
          std::max({std::abs(qRed(p) - qRed(dominant)), std::abs(qGreen(p) - qGreen(dominant)),
                    std::abs(qBlue(p) - qBlue(dominant))}) <= tolerance) {
        continue;
      }
      differs[std::size_t(y) * w + x] = 1;
      ++count;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  const double shorter = std::min(view.width(), view.height());
  const double counted = std::min(ownCells, shorter * shorter * cellArea);
  const bool spread = right - left + 1 >= w / 3 && bottom - top + 1 >= h / 3;
  sight.picture = (sized && (double(count) * coverShare >= counted ||
                             reaches(own, differs, w, h, shorter * std::sqrt(cellArea) / regionsAcross))) ||
                  (spread && spots(differs, w, h, manySpots));
  return sight;
}

DrawVerdict::Call DrawVerdict::look(const std::optional<Sight>& sight, qint64 elapsedMs, bool fetching) {
  const bool loading = std::exchange(loading_, false) || fetching;
  const bool drew = std::exchange(drew_, false);
  // Until the page has said where its media are, its pixels prove nothing.
  if (sight && reported_) {
    if (sight->picture) return Call::play;
    looks_.take(sight->print, true);
  }
  // Never seen nor heard from is no proof that it draws: where unsure, the still.
  if (elapsedMs >= maxMs) return Call::fail;
  if (drew) return Call::wait;
  if (elapsedMs >= settleMs && looks_.blankRun() >= 2 && !loading && !holds2D_) return Call::fail;
  return Call::wait;
}

}  // namespace tavolune
