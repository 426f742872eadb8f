// The page runtime in a bare script engine with a hand-driven clock: frames,
// timers and messages are delivered by the test, never by a browser.
#include "app/stage/ArtRuntime.hpp"

#include <QJSEngine>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>

namespace tavolune {
namespace {

// A window with animation frames, timers, listeners, media and child frames
// the test drives by hand.
constexpr const char* fakeWindow = R"(
var window = this;
// Events reach the window's listeners only; nodes hold attributes.
function Event(type, init) { this.type = type; this.related = init && init.relatedTarget; }
Event.prototype.composedPath = function () { return [this.target]; };
Event.prototype.stopImmediatePropagation = function () {};
Object.defineProperty(Event.prototype, 'relatedTarget', { get: function () { return this.related; } });
var node = { dispatchEvent: function (e) { e.target = this; dispatch(e.type, e); }, getRootNode: function () {
  return document; }, setAttribute: function (n, v) { this['@' + n] = String(v); }, getAttribute: function (n) {
  return this['@' + n] === undefined ? null : this['@' + n]; }, removeAttribute: function (n) { delete this['@' + n]; } };
Object.defineProperty(node, 'isConnected', { get: function () { return true; } });
window.Event = window.FocusEvent = Event; window.EventTarget = window.Element = window.Node = { prototype: node };
var nativeFrames = [], nextNative = 1, timers = [], nextTimer = 1, now = 0, listeners = {};
var calls = [], media = [], posted = [];
window.requestAnimationFrame = function (cb) { var id = nextNative++; nativeFrames.push([id, cb]); return id; };
window.cancelAnimationFrame = function (id) { nativeFrames = nativeFrames.filter(function (e) { return e[0] !== id; }); };
function addTimer(fn, ms, repeat) { var id = nextTimer++; timers.push({id: id, due: now + ms, ms: ms, fn: fn, repeat: repeat}); return id; }
window.setTimeout = function (fn, ms) { return addTimer(fn, ms, false); };
window.setInterval = function (fn, ms) { return addTimer(fn, ms, true); };
window.clearTimeout = function (id) { timers = timers.filter(function (t) { return t.id !== id; }); };
window.addEventListener = function (type, fn) { (listeners[type] = listeners[type] || []).push(fn); };
window.removeEventListener = function (type, fn) {
  listeners[type] = (listeners[type] || []).filter(function (f) { return f !== fn; }); };
window.frames = [];
window.parent = window;
var document = Object.assign(Object.create(node), { querySelectorAll: function (sel) {
  return media.filter(function (m) { return sel.indexOf(m.kind) >= 0; }); },
  getElementsByTagName: function (tag) { return media.filter(function (m) { return m.kind === tag; }); },
  createElement: function () { return new HTMLCanvasElement(); }, readyState: 'complete', documentElement: {}, body: {},
  // What lies at a point, topmost first: the boxes in `stack` that hold it.
  elementsFromPoint: function (x, y) { return stack.filter(function (e) { var b = e.getBoundingClientRect();
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }); },
  elementFromPoint: function (x, y) { return this.elementsFromPoint(x, y)[0] || null; } });
var stack = []; window.innerWidth = 400; window.innerHeight = 300;
function getComputedStyle(element) { return { backgroundColor: element.bg, backgroundImage: 'none' }; }
function box(l, t, w, h) { return { left: l, top: t, right: l + w, bottom: t + h, width: w, height: h }; }
function element(tag, b, bg) { return Object.assign(Object.create(node), { tagName: tag, bg: bg,
  getBoundingClientRect: function () { return b; }, contains: function (e) { return e === this; } }); }
function frame(t) { var due = nativeFrames; nativeFrames = []; due.forEach(function (e) { e[1](t); }); }
function advance(ms) {
  var end = now + ms;
  for (;;) {
    var next = null;
    timers.forEach(function (t) { if (t.due <= end && (!next || t.due < next.due)) next = t; });
    if (!next) break;
    now = next.due;
    if (next.repeat) next.due += next.ms; else window.clearTimeout(next.id);
    next.fn();
  }
  now = end;
}
function dispatch(type, event) { (listeners[type] || []).forEach(function (fn) { fn(event); }); }
function loop(label) { var f = function (t) { calls.push(label + '@' + t); window.requestAnimationFrame(f); };
  return window.requestAnimationFrame(f); }
function framesOver(count, step) { calls = []; for (var i = 1; i <= count; i++) frame(base + i * step); base += count * step;
  return calls.length; }
var base = 1000;
// Reports time their slices by this clock, which runs only when the test says.
var performance = { now: function () { return now; } };
var logged = [], console = { info: function (m) { logged.push(m); } };
// A canvas grants the context types in `grants`, and only the kind it holds once it has one.
var grants = {};
function HTMLCanvasElement() { this.style = {}; this.kind = 'canvas'; this.width = 400; this.height = 300; }
HTMLCanvasElement.prototype = element('CANVAS', box(0, 0, 400, 300));
HTMLCanvasElement.prototype.getContext = function (kind) {
  if (this.held) return this.held === kind ? {} : null;
  if (!grants[kind]) return null;
  this.held = kind;
  return kind === '2d' ? new CanvasRenderingContext2D(this) : { getExtension: function () { return null; } };
};
// Text is 8 px a letter and 10 px high.
function CanvasRenderingContext2D(canvas) { this.canvas = canvas; this.shadowColor = 'rgba(0, 0, 0, 0)'; }
window.CanvasRenderingContext2D = CanvasRenderingContext2D;
CanvasRenderingContext2D.prototype = { fillText: function () {}, getTransform: function () { return new DOMMatrix(); },
  measureText: function (t) { return { actualBoundingBoxRight: 8 * t.length, actualBoundingBoxAscent: 10 }; } };
function DOMMatrix() { this.a = this.d = 1; this.b = this.c = this.e = this.f = 0; }
HTMLCanvasElement.prototype.transferControlToOffscreen = function () { return {}; };
window.HTMLCanvasElement = HTMLCanvasElement;
)";

// Each test drives the runtime through a fresh QJSEngine. The fake window script is evaluated
// first and the runtime second, so the runtime sits over the fake requestAnimationFrame, timers
// and listeners. The test's calls then go through the runtime, while frame() and advance() deliver
// what reaches the fake window underneath.
class ArtRuntimeScriptTest : public ::testing::Test {
 protected:
  // Tests that loop over table rows call fresh() again themselves, so globals such as grants,
  // logged, stack and held canvas contexts never carry from one row to the next.
  void SetUp() override { fresh(); }
  // A new window with the runtime installed.
  void fresh() {
    // emplace destroys the previous engine before building a new one. No object or global from an
    // earlier run survives, and holding the engine in an optional is what lets it be replaced this
    // way.
    engine.emplace();
    run(fakeWindow);
    run(ArtRuntime::runtimeSource());
  }
  // A thrown script error is recorded as a non-fatal failure with its message and the first 120
  // characters of the code. The value is still returned so the test goes on and reports its own
  // expectation too.
  QJSValue run(const QString& code) {
    QJSValue result = engine->evaluate(code);
    EXPECT_FALSE(result.isError()) << result.toString().toStdString() << " in: " << code.left(120).toStdString();
    return result;
  }
  // toInt yields 0 for undefined or non-numeric results, so a missing global reads as zero rather
  // than failing here.
  int number(const QString& code) { return run(code).toInt(); }
  QString text(const QString& code) { return run(code).toString(); }

  std::optional<QJSEngine> engine;
};

// At display frames every 1000/60 ms, 60 frames span 1000 ms. The default 30 fps gate lets about
// one through per 33 ms, so 30 callbacks run. At 60 fps every frame passes.
TEST_F(ArtRuntimeScriptTest, FrameGateCapsTheRate) {
  ASSERT_FALSE(ArtRuntime::runtimeSource().isEmpty());
  // loop re-requests itself from inside each callback, so it keeps exactly one request outstanding
  // and pushes 'a@<time>' into calls for every frame it is let through.
  run("loop('a')");
  // 60 Hz display frames: about every other one at the default 30.
  EXPECT_EQ(number("framesOver(60, 1000 / 60)"), 30);
  run("window.__tavolune.setFPS(60)");
  EXPECT_EQ(number("framesOver(60, 1000 / 60)"), 60);
  // Each invalid rate (zero, negative, undefined) lets 2 of 120 frames through over 2000 ms, that
  // is one a second, rather than stopping frames or running them ungated.
  for (const char* slow : {"0", "-5", "undefined"}) {
    run(QStringLiteral("window.__tavolune.setFPS(%1)").arg(slow));
    EXPECT_EQ(number("framesOver(120, 1000 / 60)"), 2) << slow;
  }
  // Callbacks of one frame run together even when the first one took the slot.
  run("window.__tavolune.setFPS(30); calls = []; loop('b')");
  // framesOver clears calls first and advances base, so only this run's callbacks are counted and
  // frame times keep rising from where the last run left off.
  run("framesOver(60, 1000 / 60)");
  EXPECT_EQ(number("calls.filter(function (c) { return c[0] === 'a'; }).length"),
            number("calls.filter(function (c) { return c[0] === 'b'; }).length"));
}

TEST_F(ArtRuntimeScriptTest, CancellingWorksAfterASkippedFrame) {
  // The runtime's clock starts at 0, so the first frame, at 1010, is past the 30 fps gap and runs.
  run("var ran = 0; var id = window.requestAnimationFrame(function () { ran++; })");
  run("frame(1010)");  // let through: more than 31 ms since 0
  EXPECT_EQ(number("ran"), 1);
  run("var id2 = window.requestAnimationFrame(function () { ran++; })");
  run("frame(1020)");  // too soon: skipped and re-requested
  // The skipped callback was handed to the fake window again, so exactly one native request is
  // pending. Cancelling the runtime's id2 must find and remove that new native one.
  EXPECT_EQ(number("nativeFrames.length"), 1);
  run("window.cancelAnimationFrame(id2)");
  EXPECT_EQ(number("nativeFrames.length"), 0);
  run("frame(1100); frame(1200)");
  EXPECT_EQ(number("ran"), 1);
  // Our ids stay ours: distinct and increasing, whatever the native ones are.
  EXPECT_LT(number("id"), number("id2"));
  // A callback held by a pause and cancelled meanwhile never runs.
  run("window.__tavolune.pause(); var id3 = window.requestAnimationFrame(function () { ran++; }); frame(1300)");
  // id3 was queued while paused and cancelled before resume, so resume has nothing to release and
  // ran stays at 1 through later frames.
  run("window.cancelAnimationFrame(id3); window.__tavolune.resume(); frame(1400); frame(1500)");
  EXPECT_EQ(number("ran"), 1);
}

TEST_F(ArtRuntimeScriptTest, PauseHoldsTimeoutsDropsIntervalsAndQueuesFrames) {
  // Covers a time-out with extra arguments passed to its callback, a string time-out that is
  // evaluated, a time-out that is cleared while held, a 100 ms interval, a frame request and two
  // playing media elements.
  run("var log = [];"
      "window.setTimeout(function (a, b) { log.push('t1' + a + b); }, 100, 'x', 'y');"
      "window.setTimeout(\"log.push('t2')\", 200);"
      "var cleared = window.setTimeout(function () { log.push('cleared'); }, 150);"
      "window.setInterval(function () { log.push('i'); }, 100);"
      "window.requestAnimationFrame(function (t) { log.push('f' + t); });"
      "media = [{kind: 'video', paused: false, pause: function () { this.paused = true; },"
      "          play: function () { this.paused = false; }},"
      "         {kind: 'audio', paused: false, pause: function () { this.paused = true; },"
      "          play: function () { this.paused = false; }}];");
  // Unpaused, 450 ms would fire both time-outs, the 150 ms one and four intervals, and frame(2000)
  // would run the callback. While paused the log stays empty.
  run("window.__tavolune.pause(); advance(450); frame(2000)");
  EXPECT_EQ(text("log.join()"), "");
  EXPECT_TRUE(run("media[0].paused && media[1].paused").toBool());
  // Clearing a held time-out through the runtime drops it from what resume will release, so
  // 'cleared' never appears.
  run("window.clearTimeout(cleared)");
  run("window.__tavolune.resume()");
  EXPECT_EQ(text("log.join()"), "t1xy,t2");  // held time-outs in order, intervals lost
  EXPECT_TRUE(run("!media[0].paused && media[1].paused").toBool());  // sound stays off
  // The held frame callback runs on the next display frame with that frame's time, 2100. The
  // interval lives on after resume and fires once in the next 100 ms.
  run("frame(2100); advance(100)");
  EXPECT_EQ(text("log.join()"), "t1xy,t2,f2100,i");
}

TEST_F(ArtRuntimeScriptTest, RenderSignalsAndDialogs) {
  // The flag starts false and is set only by one of the render signals below.
  EXPECT_FALSE(run("window.__tavoluneRendered").toBool());
  EXPECT_TRUE(run("window.fxpreview === undefined").toBool());
  run("var shown = 0; window.fxpreview = function () { shown++; throw new Error('page bug'); }");
  run("window.fxpreview()");  // the page's exception is swallowed
  EXPECT_TRUE(run("window.__tavoluneRendered").toBool());
  EXPECT_EQ(number("shown"), 1);

  // The same object is assigned to window.$fx twice. The preview equality check shows the second
  // assignment did not wrap an already wrapped function, and fx.__tavolune marks the object as
  // handled.
  run("window.__tavoluneRendered = false; var previews = 0;"
      "var fx = { preview: function () { previews++; return 7; } };"
      "window.$fx = fx; var wrapped = fx.preview; window.$fx = fx;");
  EXPECT_TRUE(run("window.$fx.preview === wrapped && fx.__tavolune === true").toBool());
  EXPECT_EQ(number("window.$fx.preview()"), 7);
  EXPECT_EQ(number("previews"), 1);  // wrapped once, the original called once
  EXPECT_TRUE(run("window.__tavoluneRendered").toBool());

  // Each of the three message shapes, two strings and an object with an id, counts as a render
  // signal, whatever its source.
  for (const char* message : {"'preview'", "'fxhash_preview'", "{id: 'fxhash_preview'}"}) {
    run(QStringLiteral("window.__tavoluneRendered = false; dispatch('message', {data: %1, source: null})").arg(message));
    EXPECT_TRUE(run("window.__tavoluneRendered").toBool()) << message;
  }
  run("window.__tavoluneRendered = false; dispatch('message', {data: 'hello', source: null})");
  EXPECT_FALSE(run("window.__tavoluneRendered").toBool());

  // The page's dialogs and popups never block or open anything: alert returns nothing, confirm
  // always says yes, prompt and open give null.
  EXPECT_TRUE(run("window.alert('x') === undefined && window.confirm('x') === true && window.prompt('x') === null"
                  " && window.open('https://example.com') === null")
                  .toBool());
  // Each error event on the window raises the runtime's count by one.
  run("dispatch('error', {}); dispatch('error', {})");
  EXPECT_EQ(number("window.__tavolune.errors"), 2);
  // The page cannot swap the control object out.
  run("window.__tavolune = {pause: function () {}}");
  // The count is unchanged after the assignment, so window.__tavolune still reads the runtime's
  // own object, not the page's.
  EXPECT_EQ(number("window.__tavolune.errors"), 2);
  // A message in the words of the program's notes is weighed as any other.
  run("logged = []; console.info('__tavolune:ended ' + 'x'.repeat(1 << 24))");
  EXPECT_EQ(text("logged.join(' ')"), ArtRuntime::floodNote());
}

// Told once per frame, whenever it comes, and never judged here: the
// stage judges by the page's pixels.
TEST_F(ArtRuntimeScriptTest, ARefusedWebGLContextIsTold) {
  // grants is script assigned to the fake window's grants, asks is script run with c in scope, and
  // refused says whether the WebGL note is expected.
  struct Row {
    const char* name;
    const char* grants;
    const char* asks;
    bool refused;
  };
  // Several refusals in one row still yield a single note. A canvas already holding 2d does not
  // count as refused, but a new probe canvas refused WebGL does. Handing a canvas to a worker
  // counts as refused unless WebGL is granted.
  const Row rows[] = {
      {"webgl granted", "{webgl: true, '2d': true}", "c.getContext('webgl')", false},
      {"2d only", "{'2d': true}", "c.getContext('2d')", false},
      {"each webgl kind refused", "{'2d': true}",
       "c.getContext('webgl2'); c.getContext('webgl'); new HTMLCanvasElement().getContext('experimental-webgl')", true},
      {"canvas holding 2d", "{'2d': true, webgl: true}", "c.getContext('2d'); c.getContext('webgl')", false},
      {"2d, then a probe canvas", "{'2d': true}", "c.getContext('2d'); new HTMLCanvasElement().getContext('webgl')",
       true},
      {"canvas handed to a worker", "{'2d': true}", "c.transferControlToOffscreen()", true},
      {"canvas handed to a worker that may draw", "{webgl: true}", "c.transferControlToOffscreen()", false},
  };
  // fresh() resets held contexts, grants and logged before every row.
  for (const Row& row : rows) {
    fresh();
    run(QStringLiteral("grants = %1; var c = new HTMLCanvasElement(); %2").arg(row.grants, row.asks));
    // The load event and five simulated seconds of timers give the runtime every chance to log, so
    // an empty log means nothing was told.
    run("dispatch('load', {}); advance(5000)");
    EXPECT_EQ(text("logged.join(' ')"), row.refused ? ArtRuntime::webGLRefusedNote() : QString()) << row.name;
  }
}

// The report in the top window's CSS pixels: the media of the page and its
// frames, and within them what shows none of their own pixels; never its
// page elements, nor what the page forges of what was drawn.
TEST_F(ArtRuntimeScriptTest, EachFrameReportsItsMediaWhenAsked) {
  // reported is the exact string reportScript returns for the page.
  struct Row {
    const char* name;
    const char* page;
    const char* reported;
  };
  // A canvas with a line of text, and a notice.
  const QString written =
      "grants = {'2d': true}; var c = new HTMLCanvasElement(); media = [c];"
      "c.getContext('2d').fillText('hi', 10, 20); var notice = element('P', box(40, 60, 320, 180));";
  // Sections are separated by '|': view size, canvas boxes, then boxes that show none of the
  // canvas's own pixels. fillText('hi', 10, 20) measures 16 by 10 in the fake context, so the text
  // box reports as 8,8,20,14, two pixels past its box at (10, 10) on each side. The child frame at
  // (48, 18) with 2 px borders puts its content at 50,20 and its text at 58,28.
  const Row rows[] = {
      {"a canvas refused webgl, one not drawn on yet", "media = [new HTMLCanvasElement(), new HTMLCanvasElement()];"
       "media[0].getContext('webgl'); media[1].getContext('2d')", "top holds2d|400,300||"},
      {"a notice over the canvas", "notice.bg = 'rgb(9, 9, 9)'; stack = [notice, c]",
       "top|400,300|0,0,400,300|40,60,320,180;8,8,20,14"},
      {"a clear element over it", "notice.bg = 'rgba(0, 0, 0, 0)'; stack = [notice, c]",
       "top|400,300|0,0,400,300|8,8,20,14"},
      {"a child frame, where it lies", "var f = element('IFRAME', box(48, 18, 100, 100)); f.kind = 'iframe';"
       "f.clientLeft = f.clientTop = 2; f.contentWindow = window; media.push(f); f.contentDocument ="
       "Object.assign(Object.create(document), {querySelectorAll: function () { return []; }})",
       "top|400,300|0,0,400,300;50,20,400,300|8,8,20,14;58,28,20,14"},
      {"a page that forges what was drawn", "media.push(new HTMLCanvasElement()); JSON.stringify = function () {"
       "return '{}'; }; Object.prototype.toJSON = WeakMap.prototype.get = function () { return {drawn: true}; }",
       "top|400,300|0,0,400,300|8,8,20,14"},
  };
  // Each row builds on the same canvas and notice, and starts from fresh() so stack, media and the
  // page's overrides of JSON and WeakMap do not leak into later rows.
  for (const Row& row : rows) {
    fresh();
    run(written + row.page);
    EXPECT_EQ(run(ArtRuntime::reportScript()).toString(), row.reported) << row.name;
  }
}

TEST_F(ArtRuntimeScriptTest, CommandsReachChildFrames) {
  // The fake child records each message as its JSON followed by the target origin it was posted
  // with.
  run("window.frames = [{postMessage: function (m, origin) { posted.push(JSON.stringify(m) + origin); }}]");
  // Each command goes to every frame as {__tavolune: [name, ...args]} with origin '*', in the
  // order called.
  run("window.__tavolune.pause(); window.__tavolune.setFPS(12); window.__tavolune.resume()");
  EXPECT_EQ(text("posted.join(' ')"),
            R"({"__tavolune":["pause"]}* {"__tavolune":["setFPS",12]}* {"__tavolune":["resume"]}*)");

  // As a child: only its parent's commands count.
  run("var parentWindow = {}; window.parent = parentWindow; window.frames = []; var ran = 0;"
      "loop('c'); base = 5000;");
  // The source is not window.parent, so the pause is ignored and frames keep running.
  run("dispatch('message', {data: {__tavolune: ['pause']}, source: {}})");
  EXPECT_GT(number("framesOver(10, 1000 / 60)"), 0);
  // The same command from the parent window pauses the loop, so none of the ten frames runs a
  // callback.
  run("dispatch('message', {data: {__tavolune: ['pause']}, source: parentWindow})");
  EXPECT_EQ(number("framesOver(10, 1000 / 60)"), 0);
  // After resume and a rate of 60, every 1000/60 ms frame is let through, 10 of 10.
  run("dispatch('message', {data: {__tavolune: ['resume']}, source: parentWindow});"
      "dispatch('message', {data: {__tavolune: ['setFPS', 60]}, source: parentWindow})");
  EXPECT_EQ(number("framesOver(10, 1000 / 60)"), 10);
}

}  // namespace
}  // namespace tavolune
