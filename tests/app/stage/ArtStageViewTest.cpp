// The stage without live content: placements, layout, stills and the
// operations that must do nothing in the wrong state.
#include "app/render/FrameRenderer.hpp"
#include "app/render/WallpaperComposer.hpp"
#include "app/stage/ArtRuntime.hpp"
#include "app/stage/ArtStageView.hpp"
#include "app/stage/DrawVerdict.hpp"
#include "app/stage/NetworkRules.hpp"
#include "tests/app/stage/StageFixture.hpp"

#include <QNetworkProxy>
#include <QPainter>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace tavolune {
namespace {

using testsupport::StageMedia;
using Kind = ArtStageView::Status::Kind;

// Tests the art stage view and its helpers through their public results. ArtStageView layouts are
// compared with the rectangles WallpaperComposer and FrameRenderer compute, turned from y-up into
// Qt's y-down coordinates by this helper. Stills, aspects and loads that fail at once are traced
// through the view's status, its change callback and its signal. DrawVerdict is fed parsed
// reports, painted shots and elapsed times to see when it waits, plays or fails. ArtRuntime's seal
// is checked for the Chromium switches it keeps, strips and appends, and for the fault it records,
// while NetworkRules is checked one URL at a time.
QRectF expectedQt(const Rect& r, double height) { return r.toQt(height); }

// An 800 by 500 view: each placement's art rectangle must equal what the matching renderer
// computes for the same bounds, flipped with a height of 500.
TEST(ArtStageViewLayout, PlacementsAgainstTheRenderers) {
  StageMedia media;
  ArtStageView view(media.fetcher);
  view.resize(800, 500);

  // A ratio of 2.0 with a passe-partout uses only the composer's rectangle, so no surround is
  // shown.
  view.apply(Placement::framed(2.0, Framing::passePartout));
  EXPECT_EQ(view.artRect(), expectedQt(WallpaperComposer::artRect(2.0, {0, 0, 800, 500}, Framing::passePartout), 500));
  EXPECT_FALSE(view.surroundVisible());

  // Hung in a frame: the art rectangle of the frame's layout, turned y-down.
  view.apply(Placement::inFrame(FrameStyle::naturalOak, 0.5));
  // The frame layout is computed in y-up coordinates over the same bounds the view was given.
  const auto layout = FrameRenderer::layout(FrameStyle::naturalOak, 0.5, {0, 0, 800, 500});
  EXPECT_EQ(view.artRect(), expectedQt(layout.art, 500));
  EXPECT_TRUE(view.surroundVisible());
  EXPECT_EQ(view.surroundKey(), "naturalOak|0.5|800x500|2");  // in no window: scale 2
  // Scale 2 doubles both sides of the surround bitmap, so 800x500 becomes 1600x1000.
  EXPECT_EQ(view.surroundImage().size(), QSize(1600, 1000));
  // The ratio given with the frame becomes the view's aspect.
  EXPECT_DOUBLE_EQ(view.aspect(), 0.5);

  view.apply(Placement::inFrame(FrameStyle::galleryWhite, std::nullopt));
  // A missing ratio is written into the key as 0.
  EXPECT_EQ(view.surroundKey(), "galleryWhite|0|800x500|2");
  EXPECT_DOUBLE_EQ(view.aspect(), 0.5);  // no ratio: the aspect stays

  // Full bleed takes the whole view and hides the surround.
  view.apply(Placement::fullBleed());
  EXPECT_EQ(view.artRect(), QRectF(0, 0, 800, 500));
  EXPECT_FALSE(view.surroundVisible());
  EXPECT_TRUE(view.fullBleed());
}

// A tall 600 by 1000 view, where a layout that is not centred vertically shows whether the flip
// was applied.
TEST(ArtStageViewLayout, AsymmetricLayoutIsFlipped) {
  // A rectangle low in y-up coordinates sits low on screen too.
  StageMedia media;
  ArtStageView view(media.fetcher);
  view.resize(600, 1000);
  view.apply(Placement::inFrame(FrameStyle::museumLight, 1.0));
  const auto art = FrameRenderer::layout(FrameStyle::museumLight, 1.0, {0, 0, 600, 1000}).art;
  // With a height of 1000, the bottom on screen comes from minY and the top from maxY: a y-up minY
  // of 100 maps to 900.
  EXPECT_DOUBLE_EQ(view.artRect().bottom(), 1000 - art.minY());
  EXPECT_DOUBLE_EQ(view.artRect().top(), 1000 - art.maxY());
}

TEST(ArtStageViewLayout, ZeroWidthDrawsNoSurroundUntilItGrows) {
  StageMedia media;
  ArtStageView view(media.fetcher);
  // With zero width no key is formed and no bitmap is drawn.
  view.resize(0, 300);
  view.apply(Placement::inFrame(FrameStyle::blackFloat, 1.5));
  EXPECT_TRUE(view.surroundKey().isEmpty());
  EXPECT_TRUE(view.surroundImage().isNull());
  view.resize(300, 300);
  view.relayout();  // a hidden widget gets its resize event only when shown
  EXPECT_EQ(view.surroundKey(), "blackFloat|1.5|300x300|2");
  const QImage drawn = view.surroundImage();
  view.relayout();  // same key: the bitmap is kept, not redrawn
  // An equal cacheKey shows that the same image data was kept.
  EXPECT_EQ(view.surroundImage().cacheKey(), drawn.cacheKey());
}

TEST(ArtStageViewStill, StillsAspectsAndIdleOperations) {
  StageMedia media;
  ArtStageView view(media.fetcher);
  view.resize(400, 400);
  // The spy counts statusChanged emissions, so it can show that the idle operations below emit
  // none.
  QSignalSpy changes(&view, &ArtStageView::statusChanged);

  QImage wide(300, 100, QImage::Format_ARGB32_Premultiplied);
  wide.fill(Qt::red);
  view.showStill(wide);
  EXPECT_TRUE(view.stillVisible());
  // Before any placement the still sets the aspect: 300 / 100 gives 3.0.
  EXPECT_DOUBLE_EQ(view.aspect(), 3.0);
  EXPECT_EQ(view.status().kind, Kind::idle);

  // Passing no image hides the still without touching the status.
  view.showStill(std::nullopt);
  EXPECT_FALSE(view.stillVisible());
  EXPECT_EQ(view.status().kind, Kind::idle);

  // After a placement neither stills nor works change the aspect.
  view.apply(Placement::framed(0.75, Framing::fit));
  view.showStill(wide);
  // The placement's 0.75 wins over the still's 3.0.
  EXPECT_DOUBLE_EQ(view.aspect(), 0.75);

  // Nothing to pause, resume or release while idle.
  view.pause();
  view.resume();
  view.release();
  EXPECT_EQ(view.status().kind, Kind::idle);
  // Zero emissions: idle operations neither change the status nor signal.
  EXPECT_EQ(changes.count(), 0);
}

TEST(ArtStageViewStill, WorksThatFailAtOnce) {
  StageMedia media;
  ArtStageView view(media.fetcher);
  Artwork video;
  video.mediaKind = MediaKind::video;
  Artwork gif;
  gif.mediaKind = MediaKind::image;
  gif.mime = "image/gif";
  Artwork page;
  page.mediaKind = MediaKind::generative;
  // A generative work whose URI cannot be read fails at once, like the video and the GIF.
  page.animationURI = "not a uri at all";
  const std::vector<std::pair<Artwork, QString>> cases{
      {video, "no video"}, {gif, "no image"}, {page, "no page to display"}};
  for (const auto& [work, message] : cases) {
    std::vector<ArtStageView::Status> seen;
    // The callback is replaced on each pass, so every case starts with an empty list.
    view.onStatusChange = [&](const ArtStageView::Status& s) { seen.push_back(s); };
    view.load(work);
    // Exactly two statuses are expected: loading, then failed with the case's message.
    EXPECT_EQ(seen, (std::vector{ArtStageView::Status::loading(), ArtStageView::Status::failed(message)}));
    // Pause, resume and release do nothing after a failure.
    view.pause();
    view.resume();
    view.release();
    // The count stays at two, so no status follows a failure.
    EXPECT_EQ(seen.size(), 2u);
  }
}

// The verdict on a page refused WebGL from its frames' reports and three
// shots of its window, 400 by 300 unless a row says, over a flat ground.
TEST(ArtStageViewStill, AVerdictPlaysOnlyWhatTheMediaShow) {
  using Call = DrawVerdict::Call;
  // One case: the report text, the painting of the shot, the elapsed milliseconds, the expected
  // call, the shot size and the look from which drew() is told. The default of 3 is never reached
  // by looks 0 to 2, so drew() is then never told.
  struct Row {
    std::string name;
    std::optional<std::string> report;  // none: the page never answered
    std::function<void(QPainter&)> paint;  // none: no shot could be taken
    qint64 elapsed;
    Call call;
    QSize shot = {400, 300};
    int drewFrom = 3;  // a first drawing told before each look from this one
  };
  const QColor green(32, 192, 64);
  // Report text as the rows write it: a head word with optional flags, the window size, then
  // x,y,w,h boxes split by semicolons, ended by a bar.
  const std::string window = "top|400,300|0,0,400,300|";  // one window-sized medium
  // Returns a painting that fills one rectangle with one colour.
  const auto fill = [](QRect r, QColor c) { return [=](QPainter& p) { p.fillRect(r, c); }; };
  const auto half = fill({0, 0, 200, 300}, green);
  // A message panel, alone or beside a 150 px strip.
  const auto panel = fill({40, 50, 320, 50}, QColor(51, 51, 51));
  const auto beside = [&](QPainter& p) { p.fillRect(0, 0, 150, 300, green); panel(p); };
  // n dots of 3 px on a grid within a box.
  const auto dots = [](int n, QRect r) {
    return [=](QPainter& p) {
      // The grid has ceil(sqrt(n)) columns: 40 dots give 7, spaced about 57 px across and 42 px
      // down a 400 by 300 box, and 12 dots give 4.
      const int across = int(std::ceil(std::sqrt(n)));
      for (int i = 0; i < n; ++i) {
        p.fillRect(r.x() + i % across * r.width() / across, r.y() + i / across * r.height() / across, 3, 3, Qt::white);
      }
    };
  };
  const auto nothing = [](QPainter&) {};
  // A fold that joins integers with commas: text(1, 2, 3) gives "1,2,3".
  const auto text = [](int a, auto... v) { return (std::to_string(a) + ... + ("," + std::to_string(v))); };
  std::string many = "top|400,300|0,0,400,300";  // ten thousand one-pixel media over a drawing
  // Box i is a single pixel at (i % 400, i % 300), so boxes repeat within the window.
  for (int i = 0; i < 10'000; ++i) many += ";" + text(i % 400, i % 300, 1, 1);
  many += "|";
  // Rows that leave out the shot size and drewFrom take 400 by 300 and 3. A drewFrom of 2 tells a
  // drawing only before the last look, and 0 tells one before every look.
  std::vector<Row> rows{
      {"a flat fill before it settles", window, nothing, 2000, Call::wait},
      {"a flat fill, settled", window, nothing, DrawVerdict::settleMs, Call::fail},
      {"a flat fill, settled, as a first drawing is told", window, nothing, DrawVerdict::settleMs, Call::wait, {400, 300},
       2},
      {"a flat fill, settled, a drawing told before every look", window, nothing, DrawVerdict::settleMs, Call::fail,
       {400, 300}, 0},
      {"a drawing told before every look, at the end", window, nothing, DrawVerdict::maxMs, Call::fail, {400, 300}, 0},
      {"a message panel", window, panel, 3000, Call::fail},
      {"the panel beside a drawing", window, beside, 0, Call::play},
      {"a study 6 levels off its ground", window, fill({0, 0, 200, 300}, QColor(38, 54, 70)), 0, Call::play},
      {"a drawing under an element over it", window + "0,0,200,300", half, 3000, Call::fail},
      {"a drawing out of every medium", "top|400,300|200,0,200,300|", half, 3000, Call::fail},
      {"a loader's 120 px canvas", "top|400,300|140,90,120,120|", fill({140, 90, 60, 120}, green), 3000, Call::fail},
      {"40 stars over the window", window, dots(40, {0, 0, 400, 300}), 0, Call::play},
      {"line art: a dozen thin lines across", window,
       [](QPainter& p) { for (int i = 0; i < 12; ++i) p.fillRect(i * 33, 0, 1, 300, Qt::white); }, 0, Call::play},
      {"12 dots over the window", window, dots(12, {0, 0, 400, 300}), 3000, Call::fail},
      {"20 dots of a loader in a small box", window, dots(20, {170, 120, 60, 60}), 3000, Call::fail},
      {"a 400 px sketch centred in a 4K window", "top|3840,2160|1720,880,400,400|", fill({1720, 880, 200, 400}, green),
       0, Call::play, {3840, 2160}},
      {"a 2D canvas not drawn on yet", "top holds2d|400,300||", nothing, 3000, Call::wait},
      {"one past the end", "top holds2d|400,300||", nothing, DrawVerdict::maxMs, Call::fail},
      {"still loading", "top loading|400,300||", nothing, 3000, Call::wait},
      {"never seen nor heard from", std::nullopt, nullptr, DrawVerdict::maxMs, Call::fail},
      {"a report longer than its boxes need", "top" + std::string(DrawVerdict::Report::maxChars, ' ') + window.substr(3),
       half, 0, Call::wait},
      {"a box at the least whole number", "top|400,300|-2147483648,0,400,300|", half, 3000, Call::fail},
      {"a picture before the page said anything", std::nullopt, half, 0, Call::wait},
      {"boxes of no size, not in whole numbers or out of the window",
       "top|400,300|0,0,0,300;0,0,400,-5;nan,0,400,300;0,inf,400,300;0,0,400.5,300;0,0,1e9,300;400,0,9,300;"
       "-9000,0,9000,300;0,0,400,300,1;0,0,400|",
       half, 3000, Call::fail},
      {"a medium far larger than the window", "top|400,300|-500000,-500000,1000000,1000000|", half, 0, Call::play},
      {"a window's size that lies", "top|1000000,1|0,0,400,300|", half, 0, Call::play},
      {"ten thousand one-pixel media", many, half, 0, Call::play},
      {"a text of five parts", "top|400,300|0,0,400,300||", half, 0, Call::wait},
      {"a shot of one pixel", window, nothing, DrawVerdict::settleMs, Call::fail, {1, 1}},
  };
  // Rules 1 or 2 px wide across the window that cross where a cell of the
  // weighed grid begins, just past it or at the last column and row, alone
  // or over a drawing.
  for (const QSize size : {QSize(400, 300), QSize(3840, 2160)}) {
    const int w = size.width(), h = size.height();
    for (const int n : {1, 2}) {
      // Three crossings per size and width: the centre, one pixel past it, and the last column and
      // row the rule fits in. For 400 by 300 at n = 2 these are (200,150), (201,151) and
      // (398,298).
      for (const QPoint at : {QPoint(w / 2, h / 2), QPoint(w / 2 + 1, h / 2 + 1), QPoint(w - n, h - n)}) {
        // whole is a window-sized box, placed before the rules in the rows that add a drawing.
        const std::string top = "top|" + text(w, h) + "|", whole = text(0, 0, w, h) + ";";
        // The rules are reported as media: a vertical strip, a horizontal strip and their
        // one-pixel crossing.
        const std::string rules =
            text(at.x(), 0, n, h) + ";" + text(0, at.y(), w, n) + ";" + text(at.x(), at.y(), 1, 1);
        const std::string name = std::to_string(n) + " px rules at " + text(at.x(), at.y()) + " of " + text(w, h);
        const auto paint = [=](QPainter& p) {
          p.fillRect(at.x(), 0, n, h, Qt::white), p.fillRect(0, at.y(), w, n, Qt::white);
        };
        const auto over = [=](QPainter& p) { p.fillRect(0, 0, w / 2, h, green), paint(p); };
        // Rules alone are expected to fail once settled; over a half-window drawing they are
        // expected to play at time 0.
        rows.push_back({name, top + rules + "|", paint, DrawVerdict::settleMs, Call::fail, size});
        rows.push_back({name + " over a drawing", top + whole + rules + "|", over, 0, Call::play, size});
      }
    }
  }
  for (const Row& row : rows) {
    // A fresh verdict for each row, started before its first look.
    DrawVerdict verdict;
    verdict.start();
    QImage shot;
    if (row.paint) {
      // A shot exists only when the row paints; otherwise the sight below stays empty.
      shot = QImage(row.shot, QImage::Format_RGB32);
      // The flat ground every row paints over, the same for rows that paint nothing.
      shot.fill(QColor(32, 48, 64));
      QPainter p(&shot);
      row.paint(p);
    }
    Call call = Call::wait;
    // Up to three looks, stopping at the first call that is not wait.
    for (int i = 0; i < 3 && call == Call::wait; ++i) {
      // The report is parsed again on every look; text that does not parse gives nothing, and take
      // is skipped.
      const auto report = row.report ? DrawVerdict::Report::parse(QString::fromStdString(*row.report)) : std::nullopt;
      if (report) verdict.take(*report);
      // The shot is weighed after take, against the scene as it stands at this look.
      const auto sight = shot.isNull() ? std::nullopt : std::optional(DrawVerdict::see(shot, verdict.scene()));
      if (i >= row.drewFrom) verdict.drew();
      call = verdict.look(sight, row.elapsed, false);
    }
    EXPECT_EQ(call, row.call) << row.name;
  }
}

// Read as Qt splits the variable and Chromium trims and parses each argument.
TEST(ArtRuntimeSeal, OnlyKnownSafeGivenSwitchesStay) {
  struct Row {
    const char* name;
    QByteArray given;
    QByteArray kept;
    QList<QByteArray> stripped;
  };
  const std::vector<Row> rows{
      {"nothing given", "", "", {}},
      {"rules mapping names to public addresses stay, quoted where Qt splits",
       R"(--host-resolver-rules="MAP a.io 8.8.8.8, map *.B.io [2001:4860:4860::8888]:443")",
       R"("--host-resolver-rules=MAP a.io 8.8.8.8, MAP *.b.io [2001:4860:4860::8888]:443")", {}},
      {"rules that reach this machine, the LAN or the proxy",
       R"(--host-resolver-rules="MAP * proxy:3128,MAP fxhash.xyz 192.168.1.1, MAP 127.0.0.1 8.8.8.8, MAP b.io 8.8.8.8,)"
       R"( MAP a.io 127.0.0.1:80, MAP *1 8.8.8.8, MAP localhost 8.8.8.8, MAP [::1] 8.8.8.8")",
       R"("--host-resolver-rules=MAP b.io 8.8.8.8")",
       {"--host-resolver-rules=MAP * proxy:3128", "--host-resolver-rules=MAP fxhash.xyz 192.168.1.1",
        "--host-resolver-rules=MAP 127.0.0.1 8.8.8.8", "--host-resolver-rules=MAP a.io 127.0.0.1:80",
        "--host-resolver-rules=MAP *1 8.8.8.8", "--host-resolver-rules=MAP localhost 8.8.8.8",
        "--host-resolver-rules=MAP [::1] 8.8.8.8"}},
      {"rules to names, exclusions, odd address spellings, none",
       R"(-host-resolver-rules="MAP a.io b.io, EXCLUDE c.io, MAP d.io ~NOTFOUND, MAP e.io 0x7f.1" )"
       R"(--host-resolver-rules=)",
       "",
       {"-host-resolver-rules=MAP a.io b.io", "-host-resolver-rules=EXCLUDE c.io",
        "-host-resolver-rules=MAP d.io ~NOTFOUND", "-host-resolver-rules=MAP e.io 0x7f.1", "--host-resolver-rules="}},
      {"GPU, GL and logging stay", "--ignore-gpu-blocklist --use-gl=egl -v=1 --enable-logging=stderr",
       "--ignore-gpu-blocklist --use-gl=egl -v=1 --enable-logging=stderr", {}},
      {"proxy switches",
       "--no-proxy-server --enable-logging --proxy-pac-url=http://lan/p.pac -proxy-auto-detect --proxy-server=h:1",
       "--enable-logging",
       {"--no-proxy-server", "--proxy-pac-url=http://lan/p.pac", "-proxy-auto-detect", "--proxy-server=h:1"}},
      {"quoted, and the WebRTC policy", R"("--no-proxy-server"  --force-webrtc-ip-handling-policy=default)", "",
       {"--no-proxy-server", "--force-webrtc-ip-handling-policy=default"}},
      {"unknown switches and plain arguments", "--single-process --remote-debugging-port=9 about:blank",
       "", {"--single-process", "--remote-debugging-port=9", "about:blank"}},
      {"a CRLF line's carriage return", "--enable-logging --no-proxy-server\r", "--enable-logging",
       {"--no-proxy-server"}},
      {"a leading vertical tab", "\v--no-proxy-server", "", {"--no-proxy-server"}},
      {"named once", "--no-proxy-server\t --no-proxy-server", "", {"--no-proxy-server"}},
      {"an unclosed quote runs to the end", R"(--user-agent="a --no-proxy-server)", "",
       {"--user-agent=a --no-proxy-server"}},
      {"end of switches", "-- --use-gl=egl", "", {"--", "--use-gl=egl"}},
      {"end of switches with a carriage return", "--\r --use-gl=egl", "", {"--", "--use-gl=egl"}},
      {"end of switches quoted", R"("--" --use-gl=egl)", "", {"--", "--use-gl=egl"}},
      {"end of switches half quoted", R"(-"-" --use-gl=egl)", "", {"--", "--use-gl=egl"}},
  };
  // A fixed port, so the appended switches can be compared as text.
  const quint16 port = 4321;
  // The switches the seal puts last, with the proxy pointing at the given port on loopback.
  const QByteArray ours = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp --proxy-server=http://127.0.0.1:4321";
  for (const Row& row : rows) {
    const ArtRuntime::Seal made = ArtRuntime::seal(row.given, port);
    // The kept switches come first, one space before ours, or ours stand alone when none are kept.
    const QByteArray expectedStart = row.kept.isEmpty() ? ours : row.kept + ' ' + ours;
    EXPECT_TRUE(made.flags.startsWith(expectedStart)) << row.name << ": " << made.flags.constData();
    EXPECT_TRUE(made.flags.contains(" --proxy-bypass-list=<-loopback>;")) << row.name;
    EXPECT_EQ(made.stripped, row.stripped) << row.name;
    EXPECT_TRUE(made.fault.isEmpty()) << row.name;
    // What is kept reads back as itself; ours are stripped and put last again.
    EXPECT_EQ(ArtRuntime::seal(made.flags, port).flags, made.flags) << row.name;
  }
  // Port 0 gives a fault instead of a seal.
  EXPECT_FALSE(ArtRuntime::seal("", 0).fault.isEmpty());
}

// WebGL is drawn in software only where the session's OpenGL is software,
// and never against a --disable-gpu given.
TEST(ArtRuntimeSeal, SoftwareGLOnlyWhereTheOnlyOpenGLIsSoftware) {
  // The switches expected to be added where the session's OpenGL is software.
  const QByteArray soft =
      "--disable-gpu-compositing --disable-gpu-rasterization --disable-accelerated-2d-canvas "
      "--webgl-antialiasing-mode=none --num-raster-threads=1 --disable-gpu-shader-disk-cache";
  // Each row holds a name, the given flags, whether OpenGL is software, and the switches expected
  // back.
  const std::tuple<const char*, QByteArray, bool, QByteArray> rows[] = {
      {"a GPU, its blocklist lifted by the user or not", "--ignore-gpu-blocklist", false, ""},
      {"software", "--enable-logging", true, "--ignore-gpu-blocklist " + soft},
      {"software, the blocklist lifted already", "--ignore-gpu-blocklist", true, soft},
      {"software, the GPU disabled", "--ignore-gpu-blocklist \"--disable-gpu\"", true, ""},
  };
  for (const auto& [name, flags, software, added] : rows) {
    EXPECT_EQ(ArtRuntime::softwareGLSwitches(flags, software), added) << name;
  }
}

// The test program made its seal at start: a second call leaves it alone.
TEST(ArtRuntimeSeal, MadeOnce) {
  // The flags and fault set at program start, kept to compare after the second call.
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const auto fault = ArtRuntime::sealFault();
  ASSERT_TRUE(flags.contains("--proxy-server"));
  // A static, because only a lambda without captures converts to a QtMessageHandler, and a static
  // is reachable without capturing.
  static int logged;
  logged = 0;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {
    ++logged;
  });
  // Calling this again must log nothing and change neither the variable nor the fault.
  ArtRuntime::registerScheme();
  qInstallMessageHandler(previous);
  EXPECT_EQ(logged, 0);
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
  EXPECT_EQ(ArtRuntime::sealFault(), fault);
}

// The engine takes Qt's own proxy over its switches once the program's
// choice is not the system's: a fault from then on, with either setting.
TEST(ArtRuntimeSeal, AProxyChoiceOfTheProgramsOwnIsAFault) {
  const auto before = ArtRuntime::sealFault();
  // The message dereferences before only when the assertion fails, which is exactly when before
  // holds a value.
  ASSERT_FALSE(before) << before->toStdString();
  const std::vector<std::pair<const char*, std::function<void()>>> rows{
      {"an application proxy", [] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }},
      {"no system configuration", [] { QNetworkProxyFactory::setUseSystemConfiguration(false); }},
  };
  for (const auto& [name, choose] : rows) {
    // Each choice is made first and the fault read after it.
    choose();
    const auto fault = ArtRuntime::sealFault();
    // The system configuration is restored before the checks, so a failed expectation leaves no
    // program proxy behind.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    EXPECT_TRUE(fault && fault->contains(u"proxy")) << name;
    // The fault is still reported after the system configuration is restored.
    EXPECT_TRUE(ArtRuntime::sealFault()) << name << ": the fault stays";
    // The stored fault is reset to its earlier value so the next row starts clean.
    ArtRuntime::setSealFault(before);
  }
}

TEST(ArtRuntimeSeal, WithoutTheRefusingPortPagesStayStills) {
  const auto before = ArtRuntime::sealFault();
  // Installs the fault the seal gives for port 0, so loading runs as if the refusing port were
  // missing.
  ArtRuntime::setSealFault(ArtRuntime::seal("", 0).fault);
  StageMedia media;
  ArtStageView view(media.fetcher);
  QImage still(40, 30, QImage::Format_ARGB32_Premultiplied);
  still.fill(Qt::blue);
  // A still is shown first, to check that the failure leaves it in place.
  view.showStill(still);
  Artwork page;
  page.mediaKind = MediaKind::generative;
  page.animationURI = "ipfs://QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG/index.html";
  view.load(page);
  // The fault is restored before any check, so a failed expectation cannot leak it into later
  // tests.
  ArtRuntime::setSealFault(before);
  // The status carries the seal's own fault text as its message.
  EXPECT_EQ(view.status(), ArtStageView::Status::failed(ArtRuntime::seal("", 0).fault));
  EXPECT_TRUE(view.stillVisible());
  // No web view is created and no gateway request is made for the page.
  EXPECT_EQ(view.webView(), nullptr);
  EXPECT_EQ(media.gateway.requestCount(), 0u);
}

TEST(NetworkRulesTest, SchemesAndHosts) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"tavolune://local/ipfs/Qm/x.js", true},
      {"data:text/plain,hi", true},
      {"blob:https://artwork.tavolune.invalid/1234", true},
      {"about:blank", true},
      {"https://ipfs.io/ipfs/Qm", true},
      {"https://gateway.fxhash2.xyz/ipfs/Qm", true},
      {"http://cdn.jsdelivr.net:8080/npm/p5", true},
      {"https://IPFS.IO./x", true},
      {"https://ordinals.com/content/abci0", true},
      {"wss://stream.fxhash.xyz/live", true},
      {"https://google-analytics.com/collect", false},
      {"https://evilipfs.io/x", false},
      {"https://ipfs.io.evil.com/x", false},
      {"ws://tracker.example/", false},
      {"wss://tracker.example/", false},
      {"file:///etc/passwd", false},
      {"ftp://ipfs.io/x", false},
      {"filesystem:https://ipfs.io/temporary/x", false},
      // amazonaws.com: S3's names only, never servers anyone can name there
      {"https://s3.amazonaws.com/bucket/x", true},
      {"https://bucket.s3.amazonaws.com/x", true},
      {"https://s3.us-west-2.amazonaws.com/x", true},
      {"https://s3-us-west-2.amazonaws.com/x", true},
      {"https://s3.dualstack.eu-central-1.amazonaws.com/x", true},
      {"https://my.bucket.s3.ap-southeast-2.amazonaws.com/x", true},
      {"https://bucket.s3-eu-west-1.amazonaws.com/x", true},
      {"https://amazonaws.com/x", false},
      {"http://ec2-3-1-2-4.compute-1.amazonaws.com:8080/x", false},
      {"https://abc123.execute-api.us-east-1.amazonaws.com/x", false},
      {"http://s3-mine-123.us-east-1.elb.amazonaws.com/x", false},
      {"http://s3.abcdef.us-east-1.rds.amazonaws.com:5432/", false},
      {"https://s3.evil-region-9.amazonaws.com/x", false},
      {"https://d111111abcdef8.cloudfront.net/x", true},
  };
  // Hosts that only contain or extend an allowed name are refused, while an uppercase host with a
  // trailing dot is allowed.
  for (const auto& [text, allowed] : cases) {
    EXPECT_EQ(NetworkRules::allows(QUrl(QString::fromUtf8(text))), allowed) << text;
  }
}

}  // namespace
}  // namespace tavolune
