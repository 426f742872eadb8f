// Injected at document creation into every frame of a live work, before the
// page's own scripts. Caps animation frames, freezes and thaws the page on
// command (window.__tavolune), counts script errors, raises
// window.__tavoluneRendered once the work says its first render is done, and
// tells the stage when the engine refuses the work WebGL.
(function () {
  'use strict';
  var slice = Array.prototype.slice;
  // The runtime's own notes to the stage, through the console as it came.
  var note = console.info.bind(console);

  window.__tavoluneRendered = false;
  function markRendered() {
    window.__tavoluneRendered = true;
  }

  // Preview hooks of the generative platforms.
  try {
    var preview;
    var hasPreview = false;
    Object.defineProperty(window, 'fxpreview', {
      configurable: true,
      get: function () {
        if (!hasPreview) return undefined;
        return function () {
          markRendered();
          try {
            return preview.apply(this, arguments);
          } catch (e) {
            return undefined;
          }
        };
      },
      set: function (value) {
        preview = value;
        hasPreview = true;
      }
    });
    var fx;
    Object.defineProperty(window, '$fx', {
      configurable: true,
      get: function () {
        return fx;
      },
      set: function (value) {
        if (value && typeof value.preview === 'function' && !value.__tavolune) {
          var original = value.preview;
          value.preview = function () {
            markRendered();
            return original.apply(this, arguments);
          };
          value.__tavolune = true;
        }
        fx = value;
      }
    });
  } catch (e) {}

  // Dialogs never show on a desktop.
  window.alert = function () {};
  window.confirm = function () { return true; };
  window.prompt = function () { return null; };
  window.open = function () { return null; };

  // Every console message and title change crosses to the program, which
  // falls behind a page that sends them without end. What the page sends
  // is weighed, a unit a message and one more a KiB of its text (a title
  // change twenty), against an allowance refilled at 4,000 a second up to
  // 8,000; past it the page's own output is dropped here and the stage is
  // told once that the page floods. Its uncaught errors count too: a
  // cancelled error event logs nothing. The originals are called through
  // Reflect.apply as it came: a page that replaces Function.prototype.apply
  // never gets hold of them.
  var apply = Reflect.apply, clock = performance.now.bind(performance);
  var allowance = 8000, weighed = clock(), flooding = false;
  function spend(units) {
    var t = clock();
    allowance = Math.min(8000, allowance + (t - weighed) * 4);
    weighed = t;
    if (!flooding && allowance >= units) {
      allowance -= units;
      return true;
    }
    if (!flooding) note('__tavolune:flood');
    flooding = true;
    return false;
  }
  function weight(values) {
    var units = 1;
    for (var i = 0; i < values.length; i++) units += typeof values[i] === 'string' ? values[i].length >> 10 : 0;
    return units;
  }
  ['log', 'info', 'warn', 'error', 'debug', 'trace', 'dir', 'dirxml', 'table', 'group', 'groupCollapsed', 'assert',
   'count', 'timeLog', 'timeEnd'].forEach(function (name) {
    var saved = console[name];
    if (typeof saved !== 'function') return;
    // The notes of the program's other scripts are weighed too: a page
    // could write anything after their prefix.
    console[name] = function () {
      if (!spend(weight(arguments))) return undefined;
      return apply(saved, console, arguments);
    };
  });
  var titled = window.Document && Object.getOwnPropertyDescriptor(Document.prototype, 'title');
  if (titled && titled.set) {
    Object.defineProperty(Document.prototype, 'title', {
      configurable: true,
      enumerable: titled.enumerable,
      get: titled.get,
      set: function (value) {
        if (spend(19 + weight([String(value)]))) apply(titled.set, this, [value]);
      }
    });
  }
  window.addEventListener('error', function (event) {
    if (!spend(weight([String(event.message)]))) event.preventDefault();
  });
  window.addEventListener('unhandledrejection', function (event) {
    if (!spend(1)) event.preventDefault();
  });

  // No peer-to-peer connections: they would reach hosts the network rules never see.
  ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel'].forEach(function (name) {
    if (!(name in window)) return;
    try {
      Object.defineProperty(window, name, {
        configurable: false,
        writable: false,
        value: function () { throw new Error(name + ' is not available'); }
      });
    } catch (e) {}
  });

  var savedRequestFrame = window.requestAnimationFrame.bind(window);
  var savedCancelFrame = window.cancelAnimationFrame.bind(window);
  var savedSetTimeout = window.setTimeout.bind(window);
  var savedClearTimeout = window.clearTimeout.bind(window);
  var savedSetInterval = window.setInterval.bind(window);

  var paused = false;
  var minDelta = 1000 / 30;
  var last = 0;
  var current = -1;
  var queue = [];    // [id, callback] held while paused
  var pending = [];  // [timeout id, thunk] that came due while paused
  // Our frame request id -> the native id now pending (null while queued).
  // A skipped frame re-requests natively under the same id of ours, so the
  // page's cancelAnimationFrame keeps working.
  var requests = new Map();
  var nextRequest = 1;

  function requestGated(id, cb) {
    var gate = function (t) {
      if (!requests.has(id)) return;
      if (paused) {
        requests.set(id, null);
        queue.push([id, cb]);
        return;
      }
      if (t !== current) {
        if (t - last < minDelta - 2) {
          requests.set(id, savedRequestFrame(gate));
          return;
        }
        last = t;
        current = t;
      }
      requests.delete(id);
      cb(t);
    };
    requests.set(id, savedRequestFrame(gate));
  }

  window.requestAnimationFrame = function (cb) {
    var id = nextRequest++;
    requestGated(id, cb);
    return id;
  };
  window.cancelAnimationFrame = function (id) {
    if (!requests.has(id)) return;
    var native = requests.get(id);
    requests.delete(id);
    if (native !== null) savedCancelFrame(native);
  };

  function run(fn, args) {
    if (typeof fn === 'function') fn.apply(null, args);
    else (0, eval)(String(fn));
  }

  window.setTimeout = function (fn, ms) {
    var args = slice.call(arguments, 2);
    var id = savedSetTimeout(function () {
      if (paused) pending.push([id, function () { run(fn, args); }]);
      else run(fn, args);
    }, ms);
    return id;
  };
  // A held time-out that is cleared before resume never runs.
  window.clearTimeout = function (id) {
    pending = pending.filter(function (entry) { return entry[0] !== id; });
    savedClearTimeout(id);
  };
  window.setInterval = function (fn, ms) {
    var args = slice.call(arguments, 2);
    return savedSetInterval(function () {
      if (!paused) run(fn, args);
    }, ms);
  };

  function eachMedia(selector, method) {
    var list = document.querySelectorAll(selector);
    for (var i = 0; i < list.length; i++) {
      try {
        var result = list[i][method]();
        if (result && typeof result.catch === 'function') result.catch(function () {});
      } catch (e) {}
    }
  }

  // Child frames run their own copy of this script; commands reach them by
  // message, which also crosses origins.
  function forward(command) {
    for (var i = 0; i < window.frames.length; i++) {
      try {
        window.frames[i].postMessage({ __tavolune: command }, '*');
      } catch (e) {}
    }
  }

  var api = {
    pause: function () {
      paused = true;
      eachMedia('video, audio', 'pause');
      forward(['pause']);
    },
    resume: function () {
      paused = false;
      var held = queue;
      queue = [];
      held.forEach(function (entry) {
        if (requests.has(entry[0])) requestGated(entry[0], entry[1]);
      });
      var due = pending;
      pending = [];
      due.forEach(function (entry) {
        try {
          entry[1]();
        } catch (e) {}
      });
      eachMedia('video', 'play');
      forward(['resume']);
    },
    setFPS: function (f) {
      var n = Number(f);
      minDelta = 1000 / (n >= 1 ? n : 1);
      forward(['setFPS', f]);
    },
    errors: 0
  };
  Object.defineProperty(window, '__tavolune', { value: api, writable: false, configurable: false });

  window.addEventListener('message', function (event) {
    var data = event.data;
    if (data === 'fxhash_preview' || data === 'preview' ||
        (data && typeof data === 'object' && data.id === 'fxhash_preview')) {
      markRendered();
    }
    if (data && typeof data === 'object' && Array.isArray(data.__tavolune) && window.parent !== window &&
        event.source === window.parent) {
      var name = data.__tavolune[0];
      if (name === 'pause' || name === 'resume') api[name]();
      else if (name === 'setFPS') api.setFPS(data.__tavolune[1]);
    }
  });
  window.addEventListener('error', function () {
    api.errors += 1;
  });

  // Where the engine refuses WebGL (no usable GPU) a work that needs it
  // shows its bare background while it seems to play. Each frame tells the
  // stage once that it was refused; the stage then judges by what the
  // page's media show, from the reports the frames give when asked. A
  // canvas that already holds another kind of context is refused for that
  // reason alone.
  var refused = false;
  var webgl = { 'webgl': true, 'webgl2': true, 'experimental-webgl': true };
  // What the page did with each canvas: the kind of context it holds,
  // whether it was handed to a worker, whether it was drawn on in 2D and
  // the boxes (canvas pixels) of the text written on it since it was last
  // covered.
  // Kept with the map's own methods, as taken now: the page never sees one.
  var canvases = new WeakMap(), stateGet = WeakMap.prototype.get, stateSet = WeakMap.prototype.set;
  var round = Math.round;
  function canvasState(canvas) {
    var s = stateGet.call(canvases, canvas);
    if (!s) {
      stateSet.call(canvases, canvas, s = { kind: null, handed: false, drawn: false, proper: false, rects: 0,
                                            texts: [] });
    }
    return s;
  }
  function noteRefusal() {
    if (refused) return;
    refused = true;
    note('__tavolune:webgl-refused');
  }
  function watchContexts(type) {
    var proto = type && type.prototype;
    if (!proto || typeof proto.getContext !== 'function') return null;
    var saved = proto.getContext;
    proto.getContext = function (kind) {
      var context = saved.apply(this, arguments), s = canvasState(this);
      if (context) s.kind = s.kind || String(kind);
      else if (webgl[String(kind)] === true && !s.kind) noteRefusal();
      return context;
    };
    return saved;
  }
  var canvasContext = watchContexts(window.HTMLCanvasElement);
  watchContexts(window.OffscreenCanvas);

  // A canvas handed to a worker draws out of this script's reach: the
  // stage sees what it shows. It tells of a refusal wherever the engine
  // refuses this frame WebGL.
  var canvasProto = window.HTMLCanvasElement && window.HTMLCanvasElement.prototype;
  if (canvasContext && typeof canvasProto.transferControlToOffscreen === 'function') {
    var savedTransfer = canvasProto.transferControlToOffscreen;
    var webglHere;
    canvasProto.transferControlToOffscreen = function () {
      var offscreen = savedTransfer.apply(this, arguments);
      canvasState(this).handed = true;
      if (webglHere === undefined) {
        var probe = null;
        try {
          probe = canvasContext.call(document.createElement('canvas'), 'webgl');
          var lose = probe && probe.getExtension('WEBGL_lose_context');
          if (lose) lose.loseContext();
        } catch (e) {}
        webglHere = !!probe;
      }
      if (!webglHere) noteRefusal();
      return offscreen;
    };
  }

  // The page's 2D drawing, watched as it is made: whether a canvas was
  // drawn on, and where text lands, which the stage leaves out of its
  // look. The first drawing on each canvas in the document is told at
  // once; the hooks step aside after a drawing other than text and plain
  // rectangles on a canvas in the document the window's size, so a drawing
  // page pays for them only until then.
  var toldCanvases = new WeakSet();
  var drawProto = window.CanvasRenderingContext2D && window.CanvasRenderingContext2D.prototype;
  var savedDraws = {}, hooked = !!drawProto;
  function drewOn(canvas, s) {
    s.proper = true;
    var scale = window.devicePixelRatio || 1;
    var big = canvas.width * canvas.height * 16 >= window.innerWidth * window.innerHeight * scale * scale;
    if (canvas.isConnected && big && hooked) {
      Object.keys(savedDraws).forEach(function (n) { drawProto[n] = savedDraws[n]; });
      hooked = false;
    }
  }
  // The bounds of a rectangle's corners through the context's transform.
  function bounds(m, l, t, r, b) {
    var xs = [], ys = [];
    [[l, t], [r, t], [l, b], [r, b]].forEach(function (p) {
      xs.push(m.a * p[0] + m.c * p[1] + m.e);
      ys.push(m.b * p[0] + m.d * p[1] + m.f);
    });
    var box = [Math.min.apply(null, xs), Math.min.apply(null, ys), Math.max.apply(null, xs), Math.max.apply(null, ys)];
    return box.every(isFinite) ? box : null;
  }
  // Where a line of text lands: its ink, its stroke and shadow. Past a few
  // dozen pieces of it the canvas counts as drawn on properly.
  function writeOn(context, s, stroke, a) {
    var m = context.measureText(String(a[0])), x = +a[1], y = +a[2];
    var l = x - (m.actualBoundingBoxLeft || 0), r = x + (m.actualBoundingBoxRight || 0);
    if (a.length > 3 && +a[3] >= 0) r = Math.min(r, l + +a[3]);  // squeezed to a width
    var by = (stroke ? context.lineWidth / 2 : 0) + (context.shadowColor === 'rgba(0, 0, 0, 0)' ? 0 :
        context.shadowBlur + Math.max(Math.abs(context.shadowOffsetX), Math.abs(context.shadowOffsetY)));
    var box = bounds(context.getTransform(), l - by, y - (m.actualBoundingBoxAscent || 0) - by, r + by,
        y + (m.actualBoundingBoxDescent || 0) + by);
    if (!box) return drewOn(context.canvas, s);
    var rounded = [round(box[0]), round(box[1]), round(box[2]), round(box[3])], known = false;
    for (var i = 0; i < s.texts.length; i++) {
      var b = s.texts[i];
      known = known || (b[0] === rounded[0] && b[1] === rounded[1] && b[2] === rounded[2] && b[3] === rounded[3]);
    }
    if (!known) s.texts[s.texts.length] = rounded;
    if (s.texts.length > 48) drewOn(context.canvas, s);
  }
  // A fill or clear of all the canvas covers the text there was; past a
  // few dozen rectangles the canvas counts as drawn on properly.
  function rectOn(context, s, name, a) {
    var m = context.getTransform(), c = context.canvas;
    var box = name !== 'strokeRect' && m.b === 0 && m.c === 0 && bounds(m, +a[0], +a[1], +a[0] + +a[2], +a[1] + +a[3]);
    if (box && box[0] <= 0 && box[1] <= 0 && box[2] >= c.width && box[3] >= c.height) s.texts = [];
    if (++s.rects > 48) drewOn(c, s);
  }
  function weigh(context, name, a) {
    var canvas = context.canvas, s = canvasState(canvas);
    if (name !== 'clearRect') s.drawn = true;
    if (!s.proper) {
      if (name === 'fillText' || name === 'strokeText') writeOn(context, s, name === 'strokeText', a);
      else if (name === 'fillRect' || name === 'strokeRect' || name === 'clearRect') rectOn(context, s, name, a);
      else drewOn(canvas, s);
    }
    if (name !== 'clearRect' && canvas.isConnected && !toldCanvases.has(canvas)) {
      toldCanvases.add(canvas);
      note('__tavolune:drew');
    }
  }
  if (drawProto) {
    ['fillRect', 'strokeRect', 'clearRect', 'fill', 'stroke', 'drawImage', 'putImageData', 'fillText',
     'strokeText'].forEach(function (name) {
      var saved = drawProto[name];
      if (typeof saved !== 'function') return;
      savedDraws[name] = saved;
      drawProto[name] = function () {
        if (this.canvas) {
          try {
            weigh(this, name, arguments);
          } catch (e) {}
        }
        return saved.apply(this, arguments);
      };
    });
  }

  // Requests of the page's own still under way, of any scheme.
  var requesting = 0;
  function settle(promise) {
    requesting++;
    var done = function () { requesting--; };
    if (promise && typeof promise.then === 'function') promise.then(done, done);
    return promise;
  }
  var xhrProto = window.XMLHttpRequest && window.XMLHttpRequest.prototype;
  if (xhrProto && typeof xhrProto.send === 'function') {
    var savedSend = xhrProto.send;
    xhrProto.send = function () {
      requesting++;
      this.addEventListener('loadend', function () { requesting--; }, { once: true });
      return savedSend.apply(this, arguments);
    };
  }

  // Shadow roots made here, closed ones made open underneath so that the
  // stage's report (art-report.js, in a world of its own) finds the media
  // they hold; to the page they stay closed.
  var hosts = [], closedHosts = new WeakSet(), mostHosts = 4096;
  var elementProto = window.Element && window.Element.prototype;
  var savedAttach = elementProto && elementProto.attachShadow;
  var rootOf = elementProto && Object.getOwnPropertyDescriptor(elementProto, 'shadowRoot');
  if (typeof savedAttach === 'function' && rootOf && rootOf.get) {
    elementProto.attachShadow = function (init) {
      var closed = !!init && init.mode === 'closed';
      var root = savedAttach.call(this, closed ? Object.assign({}, init, { mode: 'open' }) : init);
      if (closed) closedHosts.add(this);
      if (hosts.length < mostHosts) hosts.push(this);
      return root;
    };
    Object.defineProperty(elementProto, 'shadowRoot', {
      configurable: true, enumerable: rootOf.enumerable,
      get: function () { return closedHosts.has(this) ? null : rootOf.get.call(this); }
    });
  }

  // The stage's report asks what the page did with a canvas, or with the
  // document, by an event whose related target is an element of its own
  // world. This listener comes before any of the page's, answers on that
  // element and stops the event: no page script hears the asking or sees
  // the element. Built-ins are taken now, before the page can change them.
  var relatedOf = window.FocusEvent && Object.getOwnPropertyDescriptor(window.FocusEvent.prototype, 'relatedTarget');
  var EventType = window.Event, eventProto = EventType && EventType.prototype;
  var pathOf = eventProto && eventProto.composedPath, stopOf = eventProto && eventProto.stopImmediatePropagation;
  var dispatchOf = window.EventTarget && window.EventTarget.prototype.dispatchEvent;
  var setAttributeOf = elementProto && elementProto.setAttribute, connectedOf =
      window.Node && Object.getOwnPropertyDescriptor(window.Node.prototype, 'isConnected');
  var pageDocument = document;
  // Written out by hand: a page's toJSON would answer for us.
  var listed = function (texts) {
    var text = '';
    for (var i = 0; i < texts.length; i++) {
      var b = texts[i];
      text += (i ? ',[' : '[') + +b[0] + ',' + +b[1] + ',' + +b[2] + ',' + +b[3] + ']';
    }
    return '[' + text + ']';
  };
  if (relatedOf && relatedOf.get && pathOf && stopOf && dispatchOf && setAttributeOf && connectedOf) {
    window.addEventListener('__tavolune:ask', function (event) {
      stopOf.call(event);
      var to = relatedOf.get.call(event), at = pathOf.call(event)[0];
      if (!to) return;
      var told = 'null';
      if (at === pageDocument) {
        told = '{"hooked":' + !!hooked + ',"requesting":' + +requesting + '}';
        for (var i = 0; i < hosts.length; i++) {
          if (connectedOf.get.call(hosts[i])) dispatchOf.call(hosts[i], new EventType('__tavolune:host', { composed: true }));
        }
      } else {
        var s = stateGet.call(canvases, at);
        if (s) {
          told = '{"kind":' + (s.kind === '2d' ? '"2d"' : s.kind ? '"other"' : 'null') + ',"handed":' + !!s.handed +
                 ',"drawn":' + !!s.drawn + ',"texts":' + listed(s.texts) + '}';
        }
      }
      setAttributeOf.call(to, 'data-answer', told);
    }, true);
  }

  // Qt's fetch() cannot reach our scheme; XMLHttpRequest can.
  var savedFetch = window.fetch;
  if (typeof savedFetch === 'function') {
    window.fetch = function (input, init) {
      var target;
      try {
        var text = (typeof input === 'string' || input instanceof URL) ? String(input) : input.url;
        target = new URL(text, document.baseURI);
      } catch (e) {
        return settle(savedFetch.apply(this, arguments));
      }
      if (target.protocol !== 'tavolune:') return settle(savedFetch.apply(this, arguments));
      return new Promise(function (resolve, reject) {
        var signal = (init && init.signal) || (input && input.signal);
        var aborted = function () { reject(new DOMException('The operation was aborted.', 'AbortError')); };
        if (signal && signal.aborted) return aborted();
        var xhr = new XMLHttpRequest();
        xhr.open((init && init.method) || (input && input.method) || 'GET', target.href);
        xhr.responseType = 'arraybuffer';
        xhr.onload = function () {
          var status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
          var type = xhr.getResponseHeader('Content-Type');
          resolve(new Response(xhr.response, { status: status, headers: type ? { 'Content-Type': type } : {} }));
        };
        xhr.onerror = function () { reject(new TypeError('Failed to fetch')); };
        xhr.onabort = aborted;
        if (signal) signal.addEventListener('abort', function () { xhr.abort(); });
        var headers = new Headers((init && init.headers) || (input && input.headers) || {});
        headers.forEach(function (value, name) { xhr.setRequestHeader(name, value); });
        xhr.send((init && init.body) || null);
      });
    };
  }
})();
