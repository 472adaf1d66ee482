// The links of a `go` from one stack of a collection to another, from the
// button's script to the href its page gets.
#include <gtest/gtest.h>

#include "render/collection.h"

namespace {

// The cases refer to these stacks by position: 0 home, 1 end, 2 start, 3 odd. Each holds a name,
// its site's path from the collection's top, its cards' names and, in the same order, their ids,
// so "Last" and id 3002 are both the third card of End. Home's site lies one folder down and the
// others two, which the relative links have to follow.
render::collectionlinks sample() {
  render::collectionstack home{"Home", "Home.stak.site", {"", ""}, {1, 2}};
  render::collectionstack end{"End.stak", "game/End.stak.site", {"index", "", "last"},
                              {3000, 3001, 3002}};
  render::collectionstack start{"Start.stak", "game/Start.stak.site", {"index"}, {3000}};
  render::collectionstack odd{"Für Dich", "a b/Für Dich.site", {"x"}, {1}};
  return render::collectionlinks({home, end, start, odd});
}

TEST(Collection, GoToAnotherStackLinksToItsPage) {
  const render::collectionlinks links = sample();
  const struct {
    const char* name;
    // Position in sample() of the stack the button is in. A page of stack 2 lies in
    // game/Start.stak.site, so its links climb two folders; a page of stack 0 climbs one.
    std::size_t from;
    const char* handler;  // the mouseUp's one line
    const char* want;
  } cases[] = {
      {"card by name", 2, "go to card \"Last\" of stack \"end\"", "../../game/End.stak.site/card-0003.html"},
      {"Mac path, .stak", 2, "go stack \"Disk:Game:End.stak\"", "../../game/End.stak.site/index.html"},
      {"bare name, any case", 2, "go stack END", "../../game/End.stak.site/index.html"},
      {"card id", 2, "go to card id 3001 of stack \"End\"", "../../game/End.stak.site/card-0002.html"},
      {"card number, bare", 2, "go cd 2 of stack end", "../../game/End.stak.site/card-0002.html"},
      {"first card", 2, "go first card of stack end", "../../game/End.stak.site/card-0001.html"},
      {"a card it lacks", 2, "go card \"Gone\" of stack \"End\"", "../../game/End.stak.site/index.html"},
      {"home", 2, "go home", "../../Home.stak.site/index.html"},
      {"from the top", 0, "go to stack \"start\"", "../game/Start.stak.site/index.html"},
      {"bare words", 0, "go stack für dich", "../a%20b/F%C3%BCr%20Dich.site/index.html"},
      {"quoted, encoded", 0, "go stack \"Für Dich\"", "../a%20b/F%C3%BCr%20Dich.site/index.html"},
      {"not in the collection", 2, "go stack \"Nowhere\"", ""},
      {"this stack's card", 2, "go to card \"Last\"", ""},
      {"more after the name", 2, "go to stack \"End\" in a new window", ""},
      {"no name", 2, "go stack", ""},
      {"of stack with nothing", 2, "go card 1 of stack", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = std::string("on mouseUp\n  ") + c.handler + "\nend mouseUp";
    // The script passes through both steps, so an empty href can come from either: a go that
    // plaingo does not accept, or one that leads to no other stack of the collection.
    EXPECT_EQ(links.href(c.from, render::plaingo(script)), c.want);
  }
}

// The key is what follows the last colon, in lower case and without .stak, so
// "HD:Stacks:Home.stak" and "Home" meet at "home".
TEST(Collection, StackKeys) {
  EXPECT_EQ(render::stackkey("HD:Stacks:Home.stak"), "home");
  EXPECT_EQ(render::stackkey("Home"), "home");
  EXPECT_EQ(render::stackkey(".stak"), ".stak");  // nothing left: kept
  EXPECT_EQ(render::stackkey("Disk:"), "");
}

TEST(Collection, IndexAndSearch) {
  const render::collectionlinks links = sample();
  // Two summaries for four stacks: the index still has to link Für Dich, the fourth.
  const std::vector<std::string> summaries = {
      R"({"readable":true,"format":10,"format_name":"2.x","card_count":2,"card_width":512,)"
      R"("card_height":342,"checksum_ok":false,"private_access":true,"problems":3,)"
      R"("externals":["XCMD Flash","XFCN Spare"],"called_externals":[{"name":"flash","kind":"command",)"
      R"("present":true},{"name":"Gone","kind":"function","present":false}],"fonts":["Geneva"],"missing_icons":[1000],"copies_script":true})",
      R"({"readable":false,"error":"not a <stack>"})"};
  const std::string page = render::collectionindex(links.stacks(), summaries);
  // Flash is both an external and a called one but shows once, as "flash (present)". Spare, which
  // no call names, keeps its kind, and the missing function gets brackets after its name.
  for (const char* want : {"<a href=\"Home.stak.site/index.html\">Home</a>", ">wrong<", ">private<",
                           ">flash (present), Gone() (missing), XFCN Spare<", ">1000<", "copies its script", "not read: not a &lt;stack&gt;",
                           "href=\"a%20b/F%C3%BCr%20Dich.site/index.html\">Für Dich<"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
  hcstack::stack st;
  hcstack::card c;
  c.name = "Index";
  st.cards.push_back(c);
  const std::string entries = render::collectionsearch(st, links.stacks()[1]);
  // The href starts at the collection's top and the number counts from 1. The stack's name and
  // path come from the collectionstack, since st has none set.
  EXPECT_EQ(entries, R"({"href":"game/End.stak.site/card-0001.html","name":"Index","number":1,)"
                     R"("stack":"End.stak","text":""})");
}

}  // namespace
