/*
 * Builds the whole HTML page as one string. pictureindex writes the head and the facts line, then
 * appends the fragments its helpers return, in page order; a section with nothing to list returns
 * "" and leaves no heading. Plain text passes through htmltext where it enters the markup, while
 * captions travel between helpers as finished HTML. The missing icons have to be sorted before
 * they are listed, because the listing keeps the first of several repeats.
 */
#include "render/pictureindex.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "render/url.h"

namespace render {

std::string blocktitle(const char* type, std::int32_t id) {
  return std::string(type) + " #" + std::to_string(id);
}

// The page links to pictures by this name, so a PNG has to be saved under exactly this name for
// its link to work.
std::string blockfile(const char* type, std::int32_t id) { return blocktitle(type, id) + ".png"; }

namespace {

// A file name as a relative URL: "CARD #-5.png" is "CARD%20%23-5.png".
std::string figure(const std::string& file, int width, int height, const std::string& alt,
                   const std::string& caption, bool layered) {
  // Left unescaped, the "#" would start a URL fragment and the browser would ask for "CARD "
  // alone.
  std::string href = render::urlpart(file);
  // `caption` goes in as it is, because it already holds entities and line breaks; a caller
  // escapes any plain text before adding it. `alt` is plain text and is escaped here.
  std::string s = layered ? "<figure class=\"layer\">" : "<figure>";
  // Lazy: a stack of thousands of cards loads only the pictures in view.
  s += "<a href=\"" + href + "\"><img loading=\"lazy\" src=\"" + href + "\" width=\"" +
       std::to_string(width) +
       "\" height=\"" + std::to_string(height) + "\" alt=\"" + htmltext(alt) + "\"></a>";
  s += "<figcaption>" + caption + "</figcaption></figure>\n";
  return s;
}

// `note` is plain text and is escaped here; `caption` is already HTML, as in figure().
std::string missingfigure(const std::string& caption, const std::string& note) {
  return "<figure class=\"missing\"><div class=\"none\">" + htmltext(note) +
         "</div><figcaption>" + caption + "</figcaption></figure>\n";
}

// Font notes and content problems concern drawn parts only, so they are left out when no parts
// were drawn.
std::string partsnote(const indexfacts& pr) {
  if (!pr.partsdrawn) {
    return "<p class=\"note\">Only the painted pictures are drawn: buttons, fields and text are "
           "not.</p>\n";
  }
  std::string s = "<p class=\"note\">Buttons, fields and their text are drawn over the "
                  "pictures.";
  for (const std::string& n : pr.fontnotes) s += "<br>" + htmltext(n);
  if (pr.contentproblems) {
    s += "<br>Reading the cards' parts met problems (stack2json lists them): parts may be "
         "missing.";
  }
  s += "</p>\n";
  return s;
}

// The buttons whose icon no fork held, after the cards (drawn there as a
// crossed square); "" when there are none. `pr.icons` must be in the
// cards' order (see sorticons).
std::string missingicons(const indexfacts& pr) {
  std::string s;
  if (!pr.icons.empty()) {
    s += "<h2>Icons not drawn</h2>\n<ul class=\"icons\">\n";
    // A background's button once, at the first card that shows it.
    std::set<std::pair<int, int>> shown;
    for (const missingicon& m : pr.icons) {
      // insert() reports false for a layer and part already listed, so a background button missing
      // on the cards at places 0 and 4 is listed for place 0 only. A card's own button skips this
      // test and is listed each time.
      if (m.background && !shown.insert({m.layer, m.part}).second) continue;
      s += "<li>card id " + std::to_string(m.card) + ", " +
           (m.background ? "background" : "card") + " button id " + std::to_string(m.part) +
           ": icon " + std::to_string(m.icon) + " not available</li>\n";
    }
    s += "</ul>\n";
  }
  return s;
}

// Icons in the cards' order, whatever order the cards were drawn in, so the
// page is the same for every run.
void sorticons(std::vector<missingicon>& icons, const std::vector<indexcard>& cards) {
  std::unordered_map<int, std::size_t> place;
  // emplace keeps the first place when an id occurs twice.
  for (std::size_t i = 0; i < cards.size(); ++i) place.emplace(cards[i].id, i);
  auto key = [&](const missingicon& m) {
    auto f = place.find(m.card);
    // Icons of a card not in the list get the place cards.size(), after every real one. Within a
    // card, false sorts before true, so background buttons come ahead of the card's own, then
    // layer and part decide.
    return std::make_tuple(f == place.end() ? cards.size() : f->second, !m.background,
                           m.layer, m.part);
  };
  std::sort(icons.begin(), icons.end(),
            [&](const missingicon& a, const missingicon& b) {
              return key(a) < key(b);
            });
}

// The width and height attributes in the markup give the browser each picture's proportions before
// it loads; the rule for "figure img" then scales it to its grid column. The conic gradient puts a
// checkerboard behind layer pictures, which shows through their transparent pixels.
const char* const indexstyle =
    "<style>\n"
    "body{font-family:sans-serif;margin:1.5em;background:#f2f2f2;color:#111}\n"
    "h1{margin-bottom:.2em}\n"
    ".facts{margin-top:0}\n"
    ".note{background:#fff8d8;border:1px solid #d8c878;padding:.5em .8em;display:inline-block}\n"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:1em;"
    "align-items:start}\n"
    "figure{margin:0;background:#fff;padding:.5em;border:1px solid #bbb}\n"
    "figure img{display:block;width:100%;height:auto;border:1px solid #888}\n"
    "figure.layer img{background:repeating-conic-gradient(#ccc 0 25%,#fff 0 50%) 0 0/16px 16px}\n"
    ".none{width:100%;aspect-ratio:3/2;display:flex;align-items:center;justify-content:center;"
    "text-align:center;color:#a00;border:1px dashed #a00;font-size:.85em}\n"
    "figcaption{font-size:.85em;margin-top:.3em;overflow-wrap:anywhere}\n"
    ".refused li{margin:.2em 0}\n"
    "</style>\n";

// Every card's picture, in the stack's order.
std::string cardgrid(const std::vector<indexcard>& cards) {
  std::string s = "<h2>Cards</h2>\n<div class=\"grid\">\n";
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const indexcard& c = cards[i];
    // Position counts from 1 and is separate from the id: the first card may read "1 · card id
    // 2345".
    std::string caption = std::to_string(i + 1) + " &middot; card id " + std::to_string(c.id);
    if (!c.name.empty()) caption += " &middot; <q>" + htmltext(c.name) + "</q>";
    if (c.written) {
      if (!c.note.empty()) caption += "<br>" + htmltext(c.note);
      s += figure(blockfile("CARD", c.id), c.width, c.height,
                  "Card " + std::to_string(i + 1) + ", id " + std::to_string(c.id), caption,
                  false);
    } else {
      // Here the note takes the picture's place instead of joining the caption.
      s += missingfigure(caption, c.note);
    }
  }
  return s + "</div>\n";
}

// The bitmaps no card shows (backgrounds' pictures among them), and those
// that could not be drawn.
std::string otherbitmaps(const std::vector<indexbitmap>& bitmaps) {
  // Both lists are filled in one pass, and a bitmap can land in each: a refused one that no card
  // uses gets a placeholder figure as well as a line in the refused list.
  std::string others, refused;
  for (const indexbitmap& b : bitmaps) {
    if (!b.refused.empty()) {
      refused += "<li>" + htmltext(blocktitle("BMAP", b.id)) + ": " + htmltext(b.refused) +
                 "</li>\n";
    }
    // This comes after the refused test so that a bitmap a card uses is still reported when it
    // could not be drawn.
    if (b.usedbycard) continue;
    std::string caption = htmltext(blocktitle("BMAP", b.id));
    if (b.backgrounds.empty()) {
      caption += " &middot; no card or background refers to it";
    } else {
      for (std::int32_t g : b.backgrounds) {
        caption += " &middot; picture of background " + htmltext(blocktitle("BKGD", g));
      }
    }
    if (b.written && b.damaged) caption += "<br>damaged: drawn as far as it could be read";
    // Three outcomes, tried in order: a PNG exists, nothing could be drawn, or the drawing could
    // not be saved.
    if (b.written) {
      others += figure(blockfile("BMAP", b.id), b.width, b.height, blocktitle("BMAP", b.id),
                       caption, true);
    } else if (!b.refused.empty()) {
      others += missingfigure(caption, "not drawn: " + b.refused);
    } else {
      others += missingfigure(caption, "not written: " + b.notwritten);
    }
  }
  std::string s;
  if (!others.empty()) {
    s += "<h2>Other pictures</h2>\n<p>Bitmaps that no card refers to, backgrounds' pictures "
         "included. Checkered parts are transparent.</p>\n<div class=\"grid\">\n" +
         others + "</div>\n";
  }
  if (!refused.empty()) {
    s += "<h2>Bitmaps that could not be drawn</h2>\n<ul class=\"refused\">\n" + refused + "</ul>\n";
  }
  return s;
}

}  // namespace

std::string pictureindex(const indexfacts& facts, const std::vector<indexcard>& cards,
                         const std::vector<indexbitmap>& bitmaps) {
  // Escaped once here, as it goes into both the title element and the heading.
  const std::string title = htmltext(facts.title);
  std::string s;
  s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  s += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  s += "<title>" + title + "</title>\n";
  s += indexstyle;
  s += "</head>\n<body>\n";
  s += "<h1>" + title + "</h1>\n";
  // Both sides must be positive: a width of 512 with a height of 0 still gives the sentence. The
  // string holds an entity, so it is added below without escaping.
  std::string size = facts.cardwidth > 0 && facts.cardheight > 0
                         ? std::to_string(facts.cardwidth) + " &times; " +
                               std::to_string(facts.cardheight) + " pixels"
                         : "not given by the stack; each card takes its pictures' size";
  s += "<p class=\"facts\">Card size: " + size + ". Cards: " + std::to_string(cards.size()) +
       (facts.inlistorder ? ", in the stack's order."
                          : ", in the order of the file (the stack's own card order could not be "
                            "read).") +
       "</p>\n";
  // `facts` is const, so the icons are sorted in a copy. missingicons depends on that order to
  // name the first card showing a background's button.
  indexfacts sorted = facts;
  sorticons(sorted.icons, cards);
  s += partsnote(sorted);
  s += cardgrid(cards);
  s += missingicons(sorted);
  s += otherbitmaps(bitmaps);
  s += "</body>\n</html>\n";
  return s;
}

}  // namespace render
