// The Format row: its states, and a measurement that follows the series
// rather than the row that started it.
#include "app/inspector/FormatInfo.hpp"
#include "app/inspector/SeriesMeasuring.hpp"
#include "tests/app/inspector/InspectorRig.hpp"
#include "tests/support/ModelEdits.hpp"

namespace tavolune {
namespace {

// Fixture on the inspector rig. It builds Format rows inside one shown host widget and writes
// render profiles straight into the library state, keyed by the work's series.
class FormatInfoTest : public testsupport::InspectorRig {
 protected:
  // In a shown window, as the inspector holds it.
  std::unique_ptr<FormatInfo> row(const Artwork& a) {
    // The row is parented to host, and host is shown, so isVisible reports the row's own choice to
    // show or hide. The returned pointer owns the row, so reset destroys it.
    auto r = std::make_unique<FormatInfo>(*model, a, &host);
    host.show();
    return r;
  }
  QWidget host;
  void profile(const Artwork& a, ArtLayout layout, std::optional<RGBColor> background) {
    // The profile is stored under seriesKey, not under the work's id, so every edition of the
    // series reads the same entry.
    seedLibrary(*model, [key = a.seriesKey(), layout, background](LibraryState& s) {
      s.renderProfiles[key] = RenderProfile{layout, background, Date{}};
    });
  }
};

TEST_F(FormatInfoTest, States) {
  // Only the generative kind shows the row. Image, video and other kinds keep it hidden.
  for (auto kind : {MediaKind::image, MediaKind::video, MediaKind::other}) {
    EXPECT_FALSE(row(InspectorRig::kind("1", kind))->isVisible());
  }
  const Artwork g = kind("2", MediaKind::generative);
  own({g});
  auto r = row(g);
  EXPECT_TRUE(r->isVisible());
  EXPECT_EQ(r->stateText(), "Not measured");
  EXPECT_EQ(r->measureButton().toolTip(), "Measure");
  EXPECT_FALSE(r->swatch());

  // A profile with no background gives no swatch. Once any profile exists, the button's tooltip
  // reads "Measure Again" rather than "Measure".
  profile(g, ArtLayout::responsive(), std::nullopt);
  EXPECT_EQ(r->stateText(), "Responsive: fills the whole screen");
  EXPECT_FALSE(r->swatch());
  EXPECT_EQ(r->measureButton().toolTip(), "Measure Again");

  // An unknown layout still carries its background. Components 1, 0.5 and 0 scale by 255 to 255,
  // 128 (127.5 rounded) and 0.
  profile(g, ArtLayout::unknown(), RGBColor{1, 0.5, 0});
  EXPECT_EQ(r->stateText(), "Format can’t be measured");
  ASSERT_TRUE(r->swatch());
  EXPECT_EQ(r->swatch()->rgb(), QColor(255, 128, 0).rgb());
  EXPECT_TRUE(r->measureButton().isEnabled());
}

TEST_F(FormatInfoTest, MeasuringFollowsTheSeries) {
  Artwork first = kind("1", MediaKind::generative);
  first.title = "Dunes #1";
  first.editionNumber = "1";
  Artwork second = kind("2", MediaKind::generative);
  second.title = "Dunes #2";
  second.editionNumber = "2";
  // The test only means something if both editions share one series key.
  ASSERT_EQ(first.seriesKey(), second.seriesKey());
  own({first, second});
  // A stored profile exists before measuring, so the test can check that it survives the
  // measurement.
  profile(first, ArtLayout::unknown(), std::nullopt);
  auto one = row(first);
  auto other = row(second);

  one->measureButton().click();
  deliverChanges(*model);
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe && probe->up().size() == 1; }, 5000));
  // The profile stays; both editions' rows wait for the measurement.
  for (auto* r : {one.get(), other.get()}) {
    EXPECT_TRUE(r->showsSpinner());
    EXPECT_TRUE(r->stateText().isEmpty());
    EXPECT_FALSE(r->measureButton().isEnabled());
  }
  // The inspector moves on and comes back: the new row knows it measures.
  one.reset();
  auto again = row(first);
  EXPECT_TRUE(again->showsSpinner());
  EXPECT_TRUE(SeriesMeasuring::of(*model).isMeasuring(first.seriesKey()));

  // The fixed ratio 1.5 is shown as 3:2.
  probe->answer(RenderProfile{ArtLayout::fixed(1.5), RGBColor{0, 0, 1}, Date{}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !SeriesMeasuring::of(*model).isMeasuring(first.seriesKey()); }, 5000));
  for (auto* r : {again.get(), other.get()}) {
    EXPECT_FALSE(r->showsSpinner());
    EXPECT_EQ(r->stateText(), "Fixed ratio 3:2");
    EXPECT_TRUE(r->measureButton().isEnabled());
  }
  EXPECT_GE(libraryChangedCalls(), 1);

  // A measurement that finds nothing leaves the profile and the button ready.
  other->measureButton().click();
  deliverChanges(*model);
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe->up().size() == 1; }, 5000));
  // An empty answer stands for a measurement that found nothing.
  probe->answer(std::optional<RenderProfile>{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return other->measureButton().isEnabled(); }, 5000));
  EXPECT_EQ(other->stateText(), "Fixed ratio 3:2");
  EXPECT_EQ(other->measureButton().toolTip(), "Measure Again");
}

}  // namespace
}  // namespace tavolune
