// What one frame shows of its own, for the stage's verdict on a page the
// engine refused WebGL. Spliced into the page runtime, which hands it the
// canvases it saw refused, what the page did with each canvas, its count of
// requests under way and of 2D drawings, and its own timers.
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
// colour or picture, and lines of text, in the page or on a canvas; many
// pieces apart from text, or many shadows of one box, draw whatever they
// cover ('many'); so do gradients and images painted anywhere ('pictured'),
// where no refused canvas of a real size is in sight. The ground is no
// drawing: the root's and body's colours, a box round anything that shows, a
// box filling the window, and a plain box centred in it that holds nothing
// (a renderer's container left empty); nor are the plain rectangles of one
// colour a canvas draws round its text. Boxes count at once only where no
// refused canvas of a real size is in sight ('boxes' against 'shown').
//
// A big page pays for a report in slices, between which it runs on; a page
// that changed nothing since its last report is answered from it, and one
// that keeps changing is walked again only after a rest many times the
// walk's own cost.
function (state) {
  var styleOf = window.getComputedStyle.bind(window);
  var px = function (v) { var n = parseFloat(v); return isFinite(n) ? n : 0; };
  var clear = function (c) { return !c || c === 'transparent' || c === 'rgba(0, 0, 0, 0)'; };
  var opaqueColour = function (c) { return !clear(c) && c.indexOf('rgba') !== 0; };
  var clock = typeof performance === 'object' && performance && typeof performance.now === 'function' ?
      function () { return performance.now(); } : Date.now;
  var unseenTags = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TITLE: 1, HEAD: 1 };
  var controls = { INPUT: 1, BUTTON: 1, SELECT: 1, TEXTAREA: 1, PROGRESS: 1, METER: 1 };
  var media = { CANVAS: 1, IMG: 1, SVG: 1, VIDEO: 1, IFRAME: 1, OBJECT: 1, EMBED: 1 };
  var shapes = 'path,rect,circle,ellipse,line,polyline,polygon,text,image,use';
  // Elements and texts one report weighs, and cells it sets, at most: a
  // page of more is no proof that it cannot draw.
  var mostNodes = 30000, mostCells = 4000000;
  // Pieces apart from text, and shadows of one box at places of their own,
  // that are a drawing however little they cover: a field of dots, pixel art.
  var manyPieces = 24, manyShadows = 8;
  // A slice of a walk, in ms; the rest after it, so many times as long; the
  // rest after a walk before the next, so many times its cost.
  var sliceMs = 4, restShare = 4, walkShare = 30;

  // A list of shadows: offsets, blur and spread, and whether inset. Colours
  // go first: their commas are not the list's.
  function shadowsOf(list) {
    if (!list || list === 'none') return [];
    return String(list).replace(/(rgb|hsl)a?\([^)]*\)/g, '').split(',').map(function (one) {
      var n = (one.match(/-?[\d.]+px/g) || []).map(px);
      return { x: n[0] || 0, y: n[1] || 0, blur: Math.max(n[2] || 0, 0), spread: n[3] || 0, inset: /inset/.test(one) };
    });
  }
  // How far a list of shadows reaches past its box, outward and inward; a
  // blur length is so many times as far.
  function reach(shadows, blur) {
    var out = 0, inset = 0;
    (Array.isArray(shadows) ? shadows : shadowsOf(shadows)).forEach(function (s) {
      var far = Math.max(Math.abs(s.x), Math.abs(s.y)) + s.blur * blur + Math.max(s.spread, 0);
      if (s.inset) inset = Math.max(inset, far);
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

  // One walk over the frame, made in steps: step(until) goes on until the
  // clock passes until and says whether the walk is done; parts() is what
  // it found.
  function walk() {
    var colours = [], words = [], spread = new Set(), many = false, ok = false;
    var patterned = false, pictured = false, draws = false, holds = false, boxes = false, shown = false;
    var waiting = false, vast = false;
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
    // A piece apart from text, counted once wherever it lies.
    var piece = function (l, t, r, b) {
      if (!shows({ left: l, top: t, right: r, bottom: b })) return;
      pieces.add(l, t, r, b);
      if (many) return;
      spread.add([l, t, r, b].map(Math.round).join());
      many = spread.size >= manyPieces;
    };
    // Borders, outlines and shadows: the ring between the box grown by what
    // reaches out and its inside shrunk by what reaches in. Many shadows of
    // one box at places of their own are a drawing, each a piece.
    var decorations = function (r, style) {
      var list = style.boxShadow, filter = style.filter, outline = style.outlineStyle;
      var edge = [px(style.borderLeftWidth), px(style.borderTopWidth), px(style.borderRightWidth),
                  px(style.borderBottomWidth)];
      if (list === 'none' && filter === 'none' && outline === 'none' && !(edge[0] || edge[1] || edge[2] || edge[3])) {
        return;  // most boxes: nothing to weigh
      }
      var shadows = shadowsOf(list), places = new Set();
      shadows.forEach(function (s) { if (!s.inset) places.add(s.x + ',' + s.y); });
      if (places.size >= manyShadows) {
        many = true;
        shadows = shadows.filter(function (s) {
          var by = s.spread + s.blur;
          if (!s.inset) piece(r.left + s.x - by, r.top + s.y - by, r.right + s.x + by, r.bottom + s.y + by);
          return s.inset;
        });
      }
      // A shadow's blur length is twice the spread of its fading, a filter's
      // once: each faded out of sight at 2.5 spreads.
      var shadow = reach(shadows, 1.25), out = Math.max(shadow.out, reach(filter, 2.5).out);
      if (outline !== 'none') out = Math.max(out, px(style.outlineOffset) + px(style.outlineWidth));
      if (!(out > 0 || shadow.inset > 0 || edge.some(function (w) { return w > 0; }))) return;
      var o = grow(r, Math.max(out, 0));
      // Turned, or turning: all it may sweep round its centre.
      if (!/^(none|matrix\(1, 0, 0, 1,.*)$/.test(style.transform)) {
        var half = Math.sqrt(r.width * r.width + r.height * r.height) / 2 + Math.max(out, 0);
        var x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        return mark(x - half, y - half, x + half, y + half);
      }
      var i = {
        left: r.left + edge[0] + shadow.inset, top: r.top + edge[1] + shadow.inset,
        right: r.right - edge[2] - shadow.inset, bottom: r.bottom - edge[3] - shadow.inset
      };
      if (i.right <= i.left || i.bottom <= i.top) return markBox(o);
      // Rounded, its edge and what reaches out follow the corners round.
      var round = Math.max.apply(null, ['TopLeft', 'TopRight', 'BottomLeft', 'BottomRight'].map(function (c) {
        var v = String(style['border' + c + 'Radius']);
        return v.indexOf('%') > 0 ? px(v) * Math.max(r.width, r.height) / 100 : px(v);
      }));
      round = Math.min(round, r.width / 2, r.height / 2);
      if (round > 0) {
        mark(o.left, o.top, r.left + round, r.top + round);
        mark(r.right - round, o.top, o.right, r.top + round);
        mark(o.left, r.bottom - round, r.left + round, o.bottom);
        mark(r.right - round, r.bottom - round, o.right, o.bottom);
      }
      ring(o, i);
    };
    var colour = function (c) {
      if (!clear(c) && colours.indexOf(c) < 0 && colours.length < 32) colours.push(c);
    };
    // A ground's image or gradient is painted, and a drawing unless it lies
    // behind a refused canvas.
    var ground = function (element, style, behind) {
      style = style || (element && styleOf(element));
      if (!style) return;
      colour(style.backgroundColor);
      if (style.backgroundImage && style.backgroundImage !== 'none') {
        patterned = true;
        pictured = pictured || !behind;
      }
    };
    // Media that drew: of a real size the work draws; smaller, a piece.
    var drawn = function (r) {
      if (real(r)) draws = true;
      else piece(r.left, r.top, r.right, r.bottom);
    };
    // A line of text is a piece, and no drawing in the look.
    var text = function (l, t, r, b, by) {
      if (!shows({ left: l, top: t, right: r, bottom: b })) return;
      pieces.add(l, t, r, b);
      mark(l - by, t - by, r + by, b + by);
    };
    // A canvas drew unless all it holds is text, on plain rectangles of one
    // colour that frame or ground it: each holding a line of it, as a box
    // round text is scenery in a page. Cells of several colours side by side
    // are a drawing, a letter in each or not.
    var canvas = function (e, r, style) {
      var s = state.canvas(e);
      if (!s) return;
      var holdsText = function (b) {
        return s.texts.some(function (t) {
          var x = (t[0] + t[2]) / 2, y = (t[1] + t[3]) / 2;
          return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
        });
      };
      var area = function (b) { return Math.max(0, b[2] - b[0]) * Math.max(0, b[3] - b[1]); };
      var fills = s.boxes.filter(function (b) {
        return typeof b[4] === 'string' && area(b) > 0 && !(b[0] <= 0 && b[1] <= 0 && b[2] >= e.width &&
                                                           b[3] >= e.height);
      });
      // Apart: sharing with any other fill no more than a seam, not a quarter of either.
      var apart = fills.filter(function (b) {
        return fills.every(function (o) {
          var both = [Math.max(o[0], b[0]), Math.max(o[1], b[1]), Math.min(o[2], b[2]), Math.min(o[3], b[3])];
          return o === b || area(both) * 4 <= Math.min(area(o), area(b));
        });
      });
      var hues = new Set(apart.map(function (b) { return b[4]; }));
      if (s.drew || !s.boxes.every(holdsText) || (apart.length >= 3 && hues.size >= 2)) return drawn(r);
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

    var root = document.documentElement, body = document.body;
    // Boxes that hold anything that shows are scenery, not drawing.
    var held = new Set(), walked = 0, texts = null, range = null, all = [], next = 0, candidates = [];
    var hold = function (n) {
      for (; n && n !== body && !held.has(n); n = n.parentNode) held.add(n);
    };
    var begin = function () {
      ground(root);
      ground(body);
      state.refused.each(function (canvas) {
        ground(canvas, null, true);
        shown = shown || inSight(canvas);
      });
      Array.prototype.forEach.call(document.querySelectorAll('iframe'), function (f) { ground(f); });
      var rootColour = root && styleOf(root).backgroundColor;
      if (opaqueColour(rootColour) || (clear(rootColour) && body && opaqueColour(styleOf(body).backgroundColor))) {
        words.push('opaque');
      }
      texts = body ? document.createTreeWalker(body, NodeFilter.SHOW_TEXT) : null;
      range = texts && document.createRange();
      all = body ? body.getElementsByTagName('*') : [];
    };
    // One text node; false past the last.
    var textStep = function () {
      var t = texts && !vast && texts.nextNode();
      if (!t) return false;
      vast = ++walked > mostNodes;
      if (!/\S/.test(t.data) || t.parentNode.nodeType !== 1) return true;
      range.selectNodeContents(t);
      var lines = Array.prototype.filter.call(range.getClientRects(), shows);
      if (!lines.length) return true;
      var look = styleOf(t.parentNode), by = reach(look.textShadow, 1.25).out + px(look.fontSize) / 4;
      lines.forEach(function (line) { text(line.left, line.top, line.right, line.bottom, by); });
      hold(t.parentNode);
      return true;
    };
    var weigh = function (c) {
      var pictures = c[2].backgroundImage !== 'none';
      if (covers(c[1])) return ground(c[0], c[2]);
      pictured = pictured || pictures;
      colour(c[2].backgroundColor);
      if (pictures) markBox(c[1]);
      if (held.has(c[0]) || (!pictures && centred(c[1]))) return;
      piece(c[1].left, c[1].top, c[1].right, c[1].bottom);
      boxes = boxes || real(c[1]);
    };
    // One element; false past the last.
    var elementStep = function () {
      if (next >= all.length || draws || many || vast) return false;
      vast = ++walked > mostNodes;
      var e = all[next++], tag = String(e.tagName).toUpperCase();
      if (unseenTags[tag] || e.ownerSVGElement) return true;
      var r = box(e);
      if (!shows(r)) return true;
      var style = styleOf(e);
      if (style.visibility === 'hidden' || style.opacity === '0') return true;
      decorations(r, style);
      if (tag === 'LI' && style.display === 'list-item' && style.listStyleType !== 'none') {
        mark(r.left - px(style.fontSize) * 2, r.top, r.left, r.bottom);  // its marker
      }
      var coloured = !clear(style.backgroundColor), pictures = style.backgroundImage !== 'none';
      if (controls[tag] || media[tag] || coloured || pictures) hold(e.parentNode);
      if (controls[tag] || ((media[tag] || coloured || pictures) && !real(r))) markBox(r);
      if (tag === 'CANVAS') canvas(e, r, style);
      else if (tag === 'IMG') {
        if (e.complete && e.naturalWidth > 0) drawn(r);
      } else if (tag === 'VIDEO') {
        if (e.readyState >= 2) drawn(r);
        else waiting = waiting || (!e.error && e.networkState !== 3);  // 3: no source
      } else if (tag === 'SVG') {
        if (e.querySelector(shapes)) drawn(r);
      } else if (!media[tag] && !controls[tag] && (coloured || pictures)) {
        // Frames answer by their own reports. What holds no element is
        // weighed at once: its text is known.
        if (e.childElementCount === 0) weigh([e, r, style]);
        else candidates.push([e, r, style]);
      }
      return true;
    };
    var phase = 0, steps = [function () { begin(); return false; }, textStep, elementStep, function () {
      candidates.forEach(weigh);
      ok = true;
      return false;
    }];
    return {
      step: function (until) {
        try {
          for (var n = 1; phase < steps.length; n++) {
            if (!steps[phase]()) phase++;
            else if (n % 16 === 0 && clock() >= until) return false;
          }
        } catch (e) {
          phase = steps.length;
        }
        return true;
      },
      parts: function () {
        draws = draws || vast;
        [[window.parent === window, 'top'], [patterned, 'patterned'], [draws, 'draws'], [holds, 'holds2d'],
         [boxes, 'boxes'], [shown, 'shown'], [pictured, 'pictured'], [many, 'many']].forEach(function (flag) {
          if (flag[0]) words.push(flag[1]);
        });
        var told = at && !draws && !many;
        return { ok: ok, waiting: waiting, colours: colours.length ? colours.join(';') : 'transparent',
                 words: words, size: width + ',' + height, marks: told ? marks.told(at) : '',
                 pieces: told ? pieces.told(at) : '' };
      }
    };
  }

  // The frame's answers: the last walk's, with whether it still loads as
  // it is now.
  var last = null, job = null, timer = null, waiters = [], cost = 0, started = -Infinity, watched = false;
  var changed = true, drawings = -1, size = '';
  var watch = typeof MutationObserver === 'function' ? new MutationObserver(function () {
    changed = true;
    watch.disconnect();
  }) : null;
  var touch = function () { changed = true; };
  function answer() {
    var words = last.words.slice(), told = waiters;
    waiters = [];
    try {
      var images = document.images || [];
      if (last.ok && (last.waiting || document.readyState !== 'complete' || state.requesting() > 0 ||
                      Array.prototype.some.call(images, function (img) { return !img.complete; }))) {
        words.splice(words[0] === 'opaque' ? 1 : 0, 0, 'loading');
      }
    } catch (e) {}
    var text = [last.colours, words.join(' '), last.size, last.marks, last.pieces].join('|');
    told.forEach(function (send) { send(text); });
  }
  function run() {
    timer = null;
    var from = clock(), done = job.step(from + sliceMs), took = clock() - from;
    cost += took;
    if (!done) {
      timer = state.later(run, Math.max(16, took * restShare));
      return;
    }
    last = job.parts();
    job = null;
    answer();
  }
  return {
    // Answers send once the report is made: at once where it is cheap.
    ask: function (send) {
      waiters.push(send);
      if (job) return;
      if (!watched) {
        watched = true;
        // Loads and sizes change what shows without a change to the page.
        ['load', 'error', 'loadeddata', 'resize'].forEach(function (name) {
          window.addEventListener(name, touch, true);
        });
        if (document.fonts && document.fonts.addEventListener) document.fonts.addEventListener('loadingdone', touch);
      }
      var now = clock(), seen = state.drawings(), here = (window.innerWidth || 0) + ',' + (window.innerHeight || 0);
      // Unwatched, any page may have changed.
      var fresh = changed || !watch || seen !== drawings || here !== size;
      if (last && (!fresh || now < started + cost * walkShare)) return answer();
      changed = false;
      drawings = seen;
      size = here;
      if (watch && document.documentElement) {
        watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      }
      started = now;
      cost = 0;
      job = walk();
      run();
    },
    // The stage has decided: nothing more is walked or sent.
    stop: function () {
      if (timer !== null) state.cancel(timer);
      timer = null;
      job = null;
      waiters = [];
      changed = true;
      if (watch) watch.disconnect();
    }
  };
}
