// The stage with live content: status sequences, pausing and freezing, and
// races against a delayed gateway.
#include "app/platform/linux/Xcb.hpp"
#include "app/stage/ArtPage.hpp"
#include "app/stage/ArtRuntime.hpp"
#include "app/stage/ArtStageView.hpp"
#include "app/stage/GifView.hpp"
#include "app/stage/PlayerView.hpp"
#include "tests/app/stage/StageFixture.hpp"
#include "tests/app/stage/WebWait.hpp"
#include "tests/support/TinyGif.hpp"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTimer>
#include <QThreadPool>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace tavolune {
namespace {

using testsupport::CannedResponse;
using testsupport::LoopbackServer;
using testsupport::StageMedia;
using Status = ArtStageView::Status;
using Kind = Status::Kind;

// The same bytes serve both as a delayed gateway answer and as a cache entry, so a late work and a
// cached work decode to identical pictures and differ only in timing and id.
const std::string& gifBytes = testsupport::tinyGif();

// Each animation frame repaints the whole canvas as rgb(n*5 % 255, 80, 40). Red moves on every
// frame (n = 3 gives rgb(15,80,40)), but green stays at 80, so a still grabbed at any moment can
// be checked by its green channel alone.
const char* animatedPage = R"(<html><body style="margin:0;background:#123456">
<canvas id=c width=200 height=150></canvas><script>
var g = document.getElementById('c').getContext('2d'), n = 0;
function draw() { n++; g.fillStyle = 'rgb(' + (n * 5 % 255) + ',80,40)'; g.fillRect(0, 0, 200, 150);
  requestAnimationFrame(draw); }
draw();
</script></body></html>)";

// Builds a generative artwork whose animation URI is the page. The id embeds the URI, so two
// different pages never share an id and loading one after the other counts as a new work.
Artwork page(const std::string& uri) {
  Artwork a;
  a.id = "tezos:kt1:" + uri;
  a.mediaKind = MediaKind::generative;
  a.animationURI = uri;
  return a;
}

// Builds a GIF image artwork. Its id is derived from the URI the same way, which lets a test
// compare the stage's artwork id against gif(uri).id.
Artwork gif(const std::string& uri) {
  Artwork a;
  a.id = "tezos:kt1:" + uri;
  a.mediaKind = MediaKind::image;
  a.mime = "image/gif";
  a.imageURI = uri;
  return a;
}

// What the X server shows of a top-level widget at (x, y): the user's view,
// which a grab of the widget would not be.
QColor shownPixel(const QWidget& window, int x, int y) {
  // Asks the X server for a 1 x 1 Z-pixmap at (x, y) with every plane (~0u), so the result is what
  // is composited on screen, stills and child windows included. The xcb reply is a malloc'd block,
  // so the unique_ptr frees it with std::free.
  xcb_connection_t* c = xcb::qtConnection();
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window.winId()), int16_t(x),
                                        int16_t(y), 1, 1, ~0u),
                          nullptr),
      &std::free);
  // With no reply, for instance when the window is not mapped, a default QColor is returned
  // instead of reading through a null pointer.
  if (!image) return {};
  const auto* d = xcb_get_image_data(image.get());
  // The pixel's first three bytes are read as blue, green, red.
  return QColor(d[2], d[1], d[0]);
}

bool near(const QColor& a, const QColor& b) {
  // Each channel may differ by up to 3. The "canvas each frame" row alternates its blue between
  // 219 and 220, and both frames still count as cyan (40, 200, 220).
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Gives every test one shown 400 x 300 stage, a StageMedia to seed pages and answers into, and a
// log of every status the stage reports.
class ArtStageWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before the stage is built, on every test.
    ArtRuntime::prepareRules();
    // The stage takes media's fetcher. stage is declared after media, so it is destroyed first and
    // never outlives what it fetches through.
    stage = std::make_unique<ArtStageView>(media.fetcher);
    stage->resize(400, 300);
    stage->show();
    // From here on every reported status is appended to seen, and the tests compare whole
    // sequences against it, so an extra or missing callback fails them.
    stage->onStatusChange = [this](const Status& s) { seen.push_back(s); };
  }
  bool waitFor(Kind kind, int ms = 15'000) {
    // Polls the stage's current kind while the event loop runs, and returns false after ms (15 s
    // by default) if the kind never matches.
    return QTest::qWaitFor([&] { return stage->status().kind == kind; }, ms);
  }
  // findChildren searches recursively, so this counts every GifView under the stage, including any
  // a late fetch left behind.
  int gifViews() const { return int(stage->findChildren<GifView*>().size()); }

  StageMedia media;
  std::unique_ptr<ArtStageView> stage;
  // Cleared by some tests before a new load, so that only that load's sequence is compared.
  std::vector<Status> seen;
};

// Walks one page through loading, playing, pause to a frozen still, resume, release while paused,
// and stop.
TEST_F(ArtStageWebTest, PagePlaysPausesAsAStillAndResumes) {
  // index.html under the stage CID is served from the seeded media, with no gateway delay.
  media.seed("index.html", animatedPage, "text/html");
  QElapsedTimer clock;
  clock.start();
  stage->load(page("ipfs://" + std::string(testsupport::stageCID) + "/index.html"));
  ASSERT_TRUE(waitFor(Kind::playing));
  // Playing is never reported sooner than the stage's loaded step after the load began.
  EXPECT_GE(clock.elapsed(), ArtStageView::loadedStepMs);
  EXPECT_EQ(seen, (std::vector{Status::loading(), Status::playing()}));
  // Once the page plays, the still that covered the loading is hidden.
  EXPECT_FALSE(stage->stillVisible());

  // Pausing grabs the page as the still, hides the web view and freezes the page, as the next
  // checks show.
  stage->pause();
  EXPECT_EQ(seen.back(), Status::paused());
  // The paused page is the still, the page itself hidden and frozen.
  ASSERT_FALSE(stage->stillImage().isNull());
  // Only green is fixed in animatedPage (rgb(n*5 % 255, 80, 40)), so the grabbed still must have
  // green 80 whatever frame it caught.
  EXPECT_EQ(stage->stillImage().pixelColor(100, 75).green(), 80);
  EXPECT_TRUE(stage->stillVisible());
  EXPECT_FALSE(stage->webView()->isVisible());
  EXPECT_EQ(stage->page()->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);

  // Resuming undoes all three: the page is Active again, the view is shown and the still hidden.
  stage->resume();
  EXPECT_EQ(seen.back(), Status::playing());
  EXPECT_EQ(stage->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
  EXPECT_TRUE(stage->webView()->isVisible());
  EXPECT_FALSE(stage->stillVisible());
  // Resume while playing and release while not paused must both be no-ops. seen then holds exactly
  // loading, playing, paused and playing, which makes four.
  stage->resume();  // playing: nothing
  stage->release();  // not paused: nothing
  EXPECT_EQ(seen.size(), 4u);

  // Released while paused: only the still is left; resume loads afresh.
  stage->pause();
  // Released while paused, the stage drops its web view but keeps reporting paused and remembers
  // that it was released.
  stage->release();
  EXPECT_EQ(stage->webView(), nullptr);
  EXPECT_EQ(stage->status().kind, Kind::paused);
  EXPECT_TRUE(stage->isReleased());
  // Resuming a released stage cannot thaw a page it no longer has, so it reports loading and loads
  // the work again.
  stage->resume();
  EXPECT_EQ(seen.back(), Status::loading());
  ASSERT_TRUE(waitFor(Kind::playing));

  const auto count = seen.size();
  // stop returns the stage to idle without calling onStatusChange, which the unchanged size of
  // seen proves, and it drops the view.
  stage->stop();
  EXPECT_EQ(stage->status().kind, Kind::idle);
  EXPECT_EQ(seen.size(), count);  // no callback
  EXPECT_EQ(stage->webView(), nullptr);
}

// Without a GPU (the virtual display), where the engine refuses WebGL: each
// page draws over the stage's matte (or the frame's mat) whatever its body's
// background; a work refused WebGL whose media (canvases, SVG, images) show a
// picture, however late, plays; one of page elements only (boxes, text, shadows,
// gradients), a flat fill, a loader or a notice fails and keeps its still.
TEST_F(ArtStageWebTest, EachPageShowsItsOwnColoursOnScreen) {
  // still fills the picture set as each stage's still, and matte is the layer background behind
  // transparent pages. The rest are the page colours the rows sample: red is #c03020, green
  // #20c040, cyan #28c8dc, body #111, canvasBackground #203040, paper #c8beaa, ink
  // rgb(206,196,176).
  const QColor still(200, 0, 200), matte(48, 80, 160), red(192, 48, 32), green(32, 192, 64), cyan(40, 200, 220),
      orange(230, 140, 20), white(255, 255, 255), body(17, 17, 17), mat(209, 209, 209), canvasBackground(32, 48, 64),
      black(0, 0, 0), paper(200, 190, 170), ink(206, 196, 176);
  // One page under test. name also becomes its file name. kind is the status it must end in. left
  // and right are the colours expected at (100, 150) and (300, 150), each half of the 400-wide
  // stage.
  struct Row {
    const char* name;
    std::string body;
    Kind kind;
    QColor left, right;
    Placement placement = Placement::fullBleed();
    bool late = false;  // draws its first frame long after load: runs beside the others
    bool unshown = false, grows = false;  // loaded before its stage shows at its size; its art grows as it loads
    bool playsFirst = false;              // refused only once it played
  };
  // A gallery-white frame. Its rows expect the frame's mat colour where the page is transparent,
  // not the matte.
  const auto inFrame = Placement::inFrame(FrameStyle::galleryWhite, 1.5);
  // The canvas is sized to innerWidth x innerHeight once, when the script runs. If the page lays
  // out at another size first, it keeps that canvas, which the "unshown" and "grows" rows rely on.
  const char* sizedOnce = R"(<body style=margin:0><canvas id=c></canvas><script>var c = document.getElementById('c'),
    g = c.getContext('2d'); c.width = innerWidth; c.height = innerHeight; g.fillStyle = '#28c8dc';
    g.fillRect(0, 0, 1e4, 1e4);</script>)";
  // Many small pieces after a check for WebGL, green on the left, red on the right.
  const auto check = [](int n, int across, const char* each) {
    // Each page starts with a WebGL probe, then runs `each` n times with a square side of
    // 400/across - 2 px and a colour that is green for the left half of each row and red for the
    // right. With across = 20, side is 18 px and indexes 0 to 9 of each row are green. With across
    // = 8, side is 48. check(0, 2, "") leaves only the probe.
    return std::string(R"(<body style="margin:0;background:#111;display:flex;flex-wrap:wrap;align-content:start;
      gap:2px"><script>var webgl = !!document.createElement('canvas').getContext('webgl'), n = )") +
           std::to_string(n) +
           ", side = " + std::to_string(400 / across - 2) + "; for (var i = 0; i < n; i++) { var colour = i % " +
           std::to_string(across) + " < " + std::to_string(across / 2) + " ? '#20c040' : '#c03020';" + each +
           "}</script>";
  };
  // Twenty div squares to a row, page elements only, so the refused work has no media picture and
  // must fail.
  const auto tiles = [&](int n) {
    return check(n, 20, "var d = document.createElement('div'); document.body.appendChild(d);"
                        "d.style.cssText = 'width:' + side + 'px;height:' + side + 'px;background:' + colour;");
  };
  // Eight 2D canvases to a row, each filled with its half's colour. Enough of them (48) make a
  // picture, while three do not.
  const auto canvases = [&](int n) {
    return check(n, 8, "var c = document.createElement('canvas'); c.width = c.height = side;"
                       "document.body.appendChild(c); var g = c.getContext('2d'); g.fillStyle = colour;"
                       "g.fillRect(0, 0, side, side);");
  };
  // Lines of 70 characters between the sampled rows, rewritten as they play.
  const auto textArt = [&](int lines) {
    return check(0, 2, "") + R"(<pre id=p style="margin:0;padding-top:10px;font:10px/20px monospace;color:#20c040">
      </pre>
      <script>var k = 0; setInterval(function () { var s = ''; for (var y = 0; y < )" + std::to_string(lines) +
           R"(; y++, s += '\n') for (var x = 0; x < 70; x++) s += '#*+o.'[(x + y + k) % 5];
      p.textContent = s; k++; }, 50);</script>)";
  };
  // The newest at the foot of the column, as in a feed.
  const auto chips = [](int n) {
    // A 260-wide canvas that requests WebGL, next to a 140 px column of n bordered, shadowed tag
    // spans aligned to the column's foot, so the newest show while older ones overflow.
    return R"(<body style="margin:0;background:#111;display:flex"><canvas id=c width=260 height=300></canvas>
      <div id=tags style="width:140px;height:100vh;overflow:hidden;display:flex;flex-direction:column;
      justify-content:end;align-items:start"></div><script>document.getElementById('c').getContext('webgl');
      tags.innerHTML = new Array()" + std::to_string(n) + R"().fill('<span style="display:inline-block;margin:3px;'
        + 'padding:2px 4px;border:1px solid #888;border-radius:4px;box-shadow:0 1px 4px #000;background:#2a2a40;'
        + 'color:#ddd;font:10px sans-serif">a tag</span>').join('');</script></body>)";
  };
  // A renderer's container, centred or filling the window, and what it holds when its renderer fails.
  const auto container = [](const char* size, const char* holds, const char* fails) {
    // size is spliced into both width and height. "100vh;width:100vw" yields
    // width:100vh;width:100vw;height:100vh;width:100vw, where the later width wins, so the box
    // fills the window. fails is the script that stands for a failing renderer.
    return std::string(R"(<body style="margin:0;background:#000;height:100vh;display:flex;align-items:center;
      justify-content:center"><div id=container style="background:#1a1a2e;width:)") + size + ";height:" + size +
           "\">" + holds + "</div><script>" + fails + "</script></body>";
  };
  // A canvas the window's size that tells why it cannot draw on a framed panel, maybe beside a drawing.
  const auto message = [](const char* drawing) {
    // A window-sized canvas, WebGL if granted and otherwise 2D, filled #203040. drawing runs next,
    // then a grey box with a line of notice text is drawn over it.
    return std::string(R"(<body style="margin:0;background:#000"><canvas id=c style="display:block"></canvas><script>
      var c = document.getElementById('c'), g = c.getContext('webgl') || c.getContext('2d');
      c.width = innerWidth; c.height = innerHeight; g.fillStyle = '#203040'; g.fillRect(0, 0, c.width, c.height);)") +
           drawing + R"(g.fillStyle = '#333'; g.fillRect(40, 50, 320, 50);
      g.strokeStyle = '#888'; g.strokeRect(40, 50, 320, 50);
      g.fillStyle = '#fff'; g.font = '16px sans-serif'; g.textAlign = 'center';
      g.fillText('WebGL is not supported on this device', c.width / 2, 80);</script></body>)";
  };
  // A 2D canvas the window's size after a refusal, filled in one colour, and what else it draws.
  const auto flat = [](const char* more) {
    // A window-sized canvas that falls back to 2D after the WebGL request and is filled #203040.
    // more runs after the fill.
    return std::string(R"(<body style="margin:0;background:#111"><canvas id=c style="display:block"></canvas><script>
      var g = c.getContext('webgl') || c.getContext('2d'); c.width = innerWidth; c.height = innerHeight;
      g.fillStyle = '#203040'; g.fillRect(0, 0, c.width, c.height);)") + more + "</script>";
  };
  // Rules and dots of inline SVG and of images 1 or 2 px wide, on a cell's edge of the weighed grid, just past
  // one and at the last column and row, over what lies under them.
  const auto thin = [](const char* under) {
    // Ten fixed boxes in white: vertical rules at x = 200/201 and 398/399, horizontal rules at y =
    // 125/126 and 298/299, and dots at (200, 125) and (398, 298). Even indexes are inline SVG and
    // odd ones are 2 x 2 SVG images, so both kinds are covered at each width.
    return std::string(R"(<body style="margin:0;background:#111">)") + under + R"(<script>
      document.createElement('canvas').getContext('webgl'); [[200, 0, 1, 300], [201, 0, 2, 300], [398, 0, 2, 300],
      [399, 0, 1, 300], [0, 125, 400, 1], [0, 126, 400, 2], [0, 298, 400, 2], [0, 299, 400, 1], [200, 125, 1, 1],
      [398, 298, 2, 2]].forEach(function (b, i) { var d = document.createElement('div'), s = 'position:fixed;left:'
        + b[0] + 'px;top:' + b[1] + 'px;width:' + b[2] + 'px;height:' + b[3] + 'px'; d.innerHTML = i % 2
        ? '<img style="' + s + '" src="data:image/svg+xml,%3Csvg xmlns=%27http://www.w3.org/2000/svg%27 width=%272%27'
          + ' height=%272%27%3E%3Crect width=%272%27 height=%272%27 fill=%27%23fff%27/%3E%3C/svg%3E">'
        : '<svg style="' + s + '"><rect width="100%" height="100%" fill="#fff"/></svg>';
        document.body.appendChild(d.firstChild); });</script>)";
  };
  // A notice after a check for WebGL, and what else the page does.
  const auto notice = [&](const char* more) {
    // Only a WebGL probe and a line of text, followed by a script that tampers with the page's own
    // objects.
    return check(0, 2, "") + "<p style=color:#fff>This piece needs WebGL.</p><script>" + more + "</script>";
  };
  // A 2D drawing, green on the left and red on the right, of w by h (0: the window's) on a canvas in `at`.
  const auto halves = [](const char* before, const char* at, int w, int h) {
    // The WebGL request comes first on the very canvas that then draws in 2D. w or h of 0 falls
    // back to innerWidth or innerHeight through ||. The left half is filled green and the right
    // half red.
    return std::string(R"(<body style="margin:0;background:#111">)") + before + "<script>" + at +
           "; c.getContext('webgl'); c.width = " + std::to_string(w) + " || innerWidth; c.height = " +
           std::to_string(h) + R"( || innerHeight; var g = c.getContext('2d'); g.fillStyle = '#20c040';
             g.fillRect(0, 0, c.width / 2, c.height); g.fillStyle = '#c03020';
             g.fillRect(c.width / 2, 0, c.width / 2, c.height);</script>)";
  };
  const auto shadowed = [&](const char* mode) {
    // The canvas lives inside a shadow root. attachShadow returns the root even in closed mode, so
    // the script can still find the canvas there.
    return halves("<div id=h></div>", (std::string("var r = h.attachShadow({mode: '") + mode +
                                        "'}); r.innerHTML = '<canvas style=display:block></canvas>';"
                                        "var c = r.querySelector('canvas')").c_str(), 0, 0);
  };
  // Failed rows expect the still's colour on both sides, because a refused work keeps its still.
  // Playing rows expect the page's own colours, with matte, mat or #111 wherever the page leaves
  // its ground showing. For example, "transparent body" has a green left half over the matte.
  const Row rows[] = {
      {"opaque body", R"(<body style="margin:0;background:#c03020"></body>)", Kind::playing, red, red},
      {"transparent body", R"(<body style="margin:0;background:transparent">
         <div style="width:50%;height:100vh;background:#20c040"></div></body>)",
       Kind::playing, green, matte},
      {"transparent body in a frame", R"(<body style="margin:0;background:transparent">
         <div style="width:50%;height:100vh;background:#20c040"></div></body>)",
       Kind::playing, green, mat, inFrame},
      {"canvas each frame", R"(<body style="margin:0;background:#111"><canvas id=c style="display:block"></canvas>
         <script>var c = document.getElementById('c'), g = c.getContext('2d'), n = 0;
         c.width = innerWidth; c.height = innerHeight;
         (function draw() { g.fillStyle = 'rgb(40,200,' + (219 + n++ % 2) + ')'; g.fillRect(0, 0, c.width, c.height);
           requestAnimationFrame(draw); })();</script></body>)",
       Kind::playing, cyan, cyan},
      {"a canvas sized once, loaded before its stage shows", sizedOnce, Kind::playing, cyan, cyan, {}, false, true},
      {"a canvas sized once, its art grown as it loads", sizedOnce, Kind::playing, cyan, cyan,
       Placement::framed(0.75, Framing::fit), false, false, true},
      {"webgl probe then 2d", R"(<body style="margin:0;background:#111"><canvas id=c style="display:block"></canvas>
         <script>var c = document.getElementById('c');
         c.width = innerWidth; c.height = innerHeight;
         var g = c.getContext('webgl') || c.getContext('2d');
         if (g.clearColor) { g.clearColor(230 / 255, 140 / 255, 20 / 255, 1); g.clear(g.COLOR_BUFFER_BIT); }
         else { g.fillStyle = 'rgb(230,140,20)'; g.fillRect(0, 99, c.width, c.height); }</script></body>)",
       Kind::playing, orange, orange},
      {"2d, then a webgl probe", R"(<body style="margin:0;background:#111"><script>
         var c = document.createElement('canvas'); c.style.display = 'block';
         c.width = innerWidth; c.height = innerHeight; document.body.appendChild(c);
         var g = c.getContext('2d'); g.fillStyle = 'rgb(230,140,20)'; g.fillRect(0, 99, c.width, c.height);
         setTimeout(function () { window.probed = document.createElement('canvas').getContext('webgl'); }, 300);
         </script></body>)",
       Kind::playing, orange, orange},
      {"svg once its data came", R"(<body style="margin:0;background:#111"><script>
         document.createElement('canvas').getContext('webgl');
         fetch('late.json').then(function (r) { return r.json(); }).then(function (d) {
           document.body.innerHTML = '<svg width="100%" height="100%" style="position:fixed"><rect width="50%"'
             + ' height="100%" fill="' + d.fill + '"/></svg>'; });</script></body>)",
       Kind::playing, green, body},
      {"css after a refusal", R"(<body style="margin:0;background:#111"><script>
         document.createElement('canvas').getContext('webgl');
         var d = document.createElement('div'); d.style.cssText = 'width:50%;height:100vh;background:#c03020';
         document.body.appendChild(d);</script></body>)",
       Kind::failed, still, still},
      {"2d well after load", R"(<body style="margin:0;background:#111"><script>
         document.createElement('canvas').getContext('webgl');
         addEventListener('load', function () { setTimeout(function () {
           var c = document.createElement('canvas'); c.style.display = 'block';
           c.width = innerWidth; c.height = innerHeight; document.body.appendChild(c);
           var g = c.getContext('2d'); g.fillStyle = '#28c8dc'; g.fillRect(0, 99, c.width, c.height); }, 1500); });
         </script></body>)",
       Kind::playing, cyan, cyan},
      {"a helper frame probes webgl", R"(<body style="margin:0;background:#111">
         <iframe src="probe-frame.html" style="position:fixed;width:1px;height:1px;border:0"></iframe>
         <div style="width:50%;height:100vh;background:#20c040"></div></body>)",
       Kind::failed, still, still},
      {"webgl", R"(<body style="margin:0;background:#111"><canvas id=c width=400 height=300></canvas>
         <script>var gl = document.getElementById('c').getContext('webgl');
         if (gl) { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }</script></body>)",
       Kind::failed, still, still},
      {"webgl canvas with its own background", R"(<body style="margin:0;background:#111">
         <canvas id=c style="display:block;width:100vw;height:100vh;background:#203040"></canvas>
         <script>var gl = document.getElementById('c').getContext('webgl');
         if (gl) { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }</script></body>)",
       Kind::failed, still, still},
      {"2d canvas with its own background after a webgl refusal", R"(<body style="margin:0;background:#111">
         <canvas id=c style="display:block;width:100vw;height:100vh;background:#203040"></canvas>
         <script>var c = document.getElementById('c'); c.width = innerWidth; c.height = innerHeight;
         var g = c.getContext('webgl') || c.getContext('2d');
         g.fillStyle = '#20c040'; g.fillRect(0, 0, c.width / 2, c.height);</script></body>)",
       Kind::playing, green, canvasBackground},
      {"webgl on a body with margins over another root colour",
       R"(<style>html{background:#000}</style><body style="margin:40px;height:220px;background:#fff">
         <canvas id=c width=100 height=100></canvas>
         <script>document.getElementById('c').getContext('webgl');</script></body>)",
       Kind::failed, still, still},
      {"a smaller webgl canvas with its own background over another body", R"(<body style="margin:0;background:#111">
         <canvas id=c style="display:block;width:50vw;height:50vh;margin:25vh 25vw;background:#203040"></canvas>
         <script>document.getElementById('c').getContext('webgl');</script></body>)",
       Kind::failed, still, still},
      {"a small shape on a page of two backdrops after a webgl refusal",
       R"(<style>html{background:#000}</style><body style="margin:40px;height:220px;background:#fff">
         <div style="position:fixed;left:80px;top:120px;width:120px;height:100px;background:#c03020"></div>
         <script>document.createElement('canvas').getContext('webgl');</script></body>)",
       Kind::failed, still, still},
      {"an image after a webgl refusal", R"(<body style="margin:0;background:#111">
         <img style="display:block;width:100vw;height:100vh" src="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg'
         viewBox='0 0 2 1' preserveAspectRatio='none'%3E%3Crect width='1' height='1' fill='%2320c040'/%3E%3C/svg%3E">
         <script>document.createElement('canvas').getContext('webgl');</script></body>)",
       Kind::playing, green, body},
      {"a flat image shown whole in a wider box", R"(<body style="margin:0;background:#111"><img style="width:100vw;
         height:100vh;object-fit:contain" src="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='4'
         height='4'%3E%3Crect width='4' height='4' fill='%2320c040'/%3E%3C/svg%3E">
         <script>document.createElement('canvas').getContext('webgl');</script>)", Kind::failed, still, still},
      {"webgl that writes a line where it is refused", R"(<body style="margin:0;background:#000"><script>
         if (!document.createElement('canvas').getContext('webgl')) document.body.innerHTML = '<div style="font:13px '
           + 'monospace;background:#fff;padding:1.5em;width:300px;margin:5em auto 0;box-shadow:0 2px 9px #888">'
           + 'Your graphics card does not seem to support <a href="#">WebGL</a></div>';</script></body>)",
       Kind::failed, still, still},
      {"webgl that shows a rounded, shadowed card of notes", R"(<body style="margin:0;background:#eee"><script>
         document.createElement('canvas').getContext('webgl'); document.body.innerHTML = '<div style="margin:40px;'
           + 'padding:20px;background:#fff;border-radius:12px;box-shadow:0 4px 20px #0008;filter:drop-shadow(0 0 6px red);">'
           + '<h1 style="text-shadow:0 0 8px #00f">Sorry</h1><ul><li>No WebGL</li></ul><button>Retry</button></div>';
         </script></body>)",
       Kind::failed, still, still},
      {"webgl beside a frame-rate panel", R"(<body style="margin:0;background:#111"><canvas id=c width=400 height=300>
         </canvas><div style="position:fixed;top:0;left:0;opacity:.9"><canvas id=p width=80 height=48></canvas></div>
         <script>document.getElementById('c').getContext('webgl'); var g = document.getElementById('p').getContext('2d');
         g.fillStyle = '#002'; g.fillRect(0, 0, 80, 48); g.fillStyle = '#0ff'; g.fillText('60 FPS', 3, 10);</script>)",
       Kind::failed, still, still},
      {"a refused canvas with a shadow, in a bordered box of its own colour", R"(<body style="margin:0;background:#111">
         <div style="width:70vw;height:70vh;margin:15vh auto;background:#2a4060;border:3px solid #eee;outline:2px
         dashed #c03020"><canvas id=c style="display:block;width:60%;height:60%;margin:auto;box-shadow:0 9px 40px
         #fff"></canvas></div><script>document.getElementById('c').getContext('webgl');</script></body>)",
       Kind::failed, still, still},
      {"webgl in a frame filling the page", R"(<body style="margin:0;background:#111">
         <iframe src="webgl-frame.html" style="display:block;width:100vw;height:100vh;border:0"></iframe></body>)",
       Kind::failed, still, still},
      {"webgl in a clear frame with its own background", R"(<body style="margin:0;background:#111">
         <iframe src="webgl-clear-frame.html" style="display:block;width:100vw;height:100vh;border:0;background:#203040">
         </iframe></body>)",
       Kind::failed, still, still},
      {"webgl in a worker", R"(<body style="margin:0;background:#111"><canvas id=c width=400 height=300></canvas>
         <script>var off = document.getElementById('c').transferControlToOffscreen();
         new Worker('webgl-worker.js').postMessage(off, [off]);</script></body>)",
       Kind::failed, still, still},
      {"2d in a worker", R"(<body style="margin:0;background:#111"><canvas id=c width=400 height=300></canvas>
         <script>var off = document.getElementById('c').transferControlToOffscreen();
         new Worker('twod-worker.js').postMessage(off, [off]);</script></body>)",
       Kind::playing, red, red},
      {"a star field after a webgl refusal", R"(<body style="margin:0;background:linear-gradient(#000 60%,#203040);">
         <canvas id=c style=display:block>
         </canvas><script>document.createElement('canvas').getContext('webgl');
         var c = document.getElementById('c'), g = c.getContext('2d'); c.width = innerWidth; c.height = innerHeight;
         g.fillStyle = '#fff'; for (var i = 0; i < 60; i++) g.fillRect(i * 97 % 400, i * 61 % 300, 2, 2);</script>)",
       Kind::playing, black, black},
      {"a tonal study a few levels off its ground", R"(<body style="margin:0;background:#c8beaa">
         <canvas id=c style="display:block"></canvas><script>document.createElement('canvas').getContext('webgl');
         var c = document.getElementById('c'), g = c.getContext('2d'); c.width = innerWidth; c.height = innerHeight;
         g.fillStyle = 'rgb(206,196,176)'; g.fillRect(0, 0, c.width / 2, c.height);</script></body>)",
       Kind::playing, ink, paper},
      {"a first frame 8 s after load", R"(<body style="margin:0;background:#111"><canvas id=c style="display:block">
         </canvas><script>document.createElement('canvas').getContext('webgl');
         var c = document.getElementById('c'), g = c.getContext('2d'); c.width = innerWidth; c.height = innerHeight;
         addEventListener('load', function () { setTimeout(function () {
           g.fillStyle = '#28c8dc'; g.fillRect(0, 99, c.width, c.height); }, 8000); });</script></body>)",
       Kind::playing, cyan, cyan, Placement::fullBleed(), true},
      {"webgl over a gradient body on an image root", R"(<style>html{background:url(ground.svg)}</style>
         <body style="margin:40px;height:220px;background:linear-gradient(#203040,#c03020);">
         <canvas id=c width=100 height=100></canvas><script>document.getElementById('c').getContext('webgl');</script>
         </body>)",
       Kind::failed, still, still},
      {"webgl in a window-filling element of its own colour", R"(<body style="margin:0;background:#111">
         <div style="position:fixed;inset:0;background:#2a2a40"><canvas id=c width=400 height=300></canvas></div>
         <script>document.getElementById('c').getContext('webgl');</script></body>)",
       Kind::failed, still, still},
      {"webgl on a semi-transparent body", R"(<body style="margin:0;background:#c8c8c880">
         <canvas id=c width=400 height=300></canvas><script>document.getElementById('c').getContext('webgl');</script>
         </body>)",
       Kind::failed, still, still},
      {"webgl hung in a frame", R"(<body style="margin:0;background:transparent"><canvas id=c></canvas>
         <script>document.getElementById('c').getContext('webgl');</script></body>)",
       Kind::failed, still, still, inFrame},
      {"tiles", tiles(360), Kind::failed, still, still},
      {"a few tiles", tiles(6), Kind::failed, still, still},
      {"small canvases", canvases(48), Kind::playing, green, red},
      {"a few small canvases", canvases(3), Kind::failed, still, still},
      {"text art", textArt(15), Kind::failed, still, still},
      {"a few lines of text art", textArt(3), Kind::failed, still, still},
      {"an empty centred container", container("80vmin", "", "throw new Error('Error creating WebGL context.')"),
       Kind::failed, still, still},
      {"an empty container filling the window",
       container("100vh;width:100vw", "", "console.error('THREE.WebGLRenderer: Error creating WebGL context.')"),
       Kind::failed, still, still},
      {"a centred container holding a drawing", container("80vmin", "<canvas id=c width=240 height=240></canvas>",
       "var g = c.getContext('webgl') || c.getContext('2d'); g.fillStyle = '#20c040'; g.fillRect(0, 0, 120, 240);"
       "g.fillStyle = '#c03020'; g.fillRect(120, 0, 120, 240);"), Kind::playing, green, red},
      {"a canvas that logs a line a frame and a thousand a second", R"(<body style="margin:0"><canvas id=c
         style="display:block"></canvas><script>var c = document.getElementById('c'), g = c.getContext('2d'), k = 0;
         c.width = innerWidth; c.height = innerHeight; setInterval(function () { for (var i = 0; i < 10; i++)
         console.log('k'.repeat(1024) + k++); }, 10); (function draw() { console.log('d'.repeat(200));
         g.fillStyle = '#28c8dc'; g.fillRect(0, 0, c.width, c.height); requestAnimationFrame(draw); })();</script>)",
       Kind::playing, cyan, cyan},
      {"a canvas that only tells why", message(""), Kind::failed, still, still},
      {"a canvas that tells why beside a drawing",
       message("g.fillStyle = '#20c040'; g.fillRect(0, 0, 150, c.height);"), Kind::playing, green,
       canvasBackground},
      {"400 text chips beside a refused canvas", chips(400), Kind::failed, still, still},
      {"150 small dots", check(150, 15, R"(var d = document.createElement('div'); document.body.appendChild(d);
         d.style.cssText = 'position:fixed;width:10px;height:10px;border-radius:50%;left:' + (3 + i % 15 * 26) +
         'px;top:' + (5 + (i / 15 | 0) * 30) + 'px;background:hsl(' + i * 7 + ',70%,50%)';)"),
       Kind::failed, still, still},
      {"a conic gradient body",
       check(0, 2, "") +
           "<style>html,body{height:100%}body{background:conic-gradient(#c03020 0 50%,#20c040 0)!important}</style>",
       Kind::failed, still, still},
      {"a radial gradient root after its renderer threw", R"(<style>html{height:100%;background:radial-gradient(circle
         at 25% 50%,#20c040 40px,#c03020 160px)}</style><script>document.createElement('canvas').getContext('webgl2')
         || setTimeout(function () { throw new Error('Error creating WebGL context.'); });</script>)",
       Kind::failed, still, still},
      {"a linear gradient filling the window", check(0, 2, "") + R"(<div style="position:fixed;inset:0;
         background:linear-gradient(90deg,#20c040 30%,#c03020 70%);"></div>)",
       Kind::failed, still, still},
      {"pixel art of one box's shadows", check(0, 2, "") + R"(<div id=d style="position:fixed;left:55px;top:105px;
         width:10px;height:10px"></div><script>for (var s = [], i = 0; i < 64; i++) s.push(i % 8 * 10 + 'px '
         + (i >> 3) * 10 + 'px ' + ((i + (i >> 3)) % 2 ? '#c03020' : '#20c040'));
         d.style.boxShadow = s.join();</script>)",
       Kind::failed, still, still},
      {"cells of several colours, a letter in each", R"(<body style="margin:0;background:#111"><canvas id=c></canvas>
         <script>var g = c.getContext('webgl') || c.getContext('2d'); c.width = innerWidth; c.height = innerHeight;
         g.fillStyle = '#000'; g.fillRect(0, 0, c.width, c.height); g.font = '32px sans-serif'; g.textAlign = 'center';
         for (var i = 0; i < 15; i++) { var x = i % 5 * 80 + 2, y = (i / 5 | 0) * 100 + 2;
           g.fillStyle = ['#2040c0', '#20c040', '#e08c14', '#c03020', '#808080'][i % 5]; g.fillRect(x, y, 76, 96);
           g.fillStyle = '#fff'; g.fillText('ABCDEFGHIJKLMNO'[i], x + 38, y + 60); }</script></body>)",
       Kind::playing, green, red},
      {"a turning loading ring its renderer then left", R"(<style>@keyframes t{to{transform:rotate(1turn)}}</style>
         <body style="margin:0;background:#000"><div style="position:fixed;left:50%;top:50%;width:48px;height:48px;
         margin:-30px;border:6px solid #333;border-top-color:#fff;border-radius:50%;animation:t 1s linear infinite">
         </div><script>onload = function () { setTimeout(function () { throw new Error('Error creating WebGL context.');
         }, 1500); };</script>)",
       Kind::failed, still, still, Placement::fullBleed(), false, false, false, true},
      {"5000 text chips beside a refused canvas", chips(5000), Kind::failed, still, still},
      {"one flat 2d fill", flat(""), Kind::failed, still, still},
      {"a loading ring on a 2d canvas", flat("g.strokeStyle = '#fff'; g.lineWidth = 6; g.arc(200, 150, 40, 0, 4);"
       "g.stroke();"), Kind::failed, still, still},
      {"a loading ring on a clear 2d canvas over a gradient body", R"(<body style="margin:0;background:linear-gradient(
         90deg,#20c040,#c03020);"><canvas id=c style=display:block></canvas><script>var g = c.getContext('2d');
         c.width = innerWidth; c.height = innerHeight; g.strokeStyle = '#fff'; g.lineWidth = 6;
         document.createElement('canvas').getContext('webgl'); g.arc(200, 150, 40, 0, 4); g.stroke();</script>)",
       Kind::failed, still, still},
      {"a notice over a 2d canvas", flat("") + R"(<p style="position:fixed;left:40px;top:60px;width:320px;
         height:180px;margin:0;background:#eee">WebGL is off</p>)", Kind::failed, still, still},
      {"an 8-dot css loader", check(0, 2, "") + R"(<div id=d style="position:fixed;left:200px;top:150px"></div><script>
         for (var s = [], i = 0; i < 8; i++) s.push(Math.round(30 * Math.cos(i * .79)) + 'px '
           + Math.round(30 * Math.sin(i * .79)) + 'px 0 4px #fff'); d.style.boxShadow = s.join();</script>)",
       Kind::failed, still, still},
      {"a notice that fades in", check(0, 2, "") + R"(<style>@keyframes f{from{opacity:0}}</style><p style="color:#fff;
         animation:f 2s">WebGL is not available on this computer.</p>)", Kind::failed, still, still},
      {"a body whose colour breathes", check(0, 2, "") + R"(<style>@keyframes b{50%{background:#c03020}}
         body{animation:b 2s infinite}</style>)", Kind::failed, still, still},
      {"1 and 2 px rules and dots", thin(""), Kind::failed, still, still},
      {"a 2d drawing crossed by 1 and 2 px rules and dots", thin(R"(<canvas id=c style=display:block></canvas><script>
         var g = c.getContext('2d'); c.width = innerWidth; c.height = innerHeight; g.fillStyle = '#20c040';
         g.fillRect(0, 0, 200, 300); g.fillStyle = '#c03020'; g.fillRect(200, 0, 200, 300);</script>)"),
       Kind::playing, green, red},
      {"a notice whose boxes throw", notice(R"(document.body.appendChild(document.createElement('canvas'));
         Element.prototype.getBoundingClientRect = function () {
         return new Proxy({}, { get: function () { throw new Error('no'); } }); };
         Object.defineProperty(Element.prototype, 'tagName', { get: function () { throw new Error('no'); } });)"),
       Kind::failed, still, still},
      {"a notice whose page swaps built-ins", notice(R"(Math = { min: function () { return 1e9; } };
         Array.prototype.forEach = Array.prototype.filter = function () { return []; };
         Document.prototype.querySelectorAll = function () { return []; };
         JSON.stringify = Array.prototype.join = function () { return 'x'; };)"),
       Kind::failed, still, still},
      {"a small canvas under css zoom", halves("<canvas id=c style=display:block;zoom:50></canvas>", "", 8, 6),
       Kind::playing, green, red},
      {"a canvas on a zoomed body", halves("<canvas id=c style=display:block></canvas><style>body{zoom:4}</style>",
       "", 100, 75), Kind::playing, green, red},
      {"a drawing in an open shadow root", shadowed("open"), Kind::playing, green, red},
      {"a drawing in a closed shadow root", shadowed("closed"), Kind::playing, green, red},
      {"a canvas that loads three hundred files as it starts", R"(<body style="margin:0"><canvas id=c
         style="display:block"></canvas><script>var c = document.getElementById('c'), g = c.getContext('2d');
         for (var i = 0; i < 300; i++) new Image().src = 'tile-' + i + '.png?' + 'q'.repeat(200);
         c.width = innerWidth; c.height = innerHeight; g.fillStyle = '#28c8dc'; g.fillRect(0, 0, c.width, c.height);
         </script>)", Kind::playing, cyan, cyan},
  };
  // The image under the "gradient body on an image root" row's html background.
  media.seed("ground.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">
    <rect width="10" height="10" fill="#c03020"/></svg>)", "image/svg+xml");
  // The helper frame of the "a helper frame probes webgl" row. Its probe alone, with no picture,
  // must still lead to failure.
  media.seed("probe-frame.html", "<html><body><script>document.createElement('canvas').getContext('webgl');"
             "</script></body></html>", "text/html");
  media.seed("webgl-frame.html", R"(<html><body style="margin:0;background:#2a2a40"><canvas id=c width=400 height=300>
    </canvas><script>var gl = document.getElementById('c').getContext('webgl');
    if (gl) { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }</script></body></html>)", "text/html");
  media.seed("webgl-clear-frame.html", R"(<html><body style="margin:0"><canvas id=c width=400 height=300></canvas>
    <script>document.getElementById('c').getContext('webgl');</script></body></html>)", "text/html");
  // These worker scripts get the transferred OffscreenCanvas. The 2D one fills red from y = 99
  // down, so the sampled row at y = 150 is red on both sides.
  media.seed("webgl-worker.js", R"(onmessage = function (e) { var gl = e.data.getContext('webgl');
    if (gl) { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); } };)", "text/javascript");
  media.seed("twod-worker.js", R"(onmessage = function (e) { var g = e.data.getContext('2d');
    g.fillStyle = '#c03020'; g.fillRect(0, 99, 400, 300); };)", "text/javascript");
  // late.json arrives 1.5 s after it is asked for, so the "svg once its data came" row draws its
  // green half only after that delay.
  media.gateway.on("GET", "/ipfs/" + std::string(testsupport::stageCID) + "/late.json",
                   CannedResponse{.body = R"({"fill":"#20c040"})", .contentType = "application/json"}.after(
                       std::chrono::milliseconds(1500)));
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(still);
  // shownPixel needs the xcb connection. Under another platform plugin every screen check would be
  // meaningless.
  ASSERT_NE(xcb::qtConnection(), nullptr) << "needs QT_QPA_PLATFORM=xcb";
  // The rows' expectations assume WebGL is refused, which only holds with the GPU disabled.
  ASSERT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu")) << "run alone, as CTest does";
  stage->setLayerBackground(matte);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
  // A late row runs beside the others, on a stage of its own.
  ArtStageView beside(media.fetcher);
  beside.setGeometry(420, 0, 400, 300);
  beside.setLayerBackground(matte);
  beside.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&beside));
  // Left empty if the timer never fires, and then the later EXPECT_EQ against true fails as well.
  std::optional<bool> stillWhileJudged;
  // The other rows run four at a time, a stage each, each checked before its stage takes another.
  std::vector<std::unique_ptr<ArtStageView>> stages;
  // Lane i's statuses. heard is never resized after this, so the references captured below stay
  // valid.
  std::vector<std::vector<Status>> heard(4);
  // Each lane starts with a no-op check, so a lane's first row has nothing before it to check.
  std::vector<std::function<void()>> checks(4, [] {});
  for (int i = 0; i < 4; ++i) {
    ArtStageView& on = *stages.emplace_back(std::make_unique<ArtStageView>(media.fetcher));
    // The four lanes run side by side at y = 340, 420 px apart, so no two stages overlap on
    // screen.
    on.setGeometry(i * 420, 340, 400, 300);
    on.setLayerBackground(matte);
    on.onStatusChange = [&seen = heard[i]](const Status& status) { seen.push_back(status); };
    on.show();
  }
  // Counts only rows that are not late, to pick their lanes.
  std::size_t started = 0;
  for (const Row& row : rows) {
    std::string name = std::string(row.name) + ".html";
    // Spaces and commas become '-', so "a canvas sized once, loaded before its stage shows" is
    // seeded as "a-canvas-sized-once--loaded-before-its-stage-shows.html".
    std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == ','; }, '-');
    media.seed(name, std::string("<html>") + row.body + "</html>", "text/html");
    // A late row runs on `beside` and is checked only after every lane is done, so its 8 s wait
    // overlaps the other rows.
    if (row.late) {
      beside.apply(row.placement);
      beside.setStillImage(picture);
      beside.load(page("ipfs://" + std::string(testsupport::stageCID) + "/" + name));
      // Past the time a page showing only its ground is judged: still waiting, the still in sight.
      QTimer::singleShot(ArtStageView::loadedStepMs + DrawVerdict::settleMs + 1500, &beside, [&] {
        stillWhileJudged = beside.status().kind == Kind::loading && near(shownPixel(beside, 100, 150), still);
      });
      continue;
    }
    // Round robin: non-late rows 0 to 3 go to lanes 0 to 3, and row 4 goes back to lane 0.
    const std::size_t lane = started++ % stages.size();
    // Runs the check of the previous row on this lane, which waits for its verdict, before the
    // stage is reused. So at most four rows are in flight at once.
    checks[lane]();
    // Shadows the fixture's stage and seen for the rest of this iteration.
    ArtStageView* stage = stages[lane].get();  // this row's, with what it said
    std::vector<Status>& seen = heard[lane];
    stage->apply(row.placement);
    stage->setStillImage(picture);
    seen.clear();
    // Hidden and shrunk to 200 x 150, the page lays out at the small size while it loads. It is
    // then restored to 400 x 300 and shown again.
    if (row.unshown) stage->hide(), stage->resize(200, 150);
    stage->load(page("ipfs://" + std::string(testsupport::stageCID) + "/" + name));
    if (row.unshown) stage->resize(400, 300), stage->show();
    // Its still came once the page had run: the art takes the still's shape.
    if (row.grows && QSignalSpy(stage->page(), &QWebEnginePage::loadFinished).wait(30'000)) stage->setAspect(4.0 / 3);
    // While it loads, the still is what shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownPixel(*stage, 100, 150), still); }, 5000))
        << row.name << ": " << shownPixel(*stage, 100, 150).name().toStdString();
    // row refers into the rows array, which outlives every check, and stage is captured by value
    // because the loop's variable is rebound on the next row.
    checks[lane] = [&, stage] {
      ASSERT_TRUE(QTest::qWaitFor([&] { return stage->status().kind == row.kind; }, 15'000)) << row.name;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return near(shownPixel(*stage, 100, 150), row.left) && near(shownPixel(*stage, 300, 150), row.right); },
          5000))
          << row.name << ": " << shownPixel(*stage, 100, 150).name().toStdString() << " "
          << shownPixel(*stage, 300, 150).name().toStdString();
      // A failed row must report exactly loading, then the cannot-draw failure, with no playing in
      // between and no second failure.
      if (row.kind == Kind::failed) {
        auto steps = std::vector{Status::loading(), Status::failed(ArtStageView::cannotDrawMessage)};
        // Only the loading ring that throws 1.5 s after onload is expected to play first and then
        // be refused.
        if (row.playsFirst) steps.insert(steps.begin() + 1, Status::playing());
        EXPECT_EQ(seen, steps) << row.name;
      }
    };
  }
  // Each lane still holds the check of its last row, which has not run yet. Lanes that were never
  // used still hold the no-op.
  for (const auto& check : checks) check();
  // The late row draws its cyan only 8 s after load, so it is waited for last, with its
  // still-while-judged flag.
  ASSERT_TRUE(QTest::qWaitFor([&] { return beside.status().kind == Kind::playing; }, 15'000))
      << beside.status().message.toStdString();
  EXPECT_EQ(stillWhileJudged, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownPixel(beside, 100, 150), cyan); }, 5000));
}

// Paused before it played, before or after its page loaded, a work resumes
// loading, its page off the stage and its still in sight, until it plays.
TEST_F(ArtStageWebTest, AWorkPausedWhileLoadingResumesLoading) {
  // Both pages are plain red, one answered 800 ms late and one at once, so either order of pause
  // against page arrival can be made.
  const std::string body = R"(<html><body style="background:#c03020"></body></html>)";
  media.gateway.on("GET", "/ipfs/QmLatePage/index.html",
                   CannedResponse{.body = body, .contentType = "text/html"}.after(std::chrono::milliseconds(800)));
  media.seed("index.html", body, "text/html");
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::magenta);
  // With loadedFirst false, pause and resume happen before the late page arrives. With true, they
  // happen after the page finished but before the loaded step reports playing.
  for (const bool loadedFirst : {false, true}) {
    stage->setStillImage(picture);
    seen.clear();
    stage->load(page(loadedFirst ? "ipfs://" + std::string(testsupport::stageCID) + "/index.html"
                                 : "ipfs://QmLatePage/index.html"));
    if (loadedFirst) {
      // Made right after load, before the seeded page can finish, so the finish is caught.
      QSignalSpy finished(stage->page(), &QWebEnginePage::loadFinished);
      ASSERT_TRUE(finished.wait(10'000));
    }
    stage->pause();
    stage->resume();
    // The work never played, so resume goes back to loading, not to playing.
    EXPECT_EQ(stage->status(), Status::loading()) << loadedFirst;
    EXPECT_TRUE(stage->stillVisible()) << loadedFirst;
    // While loading, the web view is kept off the stage's rectangle so that only the still is in
    // sight.
    EXPECT_FALSE(stage->webView()->geometry().intersects(stage->rect())) << loadedFirst;
    ASSERT_TRUE(waitFor(Kind::playing)) << loadedFirst;
    // Each pass reports exactly loading, paused, loading and playing, with nothing from the pass
    // before it.
    EXPECT_EQ(seen, (std::vector{Status::loading(), Status::paused(), Status::loading(), Status::playing()}))
        << loadedFirst;
  }
}

// A failed page, missing or spinning as it is parsed, is released behind
// its still; so is a spinning page whose work leaves the stage.
TEST_F(ArtStageWebTest, AFailedOrDepartedPageIsReleasedBehindItsStill) {
  // Any path not seeded gets a 404, so missing.html fails and the flooding pages' fetches fail
  // too.
  media.gateway.otherwise([](const auto&) { return CannedResponse::text("gone", 404); });
  // The page hangs its renderer while parsing, so loadFinished never comes.
  media.seed("spins.html", "<script>for (;;) {}</script>", "text/html");
  // Each floods the program with messages or requests for as long as it runs, yielding as it goes.
  const auto floods = [&](const char* name, const std::string& each) {
    media.seed(name, "<script>var s = 'x'.repeat(10240), k = 0; setInterval(function () { for (var i = 0; i < 500; "
               "i++) { " + each + " } }, 0);</script>", "text/html");
  };
  floods("logs.html", "console.log(s + k++);");
  floods("titles.html", "document.title = k++;");
  floods("throws.html", "setTimeout(function () { throw new Error(s); });");
  floods("frame-logs.html", "(window.f = window.f || document.body.appendChild(document.createElement('iframe')))"
                            ".contentWindow.console.log(s + k++);");
  // Each request names a new path (k grows), so none can be answered from an earlier one, and all
  // end in 404 or refusal.
  floods("asks.html", "fetch('gone-' + k++ + s.repeat(100)).catch(function () {});"
                     "new Image().src = '/ipfs/QmMadeUp' + k + '/' + s.repeat(100);");
  // Port 8 on the loopback address, reached over https, http and wss alike.
  floods("asks-refused.html", "var u = '//127.0.0.1:8/' + s.repeat(100) + k++;"
                              "fetch('https:' + u).catch(function () {}); new Image().src = 'http:' + u;"
                              "try { new WebSocket('wss:' + u); } catch (e) {}");
  ASSERT_NE(xcb::qtConnection(), nullptr) << "needs QT_QPA_PLATFORM=xcb";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(QColor(40, 200, 120));
  const char *flood = ArtStageView::floodMessage, *asks = ArtStageView::requestFloodMessage;
  // Each case is a path, whether its work leaves the stage instead of failing, and the failure
  // message expected. An empty why skips the message check. spins.html runs twice: once until the
  // watchdog fails it, once until the work departs.
  for (const auto& [path, leaves, why] :
       {std::tuple{"missing.html", false, ""}, {"spins.html", false, "loading timed out"}, {"spins.html", true, ""},
        {"logs.html", false, flood}, {"titles.html", false, flood}, {"throws.html", false, flood},
        {"frame-logs.html", false, flood}, {"asks.html", false, asks}, {"asks-refused.html", false, asks}}) {
    // Only the timeout case gets a 4 s watchdog. The others keep the default, so a flood is
    // reported before any timeout.
    stage->setWatchdogMs(std::string(why) == "loading timed out" ? 4000 : ArtStageView::watchdogMs);
    stage->setStillImage(picture);
    stage->load(page("ipfs://" + std::string(testsupport::stageCID) + "/" + path));
    qint64 pid = 0;
    // Keeps the last render process id seen before the stage drops its page. A departing work
    // waits only until a renderer exists, and the others wait until they fail.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (auto* p = stage->page()) pid = p->renderProcessPid();
          return leaves ? pid > 0 : stage->status().kind == Kind::failed;
        },
        25'000))
        << path;
    // Showing a still is the work leaving the stage. It must release the spinning page as a
    // failure would.
    if (leaves) stage->showStill(picture);
    // A failure always carries a message, and a departure carries none.
    EXPECT_EQ(stage->status().message.isEmpty(), leaves) << path;
    if (*why) {
      EXPECT_EQ(stage->status().message.toStdString(), why) << path;
    }
    EXPECT_EQ(stage->page(), nullptr) << path;
    // Only spins.html must have had a renderer by then; a missing page may fail before one is
    // reported.
    EXPECT_TRUE(pid > 0 || path != std::string("spins.html"));
    // The renderer must actually exit, shown by its /proc entry vanishing, not merely be detached
    // from the stage.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 20'000)) << path;
    // The still is painted by the event loop, later under load.
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownPixel(*stage, 200, 150), QColor(40, 200, 120)); }, 10'000))
        << path << ": " << shownPixel(*stage, 200, 150).name().toStdString();
    // After a departure, pause finds nothing to pause and the stage is idle. A failed stage stays
    // failed.
    stage->pause();
    EXPECT_EQ(stage->status().kind, leaves ? Kind::idle : Kind::failed) << path;
  }
}

TEST_F(ArtStageWebTest, APageThatNeverFinishesTimesOut) {
  // Every request is answered only after 25 s, so the page can never finish before the watchdog.
  media.gateway.otherwise([](const auto&) { return CannedResponse::text("late").after(std::chrono::seconds(25)); });
  const int watchdogMs = 3000;
  stage->setWatchdogMs(watchdogMs);
  QElapsedTimer clock;
  clock.start();
  // Started first, a timer as long as the default watchdog fires before it.
  bool defaultPassed = false;
  // Started before load, this timer lasts as long as the default watchdog. If the default were
  // still in force, it would fire first and set defaultPassed.
  QTimer::singleShot(ArtStageView::watchdogMs, stage.get(), [&] { defaultPassed = true; });
  stage->load(page("ipfs://QmNeverAnswers/index.html"));
  ASSERT_TRUE(waitFor(Kind::failed, 25'000));
  // 95 % of 3000 ms is 2850 ms.
  EXPECT_GE(clock.elapsed(), watchdogMs * 95 / 100);  // a coarse timer may fire 5 % early
  EXPECT_FALSE(defaultPassed);  // the shortened one, not the default
  // The timeout is reported once, directly after the one loading.
  EXPECT_EQ(seen, (std::vector{Status::loading(), Status::failed("loading timed out")}));
}

TEST_F(ArtStageWebTest, TheNextWorkWinsOverALateOne) {
  // A is answered late; B comes from the cache.
  media.gateway.on("GET", "/ipfs/QmSlow/a.gif",
                   CannedResponse{.body = gifBytes, .contentType = "image/gif"}.after(std::chrono::milliseconds(800)));
  // B is stored in the cache under its URI, so its load never reaches the gateway.
  media.cache->store(gifBytes, "ipfs://QmFast/b.gif", "image/gif");
  stage->load(gif("ipfs://QmSlow/a.gif"));
  // B is loaded before A's 800 ms answer arrives, so A's result, if it comes, arrives for a stage
  // that has moved on.
  stage->load(gif("ipfs://QmFast/b.gif"));
  ASSERT_TRUE(waitFor(Kind::playing));
  // A's fetch was stopped, or ends late: either way nothing of it shows.
  QThreadPool::globalInstance()->waitForDone(5000);
  QCoreApplication::processEvents();
  // Each load reports loading, but only B plays, and it stays B's artwork with a single GIF view.
  EXPECT_EQ(seen, (std::vector{Status::loading(), Status::loading(), Status::playing()}));
  EXPECT_EQ(stage->artwork()->id, gif("ipfs://QmFast/b.gif").id);
  EXPECT_EQ(gifViews(), 1);

  // The same work twice around a stop installs one player.
  stage->load(gif("ipfs://QmFast/b.gif"));
  stage->stop();
  stage->load(gif("ipfs://QmFast/b.gif"));
  ASSERT_TRUE(waitFor(Kind::playing));
  QThreadPool::globalInstance()->waitForDone(5000);
  QCoreApplication::processEvents();
  // Views removed with deleteLater are only destroyed when deferred deletes run, so they are
  // flushed before counting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(gifViews(), 1);
}

TEST_F(ArtStageWebTest, AFetchEndingAfterPauseAndReleaseStaysStill) {
  media.gateway.on("GET", "/ipfs/QmSlow/a.gif",
                   CannedResponse{.body = gifBytes, .contentType = "image/gif"}.after(std::chrono::milliseconds(500)));
  // Paused and then released before the 500 ms answer, so the bytes arrive at a released, paused
  // stage.
  stage->load(gif("ipfs://QmSlow/a.gif"));
  stage->pause();
  stage->release();
  QThreadPool::globalInstance()->waitForDone(5000);
  QCoreApplication::processEvents();
  // The late bytes install nothing and change no status.
  EXPECT_EQ(stage->status().kind, Kind::paused);
  EXPECT_EQ(stage->gifView(), nullptr);
  EXPECT_EQ(seen, (std::vector{Status::loading(), Status::paused()}));

  // Paused (not released) while the bytes come: installed, but not playing.
  stage->resume();
  ASSERT_TRUE(waitFor(Kind::playing));
  stage->stop();
  media.gateway.on("GET", "/ipfs/QmSlow/c.gif",
                   CannedResponse{.body = gifBytes, .contentType = "image/gif"}.after(std::chrono::milliseconds(300)));
  // c.gif arrives 300 ms after load, and the stage is paused before then.
  stage->load(gif("ipfs://QmSlow/c.gif"));
  stage->pause();
  // The view is made when the bytes come, but while paused it stays hidden and does not animate.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stage->gifView() != nullptr; }, 5000));
  EXPECT_FALSE(stage->gifView()->isVisible());
  EXPECT_FALSE(stage->gifView()->isAnimating());
  EXPECT_EQ(stage->status().kind, Kind::paused);
  // It never played: it goes on loading, and plays after its loaded step.
  stage->resume();
  EXPECT_TRUE(stage->gifView()->isVisible());
  EXPECT_EQ(stage->status().kind, Kind::loading);
  EXPECT_TRUE(waitFor(Kind::playing));
}

TEST_F(ArtStageWebTest, AnEarlyFinishDoesNotReportTheNextWorkPlaying) {
  media.seed("index.html", animatedPage, "text/html");
  media.gateway.on("GET", "/ipfs/QmSlowPage/index.html",
                   CannedResponse{.body = animatedPage, .contentType = "text/html"}.after(std::chrono::seconds(2)));
  // A's page comes from the seeded media without delay, and its loaded step starts at
  // loadFinished.
  stage->load(page("ipfs://" + std::string(testsupport::stageCID) + "/index.html"));
  QSignalSpy finished(stage->page(), &QWebEnginePage::loadFinished);
  ASSERT_TRUE(finished.wait(10'000));
  // A's loaded step is running; B starts within its 0.6 s.
  stage->load(page("ipfs://QmSlowPage/index.html"));
  // Made after B's load, so B's own loading report is not counted.
  QSignalSpy changes(stage.get(), &ArtStageView::statusChanged);
  EXPECT_FALSE(changes.wait(1200));
  EXPECT_EQ(stage->status().kind, Kind::loading);
  ASSERT_TRUE(waitFor(Kind::playing));
}

// Clips made by GStreamer's own encoders (two solid videotestsrc runs joined
// by concat, 32 x 24 at 10 fps), one colour for the first half and another
// for the second: the first seen again after the second is a loop.
struct Clip {
  const char *name, *file, *mime;
  QColor first, second;
};

// Lossy codecs shift a solid colour a little.
bool close(const QColor& a, const QColor& b) {
  // A channel may differ by up to 24 before a colour counts as different.
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) <= 24;
}

// Plays each clip twice, checking that the still stays until playing, that the video loops and is
// muted, and that pause shows the still and resume shows the video again.
TEST_F(ArtStageWebTest, VideoLoopsMutedAndPauses) {
  const Clip clips[] = {
      {"VP8 in WebM, 1 s", "loop-vp8.webm", "video/webm", QColor(208, 48, 32), QColor(32, 64, 208)},
      {"VP9 in WebM, 2 s", "loop-vp9.webm", "video/webm", QColor(32, 160, 64), QColor(192, 32, 192)},
      {"H.264 in MP4, 3 s", "loop-h264.mp4", "video/mp4", QColor(192, 192, 32), QColor(32, 32, 160)},
      {"H.264 in QuickTime, 2 s", "loop-h264.mov", "video/quicktime", QColor(32, 192, 192), QColor(160, 32, 32)},
  };
  const QColor grey(128, 128, 128);
  QImage still(8, 8, QImage::Format_RGB32);
  still.fill(grey);
  // Samples the stage's centre on screen.
  const auto shown = [&] { return shownPixel(*stage, 200, 150); };
  for (const Clip& clip : clips) {
    for (int run = 1; run <= 2; ++run) {
      const std::string row = std::string(clip.name) + ", run " + std::to_string(run);
      // The clip is read from the test data directory and stored in the cache under an ipfs URI,
      // so the stage never asks the gateway.
      QFile file(QStringLiteral(TAVOLUNE_APP_TEST_DATA "/") + QString::fromUtf8(clip.file));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row;
      const std::string uri = std::string("ipfs://QmClip/") + clip.file;
      media.cache->store(file.readAll().toStdString(), uri, clip.mime);
      Artwork video;
      // The run number makes each run a different work, so the second run loads afresh instead of
      // matching the first.
      video.id = uri + "#" + std::to_string(run);
      video.mediaKind = MediaKind::video;
      video.animationURI = uri;
      // The grey still is shown and seen on screen before loading, so any non-grey sample during
      // loading can only be the video.
      stage->showStill(still);
      ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == grey; })) << row;
      seen.clear();
      stage->load(video);
      // The still stays in sight until the work plays.
      bool stillWhileLoading = true;
      ASSERT_TRUE(QTest::qWaitFor([&] {
        // Any frame that shows while the status is still loading clears the flag.
        if (stage->status().kind == Kind::loading && shown() != grey) stillWhileLoading = false;
        return stage->status().kind != Kind::loading;
      })) << row;
      EXPECT_TRUE(stillWhileLoading) << row;
      ASSERT_EQ(seen, (std::vector{Status::loading(), Status::playing()})) << row;
      // Until the first colour shows again after the second, a loop: only
      // its colours on the way, bar a blend where they meet.
      int others = 0;
      bool second = false, other = false;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            const QColor c = shown();
            const bool neither = !close(c, clip.first) && !close(c, clip.second);
            others += neither && !other ? 1 : 0;
            other = neither;
            second = second || close(c, clip.second);
            // Seeing the first colour again after the second proves the clip looped.
            return second && close(c, clip.first);
          },
          30'000))
          << row << ": no loop";
      EXPECT_LE(others, 2) << row << ": a picture of neither colour";
      ASSERT_NE(stage->player(), nullptr) << row;
      // The player loops without end and its audio output is muted.
      EXPECT_EQ(stage->player()->loops(), QMediaPlayer::Infinite) << row;
      EXPECT_TRUE(stage->player()->audioOutput()->isMuted()) << row;
      stage->pause();
      EXPECT_EQ(stage->player()->playbackState(), QMediaPlayer::PausedState) << row;
      // Paused, the still is shown again in place of the video.
      EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == grey; })) << row << ": the still while paused";
      stage->resume();
      EXPECT_EQ(stage->player()->playbackState(), QMediaPlayer::PlayingState) << row;
      EXPECT_TRUE(QTest::qWaitFor([&] { return close(shown(), clip.first) || close(shown(), clip.second); }))
          << row << ": the video again";
    }
  }
}

// Started by main where the platform has no OpenGL: the player has its file
// as its view is made, never after the view's wait for graphics.
TEST_F(ArtStageWebTest, VideoPlaysAtOnceWithoutOpenGL) {
  // The test only holds in a process started without GL integration, as its CTest run provides.
  if (qgetenv("QT_XCB_GL_INTEGRATION") != "none") GTEST_SKIP() << "runs alone, as CTest runs it";
  // Confirms the platform has no OpenGL, so graphics can never come for the view.
  ASSERT_FALSE(PlayerView::graphicsCanCome());
  QFile file(QStringLiteral(TAVOLUNE_APP_TEST_DATA "/loop-vp9.webm"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  media.cache->store(file.readAll().toStdString(), "ipfs://QmClip/loop-vp9.webm", "video/webm");
  Artwork video;
  video.mediaKind = MediaKind::video;
  video.animationURI = "ipfs://QmClip/loop-vp9.webm";
  stage->load(video);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stage->playerView() != nullptr; }));
  // Made right after the view exists. A readied picture afterwards would mean the player waited
  // for graphics.
  QSignalSpy readied(stage->playerView(), &PlayerView::pictureReadied);
  // The player already has its file when the view is made.
  EXPECT_FALSE(stage->player()->source().isEmpty());
  ASSERT_TRUE(waitFor(Kind::playing));
  // Playing came without the wait for graphics ever completing.
  EXPECT_EQ(readied.count(), 0);
  // The VP9 clip's first colour, shown on screen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return close(shownPixel(*stage, 200, 150), QColor(32, 160, 64)); }));
}

TEST_F(ArtStageWebTest, VideosThePlayerCannotOpenFail) {
  Artwork inline_;
  inline_.mediaKind = MediaKind::video;
  // Video given inline as a data URI is refused with "no video".
  inline_.animationURI = "data:video/mp4;base64,AAAAGGZ0eXBtcDQy";
  stage->load(inline_);
  ASSERT_TRUE(waitFor(Kind::failed));
  EXPECT_EQ(stage->status().message, "no video");

  // A playlist saved as a video would have the player fetch what it lists.
  LoopbackServer segments;
  Artwork playlist = inline_;
  playlist.animationURI = "ipfs://QmPlaylist/v.mp4";
  // An HLS playlist stored as video/mp4, pointing at the local server's segment.
  media.cache->store("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n" + segments.url("/s0.ts") + "\n#EXT-X-ENDLIST\n",
                     "ipfs://QmPlaylist/v.mp4", "video/mp4");
  QImage still(8, 8, QImage::Format_RGB32);
  still.fill(Qt::darkCyan);
  stage->showStill(still);
  seen.clear();
  stage->load(playlist);
  ASSERT_TRUE(waitFor(Kind::failed));
  EXPECT_EQ(seen, (std::vector{Status::loading(), Status::failed("not a video the player can open")}));
  // The refused work keeps the still that was shown before its load.
  EXPECT_TRUE(stage->stillVisible());
  EXPECT_EQ(stage->player(), nullptr) << "no player was made";
  // No connection reached the segment server, so the playlist's entry was never fetched.
  EXPECT_EQ(segments.connectionsAccepted(), 0u);
}

}  // namespace
}  // namespace tavolune
