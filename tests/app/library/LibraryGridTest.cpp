/*
 * Exercises the library grid end to end. It covers the column count from width and tile size, the
 * spring motion of tiles, cached and late stills, mouse and keyboard selection, the My Selection
 * toggle, accessible names and help, hiding with Delete, exhibition listings with repeated ids,
 * drops that reorder, window-wide shortcuts, the selection bar, the empty view and a reference
 * picture. Most tests fill the rig with numbered works and open the grid through GridRig. They
 * then act through clicks, keys or library edits and read back the window state, the model state
 * and the drawn geometry. Checks on motion wait until view().isMoving() turns false before
 * comparing where tiles rest.
 */
#include "app/library/LibraryGrid.hpp"

#include "app/components/ArtworkTile.hpp"
#include "app/inspector/LargePreview.hpp"
#include "app/library/EmptyLibraryView.hpp"
#include "app/library/LibraryDetailPage.hpp"
#include "app/library/LibraryEdits.hpp"
#include "app/library/LibraryTileDelegate.hpp"
#include "app/library/SelectionBar.hpp"
#include "app/model/AppModel.hpp"
#include "app/style/Motion.hpp"
#include "app/style/Theme.hpp"
#include "tests/app/library/GridRig.hpp"
#include "tests/app/render/TestImages.hpp"
#include "tests/support/fakes/FakeImageSource.hpp"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>

#include <cmath>
#include <limits>

namespace tavolune {
namespace {

using testsupport::hold;
using testsupport::numbered;

// The fixture adds nothing to GridRig, which supplies fill, openGrid, change, key, clickRow,
// centre, state, model, grid, view, shown and drops.
class LibraryGridTest : public testsupport::GridRig {};

// count(width, tileSize) gives the number of columns. A width of 1000 at tile size 170 gives 5.
// Each case here that leaves no room for a full tile, has an infinite width or has a negative tile
// size still yields one column.
TEST(LibraryGridColumns, CountFitsTilesAndGapsIntoTheWidth) {
  EXPECT_EQ(LibraryGrid::count(1000, 170), 5);
  EXPECT_EQ(LibraryGrid::count(300, 320), 1);
  EXPECT_EQ(LibraryGrid::count(20, 110), 1);
  EXPECT_EQ(LibraryGrid::count(std::numeric_limits<double>::infinity(), 170), 1);
  EXPECT_EQ(LibraryGrid::count(1000, -22), 1);
}

TEST_F(LibraryGridTest, ColumnsFollowTheWidthAfterItSettlesAndTheTileSizeAtOnce) {
  fill(30);
  auto window = openGrid();
  const int width = view().width();
  ASSERT_GT(width, 0);
  EXPECT_EQ(grid->columnCount(), LibraryGrid::count(width, 170));
  // The starting width must not already give 5 columns, or the resize to 1000 would emit no
  // columnCountChanged.
  ASSERT_NE(LibraryGrid::count(width, 170), 5);

  QSignalSpy columns(&view(), &LibraryGridView::columnCountChanged);
  QElapsedTimer clock;
  clock.start();
  // The window grows by 1000 minus the view's current width, so the view itself ends up exactly
  // 1000 wide.
  window->resize(window->width() + 1000 - width, window->height());
  QApplication::processEvents();
  // Only meaningful while the settling delay has not passed (a loaded
  // machine can take longer than that to deliver the resize).
  if (clock.elapsed() < LibraryGrid::reflowDelay.count()) {
    EXPECT_TRUE(columns.isEmpty()) << "no change while the width may still move";
  }
  // The signal may already have come while events were processed; otherwise wait for it.
  ASSERT_TRUE(!columns.isEmpty() || columns.wait(2000));
  EXPECT_EQ(columns.size(), 1);
  // A 1000-point grid area at tile size 170 holds 5 columns: the thin
  // scroll bar lies in the trailing margin, clear of the last column.
  ASSERT_EQ(view().width(), 1000);
  EXPECT_EQ(grid->columnCount(), 5);
  const QScrollBar& bar = *view().verticalScrollBar();
  const QRect barInView(bar.mapTo(&view(), QPoint(0, 0)), bar.size());
  // cellRect is in viewport coordinates. Shifting it by the viewport's position puts it in the
  // view's coordinates, the same space as the scroll bar rectangle above.
  const QRect lastColumn = view().cellRect(4).translated(view().viewport()->pos());
  EXPECT_TRUE(bar.isVisible());
  EXPECT_LT(lastColumn.right(), barInView.left());

  // The grid must be at rest before reading drawnRect, or "before" would be a point partway
  // through a motion.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  const QRectF before = view().drawnRect(7);
  window->setTileSize(320);
  EXPECT_EQ(grid->columnCount(), LibraryGrid::count(view().width(), 320));
  // Each tile moves from its old cell to its new one with the spring.
  EXPECT_TRUE(view().isMoving());
  EXPECT_EQ(view().drawnRect(7), before) << "starts where it was";
  // When this environment variable is set, four frames 60 ms apart are saved under that prefix.
  // When it is unset, the loop does nothing.
  const char* shots = std::getenv("TAVOLUNE_GRID_FRAMES");
  for (int frame = 0; shots && frame < 4; ++frame) {
    QTest::qWait(60);
    view().viewport()->grab().save(QString::fromLocal8Bit(shots) + QString::number(frame) + ".png");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  // At rest a tile is drawn exactly in its cell.
  EXPECT_EQ(view().drawnRect(7), QRectF(view().cellRect(7)));
}

TEST_F(LibraryGridTest, KeptCaptionsFollowTheLibrary) {
  fill(3);
  auto window = openGrid();
  auto* tiles = qobject_cast<LibraryTileDelegate*>(view().itemDelegate());
  ASSERT_NE(tiles, nullptr);
  const QRect cell = view().cellRect(0);
  // The delegate keeps caption data per tile. This reads what it holds now, so it can be compared
  // after the library edits.
  const QString before = tiles->dataFor(id(1), cell, 1).title;
  EXPECT_EQ(before, QString::fromStdString(model->state().artworks.at(id(1)).title));
  change([](LibraryState& s) {
    s.artworks.at(numbered(1).id).title = "Renamed";
    s.artworks.at(numbered(1).id).artist = "Someone";
  });
  const TileData after = tiles->dataFor(id(1), cell, 1);
  EXPECT_EQ(after.title, "Renamed");
  EXPECT_EQ(after.artist, "Someone");
  // Clearing the artist must empty the kept caption too, not leave the old name.
  change([](LibraryState& s) { s.artworks.at(numbered(1).id).artist.reset(); });
  EXPECT_EQ(tiles->dataFor(id(1), cell, 1).artist, QString());
}

TEST_F(LibraryGridTest, KeyboardScrollingEasesToTheCell) {
  fill(80);
  auto window = openGrid();
  // Rows are zero-based. The assertion makes sure the last cell starts below the viewport, so it
  // has to scroll.
  const int last = int(grid->items().size()) - 1;
  ASSERT_GT(view().cellRect(last).bottom(), view().viewport()->height());
  view().ensureVisible(last);
  // ensureVisible starts an eased scroll, so right after the call the scroll bar has not moved.
  EXPECT_EQ(view().verticalScrollBar()->value(), 0) << "eases there, not at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return view().viewport()->rect().contains(view().cellRect(last)); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
}

TEST_F(LibraryGridTest, AReflowMovesTheKeptTilesAndFadesTheRest) {
  fill(12);
  auto window = openGrid();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  view().repaint();
  const QRectF third = view().drawnRect(2);
  // The spring request is armed only for the next model reset, the hide below. Passing nullopt
  // afterwards disarms it, so the filter change later in this test must show without motion.
  view().moveOnNextReset(LibraryGridView::reflowSpring());
  // Hiding work 2 moves work 3 from row 2 to row 1.
  change([](LibraryState& s) { s.hiddenArtworks.insert(numbered(2).id); });
  view().moveOnNextReset(std::nullopt);
  ASSERT_EQ(grid->items()[1], id(3));
  EXPECT_TRUE(view().isMoving());
  EXPECT_EQ(view().drawnRect(1), third) << "the third work starts where it was, second now";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  EXPECT_EQ(view().drawnRect(1), QRectF(view().cellRect(1)));

  // Without the request a new filter's listing shows at once.
  LibraryFilter f = window->filter();
  f.search = "Work 1";
  window->setFilter(f);
  ASSERT_EQ(grid->items().front(), id(1));
  EXPECT_FALSE(view().isMoving());
}

TEST_F(LibraryGridTest, AStillThatArrivesLaterFadesInAndACachedOneShowsAtOnce) {
  fill(2);
  // Both works get an image URI so each tile asks the pipeline for a still.
  change([](LibraryState& s) {
    for (int n : {1, 2}) s.artworks.at(numbered(n).id).imageURI = "https://media.test/" + std::to_string(n) + ".png";
  });
  auto source = std::make_shared<testsupport::FakeImageSource>();
  ImagePipeline images(source);
  pipeline = &images;
  const QColor colour(30, 140, 90);
  const QImage still = testing::solid(400, 400, colour);
  // Work 1's still goes into the memory cache under the key the tile looks up, so no fetch is
  // needed.
  images.memory().insert(ImagePipeline::cacheKey(model->state().artworks.at(id(1)), ArtworkTile::maxPixel), still,
                         still.sizeInBytes());
  source->serve("https://media.test/2.png", still);
  // Work 2 is served but held back, so its still arrives only on release, after the first frames.
  source->hold("https://media.test/2.png");
  auto window = openGrid();
  auto stillShown = [&](int row) {
    // The sample point lies half a cell width in from the cell's top-left corner on both axes.
    const QPoint centre = view().cellRect(row).topLeft() + QPoint(view().cellWidth() / 2, view().cellWidth() / 2);
    return testing::colorNear(view().viewport()->grab().toImage(), centre.x(), centre.y(), colour, 8);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  EXPECT_TRUE(stillShown(0)) << "cached: in the first frame, no entrance";
  EXPECT_FALSE(stillShown(1));

  QSignalSpy arrived(&grid->loader(), &ThumbnailLoader::thumbnailChanged);
  source->release("https://media.test/2.png");
  ASSERT_TRUE(arrived.wait(5000));
  EXPECT_TRUE(view().isMoving());
  EXPECT_FALSE(stillShown(1)) << "it fades in";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  EXPECT_TRUE(stillShown(1));
  grid = nullptr;
  window.reset();  // before the pipeline it draws from
}

TEST_F(LibraryGridTest, ClicksWithModifiersOnCellCentres) {
  fill(12);
  auto window = openGrid();
  // clickRow takes zero-based rows while ids are one-based: row 2 is work 3.
  clickRow(2);
  EXPECT_EQ(state.selection(), selected({3}));
  EXPECT_EQ(state.focused(), id(3));
  EXPECT_TRUE(view().hasFocus());

  clickRow(5, Qt::ControlModifier);  // adds and focuses
  EXPECT_EQ(state.selection(), selected({3, 6}));
  EXPECT_EQ(state.focused(), id(6));
  clickRow(2, Qt::ControlModifier);  // removes, focus stays
  EXPECT_EQ(state.selection(), selected({6}));
  EXPECT_EQ(state.focused(), id(6));

  clickRow(0);
  clickRow(2, Qt::ControlModifier);
  clickRow(6, Qt::ShiftModifier);  // 3...7 join what was selected; 3 stays the anchor
  EXPECT_EQ(state.selection(), selected({1, 3, 4, 5, 6, 7}));
  EXPECT_EQ(state.focused(), id(3));
  // From anchor 3 back to work 1, works 1 to 3 join the earlier selection. Work 2 is added, giving
  // 1 to 7.
  clickRow(0, Qt::ShiftModifier);  // backwards from the anchor
  EXPECT_EQ(state.selection(), selected({1, 2, 3, 4, 5, 6, 7}));

  // With no focused work there is no anchor for Shift.
  state.setFocused({});
  clickRow(4, Qt::ShiftModifier);  // no anchor: a plain click
  EXPECT_EQ(state.selection(), selected({5}));
  EXPECT_EQ(state.focused(), id(5));

  // A double click selects work 2 and shows it, and the rig records it in shown.
  QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, centre(1));
  EXPECT_EQ(state.selection(), selected({2}));
  EXPECT_EQ(shown, std::vector<std::string>{id(2)});

  // Between two cells nothing is hit.
  const QPoint gap(view().cellRect(0).right() + LibraryGridView::columnSpacing / 2, centre(0).y());
  EXPECT_EQ(view().rowAt(gap), -1);
}

TEST_F(LibraryGridTest, TheTileToggleChangesMySelectionOnly) {
  fill(3);
  auto window = openGrid();
  // The first selection slides the inspector open, and the columns follow
  // the narrower grid once its width has settled: at rest, the tiles stand
  // where the final width puts them.
  auto rest = [&] {
    return QTest::qWaitFor(
        [&] {
          return !window->detailPage()->inspectorOpening().isMoving() && !view().isMoving() &&
                 view().columnCount() == LibraryGrid::count(view().width(), window->tileSize());
        },
        10'000);
  };
  // The toggle is hit at togglePadding plus 9 points from the second cell's top-left corner, on
  // both axes.
  auto toggle = [&] {
    return view().cellRect(1).topLeft() +
           QPoint(int(ArtworkTile::togglePadding + 9), int(ArtworkTile::togglePadding + 9));
  };
  ASSERT_TRUE(rest());
  clickRow(0);
  QTest::mouseMove(view().viewport(), centre(1));
  ASSERT_TRUE(rest());
  const int calls = libraryChangedCalls();
  // dataChanged on the view's model marks the tile's repaint after the toggle.
  QSignalSpy repainted(view().model(), &QAbstractItemModel::dataChanged);
  QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, toggle());
  EXPECT_TRUE(model->state().onDesktop.contains(id(2)));
  EXPECT_EQ(model->state().onDesktop.size(), 1u);
  EXPECT_EQ(state.selection(), selected({1})) << "the grid's selection is untouched";
  // One click stores one library change.
  EXPECT_EQ(libraryChangedCalls(), calls + 1);

  // The plus gives way to the check in the accent, and then nothing runs;
  // where motion is reduced the plus is back at once. Read off the tile at
  // rest, away from the pointer.
  QTest::mouseMove(view().viewport(), QPoint(4, 4));
  auto accentShown = [&] {
    const QPoint onDisc = view().drawnRect(1).topLeft().toPoint() + QPoint(12, 12);  // off the glyph
    return testing::colorNear(view().viewport()->grab().toImage(), onDisc.x(), onDisc.y(), Theme::accent(view().palette()), 16);
  };
  ASSERT_TRUE(!repainted.isEmpty() || repainted.wait(2000));
  // On the first repaint after the click, the new glyph is still on its way in, so the accent is
  // not yet at the sample point.
  EXPECT_FALSE(accentShown()) << "replaced, not swapped";
  ASSERT_TRUE(rest());
  EXPECT_TRUE(accentShown());
  // Reduced motion is a shared preference. With it on, toggling work 2 out shows the plus at once,
  // with no motion.
  MotionPreferences::shared().setReduced(true);
  repainted.clear();
  LibraryEdits::toggleMySelection(*model, {id(2)});
  ASSERT_TRUE(!repainted.isEmpty() || repainted.wait(2000));
  EXPECT_FALSE(view().isMoving());
  EXPECT_FALSE(accentShown());
  // Restored so later tests see motion again.
  MotionPreferences::shared().setReduced(false);

  // A button: a double click on it presses it twice, and no rule of the
  // tile runs (nothing selected, nothing shown).
  QTest::mouseMove(view().viewport(), toggle());
  ASSERT_TRUE(rest());
  QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, toggle());
  EXPECT_TRUE(model->state().onDesktop.contains(id(2)));
  QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, toggle());
  QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, toggle());
  // The explicit release ends the double click's second press. The single click put the work in,
  // and this second press takes it out.
  EXPECT_FALSE(model->state().onDesktop.contains(id(2))) << "the second press takes it out again";
  EXPECT_EQ(state.selection(), selected({1}));
  EXPECT_TRUE(shown.empty());
}

// Every key of the grid, each from a prepared selection and focus.
TEST_F(LibraryGridTest, TilesNameTheirWorksAndTheToggleHasItsHelp) {
  // Work 2 gets an artist and is put on the desktop, so the two tiles differ in accessible name
  // and toggle help.
  fill(2);
  change([](LibraryState& s) {
    s.artworks.at(numbered(2).id).artist = "Ada Example";
    s.onDesktop.insert(numbered(2).id);
  });
  auto window = openGrid();
  const auto& items = grid->items();
  // Positions are looked up rather than assumed, since the listing order decides each tile's row.
  const int one = int(std::find(items.begin(), items.end(), id(1)) - items.begin());
  const int two = int(std::find(items.begin(), items.end(), id(2)) - items.begin());
  ASSERT_EQ(items.size(), 2u);
  const QAbstractItemModel& rows = *view().model();
  // A tile's tooltip role follows whether its work is in onDesktop.
  EXPECT_EQ(rows.data(rows.index(one, 0), Qt::ToolTipRole).toString(), "Add to My Selection");
  EXPECT_EQ(rows.data(rows.index(two, 0), Qt::ToolTipRole).toString(), "Remove from My Selection");

  // What a screen reader reads for each tile.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), 2);
  // The accessible name joins title, artist when present, and kind.
  EXPECT_EQ(list->child(one)->text(QAccessible::Name), "Work 1, image");
  EXPECT_EQ(list->child(two)->text(QAccessible::Name), "Work 2, Ada Example, image");
  EXPECT_EQ(list->indexOfChild(list->child(two)), two);
  EXPECT_EQ(list->child(two)->parent(), list);
  EXPECT_EQ(list->childAt(list->child(two)->rect().center().x(), list->child(two)->rect().center().y()),
            list->child(two));

  // The help shows over the toggle, not elsewhere on the tile.
  const auto helpAt = [&](QPoint at) {
    QHelpEvent help(QEvent::ToolTip, at, view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(view().viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const QPoint toggle = view().cellRect(two).topLeft() + QPoint(int(ArtworkTile::togglePadding + 9),
                                                                int(ArtworkTile::togglePadding + 9));
  EXPECT_EQ(helpAt(centre(two)), QString());
  EXPECT_EQ(helpAt(toggle), "Remove from My Selection");
  // Asking for help at the centre, off the toggle, must hide the tip shown by the previous call.
  helpAt(centre(two));
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000)) << "gone off the toggle";
}

TEST_F(LibraryGridTest, KeysAsOneTable) {
  fill(12);
  // With work 12 hidden, the grid lists works 1 to 11.
  change([](LibraryState& s) { s.hiddenArtworks.insert(numbered(12).id); });
  auto window = openGrid();
  // Between 2 and 10 columns, Down from work 1 stays inside the 11 works, and the row above the
  // last has a work with nothing directly below it.
  const int columns = grid->columnCount();
  ASSERT_GE(columns, 2);
  ASSERT_LT(columns, 11);

  struct Case {
    const char* name;
    std::optional<int> focus;
    std::vector<int> selection;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool handled;
    std::optional<std::vector<int>> wantSelection;  // unchanged when absent
    // Absent means the focus is not checked. A present nullopt means no focus is expected.
    std::optional<std::optional<int>> wantFocus;
  };
  using V = std::vector<int>;
  // Example for "Down with nothing below": with 4 columns the focus is work 8. Work 12 is hidden,
  // so Down lands on the last work, 11.
  const std::vector<Case> cases = {
      {"Right without focus", {}, {}, Qt::Key_Right, {}, {}, true, V{1}, 1},
      {"Left without focus", {}, {}, Qt::Key_Left, {}, {}, true, V{1}, 1},
      {"Up without focus", {}, {}, Qt::Key_Up, {}, {}, true, V{1}, 1},
      {"Down without focus", {}, {}, Qt::Key_Down, {}, {}, true, V{columns}, columns},
      {"Left on the first", 1, {1}, Qt::Key_Left, {}, {}, true, V{1}, 1},
      {"Right on the last", 11, {11, 3}, Qt::Key_Right, {}, {}, true, V{11}, 11},
      {"Right", 4, {4}, Qt::Key_Right, {}, {}, true, V{5}, 5},
      {"Shift+Right acts as Right", 4, {4}, Qt::Key_Right, Qt::ShiftModifier, {}, true, V{5}, 5},
      {"Up from the first row", 2, {2}, Qt::Key_Up, {}, {}, true, V{1}, 1},
      {"Down", 1, {1}, Qt::Key_Down, {}, {}, true, V{1 + columns}, 1 + columns},
      {"Down with nothing below", 11 - columns + 1, {}, Qt::Key_Down, {}, {}, true, V{11}, 11},
      {"Space without focus", {}, {}, Qt::Key_Space, {}, " ", true, V{1}, 1},
      {"Return without focus", {}, {}, Qt::Key_Return, {}, {}, false, {}, {}},
      {"Delete without selection", 3, {}, Qt::Key_Delete, {}, {}, false, {}, {}},
      {"s without selection", 3, {}, Qt::Key_S, {}, "s", false, {}, {}},
      {"Shift+S", 3, {3}, Qt::Key_S, Qt::ShiftModifier, "S", false, {}, {}},
      {"Ctrl+S", 3, {3}, Qt::Key_S, Qt::ControlModifier, "\x13", false, {}, {}},
      {"Alt+S", 3, {3}, Qt::Key_S, Qt::AltModifier, "s", false, {}, {}},
      {"Ctrl+A keeps the focus", 3, {3}, Qt::Key_A, Qt::ControlModifier, "\x01", true,
       V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3},
      {"Escape clears", 3, {3, 4}, Qt::Key_Escape, {}, {}, true, V{}, std::optional<int>{}},
      {"another key", 3, {3}, Qt::Key_X, {}, "x", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdSet sel;
    for (int n : c.selection) sel.insert(id(n));
    state.setSelection(sel);
    // Each case starts from its own selection and focus, set before the key is sent.
    state.setFocused(c.focus ? std::optional<std::string>(id(*c.focus)) : std::nullopt);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
    EXPECT_EQ(grid->handleKey(&press), c.handled);
    // When no selection is expected, the one set for the case must be unchanged.
    IdSet wantSel = sel;
    if (c.wantSelection) {
      wantSel = {};
      for (int n : *c.wantSelection) wantSel.insert(id(n));
    }
    EXPECT_EQ(state.selection(), wantSel);
    if (c.wantFocus) {
      EXPECT_EQ(state.focused(), *c.wantFocus ? std::optional<std::string>(id(**c.wantFocus)) : std::nullopt);
    }
  }
  // No case in the table showed a work or changed what is on the desktop.
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(model->state().onDesktop.empty());

  // Space with a focus opens the preview; then every key is the preview's.
  state.setFocused(id(4));
  key(Qt::Key_Space, {}, " ");
  EXPECT_EQ(state.bigPreview(), id(4));
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, {});
  // While the preview is open the grid declines every key and leaves it to the preview.
  EXPECT_FALSE(grid->handleKey(&right));
  state.setBigPreview({});

  // Return shows the focused work; a focus the library lost is ignored.
  key(Qt::Key_Return);
  EXPECT_EQ(shown, std::vector<std::string>{id(4)});
  // This id is not among the library's works.
  state.setFocused("ethereum:0xgone:1");
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, {});
  EXPECT_FALSE(grid->handleKey(&ret));

  // "s" adds a partly included selection, then removes it; held keys move once.
  change([](LibraryState& s) { s.onDesktop.insert(numbered(2).id); });
  state.setSelection(selected({2, 3}));
  key(Qt::Key_S, {}, "s");
  EXPECT_EQ(asIds(model->state().onDesktop), selected({2, 3}));
  key(Qt::Key_S, {}, "s");
  EXPECT_TRUE(model->state().onDesktop.empty());
  state.setFocused(id(1));
  // The last argument marks an auto-repeated press, which the grid does not act on, so the focus
  // stays on work 1.
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Right, {}, QString(), true);
  QApplication::sendEvent(&view(), &held);
  EXPECT_EQ(state.focused(), id(1));
}

TEST_F(LibraryGridTest, DeleteHidesAndUnhidesTheSelection) {
  fill(6);
  auto window = openGrid();
  // A visible selection: hidden, and the next work takes the selection.
  state.setSelection(selected({2}));
  state.setFocused(id(2));
  key(Qt::Key_Delete);
  EXPECT_TRUE(model->state().hiddenArtworks.contains(id(2)));
  // The work listed after the hidden one takes both selection and focus.
  EXPECT_EQ(state.selection(), selected({3}));
  EXPECT_EQ(state.focused(), id(3));
  EXPECT_EQ(grid->items().size(), 5u);

  // The last listed work: nothing follows.
  state.setSelection(selected({6}));
  state.setFocused(id(6));
  // Backspace acts as Delete.
  key(Qt::Key_Backspace);
  EXPECT_TRUE(state.selection().empty());
  EXPECT_FALSE(state.focused().has_value());

  // In the hidden works every selected work is hidden: unhidden, cleared.
  this->state.setSidebar(SidebarItem::hidden());
  ASSERT_EQ(grid->items().size(), 2u);
  state.setSelection(selected({2, 6}));
  state.setFocused(id(2));
  key(Qt::Key_Delete);
  EXPECT_TRUE(model->state().hiddenArtworks.empty());
  EXPECT_TRUE(state.selection().empty());

  // A mixed selection is hidden.
  change([](LibraryState& s) { s.hiddenArtworks.insert(numbered(1).id); });
  this->state.setSidebar(SidebarItem::all());
  state.setSelection(selected({1, 4}));
  // Work 1 is hidden and work 4 is visible. Delete on this mixed selection hides both rather than
  // unhiding.
  ASSERT_TRUE(grid->handleKey(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier).get()));
  EXPECT_TRUE(model->state().hiddenArtworks.contains(id(1)));
  EXPECT_TRUE(model->state().hiddenArtworks.contains(id(4)));
}

TEST_F(LibraryGridTest, DeleteGoesOnWithTheWorkAfterTheFocusedOneAsListedBefore) {
  fill(8);
  auto window = openGrid();
  clickRow(1);
  // Works 2 to 5 become the selection, and work 2 stays the anchor and focus.
  clickRow(4, Qt::ShiftModifier);  // works 2...5, anchored on 2
  key(Qt::Key_Delete);
  EXPECT_EQ(asIds(model->state().hiddenArtworks), selected({2, 3, 4, 5}));
  EXPECT_EQ(state.selection(), selected({3})) << "the item after the focused one, hidden with it or not";
  EXPECT_EQ(state.focused(), id(3));

  // Anchored on the last work of the list: nothing follows.
  ASSERT_EQ(grid->items(), (std::vector<std::string>{id(1), id(6), id(7), id(8)}));
  clickRow(3);
  clickRow(2, Qt::ShiftModifier);
  key(Qt::Key_Delete);
  EXPECT_TRUE(state.selection().empty());
  EXPECT_FALSE(state.focused().has_value());
}

TEST_F(LibraryGridTest, HidingActsOnlyOnWorksTheLibraryHolds) {
  fill(3);
  auto window = openGrid();
  // An id the library no longer holds, while it is still in the selection.
  const std::string gone = "ethereum:0xc0ffee:99";  // removed by a sync
  state.setSelection({gone, id(1)});
  state.setFocused(id(1));
  key(Qt::Key_Delete);
  EXPECT_EQ(asIds(model->state().hiddenArtworks), selected({1}));

  // Only the lost work selected: nothing is stored, the selection ends.
  const int calls = libraryChangedCalls();
  state.setSelection({gone});
  key(Qt::Key_Delete);
  EXPECT_FALSE(model->state().hiddenArtworks.contains(gone));
  EXPECT_TRUE(state.selection().empty());
  // With nothing to hide, no library change is stored.
  EXPECT_EQ(libraryChangedCalls(), calls);

  // A lost work beside a hidden one counts as visible: Delete hides.
  state.setSelection({gone, id(1)});
  key(Qt::Key_Delete);
  EXPECT_EQ(asIds(model->state().hiddenArtworks), selected({1}));

  // The bar's button as well.
  state.setSelection({gone, id(2)});
  grid->selectionBar().hideButton().click();
  // The selection bar's hide button applies the same rule as Delete.
  EXPECT_EQ(asIds(model->state().hiddenArtworks), selected({1, 2}));
}

TEST_F(LibraryGridTest, RepeatedIdsAreListedOnceAndTheArrowsGoOn) {
  fill(4);
  const Uuid e = Uuid::random();
  change([e](LibraryState& s) {
    // Work 2 and work 1 each appear twice in the exhibition's order.
    s.exhibitions.push_back(
        Exhibition{e, "Twice", {numbered(2).id, numbered(1).id, numbered(2).id, numbered(3).id, numbered(1).id}});
  });
  auto window = openGrid();
  // Fatal mode stops the test on the first inconsistency the model reports while the listing
  // switches.
  QAbstractItemModelTester tester(view().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  state.setSidebar(SidebarItem::exhibition(e));
  EXPECT_EQ(view().model()->rowCount(), 3);
  // Only the first occurrence of each id is kept: 2, 1, 3.
  EXPECT_EQ(grid->items(), (std::vector<std::string>{id(2), id(1), id(3)}));
  EXPECT_EQ(state.listed(), grid->items());
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  // Right without focus lands on work 2. Two more Rights reach work 1 and then work 3.
  key(Qt::Key_Right);
  EXPECT_EQ(state.focused(), id(3));
  key(Qt::Key_Left);
  EXPECT_EQ(state.focused(), id(1));
}

TEST_F(LibraryGridTest, OnlyTilesOfAnExhibitionTakeDropsAndTheReorderReflows) {
  fill(3);
  const Uuid e = Uuid::random();
  change([e](LibraryState& s) { s.exhibitions.push_back(Exhibition{e, "E", {numbered(1).id, numbered(2).id}}); });
  auto window = openGrid();
  QMimeData text;
  text.setText(QString::fromStdString(id(2)));
  const auto ours = ArtworkDrag::encode({id(2)});
  // Entered, moved to the point and dropped there, as a drag goes.
  auto dropAt = [&](const QPoint& at, const QMimeData& mime) {
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view().viewport(), &enter);
    // A drag the viewport does not accept on entry goes no further.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view().viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view().viewport(), &drop);
    EXPECT_EQ(move.isAccepted(), drop.isAccepted()) << "the cursor told the truth";
    return drop.isAccepted();
  };
  // The default sidebar is the collection, not an exhibition.
  EXPECT_FALSE(dropAt(centre(0), *ours)) << "the collection takes no drops";
  state.setSidebar(SidebarItem::exhibition(e));
  ASSERT_GE(view().columnCount(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  const QRect first = view().cellRect(0);
  const int pitchX = view().cellRect(1).x() - first.x();
  const int columns = view().columnCount();
  // Cell index 2 sits in column 2 % columns and row 2 / columns. With two listed works, that cell
  // is empty.
  const QPoint pastTheLast = first.center() + QPoint(2 % columns * pitchX, 2 / columns * (first.height() + LibraryGridView::rowSpacing));
  const struct {
    const char* name;
    QPoint at;
    const QMimeData& mime;
    bool taken;
  } rows[] = {
      {"text from elsewhere", centre(0), text, false},
      {"a gap between tiles", QPoint(first.right() + LibraryGridView::columnSpacing / 2, first.center().y()), *ours, false},
      {"past the last tile", pastTheLast, *ours, false},
      {"a tile", centre(0), *ours, true},
  };
  for (const auto& row : rows) {
    drops.clear();
    EXPECT_EQ(dropAt(row.at, row.mime), row.taken) << row.name;
    EXPECT_EQ(drops.size(), row.taken ? 1u : 0u) << row.name;
  }
  ASSERT_EQ(drops.size(), 1u);
  // Each recorded drop holds the exhibition, the dragged ids and the work dropped onto.
  EXPECT_EQ(std::get<0>(drops[0]), e);
  EXPECT_EQ(std::get<1>(drops[0]), std::vector<std::string>{id(2)});
  EXPECT_EQ(std::get<2>(drops[0]), id(1));

  // The model reports the reorder after the drop's turn: the tiles then
  // move to their new cells with the spring, from where they were.
  const QRectF secondWas = view().drawnRect(1);
  // Only when the pending change is delivered does the grid relist and start the motion armed by
  // the drop.
  deliverChanges(*model);
  ASSERT_EQ(grid->items(), (std::vector<std::string>{id(2), id(1)}));
  EXPECT_TRUE(view().isMoving());
  EXPECT_EQ(view().drawnRect(0), secondWas) << "work 2 starts where it was";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  // A reorder made elsewhere shows at once: the drop's request is spent.
  model->editExhibitions(AppModel::ExhibitionEdit::move({id(1)}, e, id(2)));
  deliverChanges(*model);
  ASSERT_EQ(grid->items(), (std::vector<std::string>{id(1), id(2)}));
  EXPECT_FALSE(view().isMoving());
  // A report of something else that comes first leaves the request to the
  // reorder's own.
  ASSERT_TRUE(dropAt(centre(0), *ours));
  LibraryChange settings;
  settings.settings = true;
  // The settings-only change arrives before the reorder. The drop's armed motion must wait for the
  // reorder's own change.
  emit model->libraryChanged(settings);
  deliverChanges(*model);
  ASSERT_EQ(grid->items(), (std::vector<std::string>{id(2), id(1)}));
  EXPECT_TRUE(view().isMoving()) << "the reorder after another report";
}

// Keys as the window gets them, shortcuts included: the preview's beat the
// window's while it shows, and Select All works window-wide but in a field.
TEST_F(LibraryGridTest, WindowKeysGoToThePreviewFirstAndSelectAllIsWindowWide) {
  fill(4);
  LibraryWindow::Hosted hosted;
  // Builds the large preview the window hosts when Space opens it.
  hosted.largePreview = [this](LibraryWindow& w, const Artwork& a) -> QWidget* {
    return new LargePreview({*model, {model->media().images(), *QThreadPool::globalInstance(), {}}, {}},
                            w.windowState(), a);
  };
  auto window = openGrid(std::move(hosted));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  const auto press = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
  };

  clickRow(0);
  press(Qt::Key_Space);
  ASSERT_EQ(state.bigPreview(), id(1));
  ASSERT_TRUE(window->largePreview());
  // With Ctrl held the press's text is a control character: the key decides.
  QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
  // Sent straight to the preview widget, so its own handler, not the window, acts on Ctrl+S.
  QApplication::sendEvent(window->largePreview(), &ctrlS);
  EXPECT_TRUE(model->state().onDesktop.contains(id(1))) << "Ctrl+S in the preview";
  press(Qt::Key_Escape);
  EXPECT_FALSE(state.bigPreview()) << "one Escape closes the preview";
  EXPECT_EQ(state.selection(), selected({1})) << "and leaves the selection";
  EXPECT_FALSE(grid->selectionBar().clearButton().isDown());

  // Focus away from the grid (a click in the sidebar): Ctrl+A still selects all.
  view().clearFocus();
  ASSERT_NE(QApplication::focusWidget(), &view());
  press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(state.selection(), selected({1, 2, 3, 4}));
  // Select All keeps the focus on the work that had it.
  EXPECT_EQ(state.focused(), id(1));

  // In the search field Ctrl+A selects the field's text.
  QLineEdit& search = window->detailPage()->searchField();
  search.setFocus();
  search.setText(QStringLiteral("Work"));
  state.setSelection({});
  press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(state.selection().empty());
  EXPECT_EQ(search.selectedText(), QStringLiteral("Work"));
}

TEST_F(LibraryGridTest, TheBarComesWithASelectionAndTheEmptyViewWithNoWorks) {
  auto window = openGrid();
  EXPECT_TRUE(grid->showsEmptyView());
  // With no works at all the empty view shows the no-wallet situation.
  EXPECT_EQ(grid->emptyView().current(), EmptyLibraryView::Situation::noWallet);
  fill(2);
  EXPECT_FALSE(grid->showsEmptyView());
  EXPECT_TRUE(grid->selectionBar().isHidden());
  clickRow(0);
  EXPECT_FALSE(grid->selectionBar().isHidden());
  EXPECT_FALSE(grid->findChildren<ScaleFadeEffect*>().isEmpty()) << "the bar slides up fading in";
  // The margin is read while the bar's slide is still running.
  EXPECT_LT(view().bottomMarginNow(), LibraryGridView::bottomMarginWithBar) << "the padding grows with it";
  const char* shots = std::getenv("TAVOLUNE_BAR_FRAMES");
  for (int frame = 0; shots && frame < 4; ++frame) {
    grid->grab().save(QString::fromLocal8Bit(shots) + QString::number(frame) + ".png");
    QTest::qWait(70);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  EXPECT_EQ(view().bottomMarginNow(), LibraryGridView::bottomMarginWithBar);
  EXPECT_GT(view().contentHeight(), 0);
  // Escape is the bar's clear button, which clicks a moment later.
  QSignalSpy cleared(&state, &LibraryWindowState::selectionChanged);
  key(Qt::Key_Escape);
  ASSERT_TRUE(cleared.wait(2000));
  EXPECT_TRUE(state.selection().empty());
  // The bar itself is hidden at once; the motion that follows is its copy sliding away and the
  // margin shrinking.
  EXPECT_TRUE(grid->selectionBar().isHidden()) << "a copy of it slides away";
  EXPECT_TRUE(view().isMoving());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  EXPECT_EQ(view().bottomMarginNow(), LibraryGridView::bottomMargin);

  LibraryFilter f = window->filter();
  f.search = "nothing like it";
  window->setFilter(f);
  EXPECT_TRUE(grid->showsEmptyView());
  EXPECT_EQ(grid->emptyView().current(), EmptyLibraryView::Situation::noResults);
  // With works present but none matching, the empty view's title quotes the search text.
  EXPECT_EQ(grid->emptyView().title(), QStringLiteral("No Results for \u201Cnothing like it\u201D"));
}

}  // namespace
}  // namespace tavolune

namespace tavolune {
namespace {

TEST_F(LibraryGridTest, MatchesAReferencePicture) {
  fill(7);
  change([](LibraryState& s) {
    s.onDesktop.insert(numbered(3).id);
    s.artworks.at(numbered(5).id).artist = "Ada Example";
  });
  // Stills already decoded: the first frame shows them.
  for (int n = 1; n <= 6; ++n) {
    const Artwork& a = model->state().artworks.at(id(n));
    const QImage still = testing::solid(n % 2 ? 520 : 360, n % 3 ? 360 : 520, QColor::fromHsv(n * 50, 150, 210));
    model->media().images().memory().insert(ImagePipeline::cacheKey(a, ArtworkTile::maxPixel), still,
                                            still.sizeInBytes());
  }
  auto window = openGrid();
  window->resize(1000, 640);
  QSignalSpy columns(&view(), &LibraryGridView::columnCountChanged);
  // The resize changes the column count; waiting for it ensures the frame shows the settled
  // layout.
  ASSERT_TRUE(columns.wait(2000));
  state.setSelection(selected({2}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().isMoving(); }, 5000));
  const QImage frame = view().viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The frame is compared against the "library-grid" reference with the given tolerances.
  testing::expectReference(frame, "library-grid", 8, 60);
}

}  // namespace
}  // namespace tavolune
