// Every script of the real stacks kept beside the project: each parses,
// prints, and parses again to the same tree; the only diagnostics are the
// quirks listed here, each with why it is the script's and not the parser's.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "stack/stack.h"
#include "talk/parse.h"
#include "talk/print.h"
#include "testing/testhelp.h"

namespace {

// Pairs a script with its label. The label is also the key by which DiagnosticsAreTheKnownQuirks
// finds a script's entries, so its spelling has to agree with the where column of
// knowndiagnostics.
struct realscript {
  std::string where;  // stack name and object
  std::string text;
};

// Walks each stack file in a fixed order: the stack's own script, then each background followed by
// its parts, then each card followed by its parts. Changing how a label is put together here means
// changing the table of known diagnostics too.
std::vector<realscript> readscripts() {
  std::vector<realscript> all;
  for (const std::string& path : hctest::realstacks()) {
    std::string bytes = hctest::readall(path);
    hcstack::stack s = hcstack::read(base::bytes(bytes));
    // With no slash in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole path
    // serves as the name.
    std::string name = path.substr(path.rfind('/') + 1);
    // Drops empty scripts, so objects without one never reach the tests. The file name goes in
    // front because the same object id can turn up in several stacks.
    auto add = [&](const std::string& where, const std::string& text) {
      if (!text.empty()) all.push_back({name + " " + where, text});
    };
    add("stack", s.head.script);
    // Labels a part together with its owner, since the part id alone would not tell which layer it
    // is in: part 4 gives "button id 4 of card id 31200". Every type other than button is labelled
    // a field.
    auto parts = [&](const hcstack::layer& l, const std::string& of) {
      for (const hcstack::part& p : l.parts)
        add(std::string(p.type == hcstack::parttype::button ? "button" : "field") + " id " +
                std::to_string(p.id) + " of " + of,
            p.script);
    };
    for (const hcstack::background& b : s.backgrounds) {
      add("bkgnd id " + std::to_string(b.id), b.script);
      parts(b, "bkgnd id " + std::to_string(b.id));
    }
    for (const hcstack::card& c : s.cards) {
      add("card id " + std::to_string(c.id), c.script);
      parts(c, "card id " + std::to_string(c.id));
    }
  }
  return all;
}

// The local static reads the stacks once, on the first call, and the tests share the result. Each
// test calls this only after its skip check, so a skipped run opens no stack here.
const std::vector<realscript>& scripts() {
  static const std::vector<realscript> all = readscripts();
  return all;
}

// Takes each script through parse, print and parse, then compares both the trees and the printed
// texts.
TEST(RealScripts, EveryScriptPrintsAndParsesToTheSameTree) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "the real stacks are not at hand";
  // Without this an empty list would let the loop below pass having checked nothing.
  ASSERT_FALSE(scripts().empty());
  for (const realscript& r : scripts()) {
    // Adds the object's label to any failure in this round of the loop; the expectations
    // themselves do not say which script they are on.
    SCOPED_TRACE(r.where);
    talk::script tree = talk::parsescript(r.text);
    std::string printed = talk::print(tree);
    talk::script again = talk::parsescript(printed);
    EXPECT_TRUE(talk::sametree(tree, again)) << printed;
    // Printing has to settle after one round: the second printing equals the first. This catches
    // text that drifts even where sametree finds the trees equal.
    EXPECT_EQ(talk::print(again), printed);
  }
}

// Why each diagnostic on the real stacks is the script's and not a fault
// of the parser.
constexpr const char* R_ELSE =
    "else with its statement on the same line ends a block if: HyperCard ran these scripts so, "
    "and the enclosing end if closes the outer if";
constexpr const char* R_END =
    "the handler's end names another handler (a renamed handler); HyperCard ends it there";
constexpr const char* R_STACKNAME =
    "a stack named by words without quotes: go takes the rest of the line as the name";
constexpr const char* R_NOTES =
    "`temp` misspells `tempo`: HyperCard takes the words as the notes, and plays what it can";
constexpr const char* R_COMMA = "answer's buttons separated by commas, which HyperCard took as `or`";
// The one reason in the table that goes with severity::error; the other entries are quirks. It is
// also the line that OnlyTheListedLineIsLeftUnparsed counts.
constexpr const char* R_FLASH =
    "two commands run together (`flash go to ...`): HyperCard stops at this line when it runs";

// One expected diagnostic. The label, line and severity together form the key that is compared;
// the reason is for the reader and takes no part in the match.
struct known {
  const char* where;
  std::uint32_t line;
  talk::severity kind;
  const char* reason;
};

const known knowndiagnostics[] = {
    {"BlahBlob.stak button id 2 of card id 5308", 63, talk::severity::quirk, R_END},
    {"HyperMaus_A5.stak stack", 40, talk::severity::quirk, R_ELSE},
    {"HyperMaus_A_2.stak stack", 40, talk::severity::quirk, R_ELSE},
    {"HyperMaus_A_4.stak stack", 40, talk::severity::quirk, R_ELSE},
    {"HyperMaus_H4.5.stak stack", 44, talk::severity::quirk, R_ELSE},
    {"HyperMaus_H4.5.stak button id 4 of card id 31200", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 4 of card id 31554", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 4 of card id 31888", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 4 of card id 32247", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 4 of card id 36702", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 4 of card id 44176", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 4 of card id 39711", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 2 of card id 45897", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 1 of card id 48791", 5, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 3 of card id 48791", 5, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 4 of card id 48328", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 1 of card id 8492", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_H4.5.stak button id 1 of card id 53225", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_H4.5.stak button id 1 of card id 53561", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_H4.5.stak button id 4 of card id 63302", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak card id 87581", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_H4.5.stak button id 4 of card id 36864", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 1 of card id 59332", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_H4.5.stak button id 8 of card id 35814", 2, talk::severity::error, R_FLASH},
    {"HyperMaus_KINO.stak stack", 40, talk::severity::quirk, R_ELSE},
    {"HyperMaus_Spiel.stak stack", 43, talk::severity::quirk, R_ELSE},
    {"HyperMaus_Spiel.stak button id 4 of card id 2905", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_Spiel.stak button id 4 of card id 17632", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_Spiel.stak button id 4 of card id 30916", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_Spiel.stak button id 2 of card id 34892", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_Spiel.stak button id 1 of card id 39106", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_Spiel.stak button id 1 of card id 46183", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_Spiel.stak button id 1 of card id 47073", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_Spiel.stak button id 3 of card id 49790", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_Spiel.stak button id 1 of card id 52776", 2, talk::severity::quirk, R_STACKNAME},
    {"HyperMaus_Spiel.stak button id 2 of card id 53302", 2, talk::severity::quirk, R_NOTES},
    {"HyperMaus_Tagesschau.stak stack", 44, talk::severity::quirk, R_ELSE},
    {"HyperMaus_ba.stak stack", 36, talk::severity::quirk, R_NOTES},
    {"HyperMaus_ba.stak stack", 80, talk::severity::quirk, R_ELSE},
    {"HyperMaus_ba.stak button id 1 of card id 5322", 5, talk::severity::quirk, R_STACKNAME},
    {"Hypermind_5.1.stak stack", 418, talk::severity::quirk, R_ELSE},
    {"Sticks_2.0.stak stack", 45, talk::severity::quirk, R_ELSE},
    {"trois-boite_easy.stak stack", 40, talk::severity::quirk, R_ELSE},
    {"trueColor_103.stak stack", 154, talk::severity::quirk, R_ELSE},
    {"trueColor_103.stak stack", 301, talk::severity::quirk, R_ELSE},
    {"trueColor_103.stak stack", 379, talk::severity::quirk, R_ELSE},
    {"trueColor_103.stak stack", 445, talk::severity::quirk, R_COMMA},
    {"trueColor_103.stak stack", 513, talk::severity::quirk, R_ELSE},
    {"trueColor_103.stak stack", 667, talk::severity::quirk, R_ELSE},
    {"trueColor_103.stak stack", 680, talk::severity::quirk, R_ELSE},
    {"truePrint_103.stak stack", 18, talk::severity::quirk, R_COMMA},
    {"truePrint_103.stak stack", 18, talk::severity::quirk, R_COMMA},
};

// Compares what the parser reports with the table in both directions, so a new diagnostic fails
// and so does one that has gone away.
TEST(RealScripts, DiagnosticsAreTheKnownQuirks) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "the real stacks are not at hand";
  // Multisets rather than sets, so that repeats on one line are counted: two wanted and one found
  // is a failure, which a set would hide.
  std::multiset<std::tuple<std::string, std::uint32_t, talk::severity>> want, got;
  for (const known& k : knowndiagnostics) {
    // Forces every entry to carry an explanation, since the comparison below would not notice a
    // blank one.
    EXPECT_NE(std::string(k.reason), "");
    want.insert({k.where, k.line, k.kind});
  }
  // Keeps the message for each key only to word a failure. When two diagnostics share a key, the
  // later message replaces the earlier.
  std::map<std::tuple<std::string, std::uint32_t, talk::severity>, std::string> text;
  for (const realscript& r : scripts()) {
    talk::script tree = talk::parsescript(r.text);
    for (const talk::diagnostic& d : tree.diagnostics) {
      got.insert({r.where, d.line, d.kind});
      text[{r.where, d.line, d.kind}] = d.message;
    }
  }
  // The loop visits repeats one by one, so a key found twice but wanted once is reported twice.
  for (const auto& g : got)
    if (want.count(g) < got.count(g))
      ADD_FAILURE() << "unexpected: " << std::get<0>(g) << " line " << std::get<1>(g) << ": "
                    << text[g];
  // The opposite direction: entries of the table that the parser no longer produces. There is no
  // message to show for these, only the place.
  for (const auto& w : want)
    if (got.count(w) < want.count(w))
      ADD_FAILURE() << "missing: " << std::get<0>(w) << " line " << std::get<1>(w);
}

// Totals over all scripts guard against a parser that quietly gives up on lines or loses handlers,
// which the round trip alone could miss if both parses did the same.
TEST(RealScripts, OnlyTheListedLineIsLeftUnparsed) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "the real stacks are not at hand";
  std::size_t unparsed = 0, handlers = 0;
  for (const realscript& r : scripts()) {
    talk::script tree = talk::parsescript(r.text);
    unparsed += tree.unparsed();
    // Loose entries are left out of the count, so only handlers of the other kinds add to the
    // total.
    for (const talk::handler& h : tree.handlers)
      if (h.kind != talk::handlerkind::loose) ++handlers;
  }
  EXPECT_EQ(unparsed, 1u);  // the flash line
  // An exact count for the present set of stacks: adding or removing a stack with handlers changes
  // it, as does a parser change that splits or joins them.
  EXPECT_EQ(handlers, 1739u);
}

}  // namespace
