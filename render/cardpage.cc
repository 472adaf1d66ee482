// A card's page: the card as it was drawn, its fields' text over it line by
// line where the renderer put each line, its buttons as links or as the
// way to their scripts, and the scripts to read.
#include <algorithm>

#include "render/site.h"
#include "render/sitehtml.h"

namespace render {

namespace {

std::string placecss(const hcstack::rect& r) {
  return "top:" + px(r.top) + ";left:" + px(r.left) + ";width:" +
         px(std::max(0, r.right - r.left)) + ";height:" + px(std::max(0, r.bottom - r.top)) + ";";
}

const char* alignc(int a) { return a == 1 ? "center" : a == -1 ? "right" : "left"; }

// A field's text as spans, one per style run (runs counted in characters;
// ones out of order or past the end are left out, as when drawing).
std::string fieldhtml(const fieldlook& fl) {
  const std::vector<char32_t> chars = decodeutf8(fl.text.text);
  std::vector<std::pair<std::size_t, const textlook*>> cuts;
  for (const textrun& r : fl.text.runs) {
    if (r.start > chars.size() || (!cuts.empty() && r.start < cuts.back().first)) continue;
    cuts.push_back({r.start, &r.look});
  }
  auto piece = [&](std::size_t from, std::size_t to) {
    std::string u;
    for (std::size_t i = from; i < to; ++i) utf8(chars[i], u);
    return htmltext(u);
  };
  if (cuts.empty()) return piece(0, chars.size());
  std::string out = piece(0, cuts.front().first);
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const std::size_t from = cuts[k].first;
    const std::size_t to = k + 1 < cuts.size() ? cuts[k + 1].first : chars.size();
    if (to <= from) continue;
    out += "<span style=\"" + htmltext(lookcss(*cuts[k].second)) + "\">" + piece(from, to) +
           "</span>";
  }
  return out;
}

const char* stylecls(int style) {
  const char* n = hcstack::stylename(style);
  return n[0] ? n : "transparent";
}

struct pagebuilder {
  const hcstack::stack& st;
  const siteinfo& info;
  std::size_t index;
  const hcstack::card& c;
  std::string parts;
  struct scriptentry {
    std::string id, title, text;
  };
  std::vector<scriptentry> scripts;

  void addscript(const std::string& id, const std::string& title, const std::string& text) {
    if (text.find_first_not_of(" \n\t") == std::string::npos) return;
    scripts.push_back({id, title, text});
  }

  // A hidden field is on the page too, hidden, so that its text can be
  // found and shown later.
  void field(const hcstack::part& p, bool background) {
    const fieldlook fl = fieldof(p, showntext(p, background, c));
    const box tb = fieldtextbox(fl);
    std::string cls = "field s-" + std::string(stylecls(p.style));
    std::string css = placecss(p.r);
    std::string inner = "padding:" + px(std::max(0, tb.top - fl.r.top)) + " " +
                        px(std::max(0, fl.r.right - tb.right)) + " 0 " +
                        px(std::max(0, tb.left - fl.r.left)) + ";text-align:" +
                        alignc(fl.align) + ";" + lookcss(fl.text.base);
    if (fl.fixed_line_height && fl.line_height > 0) inner += "line-height:" + px(fl.line_height) + ";";
    inner += fl.dont_wrap ? "white-space:pre;" : "white-space:pre-wrap;";
    if (fl.show_lines) cls += " lines";
    parts += "<div class=\"" + cls + "\" style=\"" + htmltext(css) + "\" data-part=\"" +
             partkey(background, p.id) + "\"" + (p.visible ? "" : " hidden") +
             "><div class=\"text\" style=\"" + htmltext(inner) +
             "\">" + fieldhtml(fl) + "</div></div>\n";
  }

  void button(const hcstack::part& p, bool background) {
    const buttonlook b = buttonof(p);
    std::string cls = "button s-" + std::string(stylecls(p.style));
    if (b.hilite) cls += " hilite";
    if (!b.enabled) cls += " disabled";
    std::string css = placecss(p.r) + lookcss(b.look) + "text-align:" + alignc(b.align) + ";";
    std::string label;
    if (p.style == static_cast<int>(partstyle::popup)) {
      std::string line;
      if (b.selected >= 1 && static_cast<std::size_t>(b.selected) <= b.menu.size()) {
        line = b.menu[static_cast<std::size_t>(b.selected) - 1];
      }
      label = "<span class=\"title\" style=\"width:" + px(std::max(0, b.title_width)) + "\">" +
              (b.show_name ? htmltext(b.name) : std::string()) + "</span><span class=\"menu\">" +
              htmltext(line) + "</span>";
    } else if (b.show_name) {
      label = "<span class=\"name\">" + htmltext(b.name) + "</span>";
    }
    std::string extra;
    if (b.icon != 0 && info.icons.count(b.icon) == 0) {
      cls += " noicon";
      extra = " title=\"icon " + std::to_string(b.icon) + " not available\"";
    }
    const std::string key = partkey(background, p.id);
    const gostatement go = plaingo(p.script);
    const long target = resolvego(go, st, index);
    const std::string href =
        target >= 0 ? urlpart(pagename(static_cast<std::size_t>(target), st.cards.size()))
        : info.elsewhere ? info.elsewhere(go)
                         : std::string();
    const auto sound = !href.empty() ? info.sounds.end() : info.sounds.find(lowered(plainplay(p.script)));
    if (sound != info.sounds.end()) {
      // Plays in the page itself: the audio element is the button's.
      parts += "<button type=\"button\" class=\"" + cls + "\" style=\"" + htmltext(css) +
               "\" data-part=\"" + key + "\" data-sound=\"sound-" + key + "\"" + extra + ">" +
               label + "<audio id=\"sound-" + key + "\" preload=\"none\" src=\"" +
               urlpart(sound->second) + "\"></audio></button>\n";
    } else if (!href.empty()) {
      parts += "<a class=\"" + cls + "\" style=\"" + htmltext(css) + "\" data-part=\"" + key +
               "\"" + extra + " href=\"" + htmltext(href) + "\">" + label + "</a>\n";
    } else if (p.script.find_first_not_of(" \n\t") != std::string::npos) {
      parts += "<button type=\"button\" class=\"" + cls + "\" style=\"" + htmltext(css) +
               "\" data-part=\"" + key + "\" data-script=\"script-" + key + "\"" + extra + ">" + label +
               "</button>\n";
    } else {
      parts += "<div class=\"" + cls + "\" style=\"" + htmltext(css) + "\" data-part=\"" + key +
               "\"" + extra + ">" + label + "</div>\n";
    }
  }

  void layer(const hcstack::layer& l, bool background) {
    for (const hcstack::part& p : l.parts) {
      if (p.type == hcstack::parttype::field) {
        field(p, background);
      } else if (p.visible) {
        button(p, background);
      }
    }
  }

  void layerscripts(const hcstack::layer& l, bool background) {
    for (const hcstack::part& p : l.parts) {
      const std::string kind = p.type == hcstack::parttype::field ? "field" : "button";
      addscript("script-" + partkey(background, p.id),
                std::string(background ? "Background " : "Card ") + kind + " " +
                    std::to_string(p.id) + (p.name.empty() ? "" : " \u201C" + p.name + "\u201D"),
                p.script);
    }
  }
};

}  // namespace

std::string cardpage(const hcstack::stack& st, const siteinfo& info, std::size_t i) {
  const hcstack::card& c = st.cards[i];
  const std::size_t n = st.cards.size();
  const hcstack::background* bg = backgroundof(st, c);
  pagebuilder pb{st, info, i, c, {}, {}};
  if (bg) pb.layer(*bg, true);
  pb.layer(c, false);
  pb.addscript("script-card", "Card script", c.script);
  if (bg) pb.addscript("script-background", "Background script", bg->script);
  pb.layerscripts(c, false);
  if (bg) pb.layerscripts(*bg, true);

  const std::string num = std::to_string(i + 1);
  std::string s = head(info.title + " \u2014 card " + num + (c.name.empty() ? "" : ": " + c.name),
                       "");
  s += "<body class=\"cardpage\">\n<nav>";
  auto link = [&](std::size_t to, const char* rel, const char* text) {
    return "<a rel=\"" + std::string(rel) + "\" href=\"" + urlpart(pagename(to, n)) + "\">" +
           text + "</a> ";
  };
  s += link(0, "first", "First");
  s += link((i + n - 1) % n, "prev", "Previous");
  s += link((i + 1) % n, "next", "Next");
  s += link(n - 1, "last", "Last");
  s += "&middot; <a href=\"index.html\">All cards</a>";
  if (info.playable) s += " &middot; <a class=\"play\" href=\"play.html#card=" + std::to_string(i) + "\">Play</a>";
  s += "</nav>\n";
  s += "<h1>Card " + num + " of " + std::to_string(n) +
       (c.name.empty() ? "" : ": <span class=\"cardname\">" + htmltext(c.name) + "</span>") +
       "</h1>\n<p class=\"facts\">Card id " + std::to_string(c.id) +
       (bg ? ", background id " + std::to_string(bg->id) +
                 (bg->name.empty() ? "" : " (" + htmltext(bg->name) + ")")
           : std::string()) +
       (c.marked ? ", marked" : "") + ".</p>\n";
  const int w = st.head.card_width, h = st.head.card_height;
  s += "<div class=\"card\" style=\"width:" + px(w) + ";height:" + px(h) + "\">\n";
  if (i < info.picture.size() && info.picture[i]) {
    s += "<img class=\"picture\" src=\"" + urlpart(picturename(i, n)) + "\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" alt=\"\">\n";
  }
  s += pb.parts + "</div>\n";
  if (!pb.scripts.empty()) {
    s += "<section class=\"scripts\">\n<h2>Scripts</h2>\n";
    for (const auto& e : pb.scripts) {
      s += "<details id=\"" + e.id + "\"><summary>" + htmltext(e.title) + "</summary><pre>" +
           htmltext(e.text) + "</pre></details>\n";
    }
    s += "</section>\n";
  }
  s += "<script src=\"page.js\"></script>\n</body>\n</html>\n";
  return s;
}

}  // namespace render
