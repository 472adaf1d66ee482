#include "render/site.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>

namespace render {

// ---- go statements ---------------------------------------------------------

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct token {
  bool quoted = false;
  std::string text;  // lower case unless quoted
};

// Splits one line into words and quoted strings, dropping a "--" comment.
// False when a quote is not closed.
bool tokens(std::string_view line, std::vector<token>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      break;
    } else if (c == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      out.push_back({true, std::string(line.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else {
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '"' &&
             !(line[j] == '-' && j + 1 < line.size() && line[j + 1] == '-')) {
        ++j;
      }
      out.push_back({false, lower(line.substr(i, j - i))});
      i = j;
    }
  }
  return true;
}

bool isword(const token& t, const char* w) { return !t.quoted && t.text == w; }

bool number(const token& t, long& n) {
  if (t.quoted || t.text.empty() || t.text.size() > 9) return false;
  for (char c : t.text) {
    if (c < '0' || c > '9') return false;
  }
  n = std::stol(t.text);
  return true;
}

gostatement goline(const std::vector<token>& t) {
  gostatement g;
  std::size_t i = 1;  // after "go"
  if (i < t.size() && isword(t[i], "to")) ++i;
  if (i >= t.size()) return g;
  auto card = [](const token& x) { return isword(x, "card") || isword(x, "cd"); };
  struct {
    const char* word;
    gostatement::kind k;
  } const relative[] = {{"next", gostatement::next},   {"prev", gostatement::prev},
                        {"previous", gostatement::prev}, {"first", gostatement::first},
                        {"last", gostatement::last}};
  for (const auto& r : relative) {
    if (!isword(t[i], r.word)) continue;
    std::size_t j = i + 1;
    if (j < t.size() && card(t[j])) ++j;
    if (j == t.size()) g.k = r.k;
    return g;
  }
  if (!card(t[i])) return g;
  ++i;
  if (i + 1 == t.size() && t[i].quoted) {
    g.k = gostatement::byname;
    g.name = t[i].text;
  } else if (i + 2 == t.size() && isword(t[i], "id") && number(t[i + 1], g.number)) {
    g.k = gostatement::byid;
  } else if (i + 1 == t.size() && number(t[i], g.number)) {
    g.k = gostatement::bynumber;
  }
  return g;
}

// The statements of a script's mouseUp handler, as tokens; false when it
// has none or a line of it cannot be split.
bool mouseupbody(const std::string& script, std::vector<std::vector<token>>& body) {
  bool inside = false, closed = false;
  std::size_t at = 0;
  std::vector<token> t;
  while (at <= script.size() && !closed) {
    std::size_t nl = script.find('\n', at);
    if (nl == std::string::npos) nl = script.size();
    const std::string_view line(script.data() + at, nl - at);
    at = nl + 1;
    if (!tokens(line, t)) {
      if (inside) return false;
      continue;
    }
    if (t.empty()) continue;
    if (!inside) {
      if (t.size() == 2 && isword(t[0], "on") && isword(t[1], "mouseup")) inside = true;
      continue;
    }
    if (t.size() == 2 && isword(t[0], "end") && isword(t[1], "mouseup")) {
      closed = true;
      break;
    }
    body.push_back(t);
  }
  return closed && !body.empty();
}

}  // namespace

gostatement plaingo(const std::string& script) {
  std::vector<std::vector<token>> body;
  if (!mouseupbody(script, body)) return {};
  for (std::size_t k = 0; k + 1 < body.size(); ++k) {
    if (!isword(body[k][0], "visual")) return {};
  }
  const std::vector<token>& last = body.back();
  if (!isword(last[0], "go")) return {};
  return goline(last);
}

std::string plainplay(const std::string& script) {
  std::vector<std::vector<token>> body;
  if (!mouseupbody(script, body) || body.size() != 1) return {};
  const std::vector<token>& t = body.front();
  if (t.size() != 2 || !isword(t[0], "play") || t[1].text.empty()) return {};
  // `play stop` stops the sound playing; a bare word that is a keyword of
  // the command is not a name.
  if (!t[1].quoted && (t[1].text == "stop" || t[1].text == "tempo")) return {};
  return t[1].text;
}

long resolvego(const gostatement& g, const hcstack::stack& st, std::size_t from) {
  const long n = static_cast<long>(st.cards.size());
  if (n == 0) return -1;
  const long here = static_cast<long>(from);
  switch (g.k) {
    case gostatement::next: return (here + 1) % n;
    case gostatement::prev: return (here + n - 1) % n;
    case gostatement::first: return 0;
    case gostatement::last: return n - 1;
    case gostatement::bynumber: return g.number >= 1 && g.number <= n ? g.number - 1 : -1;
    case gostatement::byid: return st.findcard(static_cast<int>(g.number));
    case gostatement::byname: return st.findcardnamed(g.name);
    case gostatement::none: break;
  }
  return -1;
}

// ---- names -----------------------------------------------------------------

namespace {

std::string numbered(const char* stem, std::size_t i, std::size_t count, const char* ext) {
  std::size_t digits = 4;
  for (std::size_t c = count; c >= 10000; c /= 10) ++digits;
  std::string n = std::to_string(i + 1);
  if (n.size() < digits) n.insert(0, digits - n.size(), '0');
  return std::string(stem) + "-" + n + "." + ext;
}

}  // namespace

std::string pagename(std::size_t i, std::size_t count) { return numbered("card", i, count, "html"); }
std::string picturename(std::size_t i, std::size_t count) {
  return numbered("card", i, count, "png");
}
std::string drawnname(std::size_t i, std::size_t count) {
  std::string name = numbered("card", i, count, "png");
  return name.insert(name.size() - 4, "-parts");
}

// ---- pages -----------------------------------------------------------------

namespace {

const hcstack::background* backgroundof(const hcstack::stack& st, const hcstack::card& c) {
  const long g = st.findbackground(c.background);
  return g < 0 ? nullptr : &st.backgrounds[static_cast<std::size_t>(g)];
}

std::string px(int v) { return std::to_string(v) + "px"; }

// CSS for a font look: all ours (the name table's stacks), never the stack's
// own names.
std::string lookcss(const textlook& look) {
  const facechoice& face = findface(look.font);
  std::string s = "font-family:" + std::string(face.css) + ";font-size:" +
                  px(drawnsize(look.size)) + ";";
  const bool bold = (look.style & stylebold) != 0 || face.heavy;
  if (bold) s += "font-weight:bold;";
  if (look.style & styleitalic) s += "font-style:italic;";
  if (look.style & styleunderline) s += "text-decoration:underline;";
  // Outline and shadow text is white inside a black ring, as the renderer
  // draws it.
  if (look.style & (styleoutline | styleshadow)) s += "color:#fff;-webkit-text-stroke:1px #000;";
  if (look.style & styleshadow) s += "text-shadow:1px 1px 0 #000;";
  if (look.style & stylecondense) s += "letter-spacing:-1px;";
  if (look.style & styleextend) s += "letter-spacing:1px;";
  return s;
}

std::string placecss(const hcstack::rect& r) {
  return "top:" + px(r.top) + ";left:" + px(r.left) + ";width:" +
         px(std::max(0, r.right - r.left)) + ";height:" + px(std::max(0, r.bottom - r.top)) + ";";
}

const char* alignc(int a) { return a == 1 ? "center" : a == -1 ? "right" : "left"; }

std::string partkey(bool background, int id) {
  return std::string(background ? "bg" : "cd") + "-" + std::to_string(id);
}

void utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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
    const long target = resolvego(plaingo(p.script), st, index);
    const auto sound = target >= 0 ? info.sounds.end() : info.sounds.find(lower(plainplay(p.script)));
    if (sound != info.sounds.end()) {
      // Plays in the page itself: the audio element is the button's.
      parts += "<button type=\"button\" class=\"" + cls + "\" style=\"" + htmltext(css) +
               "\" data-part=\"" + key + "\" data-sound=\"sound-" + key + "\"" + extra + ">" +
               label + "<audio id=\"sound-" + key + "\" preload=\"none\" src=\"" +
               urlpart(sound->second) + "\"></audio></button>\n";
    } else if (target >= 0) {
      parts += "<a class=\"" + cls + "\" style=\"" + htmltext(css) + "\" data-part=\"" + key +
               "\"" + extra + " href=\"" + urlpart(pagename(static_cast<std::size_t>(target), st.cards.size())) +
               "\">" + label + "</a>\n";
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

std::string head(const std::string& title, const char* rel) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         htmltext(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + rel + "site.css\">\n"
         "</head>\n";
}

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
  s += "&middot; <a href=\"index.html\">All cards</a></nav>\n";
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

linkcount countlinks(const hcstack::stack& st) {
  linkcount lc;
  auto count = [&](const hcstack::layer& l, std::size_t from) {
    for (const hcstack::part& p : l.parts) {
      if (!p.visible || p.type != hcstack::parttype::button) continue;
      if (resolvego(plaingo(p.script), st, from) >= 0) {
        ++lc.links;
      } else {
        ++lc.others;
      }
    }
  };
  // A background's buttons are counted once, from its first card.
  std::unordered_map<int, std::size_t> first;
  for (std::size_t i = 0; i < st.cards.size(); ++i) first.emplace(st.cards[i].background, i);
  for (const hcstack::background& b : st.backgrounds) {
    auto at = first.find(b.id);
    count(b, at == first.end() ? 0 : at->second);
  }
  for (std::size_t i = 0; i < st.cards.size(); ++i) count(st.cards[i], i);
  return lc;
}

std::string indexpage(const hcstack::stack& st, const siteinfo& info) {
  const std::size_t n = st.cards.size();
  std::string s = head(info.title, "");
  s += "<body class=\"index\">\n<h1>" + htmltext(info.title) + "</h1>\n";
  const hcstack::header& h = st.head;
  s += "<dl class=\"facts\">\n";
  auto fact = [&](const std::string& k, const std::string& v) {
    s += "<dt>" + htmltext(k) + "</dt><dd>" + htmltext(v) + "</dd>\n";
  };
  fact("Format", std::to_string(h.format) + (h.old_layout ? " (HyperCard 1.x)" : " (HyperCard 2.x)"));
  auto ver = [](const hcstack::version& v) { return v.str().empty() ? "unknown" : v.str(); };
  fact("Created by", ver(h.created_by));
  fact("Last modified by", ver(h.modified_by));
  fact("Last compacted by", ver(h.compacted_by));
  fact("Card size", std::to_string(h.card_width) + " \u00D7 " + std::to_string(h.card_height));
  fact("Cards", std::to_string(n));
  fact("Backgrounds", std::to_string(st.backgrounds.size()));
  std::string fonts;
  for (const hcstack::font& f : st.fonts) fonts += (fonts.empty() ? "" : ", ") + f.name;
  fact("Fonts", fonts.empty() ? "none named" : fonts);
  const linkcount lc = countlinks(st);
  fact("Buttons", std::to_string(lc.links) + " link to a card, " + std::to_string(lc.others) +
                      " do not (their scripts are shown instead)");
  s += "</dl>\n";
  if (!info.fontnotes.empty() || info.contentproblems != 0) {
    s += "<p class=\"note\">";
    bool first = true;
    for (const std::string& note : info.fontnotes) {
      s += (first ? "" : "<br>") + htmltext(note);
      first = false;
    }
    if (info.contentproblems != 0) {
      s += std::string(first ? "" : "<br>") + "Reading the stack met " +
           std::to_string(info.contentproblems) + " problem" +
           (info.contentproblems == 1 ? "" : "s") + " (stack2json lists them).";
    }
    s += "</p>\n";
  }
  s += "<form class=\"search\" role=\"search\"><label for=\"q\">Find cards by their text</label> "
       "<input id=\"q\" name=\"q\" type=\"search\" autocomplete=\"off\"> <span id=\"count\">"
       "</span></form>\n<ul id=\"results\"></ul>\n";
  s += "<h2>Cards</h2>\n<div class=\"grid\">\n";
  for (std::size_t i = 0; i < n; ++i) {
    const hcstack::card& c = st.cards[i];
    s += "<figure><a href=\"" + urlpart(pagename(i, n)) + "\">";
    if (i < info.drawn.size() && info.drawn[i]) {
      s += "<img src=\"" + urlpart(drawnname(i, n)) + "\" alt=\"\" loading=\"lazy\">";
    } else if (i < info.picture.size() && info.picture[i]) {
      s += "<img src=\"" + urlpart(picturename(i, n)) + "\" alt=\"\" loading=\"lazy\">";
    } else {
      s += "<span class=\"nopicture\">no picture</span>";
    }
    s += "</a><figcaption>" + std::to_string(i + 1) +
         (c.name.empty() ? "" : ": " + htmltext(c.name)) + "</figcaption></figure>\n";
  }
  s += "</div>\n<h2>Backgrounds</h2>\n<ul class=\"backgrounds\">\n";
  for (const hcstack::background& b : st.backgrounds) {
    std::size_t count = 0;
    long first = -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (st.cards[i].background != b.id) continue;
      if (first < 0) first = static_cast<long>(i);
      ++count;
    }
    s += "<li>Background id " + std::to_string(b.id) +
         (b.name.empty() ? "" : " (" + htmltext(b.name) + ")") + ": " + std::to_string(count) +
         " card" + (count == 1 ? "" : "s");
    if (first >= 0) {
      s += ", first <a href=\"" + urlpart(pagename(static_cast<std::size_t>(first), n)) +
           "\">card " + std::to_string(first + 1) + "</a>";
    }
    s += "</li>\n";
  }
  s += "</ul>\n";
  std::string icons;
  for (std::size_t i = 0; i < n; ++i) {
    const hcstack::card& c = st.cards[i];
    auto look = [&](const hcstack::layer& l, bool background) {
      for (const hcstack::part& p : l.parts) {
        if (!p.visible || p.type != hcstack::parttype::button || p.icon == 0 ||
            p.style == static_cast<int>(partstyle::popup) || info.icons.count(p.icon) != 0) {
          continue;
        }
        // A background's buttons once, on its first card.
        if (background) {
          bool firstcard = true;
          for (std::size_t k = 0; k < i; ++k) firstcard &= st.cards[k].background != c.background;
          if (!firstcard) continue;
        }
        icons += "<li><a href=\"" + urlpart(pagename(i, n)) + "\">card " + std::to_string(i + 1) +
                 "</a>, " + (background ? "background" : "card") + " button " +
                 std::to_string(p.id) + ": icon " + std::to_string(p.icon) +
                 " not available</li>\n";
      }
    };
    const hcstack::background* bg = backgroundof(st, c);
    if (bg) look(*bg, true);
    look(c, false);
  }
  if (!icons.empty()) s += "<h2>Icons not drawn</h2>\n<ul class=\"icons\">\n" + icons + "</ul>\n";
  s += "<script src=\"search.js\"></script>\n<script src=\"find.js\"></script>\n</body>\n</html>\n";
  return s;
}

namespace {

std::string cardtext(const hcstack::stack& st, const hcstack::card& c) {
  std::string text;
  auto add = [&](const hcstack::layer& l, bool background) {
    // Hidden fields too (a script may show them), and the buttons' names.
    for (const hcstack::part& p : l.parts) {
      if (p.type == hcstack::parttype::button) {
        if (p.name.empty()) continue;
        if (!text.empty()) text += '\n';
        text += p.name;
        continue;
      }
      const hcstack::content* t = showntext(p, background, c);
      if (!t || t->text.empty()) continue;
      if (!text.empty()) text += '\n';
      text += t->text;
    }
  };
  const hcstack::background* bg = backgroundof(st, c);
  if (bg) add(*bg, true);
  add(c, false);
  return text;
}

}  // namespace

std::string searchjson(const hcstack::stack& st) {
  // One card's entry at a time, so the index is held once, as its text: '<'
  // only occurs inside strings, escaped there, so the text never closes a
  // script.
  std::string out = "[";
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    const hcstack::card& c = st.cards[i];
    const nlohmann::json entry = {{"page", pagename(i, st.cards.size())},
                                  {"number", i + 1},
                                  {"name", c.name},
                                  {"text", cardtext(st, c)}};
    if (i) out += ',';
    for (char ch : entry.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)) {
      if (ch == '<') {
        out += "\\u003c";
      } else {
        out += ch;
      }
    }
  }
  out += "]\n";
  return out;
}

std::string searchscript(const hcstack::stack& st) {
  return std::string(searchprefix) + searchjson(st) + searchsuffix;
}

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
.button.noicon{outline:1px dashed #a00;outline-offset:-1px}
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
