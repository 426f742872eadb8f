/*
 * Checks the controller's wallpaper files and how they reach the back end. The first two tests
 * call StillPass's static helpers directly: file names must change with every input that alters
 * the picture, and render sizes must follow turns, frames and a size cap. The rest build a
 * DesktopRig on fake displays, start the controller, and wait for the applied or idle signals.
 * They then inspect the wallpaper folder on disk and the fake back end's recorded requests and
 * reads. Topics covered are folder cleaning, bursts of nexts, generative works' passes and
 * pre-renders, refused and broken pictures, and re-setting pictures on a workspace change.
 */
#include "tests/app/desktop/DesktopRig.hpp"

#include <QTest>

#include <fstream>
#include <set>

namespace tavolune {
namespace {

using testsupport::DesktopRig;
using testsupport::makeDisplay;

// "display-1" is a prefix of "display-12", so tests using both keys show that a display's files
// are matched by its whole key and not by a prefix.
const QString A = "display-1";
const QString A12 = "display-12";

// Samples the middle pixel, which lies inside the flat-coloured work under the framings used here;
// an unreadable file gives a default QColor instead.
QColor centre(const std::filesystem::path& file) {
  QImage image(QString::fromStdString(file.string()));
  return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The tolerance of under 24 per channel absorbs JPEG's shift of flat colours; for example, red
// (255,0,0) read back as (250,6,3) still matches.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

TEST(DesktopWallpapers, FileNamesHashEverythingThatChangesThePicture) {
  const auto framed = Placement::framed(1.5, Framing::fit);
  const QSize size(2880, 1800);
  const auto base = StillPass::fileName(A, "tezos:kt1:1", framed, 0, false, size, Qt::black, false);
  // 20 characters follow the prefix: 16 hex digits and ".jpg".
  ASSERT_EQ(base.size(), std::string("display-1-").size() + 20) << base;
  EXPECT_TRUE(base.starts_with("display-1-") && base.ends_with(".jpg")) << base;
  // The search starts at index 10, just past "display-1-", and must first hit the '.' of ".jpg",
  // so all 16 characters in between are lowercase hex digits.
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef", 10), base.size() - 4) << base;
  // Each variant differs from base in exactly one argument: either boolean, the turn count, the
  // size, the fill colour, the ratio, the work id, the framing or the frame style.
  const std::string variants[] = {
      StillPass::fileName(A, "tezos:kt1:1", framed, 0, true, size, Qt::black, false),
      StillPass::fileName(A, "tezos:kt1:1", framed, 1, false, size, Qt::black, false),
      StillPass::fileName(A, "tezos:kt1:1", framed, 0, false, QSize(1920, 1080), Qt::black, false),
      StillPass::fileName(A, "tezos:kt1:1", framed, 0, false, size, Qt::white, false),
      StillPass::fileName(A, "tezos:kt1:1", framed, 0, false, size, Qt::black, true),
      StillPass::fileName(A, "tezos:kt1:1", Placement::framed(1.25, Framing::fit), 0, false, size, Qt::black, false),
      StillPass::fileName(A, "tezos:kt1:2", framed, 0, false, size, Qt::black, false),
      // Same ratio, another label: another layout.
      StillPass::fileName(A, "tezos:kt1:1", Placement::framed(1.5, Framing::fill), 0, false, size, Qt::black, false),
      StillPass::fileName(A, "tezos:kt1:1", Placement::inFrame(FrameStyle::naturalOak, 1.5), 0, false, size, Qt::black,
                          false),
  };
  // A set smaller than the array would mean two variants share a name.
  const std::set<std::string> distinct(std::begin(variants), std::end(variants));
  EXPECT_EQ(distinct.size(), std::size(variants));
  EXPECT_FALSE(distinct.contains(base));
  // A frame with a learnt ratio differs from the same frame without one.
  EXPECT_NE(
      StillPass::fileName(A, "w", Placement::inFrame(FrameStyle::naturalOak, std::nullopt), 0, false, size, Qt::black,
                          false),
      StillPass::fileName(A, "w", Placement::inFrame(FrameStyle::naturalOak, 1.0), 0, false, size, Qt::black, false));
  // The same inputs give the same name again, so a repeat render of an unchanged picture maps to
  // the same file.
  EXPECT_EQ(StillPass::fileName(A, "tezos:kt1:1", framed, 0, false, size, Qt::black, false), base);
}

TEST(DesktopWallpapers, RenderSizesFollowTurnsFramesAndTheCap) {
  const QSize screen(2880, 1800);
  // An odd turn count swaps the screen's sides: 2880x1800 becomes 1800x2880, both for one turn and
  // for three.
  EXPECT_EQ(StillPass::renderSize(Placement::fullBleed(), screen, 1), QSize(1800, 2880));
  EXPECT_EQ(StillPass::renderSize(Placement::inFrame(FrameStyle::naturalOak, 1.0), screen, 3), QSize(1800, 2880));
  EXPECT_EQ(StillPass::renderSize(Placement::framed(1.6, Framing::fill), screen, 0), QSize(2880, 1800));
  // 7680x3840 is over the cap, so it is scaled down until its longer side is 6000.
  const QSize wide = StillPass::renderSize(Placement::framed(2.0, Framing::fill), QSize(7680, 3840), 0);
  EXPECT_EQ(std::max(wide.width(), wide.height()), 6000);
  // An SVG still is drawn into what its framing shows, turned back; a filled one is cut to the display.
  const QSize k5(5120, 2880);
  // Fit on a 5120x2880 screen gives the whole screen; passe-partout takes 632 off each dimension,
  // a 316 margin per side.
  EXPECT_EQ(StillPass::svgBox(Placement::framed(1.0, Framing::fit), k5, 0), svgdrawing::Box(5120, 2880, false));
  EXPECT_EQ(StillPass::svgBox(Placement::framed(1.0, Framing::passePartout), k5, 0),
            svgdrawing::Box(4488, 2248, false));
  // Fill with one turn swaps the box to 2880x5120 and sets the flag, which the test's comment
  // calls cutting to the display.
  EXPECT_EQ(StillPass::svgBox(Placement::framed(1.0, Framing::fill), k5, 1), svgdrawing::Box(2880, 5120, true));
  EXPECT_EQ(StillPass::svgBox(Placement::fullBleed(), k5, 0), svgdrawing::Box(5120, 2880, true));
  EXPECT_LT(StillPass::svgBox(Placement::inFrame(FrameStyle::naturalOak, 1.0), k5, 0).height, 2880);
}

// Cleaning for A deletes A's other file, keeps the named one, and keeps display-12's file even
// though its name starts with "display-1".
TEST(DesktopWallpapers, CleaningKeepsOtherDisplaysAndTheKeptFile) {
  DesktopRig rig;
  auto& c = rig.make();
  const auto mine = rig.wallpaperDir() / "display-1-0123456789abcdef.jpg";
  const auto older = rig.wallpaperDir() / "display-1-fedcba9876543210.jpg";
  const auto other = rig.wallpaperDir() / "display-12-0123456789abcdef.jpg";
  for (const auto& f : {mine, older, other}) std::ofstream(f) << "x";
  c.cleanWallpapers(A, mine);
  EXPECT_EQ(rig.files(),
            (std::vector<std::string>{"display-1-0123456789abcdef.jpg", "display-12-0123456789abcdef.jpg"}));
}

// Display 9 is not among the displays and the dotted ".part" file is a temporary, so both go; the
// "spanned-" file does not start with a display key and stays.
TEST(DesktopWallpapers, TheFirstRefreshRemovesFilesOfGoneDisplaysAndTemporaries) {
  DesktopRig rig;
  std::filesystem::create_directories(rig.wallpaperDir());
  for (const char* name :
       {"display-9-0123456789abcdef.jpg", ".display-1-0123456789abcdef.jpg.42.part", "spanned-0123456789abcdef.jpg"}) {
    std::ofstream(rig.wallpaperDir() / name) << "x";
  }
  // The folder is opened to 0755 first, so the check below shows that the refresh narrows it to
  // 0700.
  std::filesystem::permissions(rig.wallpaperDir(), std::filesystem::perms(0755));
  rig.displays.set({makeDisplay(A, 1, true)});
  auto& c = rig.make();
  c.refreshScreens(false);
  EXPECT_EQ(rig.files(), std::vector<std::string>{"spanned-0123456789abcdef.jpg"});
  // An earlier build's open folder is the user's alone from the start.
  EXPECT_EQ(std::filesystem::status(rig.wallpaperDir()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0700));
}

TEST(DesktopWallpapers, RapidNextsLeaveOnePictureOfTheLastWork) {
  DesktopRig rig;
  rig.addWork("1", MediaKind::image, Qt::red);
  rig.addWork("2", MediaKind::image, Qt::green);
  rig.addWork("3", MediaKind::image, Qt::blue);
  rig.displays.set({makeDisplay(A, 1, true), makeDisplay(A12, 12, false, QRect(320, 0, 200, 200))});
  auto& c = rig.make();
  c.start();
  ASSERT_TRUE(rig.waitIdle());
  for (int burst = 0; burst < 3; ++burst) {
    for (int i = 0; i < 5; ++i) c.next(A);
    // next returns before its pass finishes, so right after a burst at least one pass is still
    // counted as preparing.
    EXPECT_GE(c.preparing().size(), 1u);
    ASSERT_TRUE(rig.waitIdle());
  }
  const auto shown = rig.current(A);
  ASSERT_TRUE(shown);
  const auto files = rig.files();
  // Only the newest picture per display survives a burst: one file for A and one for A12.
  ASSERT_EQ(files.size(), 2u) << "one per display, no temporaries";
  EXPECT_TRUE(std::filesystem::exists(c.applied(A)->file));
  EXPECT_TRUE(std::filesystem::exists(c.applied(A12)->file));
  // The folder must be 0700 and the applied file 0600.
  for (const auto& folderOrFile : {rig.wallpaperDir(), c.applied(A)->file}) {
    EXPECT_EQ(std::filesystem::status(folderOrFile).permissions() & std::filesystem::perms::all,
              std::filesystem::is_directory(folderOrFile) ? std::filesystem::perms(0700) : std::filesystem::perms(0600))
        << folderOrFile;
  }
  // The picture is the current work's colour (works 1..3 are red, green, blue).
  const std::map<std::string, QColor> colours{
      {"tezos:kt1desk:1", Qt::red}, {"tezos:kt1desk:2", Qt::green}, {"tezos:kt1desk:3", Qt::blue}};
  ASSERT_TRUE(colours.contains(*shown)) << *shown;
  EXPECT_TRUE(near(centre(c.applied(A)->file), colours.at(*shown)));
  EXPECT_TRUE(rig.wallpapers.requests.back().file.endsWith(".jpg"));
}

TEST(DesktopWallpapers, GenerativeStillsTakeAFastThenAHighQualityPass) {
  DesktopRig rig;
  const auto gen = rig.addWork("1", MediaKind::generative, Qt::red);
  rig.addWork("2", MediaKind::generative, Qt::green);
  QImage rendered(32, 32, QImage::Format_RGB32);
  rendered.fill(Qt::blue);
  // The still computed for this work is blue rather than the decoded red, so the file's colour
  // shows which pass wrote it.
  rig.formats.stills[gen.id] = rendered;
  rig.displays.set({makeDisplay(A, 1, true)});
  auto& c = rig.make();
  c.start();
  ASSERT_TRUE(rig.waitApplied(A));
  // Fast pass: no cached still yet, so the decoded image (red).
  ASSERT_FALSE(rig.formats.stillCalls.empty());
  // The fast pass asks only for a cached still and does not compute a missing one.
  EXPECT_FALSE(rig.formats.stillCalls.front().computeIfMissing);
  EXPECT_TRUE(near(centre(c.applied(A)->file), Qt::red));
  const auto fastFile = c.applied(A)->file;

  // No profile: measured first, then the high-quality pass renders the still.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.formats.pendingProfiles.empty(); }, 2000));
  EXPECT_EQ(rig.formats.profileCalls.front(), gen.id);
  // Releasing the held measurement lets the high-quality pass go on and apply a new file.
  rig.formats.finishProfiles();
  ASSERT_TRUE(rig.waitApplied(A));
  EXPECT_NE(c.applied(A)->file, fastFile);
  EXPECT_TRUE(near(centre(c.applied(A)->file), Qt::blue));
  // The fast pass's file has been removed, leaving only the new one.
  EXPECT_EQ(rig.files(), std::vector<std::string>{c.applied(A)->file.filename().string()});

  // The next work is generative: it is pre-rendered after the wait.
  EXPECT_EQ(c.upcoming(A), "tezos:kt1desk:2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.formats.profileCalls.size() >= 2; }, 2000));
  rig.formats.finishProfiles();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !rig.formats.stillCalls.empty() && rig.formats.stillCalls.back().id == "tezos:kt1desk:2"; }, 2000));
  EXPECT_TRUE(rig.formats.stillCalls.back().computeIfMissing);
  // A square work fitted on 320x180 is bounded by the shorter side, giving 180x180.
  EXPECT_EQ(rig.formats.stillCalls.back().size, QSize(180, 180));  // a square work on 320 x 180, fit
}

TEST(DesktopWallpapers, APreRenderNoLongerUpcomingIsDropped) {
  DesktopRig rig;
  auto& c = rig.startWithTwo(A, MediaKind::generative);
  // Work 2 (generative) sorts first and is shown; work 1 is next: nothing pending.
  EXPECT_FALSE(c.upcoming(A));
  c.next(A);
  ASSERT_TRUE(rig.waitApplied(A));
  ASSERT_EQ(c.upcoming(A), "tezos:kt1desk:2");
  auto measured = [&] {
    return std::count(rig.formats.profileCalls.begin(), rig.formats.profileCalls.end(), "tezos:kt1desk:2");
  };
  const auto before = measured();
  // This next comes before the pre-render wait ends, so the pending pre-render's work is now the
  // one shown.
  c.next(A);  // takes the upcoming work before the wait ends
  ASSERT_TRUE(QTest::qWaitFor([&] { return measured() > before; }, 10'000));
  ASSERT_TRUE(rig.pastPrerenderWait());
  // Its own measuring only: the pre-render of a work already shown is dropped.
  EXPECT_EQ(measured(), before + 1);
  EXPECT_EQ(rig.current(A), "tezos:kt1desk:2");
}

TEST(DesktopWallpapers, ARefusedPictureLeavesTheAppliedOne) {
  DesktopRig rig;
  auto& c = rig.startWithTwo(A, MediaKind::image);
  const auto before = *c.applied(A);
  // The fake back end's next answer is this error text, so the following picture is refused.
  rig.wallpapers.next = QStringLiteral("no desktop");
  c.next(A);
  ASSERT_TRUE(rig.waitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.log.lines().size() == 1; }, 3000));
  EXPECT_EQ(rig.log.lines().front(), "wallpaper not applied (no desktop)");
  // The refused picture's file is removed and the applied record keeps the earlier file.
  EXPECT_EQ(*c.applied(A), before);
  EXPECT_EQ(rig.files(), std::vector<std::string>{before.file.filename().string()});
}

// Waits until the back end has answered everything asked of it before, and
// whatever those answers asked for in turn: its queue runs in order.
bool settle(WallpaperBackend& backend) {
  // Two rounds: the first fence read waits past everything already queued, and the second waits
  // past anything those answers queued.
  for (int round = 0; round < 2; ++round) {
    QObject box;
    bool answered = false;
    // A read with an empty key and workspace 0 is only a fence; these are the two {"", 0} entries
    // expected in the reads.
    backend.currentPicture({}, 0, &box, [&](std::optional<QString>) { answered = true; });
    if (!QTest::qWaitFor([&] { return answered; }, 3000)) return false;
  }
  return true;
}

// Shuffled among ten works whose stills can't be read and one that can, a
// display shows the good one and never keeps a broken one as its work; a
// still that could not be fetched is kept as before.
TEST(DesktopWallpapers, ABrokenStillIsPassedOverButAnUnfetchedOneIsKept) {
  DesktopRig rig;
  const QByteArray png = testsupport::FakeImageSource::png(QImage(64, 48, QImage::Format_RGB32));
  // Four kinds of unreadable data are given to the ten broken works in turn, by i % 4.
  const std::pair<QByteArray, std::string> rows[] = {
      {"not a picture at all", "image/png"},
      {png.left(png.size() / 2), "image/png"},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='0'", "image/svg+xml"},
      {QByteArray(300, '\x01'), "application/octet-stream"}};
  std::vector<Artwork> broken;
  for (int i = 0; i < 10; ++i) {
    broken.push_back(rig.addWork("b" + std::to_string(i)));
    const auto& [data, mime] = rows[i % std::size(rows)];
    rig.model->media().cache().store(data.toStdString(), *broken.back().imageURI, mime);
  }
  const Artwork good = rig.addWork("good", MediaKind::image, Qt::green);
  seedLibrary(*rig.model, [](LibraryState& s) { s.settings.rotationOrder = PlaybackOrder::shuffle; });
  rig.displays.set({makeDisplay(A, 1, true)});
  auto& c = rig.make();
  c.start();
  ASSERT_TRUE(rig.waitApplied(A));
  // Each of the first four broken works carries a different kind, so every kind is tried once.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    c.show(broken[i], A);
    ASSERT_TRUE(rig.waitApplied(A)) << i;
    ASSERT_TRUE(rig.waitIdle()) << i;
    // The good work is the only readable still, so passing over a broken one always ends on it.
    EXPECT_EQ(rig.current(A), good.id) << i;
    EXPECT_TRUE(near(centre(c.applied(A)->file), Qt::green)) << i;
  }

  const Artwork unfetched = rig.addWork("away");
  // The rig's gateway list is empty, so once the cache is cleared the image cannot be fetched,
  // which is a failure of a different kind from a broken still.
  rig.model->media().cache().clear();  // and nowhere to fetch it from
  const auto before = c.applied(A)->file;
  c.show(unfetched, A);
  ASSERT_TRUE(rig.waitIdle());
  EXPECT_EQ(rig.current(A), unfetched.id) << "a network failure keeps the work";
  EXPECT_EQ(c.applied(A)->file, before);
}

TEST(DesktopWallpapers, AnotherWorkspaceGetsTheAppliedPictureWhereItDoesNotShow) {
  DesktopRig rig;
  rig.addWork("1", MediaKind::image, Qt::red);
  rig.addWork("2", MediaKind::image, Qt::green);
  const Display a = makeDisplay(A, 1, true), b = makeDisplay(A12, 12, false, QRect(320, 0, 200, 200));
  rig.displays.set({a, b});
  auto& c = rig.make();
  c.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.applied(A) && c.applied(A12); }, 5000));
  ASSERT_TRUE(rig.waitIdle());
  const QString fileA = QString::fromStdString(c.applied(A)->file.string());
  const QString fileB = QString::fromStdString(c.applied(A12)->file.string());
  auto& backend = rig.wallpapers;
  // What A and A12 show on the next workspace (none: the read fails), the
  // keys set again.
  struct Row {
    const char* name;
    std::optional<QString> shownA, shownB;
    bool fileAGone;
    std::vector<QString> set;
  };
  // set lists the displays whose picture is expected to be set again for that row; an empty
  // optional makes the fake's read fail.
  const std::vector<Row> rows{
      {"both show theirs", fileA, fileB, false, {}},
      {"A shows another picture", "/elsewhere.jpg", fileB, false, {A}},
      {"A unknown, A12 another", std::nullopt, "/elsewhere.jpg", false, {A, A12}},
      {"A's file is gone", "/elsewhere.jpg", fileB, true, {}},
  };
  int workspace = 0;
  for (const auto& row : rows) {
    // The fake is reset each row, so shown pictures, reads and new requests from one row do not
    // carry into the next.
    backend.shown.clear();
    if (row.shownA) backend.shown[A] = *row.shownA;
    if (row.shownB) backend.shown[A12] = *row.shownB;
    if (row.fileAGone) std::filesystem::remove(c.applied(A)->file);
    const auto before = backend.requests.size();
    backend.reads.clear();
    rig.workspace.moveTo(++workspace);
    ASSERT_TRUE(settle(backend)) << row.name;
    std::vector<QString> set;
    for (auto i = before; i < backend.requests.size(); ++i) {
      const auto& r = backend.requests[i];
      set.push_back(r.display.key);
      const auto applied = *c.applied(r.display.key);
      // A re-set sends the display's applied file and, as fill, the colour in its applied options.
      EXPECT_EQ(r.file.toStdString(), applied.file.string()) << row.name;
      EXPECT_EQ(r.fill, QColor(applied.options)) << row.name;
    }
    EXPECT_EQ(set, row.set) << row.name;
    // A and A12 are each read once for the new workspace, followed by settle's two fence reads.
    EXPECT_EQ(backend.reads, (std::vector<std::pair<QString, int>>{{A, workspace}, {A12, workspace}, {"", 0}, {"", 0}}))
        << row.name;
  }

  // A12 is unplugged while it shows another picture: neither read nor set.
  backend.shown[A12] = "/elsewhere.jpg";
  // A12 is dropped from the displays before the move, so the workspace change neither reads nor
  // sets it.
  rig.displays.set({a});
  const auto before = backend.requests.size();
  backend.reads.clear();
  rig.workspace.moveTo(++workspace);
  ASSERT_TRUE(settle(backend));
  for (auto i = before; i < backend.requests.size(); ++i) EXPECT_NE(backend.requests[i].display.key, A12);
  for (const auto& read : backend.reads) EXPECT_NE(read.first, A12);
}

}  // namespace
}  // namespace tavolune
