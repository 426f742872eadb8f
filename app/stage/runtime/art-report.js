// What one frame shows of its media, for the stage's verdict on a page the
// engine refused WebGL. Spliced into the page runtime, which hands it what
// the page did with each canvas and its count of requests under way.
//
// Only media count: canvases drawn on, SVG, images, videos and backgrounds
// drawn from image files. Nothing the page builds of its own elements is
// told, since a page uses those both as art and as furniture; the stage
// weighs the media's pixels alone.
//
// The report: flags as words; '|' and the window's size; '|' and the boxes
// of the media in sight, in the top window's CSS pixels; '|' and masks,
// boxes within them that show none of their own pixels: text written on a
// canvas, and elements lying over a medium. Boxes are "x,y,w,h" parted by
// ';'. Found by selector queries and a bounded number of hit tests, never a
// walk of the page, so a big page pays little for one.
function (state) {
  var styleOf = window.getComputedStyle.bind(window);
  // What never lets what lies under it show through.
  var solid = { CANVAS: 1, IMG: 1, VIDEO: 1, SVG: 1, OBJECT: 1, EMBED: 1, INPUT: 1, BUTTON: 1, SELECT: 1,
                TEXTAREA: 1 };
  var frames = { IFRAME: 1, FRAME: 1 };
  // Elements of each kind weighed as media, and of those a style may give
  // a background; points tested for what lies over a medium, across and
  // down (odd, for its centre), and in all, in media of this side at least;
  // style rules read for backgrounds; children read for text. A box costs a
  // few microseconds on a big page, a style tens, a hit test up to a
  // quarter of a millisecond.
  var mostMedia = 256, mostBackgrounds = 64, across = 3, mostPoints = 16, sampledSide = 64, mostRules = 4000;
  var mostChildren = 64;
  // A 2D canvas not drawn on yet may still draw from this size on, CSS pixels.
  var realSide = 160;
  // Clear canvases looked through per report, the largest first, and the
  // cells across the longer side of each; past so many clear parts a
  // canvas is left whole.
  var mostSeeThrough = 4, alphaCells = 64, mostClearParts = 256;
  var scratch = null;
  var stopped = false;

  var each = function (list, fn) { Array.prototype.forEach.call(list || [], fn); };
  var clearColour = function (c) { return !c || c === 'transparent' || /^rgba\(.*,\s*0\)$/.test(c); };
  // The outermost SVG an SVG element belongs to.
  var outer = function (e) {
    while (e && e.ownerSVGElement) e = e.ownerSVGElement;
    return e;
  };
  // A background drawn whole from an image file; one tiled at its own size
  // is a pattern of the page's, as a gradient is.
  var fromFile = function (style) {
    if (String(style.backgroundImage).indexOf('url(') < 0) return false;
    var tiled = style.backgroundRepeat.indexOf('no-repeat') < 0 &&
        style.backgroundSize.split(/[\s,]+/).every(function (v) { return v === 'auto'; });
    return !tiled;
  };
  // Where a picture of w by h shows within an image's or a video's box
  // (centred, as objects are placed): the rest shows what lies behind.
  var fitted = function (e, r, w, h) {
    var fit = w > 0 && h > 0 ? styleOf(e).objectFit : 'fill', s = Math.min(r.width / w, r.height / h);
    if (fit === 'fill' || fit === 'cover') return r;
    if (fit === 'none') s = 1;
    else if (fit === 'scale-down') s = Math.min(s, 1);
    var x = r.left + (r.width - w * s) / 2, y = r.top + (r.height - h * s) / 2;
    return { left: x, top: y, right: x + w * s, bottom: y + h * s };
  };
  // Elements whose style may draw a background from a file: those the
  // style sheets' rules with a url() select, and those with one inline.
  var backgrounds = function () {
    var found = new Set(), read = 0;
    var add = function (e) { if (found.size < mostBackgrounds) found.add(e); };
    var visit = function (rules) {
      for (var i = 0; i < rules.length && read < mostRules; i++, read++) {
        var r = rules[i];
        if (r.cssRules && !r.selectorText) visit(r.cssRules);  // @media, @supports
        else if (r.selectorText && r.style && String(r.style.backgroundImage).indexOf('url(') >= 0) {
          try { each(document.querySelectorAll(r.selectorText), add); } catch (e) {}
        }
      }
    };
    each(document.styleSheets, function (sheet) {
      try { visit(sheet.cssRules); } catch (e) {}  // another origin's
    });
    each(document.querySelectorAll('[style*="url("]'), add);
    return found;
  };

  function report(at) {
    var width = window.innerWidth || 0, height = window.innerHeight || 0;
    var root = document.documentElement, body = document.body, hooked = state.hooked();
    var media = [], known = new Set(), masks = [], holds = false, waiting = false;
    // A box in sight, clipped to the window: [left, top, right, bottom].
    var inSight = function (r) {
      var b = [Math.max(r.left, 0), Math.max(r.top, 0), Math.min(r.right, width), Math.min(r.bottom, height)];
      return b[2] > b[0] && b[3] > b[1] ? b : null;
    };
    var told = function (b) {
      return [Math.floor(b[0] + at.x), Math.floor(b[1] + at.y), Math.ceil(b[2] - b[0]), Math.ceil(b[3] - b[1])].join();
    };
    var add = function (e, b, file) {
      if (b) media.push({ e: e, b: b, file: file });
      known.add(e);
    };
    ['canvas', 'video', 'img', 'svg'].forEach(function (tag) {
      each(Array.prototype.slice.call(document.getElementsByTagName(tag), 0, mostMedia), weigh);
    });
    function weigh(e) {
      var tag = String(e.tagName).toUpperCase(), r = e.getBoundingClientRect(), b = inSight(r);
      if (!b || (tag === 'SVG' && e.ownerSVGElement)) return;
      if (tag === 'CANVAS') {
        // A canvas refused WebGL holds nothing; one not drawn on yet, nothing yet.
        var s = state.canvas(e);
        var drawn = s && (s.handed || s.drawn || (s.kind && (s.kind !== '2d' || !hooked)));
        if (drawn) add(e, b);
        else if (s && s.kind === '2d' && Math.min(r.width, r.height) >= realSide) holds = true;
      } else if (tag === 'IMG') {
        if (e.complete && e.naturalWidth > 0) add(e, inSight(fitted(e, r, e.naturalWidth, e.naturalHeight)));
        else if (!e.complete) waiting = true;
      } else if (tag === 'VIDEO') {
        if (e.readyState >= 2) add(e, inSight(fitted(e, r, e.videoWidth, e.videoHeight)));
        else waiting = waiting || (!e.error && e.networkState !== 3);  // 3: no source
      } else {
        add(e, b);
      }
    }
    // The root's background, and the body's where the root has none, fill the window.
    var rootStyle = root && styleOf(root);
    var rootPlain = !root || rootStyle.backgroundImage === 'none' && clearColour(rootStyle.backgroundColor);
    backgrounds().forEach(function (e) {
      var whole = e === root || (e === body && rootPlain);
      var b = inSight(whole ? { left: 0, top: 0, right: width, bottom: height } : e.getBoundingClientRect());
      if (b && !known.has(e) && fromFile(styleOf(e))) add(e, b, true);
    });

    // Whether an element lets what lies under it show: no colour, picture
    // or text of its own.
    var clearness = new Map();
    var clear = function (h) {
      if (clearness.has(h)) return clearness.get(h);
      var s = styleOf(h), text = false;
      for (var n = h.firstChild, i = 0; n && i < mostChildren && !text; n = n.nextSibling, i++) {
        text = n.nodeType === 3 && /\S/.test(n.data);
      }
      var is = !solid[String(h.tagName).toUpperCase()] && !text && s.backgroundImage === 'none' &&
          clearColour(s.backgroundColor);
      clearness.set(h, is);
      return is;
    };
    // What hides a medium at a point, if anything: the first element over
    // it that is neither its own, nor another medium, nor clear. A frame
    // reports what it shows itself.
    var hiding = function (m, x, y) {
      var first = document.elementFromPoint(x, y);
      if (!first) return null;
      var list = clear(first) && !known.has(outer(first)) ? document.elementsFromPoint(x, y) : [first];
      for (var i = 0; i < list.length; i++) {
        var h = list[i];
        if (h === m.e || known.has(outer(h)) || frames[String(h.tagName).toUpperCase()]) return null;
        if (!m.file && m.e.contains(h)) return null;  // an SVG's own shapes
        if (h.contains(m.e)) return null;  // what it lies on
        if (!clear(h)) return h;
      }
      return null;
    };
    // Points go to the media by their areas, the largest first, each at least one.
    var area = function (m) { return (m.b[2] - m.b[0]) * (m.b[3] - m.b[1]); };
    var sampled = media.filter(function (m) { return Math.min(m.b[2] - m.b[0], m.b[3] - m.b[1]) >= sampledSide; });
    var hidden = new Set(), points = mostPoints, total = sampled.reduce(function (t, m) { return t + area(m); }, 0);
    sampled.sort(function (a, b) { return area(b) - area(a); }).forEach(function (m) {
      var n = Math.max(1, Math.min(across, Math.round(Math.sqrt(mostPoints * area(m) / total))));
      for (var i = 0; i < n * n && points > 0; i++, points--) {
        var x = m.b[0] + (i % n + 0.5) * (m.b[2] - m.b[0]) / n;
        var y = m.b[1] + ((i / n | 0) + 0.5) * (m.b[3] - m.b[1]) / n;
        var h = hiding(m, x, y), b = h && !hidden.has(h) && inSight(h.getBoundingClientRect());
        if (h) hidden.add(h);
        if (b) masks.push(told(b));
      }
    });
    // Text written on a canvas, widened for its blended edges.
    media.forEach(function (m) {
      var s = m.e.tagName === 'CANVAS' && state.canvas(m.e);
      if (!s || !s.texts.length) return;
      var r = m.e.getBoundingClientRect(), sx = r.width / (m.e.width || 1), sy = r.height / (m.e.height || 1);
      s.texts.forEach(function (t) {
        var b = inSight({ left: r.left + t[0] * sx - 2, top: r.top + t[1] * sy - 2, right: r.left + t[2] * sx + 2,
                          bottom: r.top + t[3] * sy + 2 });
        if (b) masks.push(told(b));
      });
    });

    // Where a 2D canvas is clear, what lies behind it shows: none of its own
    // pixels. Looked at only where that is more than a plain colour (a
    // gradient, a pattern, text), which would read as the canvas's drawing.
    var patterned = function (e) { return styleOf(e).backgroundImage !== 'none' && !known.has(e); };
    var behindShows = function (c, r) {
      for (var p = c; p; p = p.parentElement) if (patterned(p)) return true;
      var under = document.elementsFromPoint(r.left + r.width / 2, r.top + r.height / 2), past = false;
      for (var i = 0; i < under.length; i++) {
        if (under[i] === c) past = true;
        else if (past && !under[i].contains(c) && !known.has(outer(under[i])) && !clear(under[i])) return true;
      }
      return false;
    };
    var clearParts = function (m) {
      var c = m.e, r = c.getBoundingClientRect(), w = c.width, h = c.height, s = state.canvas(c);
      if (!w || !h || s.handed || s.kind !== '2d' || !behindShows(c, r)) return;
      var attributes = c.getContext('2d').getContextAttributes();
      if (attributes && attributes.alpha === false) return;
      var k = alphaCells / Math.max(w, h);
      var gw = Math.max(1, Math.min(w, Math.round(w * k))), gh = Math.max(1, Math.min(h, Math.round(h * k)));
      var alpha;
      try {
        // Averaged down, so that a thin line or a small star leaves its cell some cover.
        scratch = scratch || (typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) :
            document.createElement('canvas'));
        scratch.width = gw;
        scratch.height = gh;
        var g = scratch.getContext('2d', { willReadFrequently: true });
        g.imageSmoothingEnabled = true;
        g.imageSmoothingQuality = 'high';
        g.drawImage(c, 0, 0, gw, gh);
        alpha = g.getImageData(0, 0, gw, gh).data;
      } catch (e) {
        return;  // another origin's pictures drawn on it
      }
      // A cell is clear when it and every cell round it hold nothing, so
      // the edge of a drawing is never taken for the ground behind it.
      var held = function (x, y) { return x >= 0 && y >= 0 && x < gw && y < gh && alpha[(y * gw + x) * 4 + 3] > 0; };
      var clearCell = function (x, y) {
        for (var dy = -1; dy <= 1; dy++) for (var dx = -1; dx <= 1; dx++) if (held(x + dx, y + dy)) return false;
        return true;
      };
      var parts = [], cw = r.width / gw, ch = r.height / gh;
      for (var y = 0; y < gh && parts.length <= mostClearParts; y++) {
        for (var x = 0; x < gw; x++) {
          if (!clearCell(x, y)) continue;
          var from = x;
          while (x + 1 < gw && clearCell(x + 1, y)) x++;
          var b = inSight({ left: r.left + from * cw, top: r.top + y * ch, right: r.left + (x + 1) * cw,
                            bottom: r.top + (y + 1) * ch });
          if (b) parts.push(told(b));
        }
      }
      if (parts.length <= mostClearParts) masks.push.apply(masks, parts);
    };
    media.filter(function (m) { return m.e.tagName === 'CANVAS' && !m.file; })
        .sort(function (a, b) { return area(b) - area(a); }).slice(0, mostSeeThrough).forEach(clearParts);

    var loading = waiting || document.readyState !== 'complete' || state.requesting() > 0;
    var words = [window.parent === window && 'top', holds && 'holds2d', loading && 'loading'].filter(Boolean);
    return [words.join(' '), width + ',' + height, media.map(function (m) { return told(m.b); }).join(';'),
            masks.join(';')].join('|');
  }

  return {
    // Sends the report at once; at is where the frame lies in the top window.
    ask: function (send, at) {
      if (stopped) return;
      var text = null;
      try {
        text = report(at);
      } catch (e) {}
      if (text !== null) send(text);
    },
    // The stage has decided: nothing more is reported.
    stop: function () { stopped = true; }
  };
}
