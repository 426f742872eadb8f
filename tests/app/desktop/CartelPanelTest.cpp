/*
 * Checks the cartel panel against fake desktop windows and a fake compositor: where it sits in a
 * display's free area, its padding per style, its window flags, and how fades and scheduled
 * fade-outs signal fadedIn and orderedOut. A later show cancels or overrides a pending or running
 * fade-out, and the later of two schedules wins. Delays are in seconds, and unusable ones fade at
 * once. Without a compositor the panel shows and hides at once, cut to a solid card.
 */
#include "app/desktop/CartelPanel.hpp"

#include "tests/support/fakes/FakeCompositor.hpp"
#include "tests/support/fakes/FakeDesktopWindows.hpp"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavolune {
namespace {

using testsupport::FakeCompositor;
using testsupport::FakeDesktopWindows;

Artwork work(std::string title) {
  return Artwork::make({.chain = Chain::base, .contract = "0xA", .tokenId = title, .title = title, .artist = "Ana"});
}

// A 1920 x 1080 display whose free area leaves a 70-pixel dock at the bottom
// and a 30-pixel bar at the top.
Display screen() {
  Display d;
  d.key = "display-1";
  // The display starts at x = 1920, so the checks prove positions are taken from this display, not
  // from the desktop's origin.
  d.geometry = QRect(1920, 0, 1920, 1080);
  d.available = QRect(1920, 30, 1920, 980);
  return d;
}

struct Panel {
  FakeDesktopWindows windows;
  FakeCompositor compositor;
  // The fakes are declared first, so they are built before the panel and outlive it.
  CartelPanel panel{windows, compositor, {20, 30}};
};

TEST(CartelPanel, SitsInTheBottomLeftOfTheFreeAreaWithItsPadding) {
  for (CartelStyle style : {CartelStyle::classic, CartelStyle::museum, CartelStyle::minimal, CartelStyle::editorial}) {
    SCOPED_TRACE(rawValue(style));
    Panel p;
    p.panel.show(work("Dunes"), screen(), style);
    const int padding = style == CartelStyle::editorial ? 24 : 14;
    EXPECT_EQ(p.panel.view().padding(), padding);
    const QRect frame = p.panel.geometry();
    EXPECT_EQ(frame.size(), p.panel.view().sizeHint());
    // The offset from the edge is 14 in every style, editorial too, so it is not the view's
    // padding: 1920 + 14 = 1934.
    EXPECT_EQ(frame.left(), 1920 + 14);
    // QRect's bottom is top + height - 1: 30 + 980 - 1 = 1009, and 14 above it is 995.
    EXPECT_EQ(frame.bottom(), 30 + 980 - 1 - 14);
    EXPECT_TRUE(p.panel.isVisible());
    EXPECT_TRUE(p.panel.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(p.panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(p.panel.testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_EQ(p.windows.count(FakeDesktopWindows::Call::prepare), 1);
    EXPECT_EQ(p.windows.calls.front().level, WindowLevel::label);
  }
}

TEST(CartelPanel, FadesInThenOutAndLeavesTheScreen) {
  Panel p;
  QSignalSpy in(&p.panel, &CartelPanel::fadedIn), out(&p.panel, &CartelPanel::orderedOut);
  p.panel.show(work("Dunes"), screen(), CartelStyle::classic);
  EXPECT_EQ(p.panel.windowOpacity(), 0.0);  // a hidden panel starts clear
  ASSERT_TRUE(in.wait(2000));
  EXPECT_EQ(p.panel.windowOpacity(), 1.0);

  // Seconds: 0.02 is a 20 ms wait before the fade begins.
  p.panel.scheduleFadeOut(0.02);
  EXPECT_TRUE(p.panel.fadeOutPending());
  ASSERT_TRUE(out.wait(2000));
  EXPECT_FALSE(p.panel.isVisible());
  EXPECT_EQ(p.panel.windowOpacity(), 0.0);
}

TEST(CartelPanel, ANewWorkWhileShownDoesNotFlashAndCancelsTheFadeOut) {
  Panel p;
  QSignalSpy in(&p.panel, &CartelPanel::fadedIn), out(&p.panel, &CartelPanel::orderedOut);
  p.panel.show(work("Dunes"), screen(), CartelStyle::classic);
  ASSERT_TRUE(in.wait(2000));
  p.panel.scheduleFadeOut(0.05);
  p.panel.show(work("Tides"), screen(), CartelStyle::classic);
  EXPECT_EQ(p.panel.windowOpacity(), 1.0);
  EXPECT_FALSE(p.panel.fadeOutPending());
  EXPECT_EQ(p.panel.view().texts().front(), "Tides");
  ASSERT_TRUE(in.wait(2000));
  // 150 ms is past the 50 ms schedule, so a schedule the second show had left would have faded the
  // panel by now.
  EXPECT_FALSE(out.wait(150));
  EXPECT_TRUE(p.panel.isVisible());
}

TEST(CartelPanel, AShowDuringTheFadeOutKeepsThePanel) {
  Panel p;
  p.panel.show(work("Dunes"), screen(), CartelStyle::classic);
  QSignalSpy in(&p.panel, &CartelPanel::fadedIn), out(&p.panel, &CartelPanel::orderedOut);
  ASSERT_TRUE(in.wait(2000));
  p.panel.fadeOut();
  p.panel.show(work("Tides"), screen(), CartelStyle::classic);
  ASSERT_TRUE(in.wait(2000));
  // No orderedOut at all: the running fade-out was stopped before it took the panel off screen.
  EXPECT_TRUE(out.isEmpty());
  EXPECT_TRUE(p.panel.isVisible());
  EXPECT_EQ(p.panel.windowOpacity(), 1.0);
}

TEST(CartelPanel, TheLaterOfTwoSchedulesWins) {
  Panel p;
  QSignalSpy in(&p.panel, &CartelPanel::fadedIn), out(&p.panel, &CartelPanel::orderedOut);
  p.panel.show(work("Dunes"), screen(), CartelStyle::classic);
  ASSERT_TRUE(in.wait(2000));
  QElapsedTimer since;
  since.start();
  p.panel.scheduleFadeOut(0.01);
  p.panel.scheduleFadeOut(0.3);
  ASSERT_TRUE(out.wait(5000));
  // The first schedule is gone: no fade before the second's time (a coarse
  // timer may fire 5 % early; a loaded machine only makes it later).
  EXPECT_GE(since.elapsed(), 285);
  // One orderedOut only: the 10 ms schedule did not fire as well.
  EXPECT_EQ(out.size(), 1);
}

TEST(CartelPanel, UnusableDelaysFadeAtOnce) {
  for (double delay : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(delay);
    Panel p;
    QSignalSpy in(&p.panel, &CartelPanel::fadedIn), out(&p.panel, &CartelPanel::orderedOut);
    p.panel.show(work("Dunes"), screen(), CartelStyle::classic);
    ASSERT_TRUE(in.wait(2000));
    p.panel.scheduleFadeOut(delay);
    // Nothing is left pending: the fade starts at once instead of on a timer.
    EXPECT_FALSE(p.panel.fadeOutPending());
    ASSERT_TRUE(out.wait(2000));
  }
  // A delay past what a timer holds waits, rather than wrapping around.
  Panel p;
  p.panel.show(work("Dunes"), screen(), CartelStyle::classic);
  // 1e12 seconds is 1e15 ms, far beyond the 2,147,483,647 ms an int timer interval holds.
  p.panel.scheduleFadeOut(1e12);
  EXPECT_TRUE(p.panel.fadeOutPending());
}

TEST(CartelPanel, WithoutACompositorShowsAndHidesAtOnceOnASolidCard) {
  Panel p;
  p.compositor.active = false;
  QSignalSpy out(&p.panel, &CartelPanel::orderedOut);
  p.panel.show(work("Dunes"), screen(), CartelStyle::minimal);
  // Fully opaque at once, with no fade in.
  EXPECT_EQ(p.panel.windowOpacity(), 1.0);
  EXPECT_FALSE(p.panel.view().cardShape().isEmpty());
  // The window is cut to the card: the padding around it is not part of it.
  const auto& shape = p.compositor.shapes[&p.panel];
  ASSERT_TRUE(shape.has_value());
  // (2, 2) lies in the padding corner, outside the card.
  EXPECT_FALSE(shape->contains(QPoint(2, 2)));
  EXPECT_TRUE(shape->contains(p.panel.rect().center()));
  p.panel.fadeOut();
  // orderedOut is counted without waiting: with no compositor the hide happens within fadeOut.
  EXPECT_EQ(out.size(), 1);
  EXPECT_FALSE(p.panel.isVisible());

  // A compositor that came since: the next label is whole and clear around.
  p.compositor.active = true;
  p.panel.show(work("Dunes"), screen(), CartelStyle::minimal);
  // The shape set before is cleared, not left over from the solid card.
  EXPECT_FALSE(p.compositor.shapes[&p.panel].has_value());
  EXPECT_TRUE(p.panel.view().cardShape().isEmpty());
}

}  // namespace
}  // namespace tavolune
