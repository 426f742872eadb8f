// The stage's side of the verdict on a page refused WebGL: asks the page's
// frames where their media are, looks at the page, and plays or fails it.
#include "app/stage/ArtPage.hpp"
#include "app/stage/ArtRuntime.hpp"
#include "app/stage/ArtStageView.hpp"
#include "app/stage/LayoutProbe.hpp"
#include "app/stage/TavoluneSchemeHandler.hpp"

#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <utility>

namespace tavolune {

using Kind = ArtStageView::Status::Kind;

void ArtStageView::webGLRefused() {
  if (verdict_ != Verdict::unasked) return;
  verdict_ = Verdict::due;
  // A loading page is judged once it has loaded; a renderer may fail long
  // after its page played, leaving only its loading ring.
  if (status_.kind == Kind::playing) judgeDrawing();
}

void ArtStageView::judgeDrawing() {
  verdict_ = Verdict::judging;
  judge_.start();
  judging_.start();
  const std::uint64_t serial = ++judgeSerial_;
  askReport(serial);
  QTimer::singleShot(LayoutProbe::Timings{}.lookInterval, this, [this, serial] { lookAtPage(serial); });
}

void ArtStageView::askReport(std::uint64_t serial) {
  ArtPage* p = page();
  if (!p) return;
  // Answered once per asking, by the stage's world of the top frame alone:
  // a page's console lines and messages are none of it. A page torn down
  // answers with nothing.
  p->runJavaScript(ArtRuntime::reportScript(), QWebEngineScript::ApplicationWorld,
                   [self = QPointer<ArtStageView>(this), serial](const QVariant& text) {
                     if (!text.isValid() || !self || !self->judgingNow(serial)) return;
                     if (text.typeId() != QMetaType::QString) return;
                     const QString report = text.toString();
                     if (const auto parsed = DrawVerdict::Report::parse(report)) self->judge_.take(*parsed);
                   });
}

bool ArtStageView::judgingNow(std::uint64_t serial) const {
  return serial == judgeSerial_ && verdict_ == Verdict::judging && webView_ &&
         (status_.kind == Kind::loading || status_.kind == Kind::playing);
}

void ArtStageView::lookAtPage(std::uint64_t serial) {
  if (!judgingNow(serial)) return;
  const qint64 elapsed = judging_.elapsed();
  const bool fetching = page()->schemeHandler().inFlight() > 0;
  // Looked at only once the page has said where its media are.
  const QImage shot = judge_.reported() ? webView_->grab().toImage() : QImage();
  if (shot.isNull()) return decide(serial, judge_.look(std::nullopt, elapsed, fetching));
  // The window's size is the stage's own word: a page's could blow up the scale.
  DrawVerdict::Scene scene = judge_.scene();
  scene.view = webView_->size();
  // A window's shot may be 4K: weighed off the GUI thread.
  jobs_.run([shot, scene = std::move(scene)] { return DrawVerdict::see(shot, scene); },
            [this, serial, elapsed, fetching](DrawVerdict::Sight sight) {
              if (judgingNow(serial)) decide(serial, judge_.look(sight, elapsed, fetching));
            });
}

void ArtStageView::decide(std::uint64_t serial, DrawVerdict::Call call) {
  switch (call) {
    case DrawVerdict::Call::fail:
      fail(QString::fromUtf8(cannotDrawMessage));
      return;
    case DrawVerdict::Call::play:
      verdict_ = Verdict::draws;
      if (status_.kind == Kind::loading) showLoaded(generation_);
      return;
    case DrawVerdict::Call::wait:
      break;
  }
  // The media may change as the page goes on.
  askReport(serial);
  QTimer::singleShot(LayoutProbe::Timings{}.lookInterval, this, [this, serial] { lookAtPage(serial); });
}

}  // namespace tavolune
