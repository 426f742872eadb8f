/*
 * Works out each artwork's format: series render profiles measured by off-screen probes, aspect
 * ratios noted from images or fetched in a collection-wide run, mattes, and rendered stills of
 * given pixel sizes. Probe answers and pool results come back to this object's thread through the
 * mailbox. probing_ and rendering_ collect every caller waiting on one series or still key, so
 * only the first caller starts the work. Empty answers are kept with their time in measuredNone_
 * and renderedNone_, and timed-out series in ranOutOfTime_, so these are skipped until the time
 * passes or remeasure clears them. Results reach the library through edit, with a LibraryChange
 * naming the affected works.
 */
#include "app/model/SeriesFormats.hpp"

#include "app/model/MediaServices.hpp"
#include "app/model/ProbeQueue.hpp"
#include "app/render/WallpaperComposer.hpp"
#include "app/stage/OffscreenProbes.hpp"
#include "core/base/Hosts.hpp"
#include "core/media/CacheKeys.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace tavolune {

namespace {

// Square crops of OpenSea's CDN say nothing about a work's format.
bool cdnCrop(const Artwork& a) {
  // The thumbnail is preferred over the image; with neither set, the work is not a crop.
  const auto& uri = a.thumbnailURI ? a.thumbnailURI : a.imageURI;
  return uri && uri->find(hosts::squareImageCDN) != std::string::npos;
}

}  // namespace

// One measureFormats pass: started counts fetches handed to the pool, running counts those not yet
// answered, done counts answers, and batch holds ratios until they are written.
struct SeriesFormats::FormatRun {
  std::vector<Artwork> works;  // copies: no pointer into the state outlives a step
  std::size_t started = 0;
  std::size_t running = 0;
  std::size_t done = 0;
  std::unordered_map<std::string, double> batch;
  std::function<void()> finished;
};

SeriesFormats::SeriesFormats(const ModelOptions& options, LibraryEditor& library, MediaServices& media, QObject* parent)
    : QObject(parent), options_(options), library_(library), media_(media) {
  ratioFlush_.setSingleShot(true);
  // The single-shot timer restarts on each noteRatio, so a burst of ratios is written once,
  // ratioFlushDelay after the last one.
  ratioFlush_.setInterval(options_.timings.ratioFlushDelay);
  connect(&ratioFlush_, &QTimer::timeout, this, &SeriesFormats::flushRatios);
}

SeriesFormats::~SeriesFormats() {
  // The fetches hold the pipeline's requests and post through the closed
  // mailbox: they are stopped, not waited for.
  mailbox_->close();
  formatStop_.request_stop();
}

ProbeService& SeriesFormats::probes() {
  // The probe service is made on first use, from options_.probes when it is given.
  if (!probes_) {
    auto service =
        options_.probes ? options_.probes(media_.fetcher()) : std::make_unique<OffscreenProbes>(media_.fetcher());
    probes_ = std::make_unique<ProbeQueue>(std::move(service));
    // Timed-out series are marked by series key; profile and renderedStill then skip them until
    // remeasure clears the mark.
    probes_->onRanOutOfTime = [this](const Artwork& artwork) { ranOutOfTime_.insert(artwork.seriesKey()); };
  }
  return *probes_;
}

// --- series profiles ---

void SeriesFormats::profile(const Artwork& artwork, bool measureIfNeeded,
                            std::function<void(std::optional<RenderProfile>)> done) {
  const std::string key = artwork.seriesKey();
  const auto& stored = library_.state().renderProfiles;
  // A stored profile answers synchronously, whatever measureIfNeeded says.
  if (auto it = stored.find(key); it != stored.end()) return done(it->second);
  // Only generative works are measured, and not while a timeout or a recent empty answer marks the
  // series.
  if (!measureIfNeeded || artwork.mediaKind != MediaKind::generative || ranOutOfTime_.contains(key) ||
      gaveNoneLately(measuredNone_, key)) {
    return done(std::nullopt);
  }
  measure(artwork, std::move(done));
}

void SeriesFormats::measure(const Artwork& artwork, std::function<void(std::optional<RenderProfile>)> done) {
  const std::string key = artwork.seriesKey();
  auto& waiters = probing_[key];
  waiters.push_back(std::move(done));
  // The first waiter starts the probe; later callers for the same series are answered by its
  // result.
  if (waiters.size() > 1) return;  // joins the probe under way
  probes().measure(artwork, measureSettleSeconds,
                   [this, key](std::optional<RenderProfile> profile) { finishProbe(key, std::move(profile)); });
}

void SeriesFormats::finishProbe(const std::string& seriesKey, std::optional<RenderProfile> profile) {
  // The entry is removed before the waiters run, so a waiter that measures the series again starts
  // a fresh probe instead of joining a finished list.
  auto node = probing_.extract(seriesKey);
  if (profile) {
    measuredNone_.erase(seriesKey);
    library_.edit([seriesKey, p = *profile](LibraryState& s) { s.renderProfiles.insert_or_assign(seriesKey, p); },
                  seriesChange(seriesKey));
  } else {
    // The time is kept so gaveNoneLately can let the failure expire.
    measuredNone_.insert_or_assign(seriesKey, Failure{seriesKey, options_.now()});
  }
  if (node.empty()) return;
  for (auto& waiter : node.mapped()) waiter(profile);
}

void SeriesFormats::remeasure(const Artwork& artwork, std::function<void()> done) {
  const std::string key = artwork.seriesKey();
  auto finished = [this, key, done = std::move(done)](const std::optional<RenderProfile>&) {
    library_.desktopLooksAgain(seriesChange(key));
    if (done) done();
  };
  // Non-generative works finish at once, without a probe.
  if (artwork.mediaKind != MediaKind::generative) return finished(std::nullopt);
  // The stored profile stays until a new one replaces it: a measurement
  // that fails or runs out of time loses nothing. The user's word gives a
  // series whose page hung this run one more probe, which marks it again
  // should it hang again.
  ranOutOfTime_.erase(key);
  measuredNone_.erase(key);
  // renderedNone_ is keyed by still key, so its entries for this series are found by their stored
  // seriesKey.
  std::erase_if(renderedNone_, [&](const auto& entry) { return entry.second.seriesKey == key; });
  measure(artwork, std::move(finished));
}

bool SeriesFormats::gaveNoneLately(Failures& failures, const std::string& key) {
  auto it = failures.find(key);
  if (it == failures.end()) return false;
  // A clock set back lets it go rather than hold it for as long.
  const Date now = options_.now();
  // For example, a failure at 10:00 still holds at 10:05 (300 s < 600 s). At 10:10 or later, or
  // with the clock before 10:00, the entry is erased and the series may be probed again.
  if (it->second.at <= now && now - it->second.at < ModelTimings::idleMeasureEvery) return true;
  failures.erase(it);
  return false;
}

// --- the collection analysis ---

void SeriesFormats::setAnalysisStopRequested(bool requested) {
  if (requested == analysisStopRequested_) return;
  analysisStopRequested_ = requested;
  emit analysisStopRequestedChanged();
}

void SeriesFormats::analyzeCollection(std::function<void()> done) {
  // While a run is under way, the new caller's done is called at once and the running analysis
  // keeps its own done.
  if (analysisProgress_) {
    if (done) done();
    return;
  }
  // Copies are shared by every step, so library edits during the run cannot invalidate them.
  auto list = std::make_shared<std::vector<Artwork>>();
  for (const Artwork* a : library_.state().unmeasuredSeries()) list->push_back(*a);
  setAnalysisStopRequested(false);
  analysisProgress_ = Progress{0, list->size()};
  emit analysisProgressChanged();
  analyzeNext(std::move(list), 0, std::move(done));
}

void SeriesFormats::analyzeNext(std::shared_ptr<std::vector<Artwork>> list, std::size_t next,
                                std::function<void()> done) {
  if (analysisStopRequested_ || next >= list->size()) return finishAnalysis(std::move(done));
  const Artwork work = (*list)[next];
  // A recent empty answer is forgotten for the analysis, but a timeout mark still skips the
  // series.
  measuredNone_.erase(work.seriesKey());  // the user's word
  profile(work, true, [this, list, next, done = std::move(done)](const std::optional<RenderProfile>&) mutable {
    // Progress counts answered series, so the third answer of ten reports 3 of 10.
    analysisProgress_ = Progress{next + 1, list->size()};
    emit analysisProgressChanged();
    // Queued: a run of stored answers must not recurse once per series.
    QMetaObject::invokeMethod(
        this, [this, list, next, done = std::move(done)]() mutable { analyzeNext(list, next + 1, std::move(done)); },
        Qt::QueuedConnection);
  });
}

void SeriesFormats::finishAnalysis(std::function<void()> done) {
  analysisProgress_.reset();
  emit analysisProgressChanged();
  setAnalysisStopRequested(false);
  library_.desktopLooksAgain({});
  if (done) done();
}

// --- ratios ---

void SeriesFormats::noteRatio(const Artwork& artwork, const QImage& image) {
  // A zero-size image gives no ratio.
  if (image.width() <= 0 || image.height() <= 0) return;
  const auto& works = library_.state().artworks;
  // A ratio already known or already pending is kept; the first image seen decides.
  if (auto it = works.find(artwork.id); it != works.end() && it->second.aspectRatio) return;
  if (pendingRatios_.contains(artwork.id) || cdnCrop(artwork)) return;
  // A 1200×800 image gives 1.5.
  pendingRatios_.emplace(artwork.id, double(image.width()) / double(image.height()));
  ratioFlush_.start();
}

void SeriesFormats::flushRatios() {
  if (pendingRatios_.empty()) return;
  // The pending map is emptied before the write, so ratios noted during the edit start a new
  // batch.
  writeRatios(std::exchange(pendingRatios_, {}), false);
}

// With onlyUnknown, ratios learnt while fetches were running are not overwritten; the noteRatio
// path writes unconditionally.
void SeriesFormats::writeRatios(std::unordered_map<std::string, double> ratios, bool onlyUnknown) {
  LibraryChange change;
  // Every id is noted in the change, including ones the edit then skips.
  for (const auto& [id, ratio] : ratios) change.note(id, LibraryChange::format);
  library_.edit(
      [ratios = std::move(ratios), onlyUnknown](LibraryState& s) {
        for (const auto& [id, ratio] : ratios) {
          auto it = s.artworks.find(id);
          if (it != s.artworks.end() && !(onlyUnknown && it->second.aspectRatio)) it->second.aspectRatio = ratio;
        }
      },
      std::move(change));
}

LibraryChange SeriesFormats::seriesChange(const std::string& seriesKey) const {
  LibraryChange change;
  for (const auto& [id, work] : library_.state().artworks) {
    if (work.seriesKey() == seriesKey) change.note(id, LibraryChange::format);
  }
  return change;
}

void SeriesFormats::measureFormats(std::function<void()> done) {
  if (formatProgress_) {
    if (done) done();
    return;
  }
  auto run = std::make_shared<FormatRun>();
  const LibraryState& state = library_.state();
  for (const Artwork* a : state.artworksFor(LibraryFilter{})) {
    // The run takes only works whose shape is unknown and whose image is not a square CDN crop.
    if (!state.shape(*a) && !cdnCrop(*a)) run->works.push_back(*a);
  }
  run->finished = std::move(done);
  formatRun_ = run;
  formatProgress_ = Progress{0, run->works.size()};
  emit formatProgressChanged();
  startFormatFetches();
}

void SeriesFormats::startFormatFetches() {
  FormatRun& run = *formatRun_;
  // At most formatWindow fetches are in flight; each answer frees a slot through formatFetched,
  // which calls back here.
  while (run.running < formatWindow && run.started < run.works.size()) {
    const Artwork& work = run.works[run.started++];
    ++run.running;
    options_.threadPool().start([mailbox = mailbox_, self = this, images = media_.images().requests(), work,
                                 stop = formatStop_.get_token()] {
      const QImage image = images->image(work, formatThumbnailPixels, true, stop);
      std::optional<double> ratio;
      // The height check keeps a degenerate image from dividing by zero.
      if (!image.isNull() && image.height() >= 1) ratio = double(image.width()) / double(image.height());
      mailbox->post([self, id = work.id, ratio] { self->formatFetched(id, ratio); });
    });
  }
  // This also ends a run with no works as soon as it starts.
  if (run.running == 0 && run.started == run.works.size()) {
    if (!run.batch.empty()) {
      writeRatios(std::exchange(run.batch, {}), true);
    }
    // done is moved out before the run is reset, so it may start a new run.
    auto finished = std::move(run.finished);
    formatRun_.reset();
    formatProgress_.reset();
    emit formatProgressChanged();
    if (finished) finished();
  }
}

void SeriesFormats::formatFetched(const std::string& artworkID, std::optional<double> ratio) {
  // An answer that arrives when no run is under way is dropped.
  if (!formatRun_) return;
  FormatRun& run = *formatRun_;
  --run.running;
  if (ratio) run.batch.insert_or_assign(artworkID, *ratio);
  formatProgress_ = Progress{++run.done, run.works.size()};
  emit formatProgressChanged();
  // Writing every formatBatch ratios lets a long run show its results as it goes.
  if (run.batch.size() >= formatBatch) {
    writeRatios(std::exchange(run.batch, {}), true);
  }
  startFormatFetches();
}

// --- mattes ---

QColor SeriesFormats::matte(const Artwork& artwork, const QImage& image) const {
  if (const RenderProfile* p = library_.state().profile(artwork); p && p->background) {
    // Channels that are not finite become 0, and the others are clamped into [0, 1], so 1.2
    // becomes 1.0.
    auto channel = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(channel(p->background->r)), float(channel(p->background->g)),
                            float(channel(p->background->b)), 1.0f);
  }
  if (!image.isNull()) return WallpaperComposer::edgeColor(image);
  return WallpaperComposer::defaultMatte();
}

// --- rendered stills ---

std::string SeriesFormats::stillKey(const std::string& artworkID, int width, int height) {
  return cachekeys::still(artworkID, width, height);
}

std::string SeriesFormats::emptyStillKey(const std::string& artworkID) { return cachekeys::emptyStill(artworkID); }

void SeriesFormats::renderedStill(const Artwork& artwork, QSizeF pixelSize, double scale, bool computeIfMissing,
                                  std::function<void(QImage)> done) {
  // Fractions are cut off, so 1920.7 becomes 1920.
  const double w = std::trunc(pixelSize.width());
  const double h = std::trunc(pixelSize.height());
  // Refused before anything is read or loaded.
  if (!(w >= 1 && h >= 1 && w <= LayoutProbe::maxPixelSide && h <= LayoutProbe::maxPixelSide) ||
      !std::isfinite(scale) || scale <= 0) {
    return done({});
  }
  const QSize pixels{int(w), int(h)};
  const std::string key = stillKey(artwork.id, pixels.width(), pixels.height());
  const std::string marker = emptyStillKey(artwork.id);
  // A memory hit still answers through the mailbox, so done never runs inside this call, as on the
  // other paths.
  if (QImage kept = media_.images().memory().find(keptKey(key)); !kept.isNull()) {
    mailbox_->post([image = std::move(kept), done = std::move(done)] { done(image); });
    return;
  }
  options_.threadPool().start([mailbox = mailbox_, self = this, cache = media_.sharedCache(), artwork, pixels, scale,
                               computeIfMissing, key, marker, done = std::move(done)]() mutable {
    QImage image;
    // This cache read runs on the pool, off the GUI thread.
    if (auto data = cache->data(key)) {
      // Our own PNG: whatever else lies under the key is not drawn here.
      image = ImagePipeline::decode(QByteArray(data->data(), qsizetype(data->size())), "image/png",
                                    std::max(pixels.width(), pixels.height()), {});
      // Another size under this key is no still of this size.
      if (image.size() != pixels) image = QImage();
    }
    // The empty marker is consulted only when a render would otherwise follow.
    const bool marked = image.isNull() && computeIfMissing && cache->contains(marker);
    mailbox->post([self, artwork, pixels, scale, computeIfMissing, key, marked, image, done = std::move(done)] {
      if (!image.isNull()) self->keepStill(key, image);
      // Each of these ends without rendering: an image was found, computing was not asked for, the
      // work is marked empty, its series timed out, or this still failed recently.
      if (!image.isNull() || !computeIfMissing || marked || self->ranOutOfTime_.contains(artwork.seriesKey()) ||
          self->gaveNoneLately(self->renderedNone_, key)) {
        return done(image);
      }
      // Callers wait per still key; only the first one starts a render.
      auto& waiters = self->rendering_[key];
      waiters.push_back(done);
      if (waiters.size() == 1) self->renderStill(artwork, pixels, scale, key);
    });
  });
}

void SeriesFormats::renderStill(const Artwork& artwork, QSize pixels, double scale, const std::string& key) {
  probes().renderStill(artwork, pixels, scale, stillMaxWaitSeconds,
                       [mailbox = mailbox_, self = this, cache = media_.sharedCache(), pool = &options_.threadPool(),
                        id = artwork.id, series = artwork.seriesKey(), pixels, key](ProbeService::Still still) {
                         // After the destructor has closed the mailbox, the answer is dropped
                         // before self is touched.
                         if (!mailbox->isOpen()) return;
                         // A missing image or one of the wrong size counts as a failure, and
                         // finishRender records it.
                         if (still.image.isNull() || still.image.size() != pixels) {
                           return self->finishRender(key, series, {});
                         }
                         // Judged and encoded off the GUI thread; answered once stored.
                         pool->start([mailbox, self, cache, id, series, key, still = std::move(still)]() mutable {
                           QImage image = std::move(still.image);
                           if (WallpaperComposer::looksEmpty(WallpaperComposer::thumbprint(image))) {
                             // Only a page that said it rendered, or sat blank with nothing left
                             // to load, is blank; a time-out may just be slow, and a page refused
                             // WebGL may draw on a computer that has it.
                             using Ending = ProbeService::Ending;
                             if ((still.ending == Ending::rendered || still.ending == Ending::settledBlank) &&
                                 !still.webGLRefused) {
                               // The marker is kept per artwork, not per size, so later requests
                               // with computeIfMissing for any size of this work skip rendering.
                               cache->store("empty", emptyStillKey(id), std::string("text/plain"));
                             }
                             // A blank still is answered as null, so finishRender records it as a
                             // failure.
                             image = QImage();
                           } else if (auto png = WallpaperComposer::pngData(image)) {
                             // Only a still that encoded to PNG is stored; one that did not is
                             // still answered but not cached.
                             cache->store(std::string_view(png->constData(), std::size_t(png->size())), key,
                                          std::string("image/png"));
                           }
                           mailbox->post([self, key, series, image] { self->finishRender(key, series, image); });
                         });
                       });
}

// The prefix keeps rendered stills apart from other images in the shared memory cache.
std::string SeriesFormats::keptKey(const std::string& stillKey) { return "rendered|" + stillKey; }

void SeriesFormats::keepStill(const std::string& key, const QImage& image) {
  // The cost given to the memory cache is the image's size in bytes.
  media_.images().memory().insert(keptKey(key), image, image.sizeInBytes());
}

void SeriesFormats::dropKeptStillsBeyond(const std::vector<QSize>& displayPixels) {
  const auto fits = [&](QSize s) {
    return std::any_of(displayPixels.begin(), displayPixels.end(), [&](QSize d) {
      // Either orientation fits, so a 1080×1920 still is kept for a 1920×1080 display.
      return (s.width() <= d.width() && s.height() <= d.height()) ||
             (s.width() <= d.height() && s.height() <= d.width());
    });
  };
  const std::string prefix = keptKey("");
  media_.images().memory().removeIf(
      [&](const std::string& key, const QImage& image) { return key.starts_with(prefix) && !fits(image.size()); });
}

void SeriesFormats::finishRender(const std::string& key, const std::string& seriesKey, QImage image) {
  if (image.isNull()) {
    // Failures keep their series, so remeasure can clear every failed size of that series.
    renderedNone_.insert_or_assign(key, Failure{seriesKey, options_.now()});
  } else {
    renderedNone_.erase(key);
    keepStill(key, image);
  }
  // The waiters are taken out before they run, so a new request made from a waiter starts a fresh
  // render.
  auto node = rendering_.extract(key);
  if (node.empty()) return;
  for (auto& waiter : node.mapped()) waiter(image);
}

}  // namespace tavolune
