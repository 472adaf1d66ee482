// The site's index page: the stack's facts, a search box, every card as a
// thumbnail, the backgrounds and the icons that could not be drawn.
#include <unordered_map>
#include <utility>

#include "render/site.h"
#include "render/sitehtml.h"

namespace render {

// Gathers what can be known before any page is written: the title, the number of reading problems,
// the icon ids held and a note for each font name that findface does not know. The drawn, picture
// and playable members, which cardgrid and indexpage read, are not filled in here.
siteinfo sitefacts(const std::string& title, const hcstack::stack& st, const iconset& icons) {
  siteinfo info;
  info.title = title;
  info.contentproblems = st.problems.size();
  // The ids are enough, since missingicons asks whether an icon is held and not what it looks
  // like.
  for (const auto& icon : icons) info.icons.insert(icon.first);
  for (const hcstack::font& f : st.fonts) {
    bool known = false;
    const facechoice& face = findface(f.name, &known);
    if (!known) {
      info.fontnotes.push_back("Font \"" + f.name + "\" is not in the name table: drawn in " +
                               face.family + ".");
    }
  }
  return info;
}

// Sorts the visible buttons into those whose script resolves to a card and the rest. Hidden
// buttons and parts that are not buttons fall in neither count.
linkcount countlinks(const hcstack::stack& st) {
  linkcount lc;
  auto count = [&](const hcstack::layer& l, std::size_t from) {
    for (const hcstack::part& p : l.parts) {
      if (!p.visible || p.type != hcstack::parttype::button) continue;
      // Card indexes start at 0, so 0 is a link to the first card and a negative result means no
      // card was found.
      if (resolvego(plaingo(p.script), st, from) >= 0) {
        ++lc.links;
      } else {
        ++lc.others;
      }
    }
  };
  // A background's buttons are counted once, from its first card.
  std::unordered_map<int, std::size_t> first;
  // emplace leaves an existing entry alone, so the lowest card index stays: backgrounds 5, 7, 5
  // give 5 -> 0 and 7 -> 1.
  for (std::size_t i = 0; i < st.cards.size(); ++i) first.emplace(st.cards[i].background, i);
  for (const hcstack::background& b : st.backgrounds) {
    auto at = first.find(b.id);
    // A background that no card uses still has its buttons counted, resolved as if from card 0.
    count(b, at == first.end() ? 0 : at->second);
  }
  for (std::size_t i = 0; i < st.cards.size(); ++i) count(st.cards[i], i);
  return lc;
}

namespace {

// The stack's facts, and the notes on its fonts and its problems.
std::string stackfacts(const hcstack::stack& st, const siteinfo& info) {
  std::string s;
  const hcstack::header& h = st.head;
  s += "<dl class=\"facts\">\n";
  // Both strings are escaped here, so callers pass plain text; markup in a value would show as
  // text.
  auto fact = [&](const std::string& k, const std::string& v) {
    s += "<dt>" + htmltext(k) + "</dt><dd>" + htmltext(v) + "</dd>\n";
  };
  fact("Format", std::to_string(h.format) + (h.old_layout ? " (HyperCard 1.x)" : " (HyperCard 2.x)"));
  auto ver = [](const hcstack::version& v) { return v.str().empty() ? "unknown" : v.str(); };
  fact("Created by", ver(h.created_by));
  fact("Last modified by", ver(h.modified_by));
  fact("Last compacted by", ver(h.compacted_by));
  fact("Card size", std::to_string(h.card_width) + " \u00D7 " + std::to_string(h.card_height));
  fact("Cards", std::to_string(st.cards.size()));
  fact("Backgrounds", std::to_string(st.backgrounds.size()));
  std::string fonts;
  for (const hcstack::font& f : st.fonts) fonts += (fonts.empty() ? "" : ", ") + f.name;
  fact("Fonts", fonts.empty() ? "none named" : fonts);
  const linkcount lc = countlinks(st);
  fact("Buttons", std::to_string(lc.links) + " link to a card, " + std::to_string(lc.others) +
                      " do not (their scripts are shown instead)");
  s += "</dl>\n";
  // With neither kind of note the paragraph is left out rather than written empty.
  if (!info.fontnotes.empty() || info.contentproblems != 0) {
    s += "<p class=\"note\">";
    // Carried on past the loop, so that a break goes between sentences but not before the first,
    // even when the problem count is the sole one.
    bool first = true;
    for (const std::string& note : info.fontnotes) {
      s += (first ? "" : "<br>") + htmltext(note);
      first = false;
    }
    if (info.contentproblems != 0) {
      // The std::string is needed: both neighbours are character pointers, which cannot be added
      // to each other.
      s += std::string(first ? "" : "<br>") + "Reading the stack met " +
           std::to_string(info.contentproblems) + " problem" +
           (info.contentproblems == 1 ? "" : "s") + " (stack2json lists them).";
    }
    s += "</p>\n";
  }
  return s;
}

// The cards' thumbnails, each a link to its page.
std::string cardgrid(const hcstack::stack& st, const siteinfo& info) {
  const std::size_t n = st.cards.size();
  std::string s = "<h2>Cards</h2>\n<div class=\"grid\">\n";
  for (std::size_t i = 0; i < n; ++i) {
    const hcstack::card& c = st.cards[i];
    s += "<figure><a href=\"" + urlpart(pagename(i, n)) + "\">";
    // A drawn image is preferred to a plain picture. The bounds checks let either vector be
    // shorter than the card list, or empty; a card past its end counts as having no such image.
    if (i < info.drawn.size() && info.drawn[i]) {
      s += "<img src=\"" + urlpart(drawnname(i, n)) + "\" alt=\"\" loading=\"lazy\">";
    } else if (i < info.picture.size() && info.picture[i]) {
      s += "<img src=\"" + urlpart(picturename(i, n)) + "\" alt=\"\" loading=\"lazy\">";
    } else {
      s += "<span class=\"nopicture\">no picture</span>";
    }
    // Readers see cards numbered from 1, while the page and image names are made from the index,
    // which starts at 0.
    s += "</a><figcaption>" + std::to_string(i + 1) +
         (c.name.empty() ? "" : ": " + htmltext(c.name)) + "</figcaption></figure>\n";
  }
  return s + "</div>\n";
}

// Each background, its number of cards and its first card.
std::string backgroundlist(const hcstack::stack& st) {
  const std::size_t n = st.cards.size();
  // Counted in one pass over the cards: a stack may have a background for
  // every card.
  std::unordered_map<int, std::pair<std::size_t, long>> uses;  // id -> count, first card
  for (std::size_t i = 0; i < n; ++i) {
    // try_emplace stores {0, i} the first time an id is met and otherwise returns the entry
    // already there; the count then goes up either way. Backgrounds 5, 7, 5 give 5 -> {2, 0} and 7
    // -> {1, 1}.
    ++uses.try_emplace(st.cards[i].background, 0, static_cast<long>(i)).first->second.first;
  }
  std::string s = "<h2>Backgrounds</h2>\n<ul class=\"backgrounds\">\n";
  for (const hcstack::background& b : st.backgrounds) {
    const auto found = uses.find(b.id);
    const std::size_t count = found == uses.end() ? 0 : found->second.first;
    // -1 marks a background without cards, because 0 is a real first card; such a background is
    // listed with 0 cards and no link.
    const long first = found == uses.end() ? -1 : found->second.second;
    s += "<li>Background id " + std::to_string(b.id) +
         (b.name.empty() ? "" : " (" + htmltext(b.name) + ")") + ": " + std::to_string(count) +
         " card" + (count == 1 ? "" : "s");
    if (first >= 0) {
      s += ", first <a href=\"" + urlpart(pagename(static_cast<std::size_t>(first), n)) +
           "\">card " + std::to_string(first + 1) + "</a>";
    }
    s += "</li>\n";
  }
  return s + "</ul>\n";
}

// The buttons whose icon the resource fork does not hold ("" when none).
std::string missingicons(const hcstack::stack& st, const siteinfo& info) {
  const std::size_t n = st.cards.size();
  std::string icons;
  for (std::size_t i = 0; i < n; ++i) {
    const hcstack::card& c = st.cards[i];
    auto look = [&](const hcstack::layer& l, bool background) {
      for (const hcstack::part& p : l.parts) {
        // An icon of 0 is passed over as no icon at all, and popup buttons are passed over
        // whatever icon number they carry.
        if (!p.visible || p.type != hcstack::parttype::button || p.icon == 0 ||
            p.style == static_cast<int>(partstyle::popup) || info.icons.count(p.icon) != 0) {
          continue;
        }
        // A background's buttons once, on its first card.
        if (background) {
          // Looks back for an earlier card with the same background: with backgrounds 5, 7, 5 the
          // third card finds the first and skips the button. The scan runs for background buttons
          // already found to lack their icon, so other buttons do not pay for it.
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
    // When no background is found for the card, its own buttons are still looked at.
    if (bg) look(*bg, true);
    look(c, false);
  }
  // The heading is added last, so a stack with no such button gets no empty section.
  if (icons.empty()) return icons;
  return "<h2>Icons not drawn</h2>\n<ul class=\"icons\">\n" + icons + "</ul>\n";
}

}  // namespace

// Joins the sections in page order, each helper returning finished HTML that is appended without
// further escaping.
std::string indexpage(const hcstack::stack& st, const siteinfo& info) {
  std::string s = head(info.title, "");
  s += "<body class=\"index\">\n<h1>" + htmltext(info.title) + "</h1>\n";
  if (info.playable) s += "<p class=\"play\"><a href=\"play.html#card=0\">Play the stack</a></p>\n";
  s += stackfacts(st, info);
  s += "<form class=\"search\" role=\"search\"><label for=\"q\">Find cards by their text</label> "
       "<input id=\"q\" name=\"q\" type=\"search\" autocomplete=\"off\"> <span id=\"count\">"
       "</span></form>\n<ul id=\"results\"></ul>\n";
  s += cardgrid(st, info);
  s += backgroundlist(st);
  s += missingicons(st, info);
  // The scripts close the body so that the search form and the results list already exist when
  // they run, search.js ahead of find.js.
  s += "<script src=\"search.js\"></script>\n<script src=\"find.js\"></script>\n</body>\n</html>\n";
  return s;
}

}  // namespace render
