// A card's page: the card as it was drawn (stack2png's picture of it, parts
// and all), the fields' text over it as transparent HTML placed line by line
// where the renderer put each line (so it can be selected and found, and
// looks as the picture does), the buttons as links or as the way to their
// scripts, and the scripts to read.
#include <algorithm>

#include "render/site.h"
#include "render/sitehtml.h"

namespace render {

namespace {

std::string placecss(const box& r) {
  return "top:" + px(r.top) + ";left:" + px(r.left) + ";width:" + px(std::max(0, r.width())) +
         ";height:" + px(std::max(0, r.height())) + ";";
}

std::string placecss(const hcstack::rect& r) {
  return placecss(box{r.top, r.left, r.bottom, r.right});
}

// A field's text as spans, one per style run (runs counted in characters;
// ones out of order or past the end are left out, as when drawing): the
// text of a field that was not drawn.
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

// The drawn text as lines, each placed (from the clip box's top left) where
// the renderer drew it, its width the drawn advance, spaces at the end too
// (page.js stretches the line to it), its style runs as spans. A line end
// between lines is kept as a line end, so the text reads and copies as the
// field holds it.
std::string linehtml(const drawnfield& d) {
  const layout& l = d.text;
  std::string out;
  for (const textline& line : l.lines) {
    const int top = d.top + line.top - d.clip.top, left = d.left + line.x - d.clip.left;
    out += "<span class=\"l\" style=\"top:" + px(top) + ";left:" + px(left) + ";height:" +
           px(line.height) + ";line-height:" + px(line.height) + ";\" data-w=\"" +
           std::to_string(line.advance) + "\">";
    std::size_t i = line.first;
    while (i < line.end) {
      const std::uint16_t look = l.looks[i];
      std::string u;
      for (; i < line.end && l.looks[i] == look; ++i) utf8(l.chars[i], u);
      out += "<span style=\"" + htmltext(lookcss(l.styles[look])) + "\">" + htmltext(u) +
             "</span>";
    }
    out += "</span>";
    if (line.end < l.chars.size() && l.chars[line.end] == '\n') out += '\n';
  }
  return out;
}

const char* stylecls(int style) {
  const char* n = hcstack::stylename(style);
  return n[0] ? n : "transparent";
}

const drawnfield* drawnof(const carddrawing& drawing, bool background, int part) {
  for (const drawnfield& d : drawing.fields) {
    if (d.background == background && d.part == part) return &d;
  }
  return nullptr;
}

struct pagebuilder {
  const hcstack::stack& st;
  const siteinfo& info;
  const carddrawing& drawing;
  std::size_t index;
  const hcstack::card& c;
  std::string parts;
  // A script is held by reference: one may be most of the stack.
  struct scriptentry {
    std::string id, title;
    const std::string* text;
  };
  std::vector<scriptentry> scripts;

  void addscript(const std::string& id, const std::string& title, const std::string& text) {
    if (text.find_first_not_of(" \n\t") == std::string::npos) return;
    scripts.push_back({id, title, &text});
  }

  // A field's text over where it was drawn; a field not drawn (a hidden
  // one) is on the page too, hidden, so that its text can be found.
  void field(const hcstack::part& p, bool background) {
    const drawnfield* d = p.visible ? drawnof(drawing, background, p.id) : nullptr;
    std::string cls = "field s-" + std::string(stylecls(p.style));
    if (d && p.style == static_cast<int>(partstyle::scrolling)) cls += " scrolls";
    parts += "<div class=\"" + cls + "\" style=\"" + htmltext(placecss(p.r)) + "\" data-part=\"" +
             partkey(background, p.id) + "\"" + (p.visible ? "" : " hidden") + ">";
    if (d) {
      const box clip = d->clip.moved(-p.r.left, -p.r.top);
      parts += "<div class=\"text\" style=\"" + placecss(clip) + "\">" + linehtml(*d) + "</div>";
    } else {
      const fieldlook fl = fieldof(p, showntext(p, background, c));
      parts += "<div class=\"text flow\">" + fieldhtml(fl) + "</div>";
    }
    parts += "</div>\n";
  }

  // A button is drawn in the picture: on the page it is the place to click,
  // named (for a screen reader) by what it shows; its name is in the search.
  void button(const hcstack::part& p, bool background) {
    const buttonlook b = buttonof(p);
    std::string label = b.show_name ? b.name : std::string();
    if (p.style == static_cast<int>(partstyle::popup) && b.selected >= 1 &&
        static_cast<std::size_t>(b.selected) <= b.menu.size()) {
      label += (label.empty() ? "" : ": ") + b.menu[static_cast<std::size_t>(b.selected) - 1];
    }
    std::string attrs = "class=\"button s-" + std::string(stylecls(p.style)) + "\" style=\"" +
                        htmltext(placecss(p.r)) + "\" data-part=\"" + partkey(background, p.id) +
                        "\"";
    if (!label.empty()) attrs += " aria-label=\"" + htmltext(label) + "\"";
    if (b.icon != 0 && info.icons.count(b.icon) == 0) {
      attrs += " title=\"icon " + std::to_string(b.icon) + " not available\"";
    }
    const std::string key = partkey(background, p.id);
    const gostatement go = plaingo(p.script);
    const long target = resolvego(go, st, index);
    const std::string href =
        target >= 0 ? urlpart(pagename(static_cast<std::size_t>(target), st.cards.size()))
        : info.elsewhere ? info.elsewhere(go)
                         : std::string();
    const auto sound =
        !href.empty() ? info.sounds.end() : info.sounds.find(lowered(plainplay(p.script)));
    if (sound != info.sounds.end()) {
      // Plays in the page itself: the audio element is the button's.
      parts += "<button type=\"button\" " + attrs + " data-sound=\"sound-" + key + "\">" +
               "<audio id=\"sound-" + key + "\" preload=\"none\" src=\"" +
               urlpart(sound->second) + "\"></audio></button>\n";
    } else if (!href.empty()) {
      parts += "<a " + attrs + " href=\"" + htmltext(href) + "\"></a>\n";
    } else if (p.script.find_first_not_of(" \n\t") != std::string::npos) {
      parts += "<button type=\"button\" " + attrs + " data-script=\"script-" + key +
               "\"></button>\n";
    } else {
      parts += "<div " + attrs + "></div>\n";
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

// The navigation, the card's number, name and ids.
std::string cardheading(const hcstack::stack& st, const siteinfo& info, std::size_t i) {
  const std::size_t n = st.cards.size();
  const hcstack::card& c = st.cards[i];
  const hcstack::background* bg = backgroundof(st, c);
  const std::string num = std::to_string(i + 1);
  std::string s = "<nav>";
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
  return s;
}

// The card as it was drawn, parts and all, or else its pictures alone.
std::string cardimage(const hcstack::stack& st, const carddrawing& drawing, std::size_t i, int w,
                      int h) {
  const std::size_t n = st.cards.size();
  std::string src;
  if (drawing.drawn) {
    src = drawnname(i, n);
  } else if (drawing.picture) {
    src = picturename(i, n);
  } else {
    return "";
  }
  return "<img class=\"picture\" src=\"" + urlpart(src) + "\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\" alt=\"\">\n";
}

// A long text escaped a piece at a time; a piece ends before a byte that
// starts a character, so no character is cut.
void escapedpieces(std::string_view text, const pagesink& out) {
  constexpr std::size_t piece = 65536;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + piece);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
           end - at > piece - 4)
      --end;
    out(htmltext(text.substr(at, end - at)));
    at = end;
  }
}

}  // namespace

void cardpage(const hcstack::stack& st, const siteinfo& info, std::size_t i,
              const carddrawing& drawing, const pagesink& out) {
  const hcstack::card& c = st.cards[i];
  const hcstack::background* bg = backgroundof(st, c);
  pagebuilder pb{st, info, drawing, i, c, {}, {}};
  if (bg) pb.layer(*bg, true);
  pb.layer(c, false);
  pb.addscript("script-card", "Card script", c.script);
  if (bg) pb.addscript("script-background", "Background script", bg->script);
  pb.layerscripts(c, false);
  if (bg) pb.layerscripts(*bg, true);

  std::string s = head(info.title + " \u2014 card " + std::to_string(i + 1) +
                           (c.name.empty() ? "" : ": " + c.name),
                       "");
  s += "<body class=\"cardpage\">\n" + cardheading(st, info, i);
  int w = st.head.card_width, h = st.head.card_height;
  if (drawing.size.first > 0) {
    w = drawing.size.first;
    h = drawing.size.second;
  }
  s += "<div class=\"card\" style=\"width:" + px(w) + ";height:" + px(h) + "\">\n";
  s += cardimage(st, drawing, i, w, h);
  out(s);
  out(pb.parts);
  std::string().swap(pb.parts);
  out("</div>\n");
  if (!pb.scripts.empty()) {
    out("<section class=\"scripts\">\n<h2>Scripts</h2>\n");
    for (const auto& e : pb.scripts) {
      out("<details id=\"" + e.id + "\"><summary>" + htmltext(e.title) + "</summary><pre>");
      escapedpieces(*e.text, out);
      out("</pre></details>\n");
    }
    out("</section>\n");
  }
  out("<script src=\"page.js\"></script>\n</body>\n</html>\n");
}

std::string cardpage(const hcstack::stack& st, const siteinfo& info, std::size_t i,
                     const carddrawing& drawing) {
  std::string page;
  cardpage(st, info, i, drawing, [&](std::string_view piece) { page += piece; });
  return page;
}

}  // namespace render
