// The site's fixed files: its style sheet and its two scripts.
#include "render/site.h"

namespace render {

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
.field>.text{width:100%;height:100%;box-sizing:border-box;overflow:hidden}
.field.s-opaque,.field.s-rectangle,.field.s-shadow,.field.s-scrolling{background:#fff}
.field.s-rectangle,.field.s-shadow,.field.s-scrolling{border:1px solid #000}
.field.s-shadow{box-shadow:1px 1px 0 #000}
.field.s-scrolling>.text{overflow-y:scroll}
.field.lines>.text{background-image:repeating-linear-gradient(transparent 0 calc(1.2em - 1px),#888 calc(1.2em - 1px) 1.2em)}
.button{display:flex;align-items:center;justify-content:center;padding:0 2px;color:#000;
text-decoration:none;background:transparent;border:0;overflow:hidden;white-space:nowrap;cursor:pointer;font:inherit}
.button.s-opaque,.button.s-rectangle,.button.s-roundRect,.button.s-shadow,.button.s-standard,
.button.s-default,.button.s-popup{background:#fff}
.button.s-rectangle,.button.s-shadow,.button.s-roundRect,.button.s-standard{border:1px solid #000}
.button.s-shadow{box-shadow:1px 1px 0 #000}
.button.s-roundRect{border-radius:8px;box-shadow:1px 1px 0 #000}
.button.s-standard{border-radius:4px}
.button.s-default{border:1px solid #000;border-radius:4px;outline:3px solid #000;outline-offset:1px}
.button.s-oval{border-radius:50%}
.button.s-checkBox,.button.s-radioButton{justify-content:flex-start}
.button.s-checkBox::before,.button.s-radioButton::before{content:"";flex:none;width:10px;height:10px;
border:1px solid #000;background:#fff;margin:0 4px}
.button.s-radioButton::before{border-radius:50%}
.button.s-checkBox.hilite::before{background:linear-gradient(45deg,#fff 45%,#000 45% 55%,#fff 55%),
linear-gradient(-45deg,#fff 45%,#000 45% 55%,#fff 55%);background-blend-mode:multiply}
.button.s-radioButton.hilite::before{background:radial-gradient(#000 40%,#fff 45%)}
.button.hilite:not(.s-checkBox):not(.s-radioButton):not(.s-popup){background:#000;color:#fff}
.button.disabled{color:#888}
.button.s-popup{justify-content:flex-start;padding:0}
.button.s-popup .title{flex:none;overflow:hidden}
.button.s-popup .menu{flex:1;border:1px solid #000;box-shadow:1px 1px 0 #000;height:100%;
box-sizing:border-box;padding:0 20px 0 4px;display:flex;align-items:center}
.scripts pre{background:#fff;border:1px solid #bbb;padding:.5em;white-space:pre-wrap}
.scripts details:target,.scripts details.shown{outline:2px solid #c80}
#results{padding-left:1.2em}
)";

const char* const pagejs = R"((function () {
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

const char* const findjs = R"((function () {
  // Finds the cards whose text holds every word typed (any case).
  var q = document.getElementById('q');
  var out = document.getElementById('results');
  var count = document.getElementById('count');
  function find() {
    while (out.firstChild) out.removeChild(out.firstChild);
    var words = q.value.toLowerCase().split(/\s+/).filter(function (w) { return w; });
    if (!words.length) { count.textContent = ''; return; }
    var found = 0;
    hcIndex.forEach(function (c) {
      var t = (c.name + '\n' + c.text).toLowerCase();
      if (!words.every(function (w) { return t.indexOf(w) >= 0; })) return;
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.setAttribute('href', encodeURIComponent(c.page));
      a.textContent = 'Card ' + c.number + (c.name ? ': ' + c.name : '');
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
