// stack2html's pages in a real browser (headless Chromium): they load with no
// console message, show every field's text, link where the stack's buttons
// go, find cards by their words, and a hostile stack makes no element of
// its own. Skipped where Chromium is not installed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "picture/tests/png_readback.h"
#include "render/card.h"
#include "render/site.h"
#include "stack/stack.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"

namespace htmltest {

const std::string stack2html = STACK2HTML_PATH;

// What one browser run leaves to check: the serialized DOM from standard output and the console
// lines picked out of standard error.
struct page {
  std::string dom;
  std::vector<std::string> console;  // every console message
};

// Loads a file of `dir` in headless Chromium and gives its DOM after the
// scripts ran.
page browse(const hctest::tempdir& dir, const std::string& file) {
  const std::string chromium = pngcheck::findprogram("chromium");
  // The profile lives in the test's own directory, apart from any the user has. Logging to stderr
  // is what brings console messages into r.err; without it the console list would stay empty and
  // every check for a quiet console would pass for nothing.
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + dir.file("profile"),
                                   "--enable-logging=stderr", "--v=0", "--dump-dom",
                                   "file://" + dir.file(file)};
  // Chromium refuses to start as root with its sandbox on, as happens in many containers.
  if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  hctest::runresult r = hctest::run(chromium, args, dir.path());
  page p;
  p.dom = r.out;
  EXPECT_EQ(r.status, 0) << r.err;
  std::size_t at = 0;
  // Each message is kept from its ":CONSOLE" mark to the end of its line. On a last line with no
  // newline, end is npos: substr takes the rest and the next find ends the loop.
  while ((at = r.err.find(":CONSOLE", at)) != std::string::npos) {
    const std::size_t end = r.err.find('\n', at);
    p.console.push_back(r.err.substr(at, end - at));
    at = end;
  }
  return p;
}

// The DOM's text: tags dropped, the serializer's entities undone.
std::string domtext(const std::string& dom) {
  std::string text;
  bool tag = false;
  // A '>' outside a tag is kept as text; only one that closes an open '<' is dropped.
  for (char c : dom) {
    if (c == '<') tag = true;
    else if (c == '>' && tag) tag = false;
    else if (!tag) text += c;
  }
  // &amp; has to come last. The text "&lt;" is serialized as "&amp;lt;"; undoing &amp; first would
  // make it "&lt;" and a later pass would wrongly turn that into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"},
      {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    std::string out;
    std::size_t at = 0, hit;
    const std::string f = from;
    // The search goes on after the entity just replaced, so a pass doesn't read its own output
    // again.
    while ((hit = text.find(f, at)) != std::string::npos) {
      out += text.substr(at, hit - at) + to;
      at = hit + f.size();
    }
    text = out + text.substr(at);
  }
  return text;
}

// Names of every element in a DOM, with their counts.
std::map<std::string, int> elements(const std::string& dom) {
  // A letter must follow the '<', so closing tags, comments and the doctype aren't counted.
  std::map<std::string, int> out;
  static const std::regex open("<([a-zA-Z][a-zA-Z0-9-]*)");
  for (std::sregex_iterator i(dom.begin(), dom.end(), open), e; i != e; ++i) ++out[(*i)[1]];
  return out;
}

// The href of the element with data-part="key", "" when it has none.
std::string hrefof(const std::string& dom, const std::string& key) {
  // A missing element gives "?", not "", so a test that expects "" for a button without a link
  // still fails when the button itself is gone.
  const std::size_t at = dom.find("data-part=\"" + key + "\"");
  if (at == std::string::npos) return "?";
  // The whole opening tag is cut out, from the '<' before the key to the '>' after it, so href is
  // found whether it stands before or after data-part.
  const std::size_t open = dom.rfind('<', at);
  const std::size_t close = dom.find('>', at);
  const std::string tag = dom.substr(open, close - open);
  const std::size_t h = tag.find("href=\"");
  if (h == std::string::npos) return "";
  return tag.substr(h + 6, tag.find('"', h + 6) - h - 6);
}

// Makes a part 24 pixels high, from 10 to 300 across; callers change bottom or the flags
// afterwards where they need to. Type 1 is a button and type 2 a field.
hcfix::cpart part(int id, int type, int style, const std::string& name, int top,
                  const std::string& script = "") {
  hcfix::cpart p;
  p.id = id;
  p.type = type;
  p.style = static_cast<std::uint8_t>(style);
  p.name = name;
  p.script = script;
  p.top = top;
  p.bottom = top + 24;
  p.left = 10;
  p.right = 300;
  if (type == 1) p.flags2 = 0x80;
  return p;
}

// Three cards on one background. Texts and names carry markup, quotes and
// control bytes (raw MacRoman: \r ends a line).
const char* const evil = "</script><script>alert(1)</script><img src=x onerror=alert(2)>";

// The tests depend on these exact contents: three buttons in all, of which two go to a card, one
// hidden field per card, and a word or two that only one card holds for the searches.
std::string buildstack() {
  hcfix::contentplan p;
  p.cardwidth = 320;
  p.cardheight = 200;
  p.fonts = {{3, "Geneva"}, {4, "<b>Evil</b>"}};
  hcfix::clayer bg;
  bg.id = 2000;
  bg.name = "<i>bg</i>";
  bg.script = "on openCard\r  put \"</pre><b>x</b>\"\rend openCard";
  hcfix::cpart title = part(1, 2, 2, "Title", 4);
  // The button is on the background, so the one script has to lead to a different card from each
  // page. The quote and '>' in its name would close an attribute that was written unescaped.
  bg.parts = {title, part(2, 1, 3, "Next \"><b>x</b>", 30, "on mouseUp\r  go next\rend mouseUp")};
  // The \r and the \x01 must reach the page as a line break and as U+FFFD, the replacement
  // character.
  const char* words[3] = {"apple orchard\rsecond line", "banana \x01 plantation", evil};
  for (int k = 0; k < 3; ++k) {
    hcfix::ccard c;
    c.id = 3000 + k;
    c.background = 2000;
    // The first card's "To third" button names this card in lower case, so its link also shows
    // that names match whatever their case.
    c.name = k == 2 ? "Third <svg onload=alert(3)>" : "";
    c.script = k == 0 ? "on openCard\r  -- <script>alert(4)</script>\rend openCard" : "";
    hcfix::cpart body = part(1, 2, 7, "Body", 60);
    body.bottom = 150;
    hcfix::cpart hidden = part(2, 2, 1, "Hidden", 160);
    // This flag hides the field. Its text must still be in the page, but inside an element marked
    // hidden.
    hidden.flags1 = 0x80;
    c.parts = {body, hidden};
    // A positive id gives this card's text for the background's part of that number, a negative
    // one the text of the card's own part: 1 is Title, -1 is Body and -2 is Hidden.
    c.texts = {{1, std::string("Card ") + std::to_string(k + 1) + " title", false, {}},
               {-1, words[k], false, {}},
               {-2, "never shown", false, {}}};
    if (k == 0) {
      // A visual effect comes before the go, and the button must be a link all the same.
      c.parts.push_back(part(3, 1, 2, "To third", 160,
                             "on mouseUp\r  visual effect dissolve\r  go to card \"third "
                             "<svg onload=alert(3)>\"\rend mouseUp"));
      // This script goes nowhere, so it is the one button that counts as not linking and shows its
      // script instead.
      c.parts.push_back(part(4, 1, 2, "Beep", 130, "on mouseUp\r  beep 2\rend mouseUp"));
    }
    p.cards.push_back(c);
  }
  p.backgrounds = {bg};
  return hcfix::buildcontent(p);
}

// Builds the stack and runs stack2html on it anew for each test, so a test can add files to its
// directory without touching another's. A skip or a fatal failure in SetUp keeps the test's body
// from running.
class Stack2html : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pngcheck::findprogram("chromium").empty()) GTEST_SKIP() << "chromium not installed";
    hctest::writeall(dir.file("s.stak"), buildstack());
    hctest::runresult r = hctest::run(stack2html, {"s.stak", "site"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Next and To third link, Beep doesn't. Next appears on all three cards but is counted once,
    // being one part of the background.
    EXPECT_EQ(r.out, "3 card pages written to site; 2 buttons link to cards, 1 do not\n");
  }
  hctest::tempdir dir;
};

// Opens every card's page and the index, and looks for the fields' text after undoing the DOM's
// escapes, so even the hostile text must come back exactly as the stack holds it.
TEST_F(Stack2html, PagesLoadCleanAndShowEveryFieldsText) {
  const char* texts[3][2] = {{"apple orchard\nsecond line", "Card 1 title"},
                             {"banana \xEF\xBF\xBD plantation", "Card 2 title"},
                             {evil, "Card 3 title"}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    page p = browse(dir, "site/card-000" + std::to_string(k + 1) + ".html");
    EXPECT_TRUE(p.console.empty()) << p.console.front();
    const std::string text = domtext(p.dom);
    for (const char* t : texts[k]) EXPECT_NE(text.find(t), std::string::npos) << t;
    // The hidden field's text is in the page, in a hidden field.
    const std::size_t at = p.dom.find("never shown");
    ASSERT_NE(at, std::string::npos);
    // Steps back from the text to the field's own opening tag and looks for the hidden attribute
    // there, not just anywhere in the page.
    const std::size_t open = p.dom.rfind("<div class=\"field", at);
    ASSERT_NE(open, std::string::npos);
    EXPECT_NE(p.dom.substr(open, p.dom.find('>', open) - open).find(" hidden"), std::string::npos);
  }
  page index = browse(dir, "site/index.html");
  EXPECT_TRUE(index.console.empty()) << index.console.front();
  EXPECT_NE(domtext(index.dom).find("2 link to a card, 1 do not"), std::string::npos);
}

// Parts are looked up by key: "bg-" or "cd-" for the layer, then the part's id. The same bg-2 must
// lead to card 2 from card 1, and to card 1 from card 3.
TEST_F(Stack2html, ButtonsThatGoAreLinks) {
  page first = browse(dir, "site/card-0001.html");
  EXPECT_EQ(hrefof(first.dom, "bg-2"), "card-0002.html");
  EXPECT_EQ(hrefof(first.dom, "cd-3"), "card-0003.html");
  EXPECT_EQ(hrefof(first.dom, "cd-4"), "");  // beep: not a link, shows its script
  EXPECT_NE(first.dom.find("data-script=\"script-cd-4\""), std::string::npos);
  EXPECT_NE(first.dom.find("<details id=\"script-cd-4\">"), std::string::npos);
  // Previous wraps as well: before the first card comes the third.
  EXPECT_NE(first.dom.find("<a rel=\"prev\" href=\"card-0003.html\">"), std::string::npos);
  page last = browse(dir, "site/card-0003.html");
  EXPECT_EQ(hrefof(last.dom, "bg-2"), "card-0001.html");  // next wraps around
  EXPECT_NE(last.dom.find("<a rel=\"next\" href=\"card-0001.html\">"), std::string::npos);
}

// Passes each query in the address, so the page's script has filled the list by the time the DOM
// is dumped. The cases cover a match whatever the letters' case and the words' order, a word on
// all cards, text that looks like markup, and no match.
TEST_F(Stack2html, SearchFindsCardsByTheirWords) {
  struct {
    const char* query;
    std::vector<std::string> want;
  } cases[] = {
      {"orchard", {"card-0001.html"}},
      {"PLANTATION%20banana", {"card-0002.html"}},
      {"title", {"card-0001.html", "card-0002.html", "card-0003.html"}},
      {"onerror", {"card-0003.html"}},
      {"nowhere", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    page p = browse(dir, std::string("site/index.html?q=") + c.query);
    EXPECT_TRUE(p.console.empty()) << p.console.front();
    const std::size_t from = p.dom.find("<ul id=\"results\">");
    ASSERT_NE(from, std::string::npos);
    // Only the results list is read, as the index also links to the cards elsewhere.
    const std::string results = p.dom.substr(from, p.dom.find("</ul>", from) - from);
    std::vector<std::string> got;
    static const std::regex href("href=\"([^\"]*)\"");
    for (std::sregex_iterator i(results.begin(), results.end(), href), e; i != e; ++i) {
      got.push_back((*i)[1]);
    }
    EXPECT_EQ(got, c.want);
  }
}

// The search of a stack's site and of a collection's is one script: each
// found card a link to its page, named by its number (and its stack's name
// in a collection), whatever the text holds.
TEST_F(Stack2html, OneSearchForASiteAndACollection) {
  // The same stack goes in twice, once under a name with markup in it, which must be
  // percent-encoded in the link and plain text in the result's name. The fixture's own site serves
  // as the single one.
  ASSERT_EQ(::mkdir(dir.file("stacks").c_str(), 0755), 0);
  for (const char* name : {"a.stak", "b<i>.stak"})
    hctest::writeall(dir.file(std::string("stacks/") + name), buildstack());
  hctest::runresult r = hctest::run(stack2html, {"-o", "all", "stacks"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  struct {
    const char* index;
    const char* query;
    std::string want;  // each result's link and name
  } cases[] = {
      {"site/index.html", "orchard", "card-0001.html Card 1|"},
      {"site/index.html", "onerror", "card-0003.html Card 3: Third <svg onload=alert(3)>|"},
      {"all/index.html", "banana",
       "a.stak.site/card-0002.html a.stak, card 2|b%3Ci%3E.stak.site/card-0002.html b<i>.stak, card 2|"},
      {"all/index.html", "nowhere", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.index) + "?q=" + c.query);
    page p = browse(dir, std::string(c.index) + "?q=" + c.query);
    EXPECT_TRUE(p.console.empty()) << p.console.front();
    const std::size_t from = p.dom.find("id=\"results\">");
    ASSERT_NE(from, std::string::npos);
    // The list may be ordered or not. The closing tag that isn't found gives npos, the largest
    // value, so min picks the one that is there.
    const std::size_t end = std::min(p.dom.find("</ol>", from), p.dom.find("</ul>", from));
    const std::string results = p.dom.substr(from, end - from);
    // Links and names are joined into one string, so a single comparison checks the number of
    // results, their order and their wording.
    std::string got;
    static const std::regex link("<a href=\"([^\"]*)\">([^<]*)</a>");
    for (std::sregex_iterator i(results.begin(), results.end(), link), e; i != e; ++i)
      got += (*i)[1].str() + " " + domtext((*i)[2].str()) + "|";
    EXPECT_EQ(got, c.want);
  }
}

// Checks the parsed DOM, not the files: markup that got through unescaped would show up as an
// element or an attribute of its own.
TEST_F(Stack2html, HostileTextMakesNoElements) {
  // Exactly the elements the pages are made of; the stack's markup is text.
  const std::set<std::string> ours = {
      "html", "head", "meta", "title", "link", "body", "nav", "a", "h1", "span", "p", "div",
      "button", "section", "h2", "details", "summary", "pre", "script", "img", "dl", "dt", "dd",
      "form", "label", "input", "ol", "li", "ul", "figure", "figcaption"};
  for (const char* file : {"site/card-0001.html", "site/card-0003.html", "site/index.html",
                           "site/index.html?q=onerror"}) {
    SCOPED_TRACE(file);
    page p = browse(dir, file);
    EXPECT_TRUE(p.console.empty()) << p.console.front();
    std::map<std::string, int> got = elements(p.dom);
    for (const auto& [name, count] : got) EXPECT_TRUE(ours.count(name)) << name;
    const bool index = std::string(file).find("index") != std::string::npos;
    // script is among the allowed names, so an injected one would show only in the count: one on a
    // card's page, two on the index.
    EXPECT_EQ(got["script"], index ? 2 : 1);
    // The stack's text has onerror= with no quote after it, while the serializer puts quotes round
    // every real attribute's value. So the form with the quote appears only if the browser parsed
    // one.
    EXPECT_EQ(p.dom.find("onerror=\""), std::string::npos);
    EXPECT_EQ(p.dom.find("onload=\""), std::string::npos);
  }
}

// Puts a symbolic link and a FIFO where the program wants to write, then checks the exit statuses
// and messages for bad arguments and bad input.
TEST(Stack2htmlOutput, NeverWritesThroughLinksOrFifos) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack());
  ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
  hctest::writeall(dir.file("victim"), "keep");
  ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("site/index.html").c_str()), 0);
  // Opening a FIFO for writing normally blocks until a reader comes, and none does here: a program
  // that simply opened it would hang.
  ASSERT_EQ(::mkfifo(dir.file("site/card-0002.html").c_str(), 0644), 0);
  hctest::runresult r = hctest::run(stack2html, {"s.stak", "site"}, dir.path());
  // The link is replaced by the page, never written through; the FIFO is
  // left alone and reported.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(hctest::readall(dir.file("victim")), "keep");
  struct stat st;
  // lstat looks at the entry itself; stat would follow a link left in place and report the regular
  // file behind it.
  ASSERT_EQ(::lstat(dir.file("site/index.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(r.err.find("stack2html: site/card-0002.html: cannot write: "), std::string::npos)
      << r.err;
  // One line in all: the FIFO is the only failure, and the page after it is still written.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(hctest::exists(dir.file("site/card-0003.html")));
  // A wrong command line exits with 2, a file that can't be used as a stack with 1. In the second
  // case --rsrc takes the first s.stak as its value, which leaves three stacks for one fork.
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"no stack", {}, 2},
      {"--rsrc with several", {"--rsrc", "s.stak", "s.stak", "victim", "none.stak"}, 2},
      {"unknown option", {"--frob", "s.stak"}, 2},
      {"missing stack", {"none.stak"}, 1},
      {"not a stack", {"victim"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::runresult q = hctest::run(stack2html, c.args, dir.path());
    EXPECT_EQ(q.status, c.status);
    EXPECT_EQ(std::count(q.err.begin(), q.err.end(), '\n'), 1) << q.err;
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the program's name.
    EXPECT_EQ(q.err.rfind("stack2html: ", 0), 0u) << q.err;
  }
}

// Each card's page is written as soon as its pictures are, on any number of
// threads; what could not be written is still said in one order: the
// pictures, the shared files, the pages, the index.
TEST(Stack2htmlOutput, FilesNotWrittenAreSaidInOneOrder) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack());
  // Listed in the order the messages must come in, as the expected text is built by walking this
  // list.
  const std::vector<std::string> blocked = {"card-0003-parts.png", "search.js", "card-0001.html",
                                            "card-0002.html", "index.html"};
  for (const char* j : {"1", "4"}) {
    SCOPED_TRACE(j);
    const std::string out = std::string("site") + j;
    // A directory under a file's name blocks the write for any user, even root, whom file
    // permissions wouldn't stop.
    ASSERT_EQ(::mkdir(dir.file(out).c_str(), 0755), 0);
    for (const std::string& name : blocked)
      ASSERT_EQ(::mkdir(dir.file(out + "/" + name).c_str(), 0755), 0);
    hctest::runresult r = hctest::run(stack2html, {"-j", j, "s.stak", out}, dir.path());
    EXPECT_EQ(r.status, 1);
    std::string want;
    for (const std::string& name : blocked)
      want += "stack2html: " + out + "/" + name + ": cannot write: Is a directory\n";
    // The whole text is compared, so a message too many, one missing or two swapped by the threads
    // all fail.
    EXPECT_EQ(r.err, want);
    // Card 3's picture with parts was blocked, but its page must be written regardless.
    EXPECT_TRUE(hctest::exists(dir.file(out + "/card-0003.html")));
  }
}

// A damaged stack still gets its site; every line said about it names the
// stack first, so a loop over many stacks shows which one is damaged.
TEST(Stack2htmlOutput, DamageIsSaidAfterTheStacksName) {
  hctest::tempdir dir;
  const std::string whole = buildstack();
  // Keeps the first two thirds of the bytes, so the stack starts well and breaks off partway.
  hctest::writeall(dir.file("cut.stak"), whole.substr(0, whole.size() * 2 / 3));
  hctest::runresult r = hctest::run(stack2html, {"cut.stak", "site"}, dir.path());
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.err.empty());
  std::size_t at = 0;
  while (at < r.err.size()) {
    // 20 is the length of "stack2html: cut.stak". The loop checks it at the start of each line,
    // moving past one newline at a time.
    EXPECT_EQ(r.err.compare(at, 20, "stack2html: cut.stak"), 0) << r.err.substr(at);
    at = r.err.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  EXPECT_TRUE(hctest::exists(dir.file("site/index.html")));
}

// Every real stack: a page per card, each holding the text of every visible
// field the card shows.
class RealStackSite : public ::testing::TestWithParam<std::string> {};

// Reads the stack with the library to learn what each card should show, then looks for it in the
// files stack2html wrote. A real stack must also convert with status 0.
TEST_P(RealStackSite, APagePerCardWithAllItsFieldText) {
  const std::string path = GetParam();
  const std::string bytes = hctest::readall(path);
  const hcstack::stack st = hcstack::read(base::bytes(bytes.data(), bytes.size()));
  ASSERT_TRUE(st.isstack);
  hctest::tempdir dir;
  hctest::runresult r = hctest::run(stack2html, {path, dir.file("site")}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    const hcstack::card& c = st.cards[i];
    SCOPED_TRACE("card " + std::to_string(i + 1));
    const std::string file = "site/" + render::pagename(i, st.cards.size());
    // Here the text comes straight from the file, so domtext undoes the escapes stack2html itself
    // wrote.
    const std::string text = domtext(hctest::readall(dir.file(file)));
    const long g = st.findbackground(c.background);
    // Used for both layers of a card: the background's fields are looked up with the card, since
    // their text can differ from one card to the next. Hidden fields, buttons and fields without
    // text are passed over.
    auto check = [&](const hcstack::layer& l, bool background) {
      for (const hcstack::part& p : l.parts) {
        if (!p.visible || p.type != hcstack::parttype::field) continue;
        const hcstack::content* t = render::showntext(p, background, c);
        if (t) {
          EXPECT_NE(text.find(t->text), std::string::npos) << "field " << p.id;
        }
      }
    };
    // A negative index means the card's background wasn't found; then only the card's own fields
    // are checked.
    if (g >= 0) check(st.backgrounds[static_cast<std::size_t>(g)], true);
    check(c, false);
  }
}

// GoogleTest allows only letters, digits and underscores in these names: "dir/My Stack.stak"
// becomes "My_Stack_stak". With no slash, npos + 1 is 0 and the whole path is used.
std::string stackname(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  for (char& ch : name) {
    // The cast matters for names with bytes above 127: isalnum is undefined for a negative char.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stacks, RealStackSite, testing::ValuesIn(hctest::realstacks()),
                         stackname);
// Where there are no real stacks the suite has no cases, which GoogleTest would otherwise report
// as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealStackSite);

}  // namespace htmltest
