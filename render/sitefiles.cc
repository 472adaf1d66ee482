// The site's fixed files: its style sheet and its two scripts.
#include "render/site.h"

namespace render {

// The page lays invisible text over a picture. Each direct child of .card is placed absolutely
// against the card's box, and the lines in .l are transparent, so the reader sees the picture's
// text but selects the page's. The ::selection rule keeps the colour transparent too, or selected
// text would show doubled over the picture. The rules for .live come into force when pagejs adds
// that class: a white ground covers the picture's lines and the page's own turn black. The
// transform-origin at the left edge matters because pagejs stretches lines with scaleX, which
// would otherwise move their start.
const char* const sitecss = R"(body{font-family:sans-serif;margin:1.2em;background:#eee;color:#111}
nav a{margin-right:.6em}
.facts dt{font-weight:bold;float:left;clear:left;width:11em}
.facts dd{margin-left:11em}
.note{background:#fff8d8;border:1px solid #d8c878;padding:.5em .8em}
.grid{display:flex;flex-wrap:wrap;gap:1em}
.grid figure{margin:0;background:#fff;border:1px solid #bbb;padding:.4em}
.grid img{display:block;width:192px;height:auto;border:1px solid #888;image-rendering:pixelated}
.grid .nopicture{display:block;width:192px;height:128px;border:1px dashed #888;color:#666}
figcaption{font-size:.85em;max-width:192px}
.card{position:relative;background:#fff;border:1px solid #000;overflow:hidden;color:#000}
.card>*{position:absolute;box-sizing:border-box;margin:0}
.card>img.picture{top:0;left:0;image-rendering:pixelated}
.field{overflow:hidden}
.field>.text{position:absolute;overflow:hidden;white-space:nowrap}
.field>.text.flow{top:0;left:0;width:100%;height:100%;white-space:pre-wrap;color:transparent}
.field .l{position:absolute;white-space:pre;tab-size:1;color:transparent;transform-origin:0 0}
.card ::selection{background:rgba(0,96,255,.35);color:transparent}
.button{display:block;padding:0;background:transparent;border:0;color:transparent;font:inherit;
text-decoration:none;overflow:hidden;white-space:nowrap;cursor:pointer}
div.button{cursor:default}
.field.scrolls>.text{overflow-y:auto;scrollbar-width:none}
.field.scrolls.live>.text{background:#fff}
.field.scrolls.live .l{color:#000}
.scripts pre{background:#fff;border:1px solid #bbb;padding:.5em;white-space:pre-wrap}
.scripts details:target,.scripts details.shown{outline:2px solid #c80}
#results{padding-left:1.2em}
)";

// Widths are all read before any line is scaled, so that measuring and styling do not alternate
// and force the browser to recompute each time. A line measured at 80px with data-w 100 gets
// scaleX(1.25); zero widths are skipped, which also avoids dividing by zero. The measured
// rectangle includes transforms, so a second run would find 100 and replace the scale with 1: run
// this once, after the elements exist. Click handlers use `this` because the shared loop counters
// have moved on by then. Setting currentTime to 0 makes a repeated click start the sound again.
const char* const pagejs = R"((function () {
  // Each line of a field's text as wide as the picture draws it (the face
  // the browser has differs a little from the stack's).
  var lines = document.querySelectorAll('.field .l[data-w]');
  var widths = [];
  for (var n = 0; n < lines.length; n++) widths.push(lines[n].getBoundingClientRect().width);
  for (n = 0; n < lines.length; n++) {
    var want = Number(lines[n].getAttribute('data-w'));
    if (widths[n] > 0 && want > 0) lines[n].style.transform = 'scaleX(' + want / widths[n] + ')';
  }
  // A scrolling field scrolls: once moved from its first lines (which the
  // picture shows) its text is shown by the page itself.
  var scrolls = document.querySelectorAll('.field.scrolls>.text');
  for (n = 0; n < scrolls.length; n++) {
    scrolls[n].addEventListener('scroll', function () {
      this.parentNode.classList.toggle('live', this.scrollTop > 0);
    });
  }
  // A button whose script only plays a sound plays it.
  var players = document.querySelectorAll('[data-sound]');
  for (var k = 0; k < players.length; k++) {
    players[k].addEventListener('click', function () {
      var a = document.getElementById(this.getAttribute('data-sound'));
      if (!a) return;
      a.currentTime = 0;
      a.play();
    });
  }
  // A button that is not a link shows its script.
  var buttons = document.querySelectorAll('[data-script]');
  for (var i = 0; i < buttons.length; i++) {
    buttons[i].addEventListener('click', function () {
      var d = document.getElementById(this.getAttribute('data-script'));
      if (!d) return;
      d.open = true;
      d.classList.add('shown');
      d.scrollIntoView();
    });
  }
})();
)";

// One search for a stack's site and for a collection's: the index is the
// stack's own (hcIndex: each card's page in the site) or the collection's
// (hcCollection: each card's link below it and its stack's name).
const char* const findjs = R"((function () {
  // Finds the cards whose text holds every word typed (any case).
  var q = document.getElementById('q');
  var out = document.getElementById('results');
  var count = document.getElementById('count');
  var cards = typeof hcCollection !== 'undefined' ? hcCollection : hcIndex;
  function find() {
    while (out.firstChild) out.removeChild(out.firstChild);
    var words = q.value.toLowerCase().split(/\s+/).filter(function (w) { return w; });
    if (!words.length) { count.textContent = ''; return; }
    var found = 0;
    cards.forEach(function (c) {
      var t = (c.name + '\n' + c.text).toLowerCase();
      if (!words.every(function (w) { return t.indexOf(w) >= 0; })) return;
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.setAttribute('href', c.href !== undefined ? c.href : encodeURIComponent(c.page));
      a.textContent = (c.stack !== undefined ? c.stack + ', card ' : 'Card ') + c.number +
          (c.name ? ': ' + c.name : '');
      li.appendChild(a);
      // The first words of its text, as text.
      var snippet = c.text.replace(/\s+/g, ' ').slice(0, 100);
      if (snippet) li.appendChild(document.createTextNode(' \u2014 ' + snippet));
      out.appendChild(li);
      found++;
    });
    count.textContent = found + (found === 1 ? ' card' : ' cards');
  }
  q.addEventListener('input', find);
  q.form.addEventListener('submit', function (e) { e.preventDefault(); find(); });
  // index.html?q=words opens with those words found.
  var m = /[?&]q=([^&]*)/.exec(location.search);
  if (m) {
    try { q.value = decodeURIComponent(m[1].replace(/\+/g, ' ')); } catch (e) { q.value = m[1]; }
    find();
  }
})();
)";

}  // namespace render
