/*
 * Shows how the artwork would sit on the main display: a rounded miniature at the main screen's
 * aspect with a drop shadow, the work placed inside by PreviewGeometry, and a caption naming the
 * placement. The still loads in the background: a full cached copy is used at once, otherwise a
 * smaller cached copy while the pool fetches the full one and posts it back through the mailbox,
 * tagged with a generation so a late answer for an earlier work is dropped. placeLayers() chooses
 * whether the live view, the spinner or the still shows, and the miniature hands its painting back
 * to paintMiniature().
 */
#include "app/inspector/DesktopPreview.hpp"

#include "app/components/Spinner.hpp"
#include "app/desktop/DesktopController.hpp"
#include "app/inspector/InspectorFacts.hpp"
#include "app/inspector/LiveArtView.hpp"
#include "app/model/AppModel.hpp"
#include "app/qt/Convert.hpp"
#include "app/render/FrameRenderer.hpp"
#include "app/render/Shadow.hpp"
#include "app/style/SmallCaps.hpp"
#include "core/base/Enum.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavolune {
namespace {

// Room for the miniature's shadow (radius 10, 4 points down).
constexpr int sideMargin = 8;
constexpr int topMargin = 4;
// The shadow drops 4 points, so the bottom needs more room than the top; the caption then sits
// captionSpacing further down.
constexpr int bottomMargin = 12;
constexpr int captionSpacing = 6;

// The same rounded shape clips the painted screen, masks the miniature widget and outlines its
// border.
QPainterPath rounded(const QRectF& r) {
  QPainterPath path;
  path.addRoundedRect(r, DesktopPreview::cornerRadius, DesktopPreview::cornerRadius);
  return path;
}

}  // namespace

// The screen itself: painted by the preview, its mask clips the live view
// and the spinner to the rounded corners.
class DesktopPreview::Miniature final : public QWidget {
 public:
  // A Qt child of the preview, so owner_ outlives it.
  explicit Miniature(DesktopPreview& owner) : QWidget(&owner), owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_.paintMiniature(p);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The mask is rebuilt on each resize because the rounded outline depends on the size.
    setMask(QRegion(rounded(QRectF(rect())).toFillPolygon().toPolygon()));
  }

 private:
  DesktopPreview& owner_;
};

DesktopPreview::DesktopPreview(InspectorServices services, const Artwork& artwork, bool live, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), artwork_(artwork), live_(live) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  miniature_ = new Miniature(*this);
  // The spinner is a child of the miniature so the mask clips it; it stays hidden until
  // placeLayers() shows it.
  spinner_ = new Spinner(Spinner::Size::small, miniature_);
  spinner_->hide();
  caption_ = new SmallCaps({}, palette().color(QPalette::PlaceholderText), this);
  // Framing, frame style, profile and turns are read afresh on each change.
  connect(&services_.model, &AppModel::libraryChanged, this, [this](const LibraryChange& change) {
    using A = LibraryChange::Aspect;
    // Only settings, displays, or this work's format or placement can move the preview; other
    // changes are ignored.
    if (!change.settings && !change.displays && !change.touches(artwork_.id, A::format | A::placement)) return;
    const auto& artworks = services_.model.state().artworks;
    // The work is re-read from the model; if it is gone, the last known copy stays shown.
    if (auto it = artworks.find(artwork_.id); it != artworks.end()) artwork_ = it->second;
    refresh();
  });
  connect(&services_.desktop, &DesktopController::screensChanged, this, &DesktopPreview::refresh);
  // loadStill() runs before refresh(), so the first layout already knows whether an image is
  // cached.
  loadStill();
  refresh();
}

DesktopPreview::~DesktopPreview() {
  // The mailbox the background fetch posts through is closed and that fetch's token stopped.
  mailbox_->close();
  stop_.request_stop();
}

void DesktopPreview::setArtwork(const Artwork& artwork) {
  // Only a different work reloads the still; an update of the same work keeps the image and just
  // refreshes.
  const bool another = artwork.id != artwork_.id;
  artwork_ = artwork;
  if (another) loadStill();
  refresh();
}

void DesktopPreview::setLive(bool live) {
  // An unchanged setting skips the refresh.
  if (live == live_) return;
  live_ = live;
  refresh();
}

void DesktopPreview::loadStill() {
  // Each load gets a new generation and stop source: the earlier fetch is told to stop, and if its
  // answer still lands, it no longer matches generation_.
  ++generation_;
  stop_.request_stop();
  stop_ = {};
  ImagePipeline& pipeline = services_.images.pipeline;
  // A full-size cache hit needs no fetch at all.
  if (QImage hit = pipeline.cached(artwork_, stillPixels, true); !hit.isNull()) {
    image_ = hit;
    return;
  }
  // A smaller copy at once, or nothing: never the previous work's still.
  image_ = pipeline.cached(artwork_, smallStillPixels, true);
  // The task holds its own copies of the work, token and generation, plus the requests and mailbox
  // handles; self is used only in the posted call, back on the GUI side.
  services_.images.pool.start([pipeline = pipeline.requests(), artwork = artwork_, stop = stop_.get_token(),
                               generation = generation_, mailbox = mailbox_, self = this] {
    QImage image = pipeline->image(artwork, stillPixels, true, stop);
    // A failed or cancelled fetch posts nothing, so the smaller copy or the spinner stays.
    if (image.isNull() || stop.stop_requested()) return;
    mailbox->post([self, generation, image] { self->stillLanded(generation, image); });
  });
}

void DesktopPreview::stillLanded(std::uint64_t generation, const QImage& image) {
  if (generation != generation_) return;  // meant for a work no longer shown
  image_ = image;
  refresh();
}

Placement DesktopPreview::placement() const {
  // The desktop's framing is wrapped in a screen config, so the work is placed as the desktop
  // would place it.
  const ScreenConfig screen(inspector::desktopFraming(services_.desktop));
  std::optional<double> ratio;
  // The loaded image's ratio lets the placement follow the work's real shape; the height is
  // clamped to 1 so an odd image can't divide by zero.
  if (!image_.isNull()) ratio = double(image_.width()) / std::max(1, image_.height());
  return services_.model.state().placement(artwork_, screen, inspector::mainScreenAspect(services_.desktop), ratio);
}

PreviewGeometry DesktopPreview::previewGeometry() const {
  return PreviewGeometry::of(placement(), miniature_->size(), services_.model.state().rotation(artwork_.id));
}

QString DesktopPreview::caption() const {
  return QStringLiteral("Desktop preview · ") + qt::str(placement().label());
}

bool DesktopPreview::showsSpinner() const { return !spinner_->isHidden(); }

void DesktopPreview::refresh() {
  caption_->setText(SmallCaps::displayText(caption()));
  // The layout is asked for geometry again, since the screen aspect or caption may have changed.
  updateGeometry();
  placeLayers();
  miniature_->update();
}

int DesktopPreview::heightForWidth(int width) const {
  const double aspect = inspector::mainScreenAspect(services_.desktop);
  // The miniature keeps the main screen's aspect: at width 320 on a 16:10 screen, (320 − 16) / 1.6
  // = 190 points, plus 4 + 12 + 6 and the caption's height; a negative size clamps to 0.
  const int screen = int(std::round((width - 2 * sideMargin) / aspect));
  return topMargin + std::max(0, screen) + bottomMargin + captionSpacing + caption_->sizeHint().height();
}

QSize DesktopPreview::sizeHint() const { return {320, heightForWidth(320)}; }

void DesktopPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double aspect = inspector::mainScreenAspect(services_.desktop);
  const int w = std::max(0, width() - 2 * sideMargin);
  // Same arithmetic as heightForWidth(), so the miniature fills the height the layout was
  // promised.
  const int h = int(std::round(w / aspect));
  miniature_->setGeometry(sideMargin, topMargin, w, h);
  caption_->setGeometry(sideMargin, topMargin + h + bottomMargin + captionSpacing, w,
                        caption_->sizeHint().height());
  placeLayers();
}

void DesktopPreview::placeLayers() {
  const PreviewGeometry g = previewGeometry();
  // The layer depends on whether the preview is live and whether any image is loaded.
  const auto layer = g.layer(live_, !image_.isNull());
  if (layer == PreviewGeometry::Layer::live) {
    if (!liveView_) liveView_ = new LiveArtView(services_.model, services_.images, miniature_);
    liveView_->setGeometry(g.art.toAlignedRect());
    liveView_->setArtwork(artwork_);
    liveView_->show();
  } else if (liveView_) {
    delete liveView_;  // stops the stage
    liveView_ = nullptr;
  }
  spinner_->setVisible(layer == PreviewGeometry::Layer::spinner);
  const QPointF centre = g.art.center();
  // The spinner is centred on the art rect, not on the whole miniature.
  spinner_->move(int(centre.x() - spinner_->width() / 2.0), int(centre.y() - spinner_->height() / 2.0));
}

void DesktopPreview::paintEvent(QPaintEvent*) {
  // Nothing is painted before the miniature has a size.
  if (miniature_->width() <= 0 || miniature_->height() <= 0) return;
  QPainter p(this);
  // Painting is y-up here, so the miniature's rect is flipped, with its bottom edge measured from
  // the widget's bottom; the shadow's −4 offset then drops it downward.
  geometry::yUp(p, height());
  const QRect m = miniature_->geometry();
  Shadow::drawRectShadow(p, Rect{double(m.x()), double(height() - m.bottom() - 1), double(m.width()),
                                 double(m.height())},
                         0, -4, 10, 0.25);
}

void DesktopPreview::paintMiniature(QPainter& painter) {
  const PreviewGeometry g = previewGeometry();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(rounded(g.bounds));
  QImage surround;
  if (g.frame) {
    // The frame surround is rendered at twice the miniature's size and cached under its frame,
    // ratio and size, so it is rebuilt only when one of those changes.
    const double scale = 2;
    const QString key = QStringLiteral("%1|%2|%3x%4")
                            .arg(qt::str(rawValue(*g.frame)))
                            .arg(g.frameRatio.value_or(0))
                            .arg(g.bounds.width())
                            .arg(g.bounds.height());
    if (key != surroundKey_) {
      surroundKey_ = key;
      surround_ = FrameRenderer::surround(*g.frame, g.frameRatio, g.bounds.size() * scale);
    }
    surround = surround_;
  }
  // The still is passed only when it is the chosen layer; otherwise an empty image leaves the
  // matte and frame for the live view or spinner to cover.
  const bool stillShows = g.layer(live_, !image_.isNull()) == PreviewGeometry::Layer::still;
  g.paint(painter, services_.model.formats().matte(artwork_, image_), surround, stillShows ? image_ : QImage());
  // Clipping is turned off so the border, inset half a pixel, is drawn whole along the rounded
  // edge.
  painter.setClipping(false);
  QColor border = palette().color(QPalette::WindowText);
  border.setAlphaF(0.15);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(rounded(g.bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
}

}  // namespace tavolune
