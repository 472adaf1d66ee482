// One verdict on the same bytes: every stack program reads a stack through
// the one stack model (blocksplit checks the blocks it splits with it), so
// a damaged stack gives the same problems, in the same words, the same card
// order and the same exit status in each; and a stack from a pipe gives the
// same output as from a file.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testing/stackbuilder.h"
#include "testing/testhelp.h"

namespace verdicttest {

const std::string samplestack = HC_SAMPLE_STACK;
const std::string samplefork = HC_SAMPLE_RSRC;

// The lines of standard error about the stack, "program: " taken off.
std::vector<std::string> problems(const std::string& err, const std::string& program) {
  std::vector<std::string> out;
  const std::string prefix = program + ": s.stak: ";
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << program << ": " << line;
    out.push_back(line.substr(std::min(line.size(), prefix.size())));
    at = end + 1;
  }
  return out;
}

// The card ids in the order `pattern`'s first group finds them in `text`.
std::vector<std::string> order(const std::string& text, const std::string& pattern) {
  std::vector<std::string> ids;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    if (ids.empty() || ids.back() != (*it)[1].str()) ids.push_back((*it)[1].str());
  }
  return ids;
}

// The sample stack with its first page's second entry naming the first
// card again.
std::string listedtwice(std::string stack) {
  std::size_t page = std::string::npos;
  std::size_t entry = 0;
  for (const hcfix::blockplace& b : hcfix::blocksof(stack)) {
    if (b.type == "LIST") entry = hcfix::get16(stack, b.offset + 0x1C);
    if (b.type == "PAGE" && page == std::string::npos) page = b.offset;
  }
  EXPECT_NE(page, std::string::npos);
  EXPECT_GE(entry, 5u);
  if (page == std::string::npos || entry < 5) return stack;
  hcfix::put32(stack, page + 0x18 + entry, hcfix::get32(stack, page + 0x18));
  return stack;
}

// The sample stack with its first PAGE naming another LIST.
std::string badpage(std::string stack) {
  for (const hcfix::blockplace& b : hcfix::blocksof(stack)) {
    if (b.type == "PAGE") {
      hcfix::put32(stack, b.offset + 0x10, 4242);
      return stack;
    }
  }
  ADD_FAILURE() << "no PAGE";
  return stack;
}

TEST(OneVerdict, SameProblemsOrderAndStatusInEveryProgram) {
  const std::string whole = hctest::readall(samplestack);
  struct tcase {
    const char* name;
    std::string stack;
  } cases[] = {
      {"one card listed twice", listedtwice(whole)},
      {"8 stray bytes appended", whole + "garbage!"},
      {"the last block cut short", whole.substr(0, whole.size() - 16)},
      {"a bad page", badpage(whole)},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), c.stack);
    hctest::writeall(dir.file("s.rsrc"), hctest::readall(samplefork));
    const hctest::runresult json = hctest::run(STACK2JSON_PATH, {"s.stak", "s.json"}, dir.path());
    const hctest::runresult text = hctest::run(STACK2TEXT_PATH, {"s.stak", "s.txt"}, dir.path());
    const hctest::runresult png = hctest::run(STACK2PNG_PATH, {"-j", "1", "s.stak", "png"}, dir.path());
    const hctest::runresult html = hctest::run(STACK2HTML_PATH, {"s.stak", "site"}, dir.path());
    const hctest::runresult res = hctest::run(STACK2RES_PATH, {"s.stak", "res"}, dir.path());
    const hctest::runresult split = hctest::run(BLOCKSPLIT_PATH, {"s.stak", "toc"}, dir.path());
    const std::vector<std::string> want = problems(json.err, "stack2json");
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(json.status, 1);
    const struct {
      const char* program;
      const hctest::runresult& r;
    } others[] = {{"stack2text", text}, {"stack2png", png},  {"stack2html", html},
                  {"stack2res", res},   {"blocksplit", split}};
    for (const auto& o : others) {
      SCOPED_TRACE(o.program);
      EXPECT_EQ(o.r.status, 1);
      EXPECT_EQ(problems(o.r.err, o.program), want);
    }
    // The card order: the document's, the picture index's, the listing's.
    const std::vector<std::string> cards =
        order(hctest::readall(dir.file("s.json")), "\"id\": (-?[0-9]+),\\s*\"number\"");
    EXPECT_EQ(cards.size(), 5u);
    EXPECT_EQ(order(hctest::readall(dir.file("png/index.html")), "CARD%20%23(-?[0-9]+)\\.png"), cards);
    EXPECT_EQ(order(hctest::readall(dir.file("s.txt")), "\ncard [0-9]+ of [0-9]+, [^\n]*\\(id (-?[0-9]+)\\), background"), cards);
  }
}

// From a pipe the stack is read once, as from a file: the same pictures,
// buttons and fields drawn.
TEST(OneVerdict, APipeGivesWhatAFileGives) {
  const std::string stack = hctest::readall(samplestack);
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> options;
  } programs[] = {
      {"stack2png", STACK2PNG_PATH, {"-j", "1"}},
      {"stack2html", STACK2HTML_PATH, {}},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), stack);
    std::vector<std::string> fromfile = p.options, frompipe = p.options;
    fromfile.insert(fromfile.end(), {"s.stak", "file"});
    frompipe.insert(frompipe.end(), {"/dev/stdin", "pipe"});
    const hctest::runresult f = hctest::run(p.program, fromfile, dir.path());
    const hctest::runresult q = hctest::run(p.program, frompipe, dir.path(), stack);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(q.status, f.status) << q.err;
    const std::vector<std::string> files = hctest::listdir(dir.file("file"));
    EXPECT_EQ(hctest::listdir(dir.file("pipe")), files);
    std::size_t pictures = 0;
    for (const std::string& name : files) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
      ++pictures;
      EXPECT_EQ(hctest::readall(dir.file("pipe/" + name)), hctest::readall(dir.file("file/" + name)))
          << name;
    }
    EXPECT_GE(pictures, 5u);
  }
}

}  // namespace verdicttest
