/*
 * Runs scripts through the whole engine on a small stack built in memory and checks what they
 * leave behind. Most checks hand statements to say(), which runs them through finish() and joins
 * the message box lines with '|'. The others send a message to an object, then look at the run
 * state, the error, the events or the messages. An engine keeps its current card, fields and
 * settings from one call to the next, so tests either build a new engine or rely on what the call
 * before left.
 */
#include "talk/engine.h"

#include <gtest/gtest.h>

namespace talk {
namespace {

hcstack::part button(int id, std::string name, std::string script) {
  hcstack::part p;
  p.id = id;
  p.type = hcstack::parttype::button;
  p.name = std::move(name);
  p.script = std::move(script);
  // The place follows the id, so buttons 1 and 2 span 10 to 18 and 20 to 28 from the top and do
  // not overlap.
  p.r = {10 * id, 10, 10 * id + 8, 100};  // top, left, bottom, right
  return p;
}

hcstack::part field(int id, std::string name, std::string text, bool shared = false) {
  hcstack::part p;
  p.id = id;
  p.type = hcstack::parttype::field;
  p.name = std::move(name);
  p.shared_text = shared;
  // An empty unshared field keeps no text of its own; "Notes" is such a field, and its words come
  // from the cards. A shared field gets a content even when empty.
  if (!text.empty() || shared) {
    p.text = hcstack::content{};
    p.text->text = std::move(text);
  }
  return p;
}

// Three cards on one background: the background has a field "Notes" with
// a text per card and a shared field "Title"; card 1 has buttons.
hcstack::stack makestack(std::string stackscript = "", std::string cardscript = "",
                         std::vector<hcstack::part> buttons = {}) {
  hcstack::stack s;
  s.isstack = true;
  s.head.script = std::move(stackscript);
  hcstack::background b;
  b.id = 2001;
  b.name = "main";
  b.parts.push_back(field(1, "Notes", ""));
  b.parts.push_back(field(2, "Title", "My stack", true));
  s.backgrounds.push_back(b);
  const char* names[] = {"one", "two", "three"};
  // Ids run from 3001 to 3003 and numbers from 1 to 3; the error texts expected below name card id
  // 3001, the first card.
  for (int i = 0; i < 3; ++i) {
    hcstack::card c;
    c.id = 3001 + i;
    c.name = names[i];
    c.number = i + 1;
    c.background = 2001;
    // The 1 ties this text to the background field "Notes", which therefore reads "note one" on
    // the first card and "note two" on the second.
    c.background_text.push_back({1, {}, false});
    c.background_text.back().text.text = std::string("note ") + names[i];
    s.cards.push_back(c);
  }
  s.cards[0].script = std::move(cardscript);
  s.cards[0].parts = std::move(buttons);
  // Added after the assignment above, which would otherwise wipe it out. It is card field 1 even
  // when buttons come before it, since fields are numbered apart from buttons. Callers should keep
  // id 9 free.
  s.cards[0].parts.push_back(field(9, "Card text", "a,b,c"));
  return s;
}

// Runs to the end, answering every dialog with its first button.
runstate finish(engine& e) {
  // A blocked run is resumed, and whatever other state comes back is returned at once, even one
  // that merely used up its steps. The 100 rounds keep a script that blocks again and again from
  // hanging the test.
  for (int i = 0; i < 100; ++i) {
    runstate st = e.run(100000);
    if (st != runstate::blocked) return st;
    e.resume();
  }
  return e.state();
}

// The lines `put` gave the message box.
std::string say(engine& e, const std::string& statements) {
  // Without this the lines of an earlier call on the same engine would show up in the result.
  e.messages.clear();
  e.domessage(statements);
  runstate st = finish(e);
  // An error replaces the lines put before it, so a case expecting output cannot pass by accident
  // when its script fails halfway.
  if (st == runstate::error) return "error: " + e.error();
  std::string out;
  for (auto& m : e.messages) out += (out.empty() ? "" : "|") + m;
  return out;
}

TEST(EngineTest, Expressions) {
  host h;
  engine e(makestack(), "Test", h);
  // Several rows fix a choice between two readings. 2 ^ 3 ^ 2 groups from the right, 2 ^ 9 = 512
  // and not 64. "length of 3 + 5" takes the length of 3 first, 1 + 5 = 6. "10" < "9" compares
  // numbers, not text. round goes to the even neighbour on a half, so 2.5 and 3.5 give 2 and 4. A
  // word without a value reads as itself.
  struct {
    const char* expr;
    const char* want;
  } cases[] = {
      {"1 + 2 * 3", "7"},
      {"2 ^ 3 ^ 2", "512"},
      {"7 div 2", "3"},
      {"-7 mod 3", "-1"},
      {"2 / 3", "0.666667"},
      {"\"a\" & \"b\" && \"c\"", "ab c"},
      {"3 = 3.0", "true"},
      {"\"abc\" is \"ABC\"", "true"},
      {"\"10\" < \"9\"", "false"},
      {"\"hello\" contains \"ELL\"", "true"},
      {"\"x\" is not in \"abc\"", "true"},
      {"\"5,5\" is within \"0,0,10,10\"", "true"},
      {"\"12\" is a number", "true"},
      {"\"1,2\" is not a point", "false"},
      {"not (1 > 2) and 2 > 1", "true"},
      {"length of 3 + 5", "6"},
      {"the length of \"hello\"", "5"},
      {"offset(\"lo\", \"hello\")", "4"},
      {"word 2 of \"one two three\"", "two"},
      {"item 2 to 3 of \"a,b,c,d\"", "b,c"},
      {"char 2 of word 2 of \"ab cd\"", "d"},
      {"last item of \"a,b,c\"", "c"},
      {"the number of words of \"a b  c\"", "3"},
      {"the number of lines of (\"a\" & return & \"b\")", "2"},
      {"round(2.5) & round(3.5) & trunc(-2.7) & abs(-3)", "24-23"},
      {"max(3, 9, 2) & min(\"4,1,8\")", "91"},
      {"sum(1, 2, 3) & \",\" & average(1, 4, 5, 10)", "6,5"},
      {"charToNum(\"A\") & numToChar(66)", "65B"},
      {"value(\"3 * 4\")", "12"},
      {"empty is \"\"", "true"},
      {"undefinedword", "undefinedword"},
      {"the number of cards", "3"},
      {"the name of card 2", "card \"two\""},
      {"the short name of this card", "one"},
      {"the id of this card", "3001"},
      {"field \"Notes\"", "note one"},
      {"bkgnd field 2", "My stack"},
      {"card field 1", "a,b,c"},
      {"there is a card 3", "true"},
      {"there is no card \"seven\"", "true"},
      {"the number of bkgnd fields", "2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // One engine serves all rows, which works because the expressions change nothing in the stack.
    EXPECT_EQ(say(e, std::string("put ") + c.expr), c.want);
  }
}

TEST(EngineTest, Statements) {
  host h;
  struct {
    const char* name;
    const char* statements;
    const char* want;
  } cases[] = {
      {"repeat count", "put 0 into x\nrepeat 5 times\nadd 1 to x\nend repeat\nput x", "5"},
      {"repeat with", "put empty into s\nrepeat with i = 1 to 3\nput i after s\nend repeat\nput s", "123"},
      {"repeat down to", "put empty into s\nrepeat with i = 3 down to 1\nput i after s\nend repeat\nput s", "321"},
      {"repeat while", "put 1 into x\nrepeat while x < 100\nmultiply x by 2\nend repeat\nput x", "128"},
      {"repeat until", "put 1 into x\nrepeat until x > 3\nadd 1 to x\nend repeat\nput x", "4"},
      {"exit and next repeat",
       "put empty into s\nrepeat with i = 1 to 9\nif i = 2 then next repeat\nif i = 5 then exit repeat\n"
       "put i after s\nend repeat\nput s",
       "134"},
      {"if else", "if 1 > 2 then put \"a\"\nelse put \"b\"", "b"},
      {"block if", "if \"x\" is \"x\" then\nput 1\nelse\nput 2\nend if", "1"},
      {"put into item past the end", "put \"x\" into v\nput \"s\" into item 3 of v\nput v", "x,,s"},
      {"put into line of item", "put empty into v\nput \"q\" into item 2 of line 2 of v\nput v", "\n,q"},
      {"put before and after word", "put \"b\" into v\nput \"a \" before v\nput \" c\" after v\nput v", "a b c"},
      {"delete a chunk", "put \"a,b,c\" into v\ndelete item 2 of v\nput v", "a,c"},
      {"field as a destination", "put \"new\" into word 2 of field \"Notes\"\nput field \"Notes\"", "note new"},
      {"add to a chunk", "put \"1,2\" into v\nadd 5 to item 2 of v\nput v", "1,7"},
      {"numberFormat", "set numberFormat to \"0.00\"\nput 1/3", "0.33"},
      {"itemDelimiter", "set itemDelimiter to \";\"\nput item 2 of \"a;b\"", "b"},
      {"get and it", "get 3 + 4\nput it", "7"},
      {"do", "do \"put 5 into y\"\nput y", "5"},
      {"convert", "put \"6/15/90\" into d\nconvert d to long date\nput d", "Friday, June 15, 1990"},
      {"convert an invalid date", "put \"hello\" into d\nconvert d to seconds\nput the result", "Invalid date."},
      {"set and get a property", "set the hilite of card button 1 to true\nput the hilite of card button 1", "true"},
      {"hide and show", "hide card button 1\nput the visible of card button 1", "false"},
      {"a setting keeps its value", "set the userLevel to 2\nput the userLevel", "2"},
      {"go and the current card", "go to card 3\nput the short name of this card", "three"},
      {"go next wraps round", "go last card\ngo next card\nput the number of this card", "1"},
      {"go by bare name", "go card two\nput the short name of this card", "two"},
      {"go back", "go card 3\ngo card 2\ngo back\nput the short name of this card", "three"},
      {"failed go sets the result", "go card \"nowhere\"\nput the result", "No such card."},
      {"fields per card", "go card 2\nput field \"Notes\"\nput bkgnd field \"Title\"", "note two|My stack"},
      {"push and pop", "push card\ngo card 3\npop card\nput the number of this card", "1"},
      {"sort lines", "put \"b\" & return & \"a\" & return & \"c\" into v\nsort lines of v\nput v", "a\nb\nc"},
      {"sort items descending numeric", "put \"10,9,x,100\" into v\nsort items of v descending numeric\nput v",
       "100,10,9,x"},
      {"sort lines by date", "put \"3/2/95\" & return & \"12/25/94\" & return & \"1/9/95\" into v\n"
       "sort lines of v datetime\nput v", "12/25/94\n1/9/95\n3/2/95"},
      // cards by a field of each; the current card stays current, and go
      // back still means the card it meant
      {"sort cards", "go card 2\ngo card 1\nsort cards by field \"Notes\"\n"
       "put the number of this card & the short name of card 2 & the short name of card 3\n"
       "go back\nput the short name of this card", "1threetwo|two"},
      {"sort by a variable", "put 1 into k\nsort by k\nput the short name of card 1", "one"},
      {"sort marked cards", "sort marked cards by 1", "error: not available here: sort marked cards in card id 3001, line 1"},
      {"sort cards descending", "sort cards descending by the short name of this card\n"
       "put the short name of card 1 & the number of card \"one\"", "two3"},
      {"find", "find \"three\"\nput the short name of this card", "three"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each row, since rows move between cards, sort them and change settings. The
    // button is there for the rows that name card button 1.
    engine e(makestack("", "", {button(1, "Go", "")}), "Test", h);
    EXPECT_EQ(say(e, c.statements), c.want);
  }
}

TEST(EngineTest, ErrorsNameTheObjectAndLine) {
  host h;
  // The failing add stands on the third line of the card's script, counted from its "on" line; the
  // handler's name comes back in lower case.
  engine e(makestack("", "on mouseUp\n  put 1 into x\n  add \"a\" to x\nend mouseUp"), "Test", h);
  e.send("mouseUp", e.card());
  EXPECT_EQ(finish(e), runstate::error);
  EXPECT_EQ(e.error(), "expected a number here, not \"a\" in card id 3001, line 3 (mouseup)");
  // A plain script error leaves this empty, which tells it apart from a command or function the
  // engine does not have.
  EXPECT_TRUE(e.unavailable().empty());

  engine x(makestack("", "on mouseUp\n  flushcache 3\nend mouseUp"), "Test", h);
  x.send("mouseUp", x.card());
  EXPECT_EQ(finish(x), runstate::error);
  EXPECT_EQ(x.unavailable(), "flushcache");
  EXPECT_EQ(x.error(), "not available here: flushcache in card id 3001, line 2 (mouseup)");

  // An unknown function is reported the same way as an unknown command, its name folded to lower
  // case.
  engine f(makestack("", "on mouseUp\n  put myXFCN(1) into x\nend mouseUp"), "Test", h);
  f.send("mouseUp", f.card());
  EXPECT_EQ(finish(f), runstate::error);
  EXPECT_EQ(f.unavailable(), "myxfcn");

  // An error inside value(): the caller's line, and the run goes on where
  // the error is caught (there is a).
  engine v(makestack("", "on mouseUp\n  beep\n  get value(\"1 + q\")\nend mouseUp"), "Test", h);
  v.send("mouseUp", v.card());
  EXPECT_EQ(finish(v), runstate::error);
  // q has no value, so it stands for the text "q" and cannot be added.
  EXPECT_EQ(v.error(), "expected a number here, not \"q\" in card id 3001, line 3 (mouseup)");
  // The same engine takes new statements after its error. Here the failure inside value() just
  // makes the object not exist, so the answer is false and the rest of the line, && 2, is still
  // evaluated.
  EXPECT_EQ(say(v, "put there is a card value(\"1 + q\") && 2"), "false 2");
}

TEST(EngineTest, MessagePathAndPass) {
  host h;
  std::string stackscript =
      "on hello\n  put \"stack\"\nend hello\n"
      "function twice x\n  return x * 2\nend twice\n"
      "on mouseUp\n  put \"stack got \" & the short name of the target\nend mouseUp";
  std::string cardscript = "on hello\n  put \"card\"\n  pass hello\nend hello";
  std::vector<hcstack::part> parts = {
      button(1, "A", "on mouseUp\n  hello\n  put twice(21)\nend mouseUp"),
      button(2, "B", "on mouseUp\n  put \"B\"\n  pass mouseUp\nend mouseUp"),
      button(3, "C", ""),
  };
  engine e(makestack(stackscript, cardscript, parts), "Test", h);
  // Sends mouseUp to the object the reference names and returns the lines put, joined as in say().
  auto click = [&](const char* ref) {
    e.messages.clear();
    objectid b = e.find(ref);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
    // must return a string.
    EXPECT_NE(b.k, objectid::kind::none) << ref;
    e.send("mouseUp", b);
    finish(e);
    std::string out;
    for (auto& m : e.messages) out += (out.empty() ? "" : "|") + m;
    return out;
  };
  // The button has no hello handler, so the card's takes it and passes it on to the stack's. Then
  // twice is found in the stack script: 21 * 2 = 42.
  EXPECT_EQ(click("card button \"A\""), "card|stack|42");
  // The target is still the button that was clicked, though the handler now running belongs to the
  // stack.
  EXPECT_EQ(click("button 2"), "B|stack got B");
  // An empty script lets the message through to the stack.
  EXPECT_EQ(click("card button id 3"), "stack got C");
  // A reference that names nothing gives kind none instead of an error.
  EXPECT_EQ(e.find("button 9").k, objectid::kind::none);
}

// A key no handler takes, or one passed, types into the focused field;
// tabKey moves the focus through the unlocked fields, background first.
TEST(EngineTest, KeysTypeIntoTheFocusedField) {
  host h;
  // The card's handler swallows x and passes the other keys, so both ways for a key to go are
  // covered.
  engine e(makestack("", "on keyDown k\n  if k is \"x\" then exit keyDown\n  pass keyDown\nend keyDown"), "Test", h);
  auto type = [&](const std::string& keys) {
    for (char c : keys) {
      // Each key is run to its end before the next is sent, since a tab must have moved the focus
      // before the letter after it is typed.
      if (c == '\t') e.send("tabKey", e.card());
      else e.send("keyDown", e.card(), {value(std::string(1, c))});
      EXPECT_EQ(finish(e), runstate::finished) << e.error();
    }
  };
  const std::string fields = "put bg field \"Notes\" & \"/\" & bg field \"Title\" & \"/\" & card field 1";
  type("q");  // no focus: typed nowhere
  EXPECT_EQ(say(e, fields), "note one/My stack/a,b,c");
  // The first tab lands on "Notes", which gets a and b while the handler eats the x; the next two
  // reach "Title" and then the card field, which get c and d.
  type("\taxb\tc\td");
  EXPECT_EQ(say(e, fields), "note oneab/My stackc/a,b,cd");
  type("\te");  // round again to the first
  EXPECT_EQ(say(e, fields), "note oneabe/My stackc/a,b,cd");
  EXPECT_EQ(say(e, "set the lockText of card field 1 to true"), "");
  // Set directly, because tab would skip the locked field and never put the focus there.
  e.focus = e.find("card field 1");
  type("z");  // a locked field takes no keys
  type("\tf");  // and tab passes over it to the first
  EXPECT_EQ(say(e, fields), "note oneabef/My stackc/a,b,cd");
  EXPECT_EQ(say(e, "set the lockText of card field 1 to false"), "");
  e.focus = e.find("card field 1");
  // setcard counts from 0, so this is the second card. The focus stays on a field of the first.
  e.setcard(1);  // a card field of another card takes no keys
  type("g");
  // Back to the first card before reading, as "Notes" and card field 1 both depend on the current
  // card.
  e.setcard(0);
  EXPECT_EQ(say(e, fields), "note oneabef/My stackc/a,b,cd");
}

TEST(EngineTest, OpenAndCloseMessagesOnMove) {
  host h;
  std::string stackscript =
      "on openCard\n  put \"open \" & the short name of this card\nend openCard\n"
      "on closeCard\n  put \"close \" & the short name of this card\nend closeCard";
  engine e(makestack(stackscript), "Test", h);
  // closeCard runs while the old card is still current and openCard once the new one is; both are
  // done before the statement after the go.
  EXPECT_EQ(say(e, "go card 2\nput \"after\""), "close one|open two|after");
  // Starts from card two, where the line above left the engine, so the two steps back end on card
  // one.
  EXPECT_EQ(say(e, "go card 3\ngo back\ngo back"), "close two|open three|close three|open two|close two|open one");
  // The move happens all the same, but neither handler is called while messages are locked.
  EXPECT_EQ(say(e, "lock messages\ngo card 3\nunlock messages"), "");
}

// Every command that waits for the user or for time stops the run; the
// run goes on, with what the host gave, when it resumes.
TEST(EngineTest, StopsAndResumesAtEveryBlockingCommand) {
  host h;
  struct {
    const char* statement;
    blockinfo::kind k;
    const char* prompt;
  } cases[] = {
      {"answer \"Sure?\" with \"No\" or \"Yes\"", blockinfo::kind::answer, "Sure?"},
      {"ask \"Name?\" with \"Bob\"", blockinfo::kind::ask, "Name?"},
      {"wait 2 seconds", blockinfo::kind::wait, ""},
      {"play \"boing\"", blockinfo::kind::sound, "boing"},
      {"visual effect dissolve\ngo next card", blockinfo::kind::effect, "dissolve"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.statement);
    engine e(makestack(), "Test", h);
    // The added put shows whether the run really stopped: its line must be missing while blocked
    // and present after the resume.
    e.domessage(std::string(c.statement) + "\nput \"went on\"");
    ASSERT_EQ(e.run(1000), runstate::blocked);
    EXPECT_EQ(e.blocked().k, c.k);
    EXPECT_EQ(e.blocked().prompt, c.prompt);
    EXPECT_TRUE(e.messages.empty());
    if (c.k == blockinfo::kind::wait) {
      // A tick is a sixtieth of a second, so 2 seconds make 120.
      EXPECT_EQ(e.blocked().ticks, 120);
    }
    // The answer dialog gets a button's name; the other commands resume with no value.
    e.resume(c.k == blockinfo::kind::answer ? std::optional<std::string>("Yes") : std::nullopt);
    EXPECT_EQ(finish(e), runstate::finished);
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(e.messages[0], "went on");
  }
  engine a(makestack(), "Test", h);
  a.domessage("answer \"Sure?\" with \"No\" or \"Yes\"\nput it");
  a.run(100);
  // "Yes" is the second button, so finding it in "it" proves that the reply came from resume() and
  // not from a default.
  a.resume("Yes");
  finish(a);
  EXPECT_EQ(a.messages, std::vector<std::string>{"Yes"});
  engine k(makestack(), "Test", h);
  k.domessage("ask \"Name?\"\nput it & \"/\" & the result");
  k.run(100);
  // Cancelling is no error: the run goes on with "it" empty and the result set to Cancel, which
  // gives "/Cancel".
  k.resume(std::nullopt);  // Cancel
  finish(k);
  EXPECT_EQ(k.messages, std::vector<std::string>{"/Cancel"});
}

TEST(EngineTest, ScriptsThatTryToEscapeAreContained) {
  host h;
  engine e(makestack(), "Test", h);
  // The script reads back its own change to the other stack, so from inside the write seems to
  // have worked; the event recorded is what tells the host.
  EXPECT_EQ(say(e, "set the script of stack \"Home\" to \"on idle\" & return & \"beep\" & return & \"end idle\"\n"
                   "put the script of stack \"Home\" contains \"beep\""),
            "true");
  bool contained = false;
  for (auto& ev : e.events) contained |= ev.kind == "contained";
  EXPECT_TRUE(contained);
  // Cleared so that the first event checked below belongs to the send and not to the script
  // change.
  e.events.clear();
  EXPECT_EQ(say(e, "send \"quit\" to HyperCard\nput 1"), "1");
  ASSERT_FALSE(e.events.empty());
  EXPECT_EQ(e.events[0].kind, "contained");
  // An endless loop ends at the step limit, with the engine still usable.
  e.domessage("repeat forever\nadd 1 to n\nend repeat");
  // Using up the steps is not an end: the state is still running, and the loop would carry on with
  // the next run(). abort() drops it so that new statements can start.
  EXPECT_EQ(e.run(5000), runstate::running);
  e.abort("stopped");
  EXPECT_EQ(say(e, "put 2"), "2");
  // Endless recursion ends in an error, not a crash.
  engine r(makestack("on loop\n  loop\nend loop"), "Test", h);
  // rfind with position 0 tests just the start of the text, leaving the rest of the message free
  // to change.
  EXPECT_EQ(say(r, "loop").rfind("error: too many handlers", 0), 0u);
  // Going to another stack ends the run without touching anything.
  engine g(makestack(), "Test", h);
  g.domessage("go to stack \"Other\"\nput 1");
  // Leaving counts as a normal finish. The put after the go does not run, and leftstack() tells
  // the host where the script wanted to go.
  EXPECT_EQ(finish(g), runstate::finished);
  EXPECT_EQ(g.leftstack(), "Other");
  EXPECT_TRUE(g.messages.empty());
}

// A handler that replaces its own object's script (the self-copying block
// does) goes on running the code it started with; the new script answers
// the next message.
TEST(EngineTest, AHandlerThatReplacesItsOwnScriptRunsOn) {
  host h;
  // The set comes first and the loop after it, so the three "old" lines are all put by code whose
  // script has already been replaced.
  std::vector<hcstack::part> parts = {
      button(1, "A",
             "on mouseUp\n  set the script of me to \"on mouseUp\" & return & \"put 2\" & return & \"end mouseUp\"\n"
             "  repeat 3\n    put \"old\"\n  end repeat\nend mouseUp"),
  };
  engine e(makestack("", "", parts), "Test", h);
  objectid b = e.find("card button 1");
  ASSERT_NE(b.k, objectid::kind::none);
  e.send("mouseUp", b);
  EXPECT_EQ(finish(e), runstate::finished);
  // ASSERT, since the next line reads the third message.
  ASSERT_EQ(e.messages.size(), 3u);
  EXPECT_EQ(e.messages[2], "old");
  e.messages.clear();
  // The same object id is used again; replacing the script did not change which button it means,
  // and this click runs the new handler.
  e.send("mouseUp", b);
  finish(e);
  ASSERT_EQ(e.messages.size(), 1u);
  EXPECT_EQ(e.messages[0], "2");
}

}  // namespace
}  // namespace talk
