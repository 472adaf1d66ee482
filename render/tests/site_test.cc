/*
 * Checks how a stack becomes web pages, from a button's script to the finished HTML and search
 * JSON. plaingo reduces a script to a gostatement, and resolvego turns that into a card's position
 * in the stack. Other tests cover the escaping of text for HTML and URLs and the numbered file
 * names. The rest build small stacks in memory, with cards tied to backgrounds by id, and look for
 * expected or forbidden strings in what cardpage, indexpage and searchjson return.
 */
#include "render/site.h"

#include <gtest/gtest.h>

namespace {

using render::gostatement;

// A handler that would do more than the link could stand for must give none: a statement other
// than a visual before the go, or a second move after it, such as another go, a pop or a find.
// Visual effects before the go, and a visual, play or beep after it, are accepted.
TEST(Site, RecognisesOnlyPlainGoHandlers) {
  struct {
    const char* name;
    const char* script;
    gostatement::kind k;
    // Compared only for byname, byid and bynumber; for the other kinds the column stays empty and
    // is not looked at.
    const char* target;  // name, or number as text
  } cases[] = {
      {"go next", "on mouseUp\n  go next\nend mouseUp", gostatement::next, ""},
      {"any case, to, card", "ON MOUSEUP\n GO TO Next Card\nEND MouseUp", gostatement::next, ""},
      {"prev", "on mouseUp\ngo prev\nend mouseUp", gostatement::prev, ""},
      {"previous cd", "on mouseUp\ngo previous cd\nend mouseUp", gostatement::prev, ""},
      {"first", "on mouseUp\ngo first\nend mouseUp", gostatement::first, ""},
      {"last card", "on mouseUp\ngo to last card\nend mouseUp", gostatement::last, ""},
      {"by name", "on mouseUp\ngo to card \"Table of Contents\"\nend mouseUp",
       gostatement::byname, "Table of Contents"},
      {"cd by name", "on mouseUp\ngo cd \"x\"\nend mouseUp", gostatement::byname, "x"},
      {"by id", "on mouseUp\ngo card id 3004\nend mouseUp", gostatement::byid, "3004"},
      {"by number", "on mouseUp\ngo to cd 7\nend mouseUp", gostatement::bynumber, "7"},
      {"visual effect first",
       "on mouseUp\n  visual effect dissolve slowly\n  visual wipe left\n  go next\nend mouseUp",
       gostatement::next, ""},
      {"comments and blank lines", "-- nav\non mouseUp -- click\n\n  go next -- on\nend mouseUp",
       gostatement::next, ""},
      {"other handlers around", "on mouseDown\nbeep\nend mouseDown\non mouseUp\ngo last\nend mouseUp",
       gostatement::last, ""},
      {"two statements", "on mouseUp\nbeep\ngo next\nend mouseUp", gostatement::none, ""},
      // Lines after the go run once the card is reached: linked, unless they move again.
      {"visual after go", "on mouseUp\ngo next\nvisual dissolve\nend mouseUp", gostatement::next,
       ""},
      {"not closed", "on mouseUp\ngo next\n", gostatement::none, ""},
      {"mouseDown only", "on mouseDown\ngo next\nend mouseDown", gostatement::none, ""},
      // Another stack: its name is kept for a collection to resolve (render/collection.h).
      {"go to a stack", "on mouseUp\ngo to stack \"Home\"\nend mouseUp", gostatement::stackonly, ""},
      {"a card of a stack", "on mouseUp\ngo cd \"x\" of stack \"Home\"\nend mouseUp",
       gostatement::byname, "x"},
      {"home", "on mouseUp\n  go home\nend mouseUp", gostatement::home, ""},
      {"home and more", "on mouseUp\n  go home now\nend mouseUp", gostatement::none, ""},
      {"go with more", "on mouseUp\ngo next card of bg 2\nend mouseUp", gostatement::none, ""},
      {"expression", "on mouseUp\ngo card (x + 1)\nend mouseUp", gostatement::none, ""},
      {"a variable", "on mouseUp\ngo card it\nend mouseUp", gostatement::none, ""},
      {"open quote", "on mouseUp\ngo card \"x\nend mouseUp", gostatement::none, ""},
      {"huge number", "on mouseUp\ngo card 99999999999999999999\nend mouseUp", gostatement::none,
       ""},
      {"go back", "on mouseUp\ngo back\nend mouseUp", gostatement::none, ""},
      {"empty", "", gostatement::none, ""},
      {"bare name", "on mouseUp\n  go card vorgeschichte\nend mouseUp", gostatement::byname,
       "vorgeschichte"},
      {"bare name, to", "on mouseUp\n  go to card Sackgasse\nend mouseUp", gostatement::byname,
       "sackgasse"},
      {"then play", "on mouseUp\n  go card x\n  play \"y\"\nend mouseUp", gostatement::byname, "x"},
      {"visual, go, beep", "on mouseUp\nvisual iris open\ngo next\nbeep 2\nend mouseUp",
       gostatement::next, ""},
      {"go again after", "on mouseUp\n  go card x\n  go next\nend mouseUp", gostatement::none, ""},
      {"pop after", "on mouseUp\n  go card x\n  pop card\nend mouseUp", gostatement::none, ""},
      {"find after", "on mouseUp\n  go card x\n  find \"y\"\nend mouseUp", gostatement::none, ""},
      {"a condition before", "on mouseUp\n  if x then beep\n  go card a\nend mouseUp",
       gostatement::none, ""},
      {"me", "on mouseUp\ngo card me\nend mouseUp", gostatement::none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const gostatement g = render::plaingo(c.script);
    EXPECT_EQ(g.k, c.k);
    if (c.k == gostatement::byname) {
      // A quoted name keeps its capitals, while a bare one comes out in lower case: Sackgasse
      // gives "sackgasse". For a card of another stack only the card's name is checked here.
      EXPECT_EQ(g.name, c.target);
    }
    if (c.k == gostatement::byid || c.k == gostatement::bynumber) {
      // The number is compared as text so that one column serves names and numbers alike. A number
      // too large to hold gives none and does not get this far.
      EXPECT_EQ(std::to_string(g.number), c.target);
    }
  }
}

TEST(Site, ResolvesTargetsWithinTheStack) {
  hcstack::stack st;
  // Ids 100 to 102, and only the last card has a name, so position, number, id and name cannot be
  // mixed up without a case failing.
  for (int i = 0; i < 3; ++i) {
    hcstack::card c;
    c.id = 100 + i;
    c.name = i == 2 ? "Index" : "";
    st.cards.push_back(c);
  }
  // Builds the gostatement directly, so these cases do not depend on plaingo. Number and name have
  // defaults because each kind uses at most one of them.
  auto go = [&](gostatement::kind k, std::size_t from, long number = 0, const char* name = "") {
    gostatement g;
    g.k = k;
    g.number = number;
    g.name = name;
    return render::resolvego(g, st, from);
  };
  // Results are positions from 0, with -1 for no such card.
  EXPECT_EQ(go(gostatement::next, 0), 1);
  EXPECT_EQ(go(gostatement::next, 2), 0);  // wraps
  // Going back from the first card wraps to the last.
  EXPECT_EQ(go(gostatement::prev, 0), 2);
  EXPECT_EQ(go(gostatement::first, 1), 0);
  EXPECT_EQ(go(gostatement::last, 0), 2);
  EXPECT_EQ(go(gostatement::byid, 0, 101), 1);
  EXPECT_EQ(go(gostatement::byid, 0, 999), -1);
  // Card numbers count from 1, so 3 is position 2; 4 is past the end and 0 is before the first,
  // and both give -1.
  EXPECT_EQ(go(gostatement::bynumber, 0, 3), 2);
  EXPECT_EQ(go(gostatement::bynumber, 0, 4), -1);
  EXPECT_EQ(go(gostatement::bynumber, 0, 0), -1);
  // Names match without regard to case: "INDEX" finds "Index".
  EXPECT_EQ(go(gostatement::byname, 0, 0, "INDEX"), 2);
  EXPECT_EQ(go(gostatement::byname, 0, 0, "nowhere"), -1);
  EXPECT_EQ(go(gostatement::none, 0), -1);
}

TEST(Site, EscapesTextAndNames) {
  struct {
    const char* name;
    // Strings with a length rather than char pointers, because the controls case has a NUL in the
    // middle. Its 9 counts a, 01, 7F, tab, b, newline, c, NUL and d; a plain literal would end at
    // c.
    std::string in, html, url;
  } cases[] = {
      {"markup", "<b a=\"1\" c='2'>&</b>", "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;&lt;/b&gt;",
       "%3Cb%20a%3D%221%22%20c%3D%272%27%3E%26%3C%2Fb%3E"},
      {"controls", std::string("a\x01\x7F\tb\nc\0d", 9), "a\xEF\xBF\xBD\xEF\xBF\xBD\tb\nc\xEF\xBF\xBD" "d",
       "a%01%7F%09b%0Ac%00d"},
      {"utf-8 kept, percent-encoded in URLs", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9",
       "%C3%A9t%C3%A9"},
      {"safe", "card-0001.html", "card-0001.html", "card-0001.html"},
      // A file name in Latin-1 or MacRoman, a stray continuation byte, an
      // overlong '/', a surrogate, a sequence cut short: shown, never raw.
      {"not UTF-8", "caf\xE9 \x80 \xC0\xAF \xED\xA0\x80 \xE2\x82",
       "caf\\xe9 \\x80 \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x82",
       "caf%E9%20%80%20%C0%AF%20%ED%A0%80%20%E2%82"},
      {"four bytes kept", "\xF0\x9F\x83\x8F", "\xF0\x9F\x83\x8F", "%F0%9F%83%8F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Control characters become U+FFFD, except tab and newline, which stay. A byte that is not
    // part of valid UTF-8 is spelled out, so E9 shows as \xe9.
    EXPECT_EQ(render::htmltext(c.in), c.html);
    // URLs are encoded byte by byte, valid UTF-8 or not: é, the bytes C3 A9, gives %C3%A9, and a
    // lone E9 gives %E9. The slash is encoded as well, so the result is one part of a path.
    EXPECT_EQ(render::urlpart(c.in), c.url);
  }
  // The first argument is a position from 0 and the second the number of cards. The printed number
  // is one higher and padded to at least four digits, or to as many as the count has: 41 of 100000
  // gives 000042.
  EXPECT_EQ(render::pagename(0, 12), "card-0001.html");
  EXPECT_EQ(render::pagename(12344, 12345), "card-12345.html");
  EXPECT_EQ(render::picturename(41, 100000), "card-000042.png");
  EXPECT_EQ(render::drawnname(0, 3), "card-0001-parts.png");
}

// What a card holds is on its page and in the search even when it is not
// shown: a hidden field's text (hidden in the page), every button's name.
TEST(Site, HiddenFieldsAndButtonNamesAreFound) {
  hcstack::stack st;
  st.isstack = true;
  hcstack::background bg;
  bg.id = 9;
  hcstack::card c;
  c.id = 3000;
  // Has to equal bg.id, which is how a card finds its background.
  c.background = 9;
  hcstack::part shown, hidden, save, hiddensave;
  shown.id = 1;
  shown.type = hcstack::parttype::field;
  shown.r = {10, 10, 40, 200};
  // The text needs a value before it can be reached through the arrow on the next line.
  shown.text = hcstack::content{};
  shown.text->text = "On view";
  // Copied after shown is filled in, so the two fields differ only in id, visibility and text.
  hidden = shown;
  hidden.id = 2;
  hidden.visible = false;
  hidden.text->text = "Kept out of sight";
  save.id = 3;
  save.type = hcstack::parttype::button;
  save.name = "Speichern";
  save.show_name = true;
  save.r = {50, 10, 70, 100};
  hiddensave = save;
  hiddensave.id = 4;
  hiddensave.name = "Verborgen";
  hiddensave.visible = false;
  c.parts = {shown, hidden, save, hiddensave};
  st.backgrounds.push_back(bg);
  st.cards.push_back(c);
  render::siteinfo info;
  info.title = "t";
  const std::string page = render::cardpage(st, info, 0);
  const std::string json = render::searchjson(st);
  for (const char* word : {"On view", "Kept out of sight", "Speichern", "Verborgen"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(json.find(word), std::string::npos) << json;
  }
  const std::size_t at = page.find("Kept out of sight");
  ASSERT_NE(at, std::string::npos);
  // Searching backwards from the text finds the nearest field opening before it, which is the
  // field that holds the text. The tag is then cut at its '>', so a "hidden" elsewhere on the page
  // does not count.
  const std::size_t open = page.rfind("<div class=\"field", at);
  ASSERT_NE(open, std::string::npos);
  const std::string tag = page.substr(open, page.find('>', open) - open);
  EXPECT_NE(tag.find(" hidden"), std::string::npos) << tag;
  // The field on view is not hidden; the hidden button is not drawn.
  const std::size_t view = page.rfind("<div class=\"field", page.find("On view"));
  EXPECT_EQ(page.substr(view, page.find('>', view) - view).find(" hidden"), std::string::npos);
  // The hidden button can be found through the search JSON alone; its name must not be on the
  // page.
  EXPECT_EQ(page.find("Verborgen"), std::string::npos);
}


// A script longer than the piece a page is written in: escaped a piece at
// a time, no character is cut where one piece ends, and the pieces come in
// order (a two-byte letter and a '<' straddle each 64 KiB mark).
TEST(Site, LongScriptIsWrittenWholeInPieces) {
  hcstack::stack st;
  st.isstack = true;
  hcstack::card c;
  c.id = 1;
  std::string script;
  for (int k = 0; k < 3; ++k) {
    // Pads to one byte short of the next 64 KiB mark, so the two bytes of é fall on either side of
    // it. In the first round 65535 letters put C3 at offset 65535 and A9 at 65536; in the second,
    // 3 bytes are past the mark and 65532 letters are added.
    script += std::string(65535 - (script.size() % 65536), 'a');
    // The digit differs at each mark, so pieces that are swapped or lost change the text.
    script += "\xC3\xA9<" + std::to_string(k);
  }
  c.script = script;
  st.cards.push_back(c);
  render::siteinfo info;
  info.title = "t";
  std::size_t pieces = 0;
  std::string page;
  // Given a function, cardpage hands over the page in pieces, which are joined here in the order
  // they arrive.
  render::cardpage(st, info, 0, {}, [&](std::string_view piece) {
    ++pieces;
    page += piece;
  });
  EXPECT_GT(pieces, 4u);
  // Escaping the script in one go must give the same text as escaping it in pieces.
  EXPECT_NE(page.find("<pre>" + render::htmltext(script) + "</pre>"), std::string::npos);
  // htmltext writes a broken character as \x and two digits, so a cut é would show up as this.
  EXPECT_EQ(page.find("\\x"), std::string::npos);
  // Without the function the page is returned whole, and it has to be the same, byte for byte.
  EXPECT_EQ(page, render::cardpage(st, info, 0));
}

// A stack with markup in its font, background, field, card and button names, its scripts and its
// text. The numbers in the alerts differ, so a failing page shows which of them got through.
hcstack::stack hostile() {
  hcstack::stack st;
  st.isstack = true;
  st.fonts = {{3, "<i>Geneva"}};
  hcstack::background bg;
  bg.id = 9;
  bg.name = "</title><script>alert(1)</script>";
  hcstack::part f;
  f.id = 1;
  f.type = hcstack::parttype::field;
  f.r = {10, 10, 60, 200};
  f.name = "\"><img src=x onerror=alert(2)>";
  // The script is shown inside a pre element, which this closing tag would end early if it were
  // not escaped.
  f.script = "on mouseUp\n</pre><b>x</b>\nend mouseUp";
  f.shared_text = true;
  hcstack::content text;
  text.text = "</script><script>alert(3)</script> & 'q' \"dq\"";
  // The second run starts at 9, just after the nine characters of "</script>", so the text is
  // split between two spans there.
  text.runs = {{0, 0, 1, 3, "\"><i>", 12, 1}, {9, 9, 1, 3, "Geneva", 9, 0}};
  f.text = text;
  bg.parts.push_back(f);
  st.backgrounds.push_back(bg);
  hcstack::card c;
  c.id = 1;
  c.background = 9;
  c.name = "<svg onload=alert(4)>";
  hcstack::part b;
  b.id = 2;
  b.type = hcstack::parttype::button;
  b.name = "'\"><a href=javascript:alert(5)>";
  b.show_name = true;
  b.r = {70, 10, 90, 100};
  // Names the very card the button is on, so the go resolves and the page gets a real link even
  // though the name is full of markup.
  b.script = "on mouseUp\ngo card \"<svg onload=alert(4)>\"\nend mouseUp";
  c.parts.push_back(b);
  st.cards.push_back(c);
  return st;
}

TEST(Site, StackTextNeverBecomesMarkup) {
  const hcstack::stack st = hostile();
  render::siteinfo info;
  info.title = "<t>.stak";
  info.picture = {true};
  render::carddrawing drawing;
  drawing.picture = true;
  const std::string page = render::cardpage(st, info, 0, drawing);
  const std::string index = render::indexpage(st, info);
  const std::string json = render::searchjson(st);
  // The strings looked for are raw tags, so the pages' own markup must not contain them either: a
  // plain <b> or an <svg written by the page itself would fail here too.
  for (const std::string* s : {&page, &index}) {
    EXPECT_EQ(s->find("<script>"), std::string::npos);
    EXPECT_EQ(s->find("<img src=x"), std::string::npos);
    EXPECT_EQ(s->find("<svg"), std::string::npos);
    EXPECT_EQ(s->find("<b>"), std::string::npos);
    EXPECT_EQ(s->find("<i>"), std::string::npos);
    EXPECT_EQ(s->find("<a href=javascript"), std::string::npos);
  }
  // The text, cut where its second style run starts.
  EXPECT_NE(page.find("\">&lt;/script&gt;</span>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(3)&lt;/script&gt; &amp; &#39;q&#39;"), std::string::npos);
  // The button's go names the card itself: a link, by our own file name.
  EXPECT_NE(page.find("href=\"card-0001.html\">"), std::string::npos);
  EXPECT_EQ(json.find('<'), std::string::npos);
  // The cast is needed where char is signed: a byte of 0x80 or more would be negative there and
  // pass the comparison.
  for (char ch : json) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
  // Only the '<' is written as an escape; the '>' stays as it is.
  EXPECT_NE(json.find("\\u003c/script>"), std::string::npos);
}

}  // namespace
