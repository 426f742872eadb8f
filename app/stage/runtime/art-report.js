// What one frame shows of its own, for the stage's verdict on a page the
// engine refused WebGL. Spliced into the page runtime, which hands it the
// canvases it saw refused, what the page did with each canvas, and its
// count of requests under way.
//
// The report: the colours of the frame's ground, where nothing is drawn;
// '|' and flags as words; '|' and the window's size; '|' and marks: boxes,
// in the top window's CSS pixels, of what shows but is no drawing of the
// work (text, borders, outlines, shadows, controls and small overlays),
// which the stage leaves out of its look; '|' and pieces: boxes, in the
// same pixels, that the work's own drawing and text cover, whose share of
// the window the stage weighs all together.
//
// The work's drawing is media of a real size (a canvas drawn on, an image,
// SVG, a video), or pieces of any size: small media, boxes of their own
// colour or picture, and lines of text, in the page or on a canvas. The
// ground is no drawing: the root's and body's backgrounds, a box round
// anything that shows, a box filling the window, and a plain box centred in
// it that holds nothing (a renderer's container left empty); nor are the
// plain rectangles a canvas draws round its text. Boxes count at once only
// where no refused canvas of a real size is in sight ('boxes' against
// 'shown').
function (state) {
  var styleOf = window.getComputedStyle.bind(window);
  var px = function (v) { var n = parseFloat(v); return isFinite(n) ? n : 0; };
  var clear = function (c) { return !c || c === 'transparent' || c === 'rgba(0, 0, 0, 0)'; };
  var opaqueColour = function (c) { return !clear(c) && c.indexOf('rgba') !== 0; };
  var unseenTags = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TITLE: 1, HEAD: 1 };
  var controls = { INPUT: 1, BUTTON: 1, SELECT: 1, TEXTAREA: 1, PROGRESS: 1, METER: 1 };
  var media = { CANVAS: 1, IMG: 1, SVG: 1, VIDEO: 1, IFRAME: 1, OBJECT: 1, EMBED: 1 };
  var shapes = 'path,rect,circle,ellipse,line,polyline,polygon,text,image,use';
  // Elements and texts one report weighs, and cells it sets, at most: a
  // page of more is no proof that it cannot draw.
  var mostNodes = 30000, mostCells = 4000000;

  // How far a list of shadows reaches past its box, outward and inward; a
  // blur length is so many times as far. Colours go first: their commas are
  // not the list's.
  function reach(shadows, blur) {
    var out = 0, inset = 0;
    if (!shadows || shadows === 'none') return { out: 0, inset: 0 };
    String(shadows).replace(/(rgb|hsl)a?\([^)]*\)/g, '').split(',').forEach(function (one) {
      var n = (one.match(/-?[\d.]+px/g) || []).map(px);
      var far = Math.max(Math.abs(n[0] || 0), Math.abs(n[1] || 0)) + Math.max(n[2] || 0, 0) * blur +
          Math.max(n[3] || 0, 0);
      if (/inset/.test(one)) inset = Math.max(inset, far);
      else out = Math.max(out, far);
    });
    return { out: out, inset: inset };
  }

  // Where this frame lies in the top window; none when a frame above it is
  // out of reach.
  function offset() {
    var x = 0, y = 0, w = window;
    try {
      while (w.parent !== w) {
        var f = w.frameElement;
        if (!f) return null;
        var r = f.getBoundingClientRect(), s = w.parent.getComputedStyle(f);
        x += r.left + f.clientLeft + px(s.paddingLeft);
        y += r.top + f.clientTop + px(s.paddingTop);
        w = w.parent;
      }
    } catch (e) {
      return null;
    }
    return { x: x, y: y };
  }

  // Square cells of `side` pixels over the window, set by the boxes that
  // touch them, or with `centres` by those holding their centres; told as
  // rectangles of runs of set cells, merged down the rows. A box costs the
  // cells it spans, paid from `spend`, so overlaps cost but count once.
  function cells(width, height, side, centres, spend) {
    var cols = Math.max(1, Math.ceil(width / side)), rows = Math.max(1, Math.ceil(height / side));
    var set = new Uint8Array(cols * rows), shift = centres ? 0.5 : 0;
    var cell = function (v, n, round) { return Math.min(n, Math.max(0, round(v / side - shift))); };
    return {
      add: function (l, t, r, b) {
        var x0 = cell(l, cols, centres ? Math.ceil : Math.floor), x1 = cell(r, cols, Math.ceil);
        var y0 = cell(t, rows, centres ? Math.ceil : Math.floor), y1 = cell(b, rows, Math.ceil);
        if (!(x1 > x0 && y1 > y0) || !spend((x1 - x0) * (y1 - y0))) return;
        for (var y = y0; y < y1; y++) set.fill(1, y * cols + x0, y * cols + x1);
      },
      told: function (at) {
        var out = [], open = {};
        var end = function (run, y) {
          out.push([Math.floor(run[0] * side + at.x), Math.floor(run[1] * side + at.y), (run[2] - run[0]) * side + 1,
                    (y - run[1]) * side + 1].join(','));
        };
        for (var y = 0; y <= rows; y++) {
          var next = {};
          for (var x = 0; y < rows && x < cols; x++) {
            if (!set[y * cols + x]) continue;
            var start = x;
            while (x < cols && set[y * cols + x]) x++;
            var key = start + ',' + x;
            next[key] = open[key] || [start, y, x];
            delete open[key];
          }
          for (var k in open) end(open[k], y);
          open = next;
        }
        return out.join(';');
      }
    };
  }

  return function report() {
    var colours = [], words = [];
    var patterned = false, draws = false, holds = false, boxes = false, shown = false, waiting = false, vast = false;
    var width = window.innerWidth || 0, height = window.innerHeight || 0, shorter = Math.min(width, height);
    var at = offset(), spent = 0;
    var spend = function (n) {
      spent += n;
      vast = vast || spent > mostCells;
      return !vast;
    };
    // Marks finely, for the look; pieces coarsely, for their share.
    var longer = Math.max(width, height);
    var marks = cells(width, height, Math.max(4, Math.ceil(longer / 200)), false, spend);
    var pieces = cells(width, height, Math.max(4, Math.ceil(longer / 64)), true, spend);
    var box = function (e) {
      return e && typeof e.getBoundingClientRect === 'function' ? e.getBoundingClientRect() : null;
    };
    var shows = function (r) {
      return !!r && r.right > r.left && r.bottom > r.top && r.right > 0 && r.bottom > 0 && r.left < width &&
          r.top < height;
    };
    var covers = function (r) {
      return !!r && r.left <= 1 && r.top <= 1 && r.right >= width - 1 && r.bottom >= height - 1;
    };
    // A real share of the window: the shorter side of its part in sight a
    // quarter of the window's at least. Anything less is an overlay.
    var real = function (r) {
      var w = Math.min(r.right, width) - Math.max(r.left, 0), h = Math.min(r.bottom, height) - Math.max(r.top, 0);
      return Math.min(w, h) * 4 >= shorter;
    };
    var inSight = function (e) {
      var r = e.isConnected && box(e);
      return shows(r) && real(r);
    };
    var centred = function (r) {
      var even = function (a, b, side) { return Math.abs(a - b) <= 2 + side / 50; };
      return even(r.left, width - r.right, width) && even(r.top, height - r.bottom, height);
    };
    // Widened by a pixel for edges blended into what lies round them.
    var mark = function (l, t, r, b) {
      if (r > l && b > t) marks.add(l - 1, t - 1, r + 1, b + 1);
    };
    var markBox = function (r) { mark(r.left, r.top, r.right, r.bottom); };
    // The ring between an outer box and an inner one.
    var ring = function (o, i) {
      mark(o.left, o.top, o.right, i.top);
      mark(o.left, i.bottom, o.right, o.bottom);
      mark(o.left, i.top, i.left, i.bottom);
      mark(i.right, i.top, o.right, i.bottom);
    };
    var grow = function (r, by) {
      return { left: r.left - by, top: r.top - by, right: r.right + by, bottom: r.bottom + by };
    };
    // Borders, outlines and shadows: the ring between the box grown by what
    // reaches out and its inside shrunk by what reaches in.
    var decorations = function (r, style) {
      // A shadow's blur length is twice the spread of its fading, a filter's
      // once: each faded out of sight at 2.5 spreads.
      var shadow = reach(style.boxShadow, 1.25), out = Math.max(shadow.out, reach(style.filter, 2.5).out);
      if (style.outlineStyle !== 'none') out = Math.max(out, px(style.outlineOffset) + px(style.outlineWidth));
      var o = grow(r, Math.max(out, 0)), i = {
        left: r.left + px(style.borderLeftWidth) + shadow.inset, top: r.top + px(style.borderTopWidth) + shadow.inset,
        right: r.right - px(style.borderRightWidth) - shadow.inset,
        bottom: r.bottom - px(style.borderBottomWidth) - shadow.inset
      };
      if (i.right <= i.left || i.bottom <= i.top) return markBox(o);
      // What reaches out shows in the corners a radius rounds off.
      var round = out <= 0 ? 0 : Math.max.apply(null, ['TopLeft', 'TopRight', 'BottomLeft', 'BottomRight'].map(function (c) {
        var v = String(style['border' + c + 'Radius']);
        return v.indexOf('%') > 0 ? px(v) * Math.max(r.width, r.height) / 100 : px(v);
      }));
      round = Math.min(round, r.width / 2, r.height / 2);
      if (round > 0) {
        mark(r.left, r.top, r.left + round, r.top + round);
        mark(r.right - round, r.top, r.right, r.top + round);
        mark(r.left, r.bottom - round, r.left + round, r.bottom);
        mark(r.right - round, r.bottom - round, r.right, r.bottom);
      }
      ring(o, i);
    };
    var colour = function (c) {
      if (!clear(c) && colours.indexOf(c) < 0 && colours.length < 32) colours.push(c);
    };
    var ground = function (element, style) {
      style = style || (element && styleOf(element));
      if (!style) return;
      colour(style.backgroundColor);
      if (style.backgroundImage && style.backgroundImage !== 'none') patterned = true;
    };
    // Media that drew: of a real size the work draws; smaller, a piece.
    var drawn = function (r) {
      if (real(r)) draws = true;
      else pieces.add(r.left, r.top, r.right, r.bottom);
    };
    // A line of text is a piece, and no drawing in the look.
    var text = function (l, t, r, b, by) {
      if (!shows({ left: l, top: t, right: r, bottom: b })) return;
      pieces.add(l, t, r, b);
      mark(l - by, t - by, r + by, b + by);
    };
    // A canvas drew unless all it holds is text, on plain rectangles that
    // frame or ground it: each holding a line of it, as a box round text is
    // scenery in a page.
    var canvas = function (e, r, style) {
      var s = state.canvas(e);
      if (!s) return;
      var holdsText = function (b) {
        return s.texts.some(function (t) {
          var x = (t[0] + t[2]) / 2, y = (t[1] + t[3]) / 2;
          return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
        });
      };
      if (s.drew || !s.boxes.every(holdsText)) return drawn(r);
      var sx = r.width / (e.width || 1), sy = r.height / (e.height || 1);
      var css = function (b, by) {
        return { left: r.left + (b[0] + by) * sx, top: r.top + (b[1] + by) * sy, right: r.left + (b[2] - by) * sx,
                 bottom: r.top + (b[3] - by) * sy };
      };
      colour(style.backgroundColor);
      holds = holds || (s.kind === '2d' && !s.boxes.length && !s.texts.length && real(r));
      s.boxes.forEach(function (b) {
        if (typeof b[4] === 'string') colour(b[4]);
        else ring(css(b, 0), css(b, b[4]));
      });
      s.texts.forEach(function (t) {
        var c = css(t, 0);
        text(c.left, c.top, c.right, c.bottom, 2);
      });
    };
    try {
      var root = document.documentElement, body = document.body;
      ground(root);
      ground(body);
      state.refused.each(function (canvas) {
        ground(canvas);
        shown = shown || inSight(canvas);
      });
      Array.prototype.forEach.call(document.querySelectorAll('iframe'), function (f) { ground(f); });
      var rootColour = root && styleOf(root).backgroundColor;
      if (opaqueColour(rootColour) || (clear(rootColour) && body && opaqueColour(styleOf(body).backgroundColor))) {
        words.push('opaque');
      }
      // Boxes that hold anything that shows are scenery, not drawing.
      var held = new Set(), walked = 0;
      var hold = function (n) {
        for (; n && n !== body && !held.has(n); n = n.parentNode) held.add(n);
      };
      var texts = body ? document.createTreeWalker(body, NodeFilter.SHOW_TEXT) : null;
      var range = texts && document.createRange();
      for (var t = texts && texts.nextNode(); t && !vast; t = texts.nextNode()) {
        vast = ++walked > mostNodes;
        if (!/\S/.test(t.data) || t.parentNode.nodeType !== 1) continue;
        range.selectNodeContents(t);
        var lines = Array.prototype.filter.call(range.getClientRects(), shows);
        if (!lines.length) continue;
        var look = styleOf(t.parentNode), by = reach(look.textShadow, 1.25).out + px(look.fontSize) / 4;
        lines.forEach(function (line) { text(line.left, line.top, line.right, line.bottom, by); });
        hold(t.parentNode);
      }
      var all = body ? body.getElementsByTagName('*') : [], candidates = [];
      for (var i = 0; i < all.length && !draws && !vast; i++) {
        vast = ++walked > mostNodes;
        var e = all[i], tag = String(e.tagName).toUpperCase();
        if (unseenTags[tag] || e.ownerSVGElement) continue;
        var r = box(e);
        if (!shows(r)) continue;
        var style = styleOf(e);
        if (style.visibility === 'hidden' || style.opacity === '0') continue;
        decorations(r, style);
        if (style.display === 'list-item' && style.listStyleType !== 'none') {
          mark(r.left - px(style.fontSize) * 2, r.top, r.left, r.bottom);  // its marker
        }
        var coloured = !clear(style.backgroundColor), pictured = style.backgroundImage !== 'none';
        if (controls[tag] || media[tag] || coloured || pictured) hold(e.parentNode);
        if (controls[tag] || ((media[tag] || coloured || pictured) && !real(r))) markBox(r);
        if (tag === 'CANVAS') canvas(e, r, style);
        else if (tag === 'IMG') {
          if (e.complete && e.naturalWidth > 0) drawn(r);
        } else if (tag === 'VIDEO') {
          if (e.readyState >= 2) drawn(r);
          else waiting = waiting || (!e.error && e.networkState !== 3);  // 3: no source
        } else if (tag === 'SVG') {
          if (e.querySelector(shapes)) drawn(r);
        } else if (!media[tag] && !controls[tag] && (coloured || pictured)) {
          // Frames answer by their own reports.
          candidates.push([e, r, style]);
        }
      }
      candidates.forEach(function (c) {
        var pictured = c[2].backgroundImage !== 'none';
        if (covers(c[1])) return ground(c[0], c[2]);
        colour(c[2].backgroundColor);
        if (pictured) markBox(c[1]);
        if (held.has(c[0]) || (!pictured && centred(c[1]))) return;
        pieces.add(c[1].left, c[1].top, c[1].right, c[1].bottom);
        boxes = boxes || real(c[1]);
      });
      var images = document.images || [];
      var loading = waiting || document.readyState !== 'complete' || state.requesting() > 0 ||
          Array.prototype.some.call(images, function (img) { return !img.complete; });
      if (loading) words.push('loading');
    } catch (e) {}
    draws = draws || vast;
    [[window.parent === window, 'top'], [patterned, 'patterned'], [draws, 'draws'], [holds, 'holds2d'],
     [boxes, 'boxes'], [shown, 'shown']].forEach(function (flag) { if (flag[0]) words.push(flag[1]); });
    var told = at && !draws;
    return (colours.length ? colours.join(';') : 'transparent') + '|' + words.join(' ') + '|' + width + ',' +
        height + '|' + (told ? marks.told(at) : '') + '|' + (told ? pieces.told(at) : '');
  };
}
