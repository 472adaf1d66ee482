// A stack as a static website: the pages' HTML, the search index, and the
// few literal `go` statements that turn a button into a link.
//
// Every text from the stack goes through htmltext() (element text and
// attribute values alike) and every file name into a URL through urlpart();
// no text from the stack is ever put into a script or a style. The search
// index is JSON with every non-ASCII character and every '<' escaped, so it
// is plain ASCII whatever the stack holds.
//
// Card pages are named by stack order (card-0001.html, at least four
// digits): names then sort in the order the cards are read, the previous and
// next pages are one apart, and a card's page keeps its name however its id
// was chosen. The id is on the page.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/card.h"
#include "render/icons.h"
#include "render/url.h"
#include "stack/stack.h"

namespace render {

// A button's `on mouseUp` handler that does nothing but go to a card.
struct gostatement {
  enum kind { none, next, prev, first, last, byname, byid, bynumber, stackonly, home } k = none;
  std::string name;  // byname
  long number = 0;   // byid, bynumber
  // `go [to] stack X`, `go [to] card ... of stack X` (kind stackonly, or
  // the card's kind): X as written (a bare name in lower case); "" for
  // this stack. `go home`: kind home.
  std::string stack;
};

// Recognises, in a script, a mouseUp handler whose first statement that can
// move is a `go`, with nothing before it but `visual [effect] ...` lines
// (which cannot fail or stop) and no other go, pop or find after it (the
// lines after it, `play "y"` say, run after the card is reached), the go
// being one of: go [to] next | prev |
// previous | first | last [card], go [to] card "name", go [to] card id N,
// go [to] card N, go [to] card WORD (a bare name: no variable can have been
// set before it) ("cd" for "card"; any case; "--" comments ignored), each
// card form also with "of stack X" after it; go [to] stack X; go home. The
// script is never run: anything else gives kind none.
gostatement plaingo(const std::string& script);

// Recognises, in a script, a mouseUp handler whose one statement is
// `play "name"` or `play name` (any case; "--" comments ignored) and gives
// the sound's name (as written; a bare word in lower case); "" for anything
// else: `play stop`, a tempo, notes, an expression or other statements. The
// script is never run.
std::string plainplay(const std::string& script);

// The card index a statement leads to from card `from`, or -1 when it leads
// nowhere in this stack (next and prev wrap around, as in HyperCard; a
// statement naming a stack or going home leads elsewhere: -1).
long resolvego(const gostatement& g, const hcstack::stack& st, std::size_t from);

// The file name of card i's page and picture (0-based i of `count` cards).
std::string pagename(std::size_t i, std::size_t count);
std::string picturename(std::size_t i, std::size_t count);
// The card as it looked, parts drawn (card-0001-parts.png): the thumbnail.
std::string drawnname(std::size_t i, std::size_t count);

// What the pages say beyond the stack itself.
struct siteinfo {
  std::string title;                  // the stack's file name
  std::vector<bool> picture;          // per card: its picture file was written (the index's)
  std::vector<bool> drawn;            // per card: its parts-drawn picture was written
  std::vector<std::string> fontnotes;
  std::size_t contentproblems = 0;
  std::set<int> icons;  // icon ids the stack's resource fork provides (drawn in the pictures)
  // The sounds the site holds: name in lower case (UTF-8) -> file name in
  // the site. A button that plays one of them plays it in the page.
  std::map<std::string, std::string> sounds;
  // For a go to another stack (or home): the link from this site's pages,
  // "" for none (render/collection.h resolves it in a collection).
  std::function<std::string(const gostatement&)> elsewhere;
  bool playable = false;  // the site has the player: a "Play" link on every page
};

// The index's facts that come from the stack and its fork: its title (the
// file's name), its count of problems, the icons the fork provides, and a
// note for each font the name table does not know.
siteinfo sitefacts(const std::string& title, const hcstack::stack& st, const iconset& icons);

// Link statistics over every visible button of the stack (a background's
// button once), and the buttons whose icon was not drawn.
struct linkcount {
  std::size_t links = 0, others = 0;
};
linkcount countlinks(const hcstack::stack& st);

// What drawing one card gave its page: which of its pictures were written,
// the size it was drawn at (width, height; 0: the stack's card size) and
// its fields' text as drawn, which the page places over the drawn picture
// line by line. Held for one card at a time: the drawn text takes several
// times the room of the text itself.
struct carddrawing {
  bool picture = false, drawn = false;
  std::pair<int, int> size{0, 0};
  std::vector<drawnfield> fields;
};

// Where a page goes, a piece at a time, in order.
using pagesink = std::function<void(std::string_view)>;
// Card i's page, written to `out` as it is made (one field's text or one
// script may be most of the stack); the other form gives it whole.
void cardpage(const hcstack::stack& st, const siteinfo& info, std::size_t i,
              const carddrawing& drawing, const pagesink& out);
std::string cardpage(const hcstack::stack& st, const siteinfo& info, std::size_t i,
                     const carddrawing& drawing = {});
std::string indexpage(const hcstack::stack& st, const siteinfo& info);
// The search index as JSON: [{"page", "number", "name", "text"}...], the text
// being the card's visible fields' text.
std::string searchjson(const hcstack::stack& st);
// The same, as a script that sets `hcIndex`, for pages read from the file
// system (where browsers refuse to fetch JSON).
std::string searchscript(const hcstack::stack& st);
// The index written to `out` a card's entry at a time, never held whole.
void searchjson(const hcstack::stack& st, const pagesink& out);
// search.js is searchjson() between these two.
inline constexpr const char* searchprefix = "var hcIndex = ";
inline constexpr const char* searchsuffix = ";\n";

// The site's fixed files: its style sheet and its two scripts. findjs, the
// search box's, is a collection's search too (render/collection.h): it
// searches hcCollection where that is set, else hcIndex.
extern const char* const sitecss;
extern const char* const pagejs;
extern const char* const findjs;

}  // namespace render
