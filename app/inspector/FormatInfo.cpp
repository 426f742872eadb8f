/*
 * Shows an inspector row for the work's format: a swatch of the series' measured background, the
 * layout's label or "Not measured", a spinner while the series is being measured, and a button to
 * measure again. refresh() rebuilds each part from the model's stored profile and from
 * SeriesMeasuring's state. It runs on library changes that touch this work's format and on any
 * measuring change. The whole widget is hidden for works that appliesTo() rejects.
 */
#include "app/inspector/FormatInfo.hpp"

#include "app/components/PlainText.hpp"
#include "app/components/Spinner.hpp"
#include "app/inspector/SeriesMeasuring.hpp"
#include "app/model/AppModel.hpp"
#include "app/qt/Convert.hpp"
#include "app/style/Symbols.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tavolune {
namespace {

// A circle of the series' background with a faint inner ring.
class Swatch final : public QWidget {
 public:
  explicit Swatch(QWidget* parent) : QWidget(parent) {
    setFixedSize(FormatInfo::swatchSide, FormatInfo::swatchSide);
    setToolTip(QStringLiteral("Artwork background color, reused by the mat"));
  }
  // Set by FormatInfo before update(); it stays a default colour until a profile with a background
  // is seen.
  QColor colour;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    QColor ring = palette().color(QPalette::PlaceholderText);
    ring.setAlphaF(0.4f);
    p.setPen(QPen(ring, 1));
    // The half-pixel inset puts the one-pixel ring on whole pixels, so the widget's edge doesn't
    // clip it.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

}  // namespace

FormatInfo::FormatInfo(AppModel& model, const Artwork& artwork, QWidget* parent)
    : QWidget(parent), model_(model), measuring_(SeriesMeasuring::of(model)), artwork_(artwork) {
  auto* content = new QWidget;
  auto* line = new QHBoxLayout(content);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  swatch_ = new Swatch(content);
  line->addWidget(swatch_);
  text_ = plaintext::label({}, content);
  text_->setForegroundRole(QPalette::PlaceholderText);
  line->addWidget(text_);
  spinner_ = new Spinner(Spinner::Size::small, content);
  line->addWidget(spinner_);
  button_ = new QToolButton(content);
  button_->setAutoRaise(true);
  button_->setIcon(Symbols::icon("arrow.clockwise"));
  line->addWidget(button_);
  // A click starts a fresh measurement of the series.
  connect(button_, &QToolButton::clicked, this, &FormatInfo::measure);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  row_ = new InspectorRow(QStringLiteral("Format"), content, this);
  column->addWidget(row_);

  connect(&model_, &AppModel::libraryChanged, this, [this](const LibraryChange& change) {
    // Only format changes of this work matter here.
    if (change.touches(artwork_.id, LibraryChange::format)) refresh();
  });
  connect(&measuring_, &SeriesMeasuring::changed, this, &FormatInfo::refresh);
  refresh();
}

void FormatInfo::setArtwork(const Artwork& artwork) {
  artwork_ = artwork;
  refresh();
}

bool FormatInfo::isMeasuring() const { return measuring_.isMeasuring(artwork_.seriesKey()); }

void FormatInfo::measure() {
  // A click while measuring is ignored, even though the button is disabled then as well.
  if (isMeasuring()) return;
  measuring_.remeasure(artwork_);
}

void FormatInfo::refresh() {
  // A hidden widget skips the rest, so its swatch and text keep their last values.
  setVisible(appliesTo(artwork_));
  if (!appliesTo(artwork_)) return;
  const RenderProfile* profile = model_.state().profile(artwork_);
  const bool measuring = isMeasuring();
  auto* swatch = static_cast<Swatch*>(swatch_);
  // The colour changes only when there is a background; otherwise the old colour stays, and the
  // swatch is hidden below.
  if (profile && profile->background) {
    const auto& c = *profile->background;
    // The stored components are read as 0–1 values, and the colour is always opaque.
    swatch->colour = QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1.0f);
    swatch->update();
  }
  // The stored profile stays while the series is measured again; the
  // spinner stands in for it until the new one is in.
  swatch_->setVisible(profile && profile->background && !measuring);
  spinner_->setVisible(measuring);
  text_->setVisible(!measuring);
  // The text is set even while hidden, so it is current as soon as measuring ends.
  text_->setText(profile ? qt::str(profile->layout.label()) : QStringLiteral("Not measured"));
  button_->setEnabled(!measuring);
  button_->setToolTip(profile ? QStringLiteral("Measure Again") : QStringLiteral("Measure"));
}

// Empty while the spinner stands in, matching what is on screen.
QString FormatInfo::stateText() const { return text_->isHidden() ? QString() : text_->text(); }

// A colour is returned only while the swatch shows, so one kept from an earlier profile is never
// reported.
std::optional<QColor> FormatInfo::swatch() const {
  if (swatch_->isHidden()) return std::nullopt;
  return static_cast<Swatch*>(swatch_)->colour;
}

bool FormatInfo::showsSpinner() const { return !spinner_->isHidden(); }

}  // namespace tavolune
