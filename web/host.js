// The page host of the stack player: the engine (hcplay.js, C++ built for
// the page) runs the stack; this file gives it a canvas, the mouse, the
// keyboard, a clock, dialogs, sounds and a place for its notes. Plain
// JavaScript, no framework, nothing fetched: the stack comes in stack.js as
// base64 (hcStack), the engine file sets up `Module`.
//
// Every text from the stack reaches the page through textContent or .value,
// never as markup.
"use strict";

(function () {
  var stack = window.hcStack;
  var state = {
    api: null,
    width: 0, height: 0,
    start: 0,          // performance.now() of tick 0
    budget: 4000,      // statements a frame; tuned to the frame's time
    running: 0,        // frames in a row the engine said "still running"
    blocked: null,     // the dialog or effect the run waits on (hc_blocked)
    dialog: null,
    editing: null,     // the field under the text area
    card: -1,
    drawn: 0,          // canvas drawings so far (the tests and the bench read it)
    lastdraw: 0,       // performance.now() of the last one
    firstdraw: 0,      // and of the first: the time from the page's start
    effect: { frames: 0, ms: 0 },  // the last visual effect: frames drawn, its time
    paused: false,     // no ticks (the tests read the cards one by one)
    frames: 0,         // frames the loop ran
    idle: 0,           // of them the last ones in a row with nothing to run, since a click or key
    ended: false
  };
  var el = {};

  function ticks() { return (performance.now() - state.start) * 60 / 1000; }

  function make(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // A line in the note bar: engine faults, what the engine cannot do here.
  function note(kind, text) {
    var line = make("div", "hc-note hc-note-" + kind);
    line.appendChild(make("span", "hc-note-text", text));
    var close = make("button", "hc-note-close", "\u00d7");
    close.type = "button";
    close.title = "Dismiss";
    close.addEventListener("click", function () { line.remove(); });
    line.appendChild(close);
    el.notes.appendChild(line);
    while (el.notes.children.length > 6) el.notes.firstChild.remove();
    if (kind !== "error") setTimeout(function () { line.remove(); }, 12000);
  }

  function base64bytes(text) {
    var bin = atob(text || "");
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; ++i) out[i] = bin.charCodeAt(i);
    return out;
  }

  // The exports, called with bytes copied into the engine's heap.
  function bindapi(M) {
    var c = function (name, ret, args) { return M.cwrap(name, ret, args); };
    var api = {
      M: M,
      problems: c("hc_problems", "string", []),
      width: c("hc_width", "number", []),
      height: c("hc_height", "number", []),
      start: c("hc_start", null, ["number"]),
      card: c("hc_card", "number", []),
      mouse: c("hc_mouse", null, ["number", "number", "number"]),
      key: c("hc_key", null, ["string", "number"]),
      tick: c("hc_tick", "number", ["number", "number"]),
      blocked: c("hc_blocked", "string", []),
      resume: c("hc_resume", null, ["string", "number"]),
      events: c("hc_events", "string", []),
      redraw: c("hc_redraw", "number", []),
      pixels: c("hc_pixels", "number", []),
      fields: c("hc_fields", "string", []),
      settext: c("hc_settext", null, ["number", "number", "string"]),
      effect: c("hc_effect", "number", ["number"]),
      notes: c("hc_notes", "string", ["string", "string", "number"]),
      crawl: c("hc_crawl", "string", ["number"])
    };
    api.open = function (data, fork, strikes, name) {
      var bufs = [data, fork, strikes].map(function (b) {
        var p = M._malloc(Math.max(b.length, 1));
        M.HEAPU8.set(b, p);
        return p;
      });
      var r = M.ccall("hc_open", "number",
                      ["number", "number", "number", "number", "number", "number", "string"],
                      [bufs[0], data.length, bufs[1], fork.length, bufs[2], strikes.length, name]);
      // The engine keeps what it needs of them.
      bufs.forEach(function (p) { M._free(p); });
      return r;
    };
    return api;
  }

  function json(text, fallback) {
    try { return JSON.parse(text); } catch (e) { return fallback; }
  }

  // --- the canvas ---------------------------------------------------------

  function draw() {
    var M = state.api.M;
    var ptr = state.api.pixels();
    var n = state.width * state.height * 4;
    if (!ptr) return;
    var img = el.ctx.createImageData(state.width, state.height);
    img.data.set(M.HEAPU8.subarray(ptr, ptr + n));
    el.ctx.putImageData(img, 0, 0);
    state.drawn += 1;
    state.lastdraw = performance.now();
    if (!state.firstdraw) state.firstdraw = state.lastdraw;
    if (state.blocked && state.blocked.kind === "effect") state.effect.frames += 1;
    el.root.dataset.drawn = String(state.drawn);
  }

  function scale() {
    var mode = el.scale.value;
    var s = mode === "2" ? 2 : 1;
    if (mode === "fit") {
      var room = el.stage.getBoundingClientRect();
      var w = Math.max(room.width, 64), h = Math.max(window.innerHeight - room.top - 8, 64);
      s = Math.max(0.25, Math.min(w / state.width, h / state.height));
    }
    el.canvas.style.width = (state.width * s) + "px";
    el.canvas.style.height = (state.height * s) + "px";
    placeeditor();
  }

  // The card pixel under a mouse event, whatever the scale.
  function cardpoint(e) {
    var r = el.canvas.getBoundingClientRect();
    var x = Math.floor((e.clientX - r.left) * state.width / r.width);
    var y = Math.floor((e.clientY - r.top) * state.height / r.height);
    return [Math.max(0, Math.min(state.width - 1, x)), Math.max(0, Math.min(state.height - 1, y))];
  }

  // --- fields edited in place --------------------------------------------

  function fieldat(x, y) {
    var list = json(state.api.fields(), []);
    for (var i = list.length - 1; i >= 0; --i) {
      var f = list[i], r = f.rect || [0, 0, 0, 0];
      if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) return f;
    }
    return null;
  }

  function placeeditor() {
    var f = state.editing;
    if (!f) return;
    var k = el.canvas.getBoundingClientRect().width / state.width;
    var r = f.rect, t = el.editor.style;
    t.left = (el.canvas.offsetLeft + r[0] * k) + "px";
    t.top = (el.canvas.offsetTop + r[1] * k) + "px";
    t.width = Math.max(8, (r[2] - r[0]) * k) + "px";
    t.height = Math.max(8, (r[3] - r[1]) * k) + "px";
    t.fontSize = Math.max(6, (f.size || 12) * k) + "px";
    t.textAlign = f.align === "center" || f.align === "right" ? f.align : "left";
  }

  function edit(f) {
    state.editing = f;
    el.editor.value = typeof f.text === "string" ? f.text : "";
    el.editor.hidden = false;
    placeeditor();
    el.editor.focus();
    // Scrolled as the field is (its scroll is in card pixels).
    el.editor.scrollTop = (f.scroll | 0) * el.canvas.getBoundingClientRect().width / state.width;
  }

  function endedit() {
    var f = state.editing;
    if (!f) return;
    state.editing = null;
    el.editor.hidden = true;
    el.canvas.focus();
    if (f.text !== el.editor.value) state.api.settext(f.bg ? 1 : 0, f.id | 0, el.editor.value);
  }

  // --- dialogs ------------------------------------------------------------

  function dialog(b) {
    var box = make("div", "hc-dialog");
    box.setAttribute("role", "dialog");
    box.appendChild(make("p", "hc-dialog-prompt", typeof b.prompt === "string" ? b.prompt : ""));
    var input = null;
    if (b.kind === "ask") {
      input = make("input", "hc-dialog-input");
      input.type = "text";
      input.value = typeof b["default"] === "string" ? b["default"] : "";
      box.appendChild(input);
    }
    var row = make("div", "hc-dialog-buttons");
    var labels = Array.isArray(b.buttons) && b.buttons.length ? b.buttons.slice(0, 3).map(String)
               : b.kind === "ask" ? ["OK", "Cancel"] : ["OK"];
    var finish = function (label) {
      var reply = input ? input.value : label;
      var cancelled = input && label === "Cancel" ? 1 : 0;
      el.shade.hidden = true;
      box.remove();
      state.dialog = null;
      state.blocked = null;
      state.api.resume(cancelled ? "" : reply, cancelled);
      el.canvas.focus();
    };
    labels.forEach(function (label, i) {
      var btn = make("button", "hc-dialog-button", label);
      btn.type = "button";
      var named = b.kind !== "ask" && typeof b["default"] === "string" && labels.indexOf(b["default"]) >= 0;
      var isdefault = named ? label === b["default"] : i === 0;
      if (isdefault) btn.classList.add("hc-default");
      btn.addEventListener("click", function () { finish(label); });
      row.appendChild(btn);
    });
    box.appendChild(row);
    box.addEventListener("keydown", function (e) {
      e.stopPropagation();
      if (e.key === "Enter") { e.preventDefault(); finish(input ? labels[0] : (row.querySelector(".hc-default") || row.firstChild).textContent); }
      if (e.key === "Escape" && input) { e.preventDefault(); finish("Cancel"); }
    });
    el.shade.hidden = false;
    el.stage.appendChild(box);
    state.dialog = box;
    (input || row.querySelector(".hc-default") || row.firstChild).focus();
  }

  // --- sounds -------------------------------------------------------------

  var sounds = (stack && stack.sounds) || {};
  var playing = [];

  function stopsounds() {
    playing.forEach(function (a) { a.pause(); });
    playing = [];
  }

  // The file at a rate, after a delay, for a length (0: whole), in ms.
  function playfile(file, rate, delayms, lengthms) {
    var start = function () {
      var a = new Audio("play/" + file);
      a.preservesPitch = false;
      a.playbackRate = Math.max(0.0625, Math.min(16, rate || 1));
      playing.push(a);
      a.addEventListener("ended", function () { playing = playing.filter(function (x) { return x !== a; }); });
      var p = a.play();
      if (p && p.catch) p.catch(function () { /* no sound device, or not allowed yet */ });
      if (lengthms > 0) setTimeout(function () { a.pause(); }, lengthms);
    };
    if (delayms > 0) setTimeout(start, delayms); else start();
  }

  // A `play` event: the sound's name, or {name, notes, tempo}; "speak TEXT"
  // for `speak`.
  function play(detail) {
    var d = typeof detail === "string" ? json(detail, null) : detail;
    if (!d || typeof d !== "object") d = { name: String(detail == null ? "" : detail) };
    var name = String(d.name || d.sound || "");
    if (/^speak /i.test(name)) { speak(name.slice(6)); return; }
    name = name.toLowerCase();
    if (name === "") return;
    if (name === "stop") { stopsounds(); return; }
    var file = sounds[name];
    if (!file) { note("unavailable", "Sound \u201c" + name + "\u201d is not in this stack: not played."); return; }
    if (!d.notes) { playfile(file, 1, 0, 0); return; }
    var list = json(state.api.notes(name, String(d.notes), Number(d.tempo) || 0), []);
    if (!Array.isArray(list)) return;
    list.forEach(function (n) {
      playfile(sounds[String(n.sound || name).toLowerCase()] || file, Number(n.rate) || 1,
               (Number(n.start) || 0) * 1000 / 60, (Number(n.length) || 0) * 1000 / 60);
    });
  }

  function speak(text) {
    if (window.speechSynthesis && window.SpeechSynthesisUtterance) {
      window.speechSynthesis.speak(new SpeechSynthesisUtterance(text));
    } else {
      note("unavailable", "This browser cannot speak: \u201c" + text + "\u201d");
    }
  }

  // --- the engine's events ------------------------------------------------

  function events() {
    var list = json(state.api.events(), []);
    if (!Array.isArray(list)) return;
    list.forEach(function (ev) {
      var d = ev.detail;
      var text = typeof d === "string" ? d : JSON.stringify(d);
      switch (ev.kind) {
        case "unavailable": note("unavailable", "Not available here: " + text); break;
        case "error": note("error", "Script error: " + text); break;
        case "sound": play(d); break;
        case "beep": beep(); break;
        default: break;  // go, dialog, effect, message: seen through the engine's state
      }
    });
  }

  var audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      var o = audio.createOscillator(), g = audio.createGain();
      o.type = "square"; o.frequency.value = 880; g.gain.value = 0.05;
      o.connect(g); g.connect(audio.destination);
      o.start(); o.stop(audio.currentTime + 0.12);
    } catch (e) { /* no sound here */ }
  }

  // --- the loop -----------------------------------------------------------

  // A run that waits: answer and ask until the user replies; an effect
  // played on the page's clock; a wait or a sound goes on by the clock.
  function blockedon(b, now) {
    if (b.kind === "answer" || b.kind === "ask") {
      if (!state.dialog) dialog(b);
      return true;
    }
    if (b.kind === "effect") {
      if (!b.t0) { b.t0 = performance.now(); state.effect = { frames: 0, ms: 0 }; }
      var going = state.api.effect(now);
      if (state.api.redraw()) draw();
      if (going) return true;
      state.effect.ms = performance.now() - b.t0;
    }
    state.blocked = null;
    return false;
  }

  function frame() {
    requestAnimationFrame(frame);
    if (state.ended || state.paused) return;
    var now = ticks();
    state.frames += 1;
    if (!state.blocked || !blockedon(state.blocked, now)) {
      var t0 = performance.now();
      var r = state.api.tick(now, state.budget);
      var spent = performance.now() - t0;
      // About a third of a frame for the scripts, whatever the machine.
      if (spent > 6 && state.budget > 100) state.budget = Math.floor(state.budget * 0.7);
      else if (spent < 3 && r === 1 && state.budget < 1000000) state.budget = Math.floor(state.budget * 1.5);
      state.running = r === 1 ? state.running + 1 : 0;
      state.idle = r === 0 ? state.idle + 1 : 0;
      el.stop.disabled = state.running < 30;
      if (r === 2) {
        var b = json(state.api.blocked(), null);
        if (b && (b.kind === "answer" || b.kind === "ask" || b.kind === "effect")) {
          state.blocked = b;
          blockedon(b, now);
        }
      }
    }
    events();
    if (state.api.redraw()) draw();
    var c = state.api.card();
    if (c !== state.card) {
      state.card = c;
      el.where.textContent = "Card " + (c + 1) + " of " + (stack.cards || "?");
      if (history.replaceState) history.replaceState(null, "", "#card=" + c);
      el.root.dataset.card = String(c);
    }
  }

  // --- input --------------------------------------------------------------

  var keynames = { Enter: "return", Tab: "tab", Backspace: "backspace", ArrowLeft: "left",
                   ArrowRight: "right", ArrowUp: "up", ArrowDown: "down" };

  function mods(e) {
    return (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0) | (e.ctrlKey ? 8 : 0);
  }

  function oninput() {
    el.canvas.addEventListener("mousedown", function (e) {
      if (e.button !== 0 || state.dialog) return;
      e.preventDefault();
      endedit();
      el.canvas.focus();
      var p = cardpoint(e);
      state.idle = 0;
      state.api.mouse(1, p[0], p[1]);
      var f = fieldat(p[0], p[1]);
      if (f && !f.locked) edit(f);
    });
    window.addEventListener("mouseup", function (e) {
      if (e.button !== 0 || state.dialog) return;
      var p = cardpoint(e);
      state.idle = 0;
      state.api.mouse(2, p[0], p[1]);
    });
    el.canvas.addEventListener("mousemove", function (e) {
      if (state.dialog) return;
      var p = cardpoint(e);
      state.api.mouse(0, p[0], p[1]);
    });
    document.addEventListener("keydown", function (e) {
      if (state.dialog || e.target === el.editor || e.target === el.scale) return;
      if (e.target.tagName === "BUTTON" && (e.key === "Enter" || e.key === " ")) return;
      var k = keynames[e.key];
      // The keypad's Enter is HyperCard's Enter key; the main one, Return.
      if (e.key === "Enter" && e.location === 3) k = "enter";
      if (!k && e.key.length === 1) k = e.key;
      if (!k) return;
      e.preventDefault();
      state.idle = 0;
      state.api.key(k, mods(e));
    });
    el.editor.addEventListener("keydown", function (e) {
      if (e.key === "Escape" || (e.key === "Tab" && !e.shiftKey)) { e.preventDefault(); endedit(); }
    });
    el.editor.addEventListener("blur", endedit);
    el.scale.addEventListener("change", scale);
    window.addEventListener("resize", function () { if (el.scale.value === "fit") scale(); });
    // HyperCard's Command-period; an engine that runs on after it is
    // started again on the card it is on, which abandons every handler.
    el.stop.addEventListener("click", function () {
      state.api.key(".", 4);
      if (state.api.tick(ticks(), 1) === 1) state.api.start(state.api.card());
      state.running = 0;
      el.stop.disabled = true;
      note("stopped", "Script stopped.");
    });
  }

  // --- start --------------------------------------------------------------

  function startcard() {
    var m = /(?:^#|&)card=(\d+)/.exec(location.hash || "");
    var n = m ? parseInt(m[1], 10) : 0;
    return n >= 0 && n < (stack.cards || 1) ? n : 0;
  }

  function boot(M) {
    state.api = bindapi(M);
    var r = state.api.open(base64bytes(stack.data), base64bytes(stack.fork),
                           base64bytes(stack.strikes), String(stack.name || ""));
    if (r === 2) {
      note("error", "This file is not a stack the player can open.");
      el.root.dataset.state = "failed";
      return;
    }
    if (r === 1) {
      var problems = json(state.api.problems(), []);
      note("damaged", "The stack is damaged: " + (problems.length ? problems.slice(0, 3).join("; ") : "see the site's index"));
    }
    state.width = state.api.width();
    state.height = state.api.height();
    el.canvas.width = state.width;
    el.canvas.height = state.height;
    scale();
    state.start = performance.now();
    state.api.start(startcard());
    if (state.api.redraw()) draw();
    el.root.dataset.state = "ready";
    requestAnimationFrame(frame);
  }

  function setup() {
    el.root = document.getElementById("hc-player");
    el.stage = document.getElementById("hc-stage");
    el.canvas = document.getElementById("hc-card");
    el.ctx = el.canvas.getContext("2d", { willReadFrequently: true });
    el.ctx.imageSmoothingEnabled = false;
    el.notes = document.getElementById("hc-notes");
    el.scale = document.getElementById("hc-scale");
    el.stop = document.getElementById("hc-stop");
    el.where = document.getElementById("hc-where");
    el.shade = document.getElementById("hc-shade");
    el.editor = document.getElementById("hc-editor");
    if (!stack) { note("error", "stack.js is missing: the stack cannot be played."); return; }
    oninput();
  }

  // The engine file defines hcplay(), which makes the engine's module.
  function run() {
    if (!stack) return;
    if (typeof window.hcplay !== "function") {
      note("error", "play/hcplay.js is missing or damaged: the stack cannot be played.");
      el.root.dataset.state = "failed";
      return;
    }
    var config = {
      print: function () {},
      printErr: function (t) { note("error", String(t)); }
    };
    window.hcplay(config).then(boot, function (e) {
      note("error", "The engine did not start: " + String((e && e.message) || e));
      el.root.dataset.state = "failed";
    });
  }

  // For the tests and the benchmarks: the engine's exports and the drawings.
  // The stack's bytes are decoded once for the cards' drawings (hc_open
  // copies what it keeps of them), and only when the tests ask for them.
  var testbytes = null;
  window.hcPlayer = {
    call: function (name) { return state.api[name].apply(null, [].slice.call(arguments, 1)); },
    state: state,
    // Stops the scripts and gives the number of cards.
    cards: function () { state.paused = true; return stack.cards; },
    // Cards from .. from+count-1 (up to the last card) as the engine first
    // draws each when the page is opened there, read back from the canvas as
    // PNG data URLs (lossless, and a fraction of the raw pixels' size). The
    // stack is opened afresh for every card: what the scripts of the cards
    // drawn before changed (a part hidden, a name set by an openCard) is not
    // carried over. The canvas is cleared first, so that a card the engine
    // does not draw reads back transparent rather than as the card before.
    cardpngs: function (from, count) {
      if (!testbytes) testbytes = [base64bytes(stack.data), base64bytes(stack.fork), base64bytes(stack.strikes)];
      var out = [];
      for (var i = from; i < Math.min(stack.cards, from + count); ++i) {
        state.api.open(testbytes[0], testbytes[1], testbytes[2], String(stack.name || ""));
        state.api.start(i);
        el.ctx.clearRect(0, 0, state.width, state.height);
        draw();
        out.push(el.canvas.toDataURL("image/png"));
      }
      return out;
    }
  };
  document.addEventListener("DOMContentLoaded", function () { setup(); run(); });
})();
