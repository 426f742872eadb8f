/*
 * Shows one artwork on a stage that fills the widget, with a spinner in the bottom-left corner
 * while it loads and a rounded card when it fails. setArtwork shows a still from memory at once
 * and loads live works on the stage. It also asks the pool for a larger still, which comes back
 * through the mailbox to stillLanded. The stage's status reports come back queued to setStatus,
 * which shows or hides the spinner and card, places them and emits statusChanged. The destructor
 * closes the mailbox and requests a stop before it detaches the stage's callback and stops the
 * stage.
 */
#include "app/inspector/LiveArtView.hpp"

#include "app/components/PlainText.hpp"
#include "app/components/RoundedCard.hpp"
#include "app/components/Spinner.hpp"
#include "app/model/AppModel.hpp"
#include "app/render/WallpaperComposer.hpp"
#include "app/style/Symbols.hpp"
#include "app/style/Theme.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavolune {
namespace {

using Kind = ArtStageView::Status::Kind;

// Alpha is forced to 1, so a profile's background is always drawn fully opaque behind the work.
QColor opaque(const RGBColor& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1.0f); }

}  // namespace

LiveArtView::LiveArtView(AppModel& model, ImageServices images, QWidget* parent)
    : QWidget(parent), model_(model), images_(std::move(images)) {
  stage_ = new ArtStageView(model_.media().fetcher(), this);
  stage_->setFraming(Framing::fill);
  stage_->setPaintsVideo(true);
  stage_->relayout();
  // Reports arrive later, never inside the stage's own step.
  stage_->onStatusChange = [this](const ArtStageView::Status& status) {
    // The status is captured by value, so its copy lives until the queued call runs.
    QMetaObject::invokeMethod(this, [this, status] { setStatus(status); }, Qt::QueuedConnection);
  };

  spinner_ = new Spinner(Spinner::Size::small, this);
  spinner_->hide();
  // The failure card: material-like fill with a faint white hairline inside.
  card_ = new RoundedCard(
      6,
      [](const QPalette& p) {
        QColor fill = p.color(QPalette::Window);
        // The fill is the window colour at 85% opacity; the hairline's alpha is int(0.08 * 255) =
        // 20.
        fill.setAlphaF(0.85);
        return fill;
      },
      [](const QPalette&) { return std::optional<QColor>(QColor(255, 255, 255, int(0.08 * 255))); }, this);
  auto* row = new QHBoxLayout(card_);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(4);
  auto* icon = new QLabel(card_);
  // The icon follows the caption font, so a 12 px caption gives a 14 px icon.
  const int side = Theme::caption().pixelSize() + 2;
  icon->setPixmap(Symbols::icon("exclamationmark.triangle").pixmap(side, side));
  row->addWidget(icon);
  failure_ = plaintext::label({}, card_);
  failure_->setFont(Theme::caption());
  failure_->setWordWrap(true);
  // Stretch 1 gives the text all the width the icon leaves, so long messages wrap rather than
  // widen the card.
  row->addWidget(failure_, 1);
  card_->hide();
}

LiveArtView::~LiveArtView() {
  mailbox_->close();
  stop_.request_stop();
  stage_->onStatusChange = {};
  stage_->stop();
}

void LiveArtView::setArtwork(const Artwork& artwork) {
  // This compares against the work the stage holds, so choosing the shown work again keeps it
  // playing and starts no fetch.
  if (stage_->artwork() && stage_->artwork()->id == artwork.id) return;
  artwork_ = artwork;
  // The previous fetch's token sees the stop; the fresh source gives the new fetch its own token.
  stop_.request_stop();
  stop_ = {};

  // From memory only, so that the view is filled at once; the grid's copy,
  // thumbnail or not, only stands in until the larger still lands.
  QImage still = images_.pipeline.cached(artwork, stillPixels);
  if (still.isNull()) still = images_.pipeline.cached(artwork, smallStillPixels, true);
  stage_->setStillImage(still);
  takeAspect(still);
  // Until the larger still lands, a series without a profile background gets the default matte.
  stage_->setLayerBackground(seriesBackground(artwork).value_or(WallpaperComposer::defaultMatte()));

  // The larger still; it applies only while the stage still runs this work.
  images_.pool.start([pipeline = images_.pipeline.requests(), artwork, stop = stop_.get_token(), mailbox = mailbox_,
                      self = this] {
    // This runs on the pool; a null image, from a failure or a stop, posts nothing.
    QImage image = pipeline->image(artwork, stillPixels, false, stop);
    if (image.isNull()) return;
    // The id travels with the image so stillLanded can check that the stage still shows this work.
    mailbox->post([self, id = artwork.id, image] { self->stillLanded(id, image); });
  });

  if (artwork.isLive()) {
    stage_->load(artwork);
  } else {
    stage_->showStill(still);
  }
}

void LiveArtView::stillLanded(const std::string& artworkID, const QImage& image) {
  // A result for a work that is no longer on the stage is dropped.
  if (!stage_->artwork() || stage_->artwork()->id != artworkID) return;
  // A playing work is never covered.
  if (stage_->status().kind != Kind::playing) {
    stage_->setStillImage(image);
    takeAspect(image);
  }
  // Once a real still is known, the fallback background becomes its edge colour instead of the
  // default matte.
  stage_->setLayerBackground(seriesBackground(*stage_->artwork()).value_or(WallpaperComposer::edgeColor(image)));
}

void LiveArtView::takeAspect(const QImage& image) {
  if (image.isNull() || stage_->aspectLocked()) return;
  // max(1, height) keeps a zero height from dividing; a 1920×1080 still gives 1.777….
  stage_->setAspect(double(image.width()) / std::max(1, image.height()));
  stage_->relayout();
}

std::optional<QColor> LiveArtView::seriesBackground(const Artwork& artwork) const {
  const RenderProfile* profile = model_.state().profile(artwork);
  if (profile && profile->background) return opaque(*profile->background);
  return std::nullopt;
}

void LiveArtView::setStatus(const ArtStageView::Status& status) {
  status_ = status;
  spinner_->setVisible(status.kind == Kind::loading);
  card_->setVisible(status.kind == Kind::failed);
  // The text is set even while the card is hidden; failureText reports it only while the card
  // shows.
  failure_->setText(QStringLiteral("Showing still: ") + status.message);
  placeCorner();
  emit statusChanged();
}

bool LiveArtView::showsSpinner() const { return !spinner_->isHidden(); }

QString LiveArtView::failureText() const { return card_->isHidden() ? QString() : failure_->text(); }

void LiveArtView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stage_->setGeometry(rect());
  placeCorner();
}

void LiveArtView::placeCorner() {
  spinner_->move(spinnerPadding, height() - spinnerPadding - spinner_->height());
  // The card keeps cardMargin on both sides; for example, a 100 px view with an 8 px margin allows
  // 84 px, and a narrower view allows 0 rather than a negative width.
  const int maxWidth = std::max(0, width() - 2 * cardMargin);
  card_->setMaximumWidth(maxWidth);
  const QSize size = card_->sizeHint().boundedTo(QSize(maxWidth, height()));
  card_->setGeometry(cardMargin, height() - cardMargin - size.height(), size.width(), size.height());
  // Both overlays are raised above the stage, and the card is raised above the spinner.
  spinner_->raise();
  card_->raise();
}

}  // namespace tavolune
