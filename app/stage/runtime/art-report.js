// What a page and its same-origin frames show of their media, for the
// stage's verdict on a page the engine refused WebGL. Run by the stage in a
// script world of its own in the top frame, where nothing the page does to
// built-ins and prototypes reaches it; the DOM is shared. What the page did
// with each canvas and its requests under way it asks of each frame's page
// runtime, which answers on an element of this world's that no page script
// ever sees. Media in shadow roots count too: the runtime tells where the
// roots are, and keeps even closed ones open to this world alone.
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
// walk of the page, so a big page pays little for one. Boxes are where
// media show: an element under CSS zoom tells its box unzoomed.
(function () {
  'use strict';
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
  // Frames and shadow roots looked into, and the ancestors read for zoom.
  var mostFrames = 16, mostRoots = 256, mostDepth = 256;
  // A 2D canvas not drawn on yet may still draw from this size on, CSS pixels.
  var realSide = 160;
  // Clear canvases looked through per report, the largest first, and the
  // cells across the longer side of each; past so many clear parts a
  // canvas is left whole.
  var mostSeeThrough = 4, alphaCells = 64, mostClearParts = 256;
  var scratch = null;
  var answer = document.createElement('i');

  // What the page runtime of the target's frame saw: of a canvas, or of the
  // document, whose asking also has it tell each shadow host it knows (to
  // hear, the document's window and what it does with each). Its listener
  // comes before any of the page's and stops the asking; none when it did
  // not answer.
  var ask = function (target, view, hear) {
    var heard = function (e) { hear(e.composedPath()[0]); };
    answer.removeAttribute('data-answer');
    if (hear) view.addEventListener('__tavolune:host', heard, true);
    try {
      target.dispatchEvent(new FocusEvent('__tavolune:ask', { composed: true, relatedTarget: answer }));
    } finally {
      if (hear) view.removeEventListener('__tavolune:host', heard, true);
    }
    try {
      return JSON.parse(answer.getAttribute('data-answer'));
    } catch (e) {
      return null;
    }
  };
  // The element an element lies in, across shadow roots: a root's host.
  var parentOf = function (n) {
    var p = n.parentNode;
    return p && p.nodeType === 11 ? p.host : p && p.nodeType === 1 ? p : null;
  };
  // How much CSS zoom an element and its ancestors give it, across shadow
  // roots; ancestors are shared, so each is read once.
  var zooms = new Map();
  var zoomOf = function (e, view) {
    var chain = [];
    for (var n = e; n && n.nodeType === 1 && !zooms.has(n) && chain.length < mostDepth; n = parentOf(n)) chain.push(n);
    var z = n && zooms.has(n) ? zooms.get(n) : 1;
    for (var i = chain.length - 1; i >= 0; i--) {
      var own = parseFloat(view.getComputedStyle(chain[i]).zoom);
      z *= isFinite(own) && own > 0 ? own : 1;
      zooms.set(chain[i], z);
    }
    return z;
  };
  var shown = function (e, view) {
    var r = e.getBoundingClientRect(), z = zoomOf(e, view);
    return { left: r.left * z, top: r.top * z, right: r.right * z, bottom: r.bottom * z, width: r.width * z,
             height: r.height * z };
  };
  // Whether an element holds another, across shadow roots.
  var holds = function (h, e) {
    for (var n = e; n; n = parentOf(n)) {
      if (n === h) return true;
    }
    return false;
  };
  var px = function (v) { var n = parseFloat(v); return isFinite(n) ? n : 0; };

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
    var fit = w > 0 && h > 0 ? e.ownerDocument.defaultView.getComputedStyle(e).objectFit : 'fill';
    var s = Math.min(r.width / w, r.height / h);
    if (fit === 'fill' || fit === 'cover') return r;
    if (fit === 'none') s = 1;
    else if (fit === 'scale-down') s = Math.min(s, 1);
    var x = r.left + (r.width - w * s) / 2, y = r.top + (r.height - h * s) / 2;
    return { left: x, top: y, right: x + w * s, bottom: y + h * s };
  };
  // Elements whose style may draw a background from a file: those the
  // style sheets' rules with a url() select, and those with one inline.
  var backgrounds = function (document) {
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

  // One frame's part of the report, at where it lies in the top window.
  function report(document, window, at, out) {
    var styleOf = window.getComputedStyle.bind(window), rectOf = function (e) { return shown(e, window); };
    var width = window.innerWidth || 0, height = window.innerHeight || 0;
    var roots = [], page = ask(document, window, function (h) {
      if (h && h.shadowRoot && roots.length < mostRoots && roots.indexOf(h.shadowRoot) < 0) roots.push(h.shadowRoot);
    }) || {};
    var root = document.documentElement, body = document.body, hooked = !!page.hooked;
    var media = [], known = new Set(), masks = out.masks, holds2D = false, waiting = false, states = new Map();
    var stateOf = function (c) {
      if (!states.has(c)) states.set(c, ask(c, window));
      return states.get(c);
    };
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
      var found = Array.prototype.slice.call(document.getElementsByTagName(tag), 0, mostMedia);
      for (var i = 0; i < roots.length && found.length < mostMedia; i++) {
        found = found.concat(Array.prototype.slice.call(roots[i].querySelectorAll(tag), 0, mostMedia - found.length));
      }
      found.forEach(weigh);
    });
    function weigh(e) {
      var tag = String(e.tagName).toUpperCase(), r = rectOf(e), b = inSight(r);
      if (!b || (tag === 'SVG' && e.ownerSVGElement)) return;
      if (tag === 'CANVAS') {
        // A canvas refused WebGL holds nothing; one not drawn on yet, nothing yet.
        var s = stateOf(e);
        var drawn = s && (s.handed || s.drawn || (s.kind && (s.kind !== '2d' || !hooked)));
        if (drawn) add(e, b);
        else if (s && s.kind === '2d' && Math.min(r.width, r.height) >= realSide) holds2D = true;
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
    backgrounds(document).forEach(function (e) {
      var whole = e === root || (e === body && rootPlain);
      var b = inSight(whole ? { left: 0, top: 0, right: width, bottom: height } : rectOf(e));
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
    // reports what it shows itself; a medium in a shadow root is hit tested
    // there, where its host does not stand for it.
    var hiding = function (m, x, y) {
      var scope = m.e.getRootNode(), first = scope.elementFromPoint(x, y);
      if (!first) return null;
      var list = clear(first) && !known.has(outer(first)) ? scope.elementsFromPoint(x, y) : [first];
      for (var i = 0; i < list.length; i++) {
        var h = list[i];
        if (h === m.e || known.has(outer(h)) || frames[String(h.tagName).toUpperCase()]) return null;
        if (!m.file && m.e.contains(h)) return null;  // an SVG's own shapes
        if (holds(h, m.e)) return null;  // what it lies on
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
        var h = hiding(m, x, y), b = h && !hidden.has(h) && inSight(rectOf(h));
        if (h) hidden.add(h);
        if (b) masks.push(told(b));
      }
    });
    // Text written on a canvas, widened for its blended edges.
    media.forEach(function (m) {
      var s = m.e.tagName === 'CANVAS' && stateOf(m.e);
      if (!s || !s.texts || !s.texts.length) return;
      var r = rectOf(m.e), sx = r.width / (m.e.width || 1), sy = r.height / (m.e.height || 1);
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
      for (var p = c, d = 0; p && d < mostDepth; p = parentOf(p), d++) {
        if (patterned(p)) return true;
      }
      var under = c.getRootNode().elementsFromPoint(r.left + r.width / 2, r.top + r.height / 2), past = false;
      for (var i = 0; i < under.length; i++) {
        if (under[i] === c) past = true;
        else if (past && !holds(under[i], c) && !known.has(outer(under[i])) && !clear(under[i])) return true;
      }
      return false;
    };
    var clearParts = function (m) {
      var c = m.e, r = rectOf(c), w = c.width, h = c.height, s = stateOf(c);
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

    out.holds2D = out.holds2D || holds2D;
    out.loading = out.loading || waiting || document.readyState !== 'complete' || page.requesting > 0;
    media.forEach(function (m) { out.media.push(told(m.b)); });

    // Same-origin frames report in turn, told where they lie; another
    // origin's are out of reach.
    each(document.querySelectorAll('iframe,frame'), function (f) {
      var inner = null;
      try {
        inner = f.contentDocument && f.contentWindow && { document: f.contentDocument, window: f.contentWindow };
      } catch (e) {}
      if (!inner || out.frames.length >= mostFrames) return;
      var r = rectOf(f), s = styleOf(f), z = zoomOf(f, window);
      inner.at = { x: at.x + r.left + (f.clientLeft + px(s.paddingLeft)) * z,
                   y: at.y + r.top + (f.clientTop + px(s.paddingTop)) * z };
      out.frames.push(inner);
    });
  }

  var out = { media: [], masks: [], holds2D: false, loading: false,
              frames: [{ document: document, window: window, at: { x: 0, y: 0 } }] };
  for (var i = 0; i < out.frames.length; i++) {
    var f = out.frames[i];
    try {
      report(f.document, f.window, f.at, out);
    } catch (e) {
      if (i === 0) return null;  // nothing heard: the still, by the bound
    }
  }
  var words = ['top', out.holds2D && 'holds2d', out.loading && 'loading'].filter(Boolean);
  return [words.join(' '), window.innerWidth + ',' + window.innerHeight, out.media.join(';'), out.masks.join(';')]
      .join('|');
})()
