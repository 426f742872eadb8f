/*
 * Carries out the blocking steps of one still pass. decode() asks the image requests for the work
 * at the display's longer side, turns it and picks a matte; compose() prefers a rendered still,
 * falls back to the decoded image unless the pass is high quality, then encodes a JPEG and writes
 * it under a name hashed from everything that shapes the picture. Between steps, stale() compares
 * the shared generation cell with the request's, so a newer render of the display cuts the work
 * short. renderSize() and svgBox() are pure helpers that size rendered stills and SVG drawing
 * boxes.
 */
#include "app/desktop/StillPass.hpp"

#include "app/desktop/PlacementText.hpp"
#include "app/render/FrameRenderer.hpp"
#include "app/render/ImagePipeline.hpp"
#include "app/render/WallpaperComposer.hpp"
#include "core/media/MediaCache.hpp"

#include <QFile>
#include <QRandomGenerator>

#include <system_error>

namespace tavolune {

namespace fs = std::filesystem;

namespace {

// Framed placements use their own framing over the matte, in-frame ones are drawn inside their
// frame style, and any other placement fills the display, with the matte behind.
QImage composeFor(const QImage& image, const Placement& placement, QSize pixels, const QColor& matte) {
  const QSizeF size(pixels);
  if (auto* f = placement.as<Placement::Framed>()) return WallpaperComposer::compose(image, size, f->framing, matte);
  if (auto* f = placement.as<Placement::InFrame>()) return WallpaperComposer::composeFramed(image, size, f->style);
  return WallpaperComposer::compose(image, size, Framing::fill, matte);
}

bool writeAtomically(const fs::path& file, const QByteArray& data) {
  // The data goes first to a hidden ".<name>.<random>.part" sibling and is renamed onto the target
  // only after it is fully written and flushed, so a desktop never reads a half-written picture;
  // the random number keeps two writers of the same name apart.
  const fs::path part = file.parent_path() / ("." + file.filename().string() + "." +
                                              std::to_string(QRandomGenerator::global()->generate()) + ".part");
  {
    // The picture says what the user collects: theirs alone from the start.
    QFile out(QString::fromStdString(part.string()));
    // NewOnly refuses an existing part file rather than writing into it; a short write or a failed
    // flush also counts as failure.
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
                         out.write(data) == data.size() && out.flush();
    if (!written) {
      // The part file is closed before it is removed.
      out.close();
      std::error_code ignored;
      fs::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(part, file, error);
  if (error) fs::remove(part, error);
  return !error;
}

}  // namespace

StillPass::StillPass(Request request, std::shared_ptr<const std::atomic<std::uint64_t>> generation,
                     std::stop_token stop, std::shared_ptr<ImageRequests> images, StillStageWatch watch)
    : request_(std::move(request)),
      generation_(std::move(generation)),
      stop_(std::move(stop)),
      images_(std::move(images)),
      watch_(std::move(watch)) {}

// Runs one step and tells the watcher, if any, how long it took.
template <class F>
void StillPass::timed(StillStage stage, F&& step) {
  // With no watcher the step just runs, without reading the clock.
  if (!watch_) return step();
  const auto start = std::chrono::steady_clock::now();
  step();
  // The key and generation let the watcher tell apart passes of different displays and renders.
  watch_(request_.key, request_.generation, stage, std::chrono::steady_clock::now() - start);
}

void StillPass::decode() {
  // A superseded pass returns here, leaving turned_ null and the matte unset; the controller
  // checks stale() before it reads either.
  if (stale()) return;
  const QSize pixels = request_.pixels;
  QImage image;
  timed(StillStage::decode, [&] {
    // The longer display side is asked for so either orientation after turning is covered, e.g.
    // 2560 for a 2560×1440 display; the stop token lets the request be abandoned.
    auto answer = images_->answer(request_.work, std::max(pixels.width(), pixels.height()), false, stop_,
                                  svgBox(request_.placement, pixels, request_.turns));
    // Only an unreadable image sets the flag; a fetch that failed leaves it false, so the
    // controller keeps the work.
    undecodable_ = answer.failure == ImageRequests::Failure::undecodable;
    image = std::move(answer.image);
  });
  if (!image.isNull()) timed(StillStage::turn, [&] { turned_ = WallpaperComposer::rotated(image, request_.turns); });
  // The series' measured background wins, then the turned image's edge colour, then the default
  // matte when there is no image at all.
  matte_ = request_.background ? *request_.background
           : !turned_.isNull() ? WallpaperComposer::edgeColor(turned_)
                               : WallpaperComposer::defaultMatte();
}

void StillPass::compose() {
  const auto& r = request_;
  QImage picture;
  QColor matte = matte_;
  bool fromStill = false;
  // A rendered still is tried first; it arrives unturned, so it is turned here.
  if (!still_.isNull() && !stale()) {
    QImage turned;
    timed(StillStage::turn, [&] { turned = WallpaperComposer::rotated(still_, r.turns); });
    if (!turned.isNull() && !stale()) {
      // The matte is taken afresh from the still, since the decoded image may differ or be
      // missing.
      matte = r.background ? *r.background : WallpaperComposer::edgeColor(turned);
      // A full-bleed still is used as it is, without composing.
      if (r.placement.as<Placement::FullBleed>()) {
        picture = turned;
      } else {
        timed(StillStage::compose, [&] { picture = composeFor(turned, r.placement, r.pixels, matte); });
      }
      // fromStill goes into the file name, so a picture from the still never shares a path with
      // one from the decoded image.
      fromStill = !picture.isNull();
    }
  }
  // The decoded image is the fallback only for normal passes; a high-quality pass without a usable
  // still writes nothing.
  if (picture.isNull() && !r.highQuality && !turned_.isNull() && !stale()) {
    matte = matte_;
    timed(StillStage::compose, [&] { picture = composeFor(turned_, r.placement, r.pixels, matte); });
  }
  // Checked before the costly encode: a newer render makes this one moot.
  if (!picture.isNull() && !stale()) {
    std::optional<QByteArray> data;
    timed(StillStage::encode, [&] { data = WallpaperComposer::jpegData(picture, jpegQuality); });
    if (data && !stale()) {
      // The file is named only now, once the matte is final, because the matte is part of the
      // hashed name.
      file_ = r.folder / fileName(r.key, r.work.id, r.placement, r.turns, r.highQuality, r.pixels, matte, fromStill);
      timed(StillStage::write, [&] { written_ = writeAtomically(file_, *data); });
      // The picture is kept only when written, for the back end to take through takePicture().
      if (written_) picture_ = picture;
    }
  }
  // The matte actually used is kept, so the controller applies and records the same colour.
  matte_ = matte;
  // Large images are freed here, off the GUI thread.
  turned_ = QImage();
  // With both images freed, canCompose() is false afterwards.
  still_ = QImage();
}

// Only framed placements shrink the size to the art's rect on the display, capped at maxRenderSide
// on the longer side (8000×4000 becomes 6000×3000); others use the screen size. An odd number of
// quarter turns swaps the sides, since the still is rendered unturned.
QSize StillPass::renderSize(const Placement& placement, QSize screen, int turns) {
  QSize size = screen;
  if (auto* f = placement.as<Placement::Framed>()) {
    const Rect art =
        WallpaperComposer::artRect(f->ratio, Rect{0, 0, double(screen.width()), double(screen.height())}, f->framing);
    double w = art.width, h = art.height;
    if (const double longer = std::max(w, h); longer > maxRenderSide) {
      w = w * maxRenderSide / longer;
      h = h * maxRenderSide / longer;
    }
    size = QSize(int(w), int(h));
  }
  if (turns % 2 != 0) size.transpose();
  return size;
}

// Filled and other placements keep the whole display with cover set, so the SVG may be cropped to
// it.
svgdrawing::Box StillPass::svgBox(const Placement& placement, QSize screen, int turns) {
  const Rect whole{0, 0, double(screen.width()), double(screen.height())};
  Rect area = whole;
  bool cover = true;
  if (auto* f = placement.as<Placement::Framed>(); f && f->framing != Framing::fill) {
    // As wide as the widest work and as tall as the tallest may be: the
    // whole display, or inside the mat.
    area.width = WallpaperComposer::artRect(1e6, whole, f->framing).width;
    area.height = WallpaperComposer::artRect(1e-6, whole, f->framing).height;
    cover = false;
  } else if (auto* f = placement.as<Placement::InFrame>()) {
    // An in-frame placement draws into the art area its frame style lays out, with no ratio given.
    area = FrameRenderer::layout(f->style, std::nullopt, whole).art;
    cover = false;
  }
  // Each side is at least one pixel, so an empty display still yields a drawable box.
  svgdrawing::Box box{std::max(1, int(area.width)), std::max(1, int(area.height)), cover};
  if (turns % 2 != 0) std::swap(box.width, box.height);
  return box;
}

std::string StillPass::fileName(const QString& key, const std::string& artworkID, const Placement& placement, int turns,
                                bool highQuality, QSize pixelSize, const QColor& matte, bool fromRenderedStill) {
  // Everything that changes the picture is in the name: desktops cache
  // pictures by path.
  const QString text = QString::fromStdString(artworkID) + placementText(placement) + QString::number(turns) +
                       (highQuality ? QStringLiteral("hq") : QString()) +
                       QStringLiteral("@%1x%2").arg(pixelSize.width()).arg(pixelSize.height()) + colourText(matte) +
                       (fromRenderedStill ? QStringLiteral("rendered") : QString());
  // The display key stays readable in front of the hash, which is what lets a display's files be
  // found by prefix.
  return key.toStdString() + "-" + MediaCache::key(text.toStdString()) + ".jpg";
}

}  // namespace tavolune
