// stack2json and stack2text as a user runs them: command lines, exit
// statuses and messages, where the output goes, stable output, and every
// real stack's document against the schema.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stack/tests/fixture.h"
#include "testing/contentbuilder.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace stackouttest {

// Runs both programs as child processes on stacks built in a temporary folder, and judges them by
// exit status, standard error, standard output and the files they leave. The statuses expected
// here are 0 for success, 1 for a bad input or a failed write, and 2 for a wrong command line.
// Most tests build the sample plan, change one thing in it or in its bytes, and look for the
// effect in the output. The last test writes a JSON document for each input and hands them all to
// a Python validator in one run.
const std::string json = STACK2JSON_PATH;
const std::string text = STACK2TEXT_PATH;

// The three paths are made from dir, so the folder must exist before they are set. The damaged
// stack differs from the good one by a single bit, so the programs can still read it and print a
// result beside the complaint.
struct stacks {
  hctest::tempdir dir;
  std::string good, damaged, notstack;
  stacks() {
    good = dir.file("good.stak");
    hctest::writeall(good, hcfix::buildcontent(stacktest::sampleplan(10)));
    damaged = dir.file("damaged.stak");
    std::string d = hcfix::buildcontent(stacktest::sampleplan(10));
    // Offset 0x70 is 112 in decimal, the position the "damaged stack" case expects in the message.
    d[0x70] ^= 1;  // the header checksum
    hctest::writeall(damaged, d);
    notstack = dir.file("notstack");
    // With nothing but x's in the file, the block type reads "xxxx", which the "not a stack"
    // message quotes.
    hctest::writeall(notstack, std::string(100, 'x'));
  }
};

TEST(StackOut, CommandLines) {
  stacks s;
  struct tcase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;   // in standard error ("" : it is empty)
    bool out;          // something on standard output
  };
  // In the several-stacks case --rsrc takes the path after it as its value, so three paths are
  // given but the message counts 2 stacks. The last two cases differ in what repeating the stack
  // means: named as the output it is refused with status 2, named twice plainly it is read once.
  const tcase cases[] = {
      {"no argument", {}, 2, ": usage: ", false},
      {"-o without a file", {s.good, "-o"}, 2, "-o: needs a file", false},
      {"--rsrc with several stacks", {"--rsrc", s.notstack, s.good, s.damaged}, 2,
       "--rsrc: names the fork of one stack; 2 stacks were given", false},
      {"unknown option", {"--frobnicate", s.good}, 2, "--frobnicate: unknown option", false},
      {"unknown encoding", {"--encoding", "NO-SUCH", s.good}, 2,
       "--encoding: iconv does not know the encoding \"NO-SUCH\"", false},
      {"encoding without name", {"--encoding"}, 2, "needs an encoding name", false},
      {"help", {"--help"}, 0, "", true},
      {"version", {"--version"}, 0, "", true},
      {"missing input", {s.dir.file("nothing")}, 1, "nothing: ", false},
      {"not a stack", {s.notstack}, 1, "notstack: not a stack: the first block is \"xxxx\", not STAK",
       false},
      {"good stack", {s.good}, 0, "", true},
      {"good stack to -", {s.good, "-"}, 0, "", true},
      {"encoding as one word", {"--encoding=Shift_JIS", s.good}, 0, "", true},
      {"damaged stack", {s.damaged}, 1,
       "damaged.stak: STAK #-1 at 112: checksum of the header words is wrong\n", true},
      {"a file named like an option", {"--", s.good}, 0, "", true},
      {"-o over the stack", {"-o", s.good, s.good}, 2,
       "good.stak: is one of the files being read; it is not written over",
       false},
      {"the same stack twice is read once", {s.good, s.good}, 0, "", true},
  };
  // Both programs go through the same table, so apart from the program name their messages must
  // contain the same words.
  for (const std::string& program : {json, text}) {
    for (const tcase& c : cases) {
      SCOPED_TRACE(program + ": " + c.name);
      hctest::runresult r = hctest::run(program, c.args, s.dir.path());
      EXPECT_EQ(r.status, c.status);
      // Searching for an empty string succeeds in any text, so a case that expects silence needs
      // an exact comparison.
      if (c.err.empty())
        EXPECT_EQ(r.err, "");
      else
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      // Every diagnostic is one line starting with the program's name.
      std::string name = program.substr(program.rfind('/') + 1);
      // The variable at stands at the start of a line in each pass. The compared length covers the
      // name, the colon and the space, 12 characters for stack2json.
      for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
        EXPECT_EQ(r.err.compare(at, name.size() + 2, name + ": "), 0) << r.err;
      // Only the presence of output is compared. A status of 1 does not settle it: the damaged
      // stack prints a result, the file that is no stack prints none.
      EXPECT_EQ(!r.out.empty(), c.out) << r.out;
    }
  }
}

// A second plain argument names the output file, relative to the folder the program runs in. The
// file must hold the same bytes that go to standard output without it, and a repeated run must
// give them again.
TEST(StackOut, OutputFileStdoutAndStableBytes) {
  stacks s;
  for (const std::string& program : {json, text}) {
    SCOPED_TRACE(program);
    hctest::runresult a = hctest::run(program, {s.good}, s.dir.path());
    hctest::runresult b = hctest::run(program, {s.good, "out"}, s.dir.path());
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, "");
    EXPECT_EQ(hctest::readall(s.dir.file("out")), a.out);
    EXPECT_EQ(hctest::run(program, {s.good}, s.dir.path()).out, a.out);
    // Not a stack: nothing written, not even an empty file.
    hctest::runresult n = hctest::run(program, {s.notstack, "none"}, s.dir.path());
    EXPECT_EQ(n.status, 1);
    // The input has to be judged before the output is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(hctest::exists(s.dir.file("none")));
    // An output that cannot be made.
    hctest::runresult w = hctest::run(program, {s.good, s.dir.file("no/such/dir")}, s.dir.path());
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.err.find("cannot write"), std::string::npos) << w.err;
    // A full device, through a link of the test's own: a fault then
    // harms the link, not the machine's /dev/full.
    if (hctest::exists("/dev/full")) {
      // Both programs use the same folder, so the second pass finds the link the first one made.
      // symlink fails on an existing name, which is why the name is unlinked first; on the first
      // pass there is nothing to remove and the result is ignored.
      const std::string full = s.dir.file("full");
      ::unlink(full.c_str());
      ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
      hctest::runresult f = hctest::run(program, {s.good, "full"}, s.dir.path());
      EXPECT_EQ(f.status, 1);
      EXPECT_NE(f.err.find("full: cannot write: No space left on device"), std::string::npos)
          << f.err;
      // A failed write never removes or replaces what the name leads to.
      struct stat st {};
      // lstat looks at the link itself, where stat would follow it to the device. A program that
      // wrote a temporary file and renamed it over the name would leave a regular file here and
      // fail the next check.
      EXPECT_EQ(::lstat(full.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
  }
}

TEST(StackOut, TextListsCardsFieldsAndScripts) {
  stacks s;
  hctest::runresult r = hctest::run(text, {s.good}, s.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Each string is searched for on its own, so the order of lines is checked within a string but
  // not between strings. The bytes E2 82 AC are the euro sign in UTF-8.
  const char* wants[] = {
      "format 10 (2.x)\ncreated by HyperCard 2.4.1\n",
      "card size 640x480\n",
      "3 cards, 2 backgrounds\n",
      "\nbackground 1 of 2, \"Main\" (id 2000)\nfield \"Note\" (id 2):\n    Shared\n    text \xE2\x82\xAC\n",
      "\ncard 1 of 3, \"Index\" (id 3000), background 2000\n"
      "background field \"Title\" (id 1):\n    First card\n"
      "field \"Body\" (id 1):\n    Bold and big\n",
      "\ncard 2 of 3 (id 3001), background 2100\n\ncard 3 of 3, \"Last\" (id 3002)",
      "\nscripts\nscript of the stack:\n    on openStack\n      beep\n    end openStack\n",
      "script of button \"Go\" (id 3) of background \"Main\" (id 2000):\n    on mouseUp\n",
      // A button's name is its text.
      "field \"Note\" (id 2):\n    Shared\n    text \xE2\x82\xAC\nbutton \"Go\" (id 3)\n",
      "script of card 1 \"Index\" (id 3000):\n    on closeCard\n",
  };
  for (const char* w : wants) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n---\n" << r.out;
}

// Names stand in headings: a CR in one cannot start a heading of its own,
// and control bytes never reach the terminal raw; they are shown as \xNN,
// as the diagnostics show them. Texts and scripts stay as they are, indented.
TEST(StackOut, TextShowsControlBytesInNamesEscaped) {
  hctest::tempdir d;
  hcfix::contentplan p = stacktest::sampleplan(10);
  // The CR is byte 0D but is expected as \x0a, so line ends are converted before the escaping.
  // Unescaped, the rest of the name would stand on a line of its own and pass for a card heading.
  p.cards[0].name = "Index\rcard 9 of 9, \"Fake\" (id 1)";
  // ESC followed by [31m switches many terminals to red text.
  p.backgrounds[0].name = "\x1B[31mMain";
  p.backgrounds[0].parts[0].name = "Ti\atle";
  p.fonts[2].second = "Mish\rawaka";
  hctest::writeall(d.file("names.stak"), hcfix::buildcontent(p));
  hctest::runresult r = hctest::run(text, {"names.stak"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const char* wants[] = {
      "\ncard 1 of 3, \"Index\\x0acard 9 of 9, \"Fake\" (id 1)\" (id 3000), background 2000\n",
      "\nbackground 1 of 2, \"\\x1b[31mMain\" (id 2000)\n",
      "background field \"Ti\\x07tle\" (id 1):\n",
      "200 Mish\\x0aawaka",
  };
  for (const char* w : wants) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n---\n" << r.out;
  // These searches cover the whole output, so they also catch a raw name repeated in another
  // place, such as a script's heading.
  EXPECT_EQ(r.out.find("\ncard 9"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(r.out.find('\a'), std::string::npos);
}

TEST(StackOut, EncodingChangesTheText) {
  hctest::tempdir d;
  hcfix::contentplan p = stacktest::sampleplan(10);
  // The two byte pairs 93 FA and 96 7B are U+65E5 and U+672C, which come out as E6 97 A5 and E6 9C
  // AC in UTF-8.
  p.cards[0].texts[0].text = "\x93\xFA\x96\x7B";  // "Japan" in Shift_JIS
  hctest::writeall(d.file("jp.stak"), hcfix::buildcontent(p));
  hctest::runresult r = hctest::run(text, {"--encoding", "Shift_JIS", "jp.stak"}, d.path());
  EXPECT_NE(r.out.find("    \xE6\x97\xA5\xE6\x9C\xAC\n"), std::string::npos) << r.out;
  // The same file read without the option must not give those characters, which shows that the
  // option makes the difference.
  hctest::runresult mac = hctest::run(text, {"jp.stak"}, d.path());
  EXPECT_EQ(mac.out.find("\xE6\x97\xA5"), std::string::npos);
}

// A popup button's icon word is its selected line: so it is reported.
TEST(StackOut, PopupReportsItsSelectedLineNotAnIcon) {
  hctest::tempdir d;
  for (bool popup : {true, false}) {
    SCOPED_TRACE(popup ? "popup" : "plain button");
    hcfix::contentplan p = stacktest::sampleplan(10);
    if (popup) {
      p.backgrounds[0].parts[2].style = 11;
      p.backgrounds[0].parts[2].icon = 3;
    }
    hctest::writeall(d.file("b.stak"), hcfix::buildcontent(p));
    hctest::runresult r = hctest::run(json, {"b.stak"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t go = r.out.find("\"name\": \"Go\"");
    ASSERT_NE(go, std::string::npos);
    // Cuts the text from the button's name to the first closing brace after its title_width, so
    // that an icon or selected_line of another part cannot satisfy the checks.
    const std::string part = r.out.substr(go, r.out.find('}', r.out.find("\"title_width\"", go)) - go);
    EXPECT_NE(part.find(popup ? "\"icon\": null" : "\"icon\": 1000"), std::string::npos) << part;
    EXPECT_EQ(part.find("\"selected_line\": 3") != std::string::npos, popup) << part;
  }
}

TEST(StackOut, EveryDocumentMatchesTheSchema) {
  if (!hctest::haveprogram("python3")) GTEST_SKIP() << "python3 is not installed";
  hctest::tempdir d;
  // The order matters further down: the built stacks of format 10 and 8 and then the damaged one
  // are appended last, and the resources run picks its stack by counting from the end.
  std::vector<std::string> inputs = hctest::realstacks();
  for (int format : {10, 8}) {
    std::string path = d.file("built" + std::to_string(format) + ".stak");
    hctest::writeall(path, hcfix::buildcontent(stacktest::sampleplan(format)));
    inputs.push_back(path);
  }
  // A damaged one too: problems, a broken ring, a private header.
  std::string bad = hcfix::buildcontent(stacktest::sampleplan(10));
  hcfix::put16(bad, 0x4C, 0x3000);
  bad.resize(bad.size() - 1000);
  inputs.push_back(d.file("bad.stak"));
  hctest::writeall(inputs.back(), bad);

  // The validator takes the schema first and the documents after it.
  std::vector<std::string> args = {HC_SOURCE_DIR "/stack/hcstack.schema.json"};
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::string out = d.file("doc" + std::to_string(k) + ".json");
    hctest::runresult r = hctest::run(json, {inputs[k], out}, d.path());
    // Status 1 is accepted because a stack with problems still yields a document, and that
    // document must match the schema too.
    ASSERT_LE(r.status, 1) << inputs[k] << r.err;
    args.push_back(out);
  }
  // With --resources, the missing icon a named fork provides, and its file.
  hctest::writeall(d.file("Home.rsrc"), wrapfix::fork({{"ICON", 1000, "", std::string(128, 'x')}}));
  const std::string withhome = d.file("home.json");
  // The third input from the end is the built format 10 stack, which has no problems, so status 0
  // can be required.
  hctest::runresult h =
      hctest::run(json, {"--resources", "Home.rsrc", inputs[inputs.size() - 3], withhome}, d.path());
  ASSERT_EQ(h.status, 0) << h.err;
  const auto deps = nlohmann::json::parse(hctest::readall(withhome))["dependencies"];
  // An icon found in the named fork stays in the missing list, as the stack itself still lacks it;
  // the second list adds which file provides it.
  EXPECT_EQ(deps["missing_icons"], nlohmann::json::array({1000}));
  EXPECT_EQ(deps["icons_from_resources"],
            nlohmann::json::parse(R"([{"id": 1000, "file": "Home.rsrc"}])"));
  args.push_back(withhome);
  hctest::runresult v = hctest::run(HC_SOURCE_DIR "/stack/tests/validate.py", args, d.path());
  // The validator's status 77 means that it could not do the check, so the test is skipped, not
  // failed.
  if (v.status == 77) GTEST_SKIP() << v.err;
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(v.out, "");
}

}  // namespace stackouttest
