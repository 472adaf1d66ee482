// What every program does alike, whatever it writes: it never writes over
// one of its inputs (the stack, its resource fork, another stack), a
// file-size limit is an ordinary failed write, and a --rsrc that gives
// nothing is said so.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace programstest {

// Copies of one sample stack and its fork are given to the converters, and the exit status, the
// messages and the files left behind are checked. scratch holds the sample bytes, owns the
// temporary directory and remembers what it put there. Runs that need a redirection or a size
// limit go through runwith, the others call hctest::run directly. everything lists the whole tree,
// which lets a test compare it before and after a run or search it for leftovers.
const std::string samplestack = HC_SAMPLE_STACK;
const std::string samplefork = HC_SAMPLE_RSRC;

// The sample stack and a bitmap block of it, as the programs are given them.
struct scratch {
  hctest::tempdir t;
  std::string stack, fork, bitmap;
  scratch() : stack(hctest::readall(samplestack)), fork(hctest::readall(samplefork)) {
    // Only the first BMAP block is taken; its bytes are cut out of the stack unchanged.
    for (const hcfix::blockplace& b : hcfix::blocksof(stack)) {
      if (b.type == "BMAP") {
        bitmap = stack.substr(b.offset, b.size);
        break;
      }
    }
    // The ASSERT macros return from the function and so cannot stand in a constructor; a failure
    // here is recorded and the test goes on.
    EXPECT_FALSE(bitmap.empty());
    // The folder has to exist before the run: some cases put an input such as o/index.html in it,
    // others name an output such as o/s.json.
    EXPECT_EQ(::mkdir(t.file("o").c_str(), 0755), 0);
  }
  std::map<std::string, std::string> made;  // every file put, by name
  // "stack", "fork" or "bitmap": those bytes; anything else as it is.
  void put(const std::string& name, const std::string& what) {
    // The three words act as keys, so a file cannot be given exactly one of them as its literal
    // content. made keeps the last bytes put under a name, and these are what a test compares with
    // afterwards.
    made[name] = what == "stack"    ? stack
                 : what == "fork"   ? fork
                 : what == "bitmap" ? bitmap
                                    : what;
    hctest::writeall(t.file(name), made[name]);
  }
};

// Runs `program args...` through the shell with `setup` (a redirection,
// `ulimit -f 1`, ...) applied first. SIGXFSZ keeps its default action, as
// for a user.
hctest::runresult runwith(const std::string& setup, const std::string& program,
                          const std::vector<std::string>& args, const std::string& cwd) {
  // After -c and its script, sh takes the next argument as $0 and the rest as $@, so the program
  // and its arguments pass through unsplit. The second exec replaces the shell, which makes the
  // status the program's own. setup is pasted in as it is and must end with its own semicolon:
  // "exec >s.json;" gives trap - XFSZ; exec >s.json; exec "$0" "$@".
  std::vector<std::string> shargs = {"-c", "trap - XFSZ; " + setup + " exec \"$0\" \"$@\"",
                                     program};
  shargs.insert(shargs.end(), args.begin(), args.end());
  return hctest::run("/bin/sh", shargs, cwd);
}

// Every name under dir, folders walked, as "sub/name".
void walk(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
  for (const std::string& name : hctest::listdir(dir)) {
    out.push_back(prefix + name);
    struct stat st;
    // lstat does not follow links, so a link to a folder is listed but not entered, and a link
    // cycle cannot make the walk endless.
    if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      walk(dir + "/" + name, prefix + name + "/", out);
  }
}
// A folder comes just before its contents, as in "o", "o/index.html". Two results are compared as
// vectors, so order counts as well as names.
std::vector<std::string> everything(const std::string& dir) {
  std::vector<std::string> out;
  walk(dir, "", out);
  return out;
}

// Handed to scratch::put as they stand, so what may be one of its key words.
struct file {
  std::string name, what;
};

// Two refusals are told apart by their text: a target that is a stack though this run does not
// read it, and a target that is one of the run's own inputs, reached by name or through standard
// output.
TEST(Programs, NeverWriteOverAnInput) {
  struct {
    const char* name;
    const char* program;
    std::vector<file> files;  // besides s.stak and s.rsrc, the sample and its fork
    // The redirections use 1<>, which opens the file without emptying it. With a plain > the shell
    // itself would truncate the input before the program started, and the case would fail whatever
    // the program did.
    std::string setup;
    std::vector<std::string> args;
    // 2 where the whole run is refused, 1 where a program writing a folder cannot write one of its
    // files.
    int status;
    std::string err;  // a part of standard error
  } cases[] = {
      {"stack2text -o over a second stack", STACK2TEXT_PATH, {{"b.stak", "stack"}}, "",
       {"-o", "b.stak", "s.stak"}, 2, "stack2text: b.stak: is a stack; it is not written over"},
      {"stack2json -o over a second stack", STACK2JSON_PATH, {{"b.stak", "stack"}}, "",
       {"s.stak", "-o", "b.stak"}, 2, "stack2json: b.stak: is a stack; it is not written over"},
      {"stack2json -o over a stack it reads", STACK2JSON_PATH, {{"b.stak", "stack"}}, "",
       {"-o", "b.stak", "s.stak", "b.stak"}, 2,
       "stack2json: b.stak: is one of the files being read"},
      {"stack2json over several stacks to standard output onto one", STACK2JSON_PATH,
       {{"b.stak", "stack"}}, "exec 1<>b.stak;", {"s.stak", "b.stak"}, 2,
       "stack2json: standard output: leads to one of the files being read"},
      {"stack2json over the fork it reads", STACK2JSON_PATH, {}, "", {"s.stak", "s.rsrc"}, 2,
       "stack2json: s.rsrc: is one of the files being read"},
      {"stack2json over a damaged fork beside the stack", STACK2JSON_PATH,
       {{"._s.stak", std::string("\0\x05\x16\x07\0\x02", 6)}}, "", {"s.stak", "._s.stak"}, 2,
       "stack2json: ._s.stak: is one of the files being read"},
      {"stack2json to standard output onto the stack", STACK2JSON_PATH, {}, "exec 1<>s.stak;",
       {"s.stak"}, 2, "stack2json: standard output: leads to one of the files being read"},
      {"stack2text to - onto the fork", STACK2TEXT_PATH, {}, "exec 1<>s.rsrc;", {"s.stak", "-"}, 2,
       "stack2text: standard output: leads to one of the files being read"},
      {"stack2json to /dev/stdout onto the fork", STACK2JSON_PATH, {}, "exec 1<>s.rsrc;",
       {"s.stak", "/dev/stdout"}, 2, "stack2json: /dev/stdout: is one of the files being read"},
      {"woba2png over a stack", WOBA2PNG_PATH, {{"b", "bitmap"}, {"b.stak", "stack"}}, "",
       {"b", "b.stak"}, 2, "woba2png: b.stak: is a stack; it is not written over"},
      {"woba2rbit appending to a stack", WOBA2RBIT_PATH, {{"b", "bitmap"}, {"b.stak", "stack"}}, "",
       {"b", "b.stak"}, 2, "woba2rbit: b.stak: is a stack; it is not written over"},
      {"woba2pbm appending to a stack", WOBA2PBM_PATH, {{"b", "bitmap"}, {"b.stak", "stack"}}, "",
       {"b", "b.stak"}, 2, "woba2pbm: b.stak: is a stack; it is not written over"},
      {"blocksplit listing onto the stack", BLOCKSPLIT_PATH, {}, "exec 1<>s.stak;", {"s.stak", "toc"},
       2, "blocksplit: standard output: leads to one of the files being read"},
      {"blocksplit message onto the stack", BLOCKSPLIT_PATH, {}, "exec 1<>s.stak;", {"s.stak", "TOC"},
       2, "blocksplit: standard output: leads to one of the files being read"},
      {"stack2html reading its own index page", STACK2HTML_PATH, {{"o/index.html", "stack"}}, "",
       {"-o", "o", "o/index.html"}, 1, "o/index.html: cannot write: is one of the files being read"},
      {"stack2png reading its own index page", STACK2PNG_PATH, {{"o/index.html", "stack"}}, "",
       {"-o", "o", "o/index.html"}, 1, "o/index.html: cannot write: is one of the files being read"},
      {"stack2res reading its own index", STACK2RES_PATH,
       {{"o/index.json", "stack"}, {"o/index.rsrc", "fork"}}, "", {"-o", "o", "o/index.json"}, 1,
       "o/index.json: cannot write: is one of the files being read"},
      {"stack2res with its fork in the folder", STACK2RES_PATH, {{"o/index.json", "fork"}}, "",
       {"--rsrc", "o/index.json", "s.stak", "o"}, 1,
       "o/index.json: cannot write: is one of the files being read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch s;
    s.put("s.stak", "stack");
    s.put("s.rsrc", "fork");
    for (const file& f : c.files) s.put(f.name, f.what);
    // Taken after the inputs are put, so it includes them and the empty or filled folder o.
    const std::vector<std::string> before = everything(s.t.path());
    hctest::runresult r = runwith(c.setup, c.program, c.args, s.t.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // Every input as it was; refused, nothing else made either.
    for (const auto& [name, bytes] : s.made) EXPECT_EQ(hctest::readall(s.t.file(name)), bytes) << name;
    // With status 1 the folder may have gained other files by the time the clash is met, so only
    // the inputs are compared then.
    if (c.status == 2) {
      EXPECT_EQ(everything(s.t.path()), before);
    }
  }
}

// Going over the limit raises SIGXFSZ, whose default action ends the process. Status 1 together
// with the system's text for EFBIG therefore requires that the program outlive the signal and
// report the failed write itself.
TEST(Programs, FileSizeLimitIsAFailedWrite) {
  struct {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string setup;
  } cases[] = {
      {"blocksplit", BLOCKSPLIT_PATH, {"s.stak"}, ""},
      {"woba2rbit", WOBA2RBIT_PATH, {"b", "b.rbit"}, ""},
      {"woba2pbm", WOBA2PBM_PATH, {"b", "b.pbm"}, ""},
      {"woba2png", WOBA2PNG_PATH, {"b", "b.png"}, ""},
      {"stack2png", STACK2PNG_PATH, {"s.stak", "o"}, ""},
      {"stack2json", STACK2JSON_PATH, {"s.stak", "s.json"}, ""},
      {"stack2json to standard output", STACK2JSON_PATH, {"s.stak"}, "exec >s.json;"},
      {"stack2text", STACK2TEXT_PATH, {"s.stak", "s.txt"}, ""},
      {"stack2html", STACK2HTML_PATH, {"s.stak", "o"}, ""},
      {"stack2res", STACK2RES_PATH, {"s.stak", "o"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch s;
    s.put("s.stak", "stack");
    s.put("s.rsrc", "fork");
    s.put("b", "bitmap");
    // The limit is set in the child shell, so it does not touch the inputs, which the test has
    // already written.
    hctest::runresult r = runwith(c.setup + " ulimit -f 1;", c.program, c.args, s.t.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    for (const std::string& name : everything(s.t.path())) {
      // For "o/x" this gives "x". Without a slash rfind returns npos, and npos + 1 wraps to 0, so
      // the whole name is kept.
      const std::string leaf = name.substr(name.rfind('/') + 1);
      // rfind with position 0 can match only at the start, so a result of 0 means the name begins
      // with .hc.
      EXPECT_NE(leaf.rfind(".hc", 0), 0u) << "temporary left behind: " << name;
    }
  }
}

TEST(Programs, RsrcThatGivesNothingIsSaid) {
  const char* const programs[] = {STACK2PNG_PATH, STACK2HTML_PATH, STACK2JSON_PATH,
                                  STACK2TEXT_PATH, STACK2RES_PATH};
  for (const std::string program : programs) {
    // The bare program name, without its directory, is what the diagnostics begin with.
    const std::string name = program.substr(program.rfind('/') + 1);
    SCOPED_TRACE(name);
    scratch s;
    s.put("s.stak", "stack");
    s.put("plain.txt", "no fork in here, only text\n");
    // Missing: the command line cannot be run; nothing is made.
    hctest::runresult r = hctest::run(program, {"--rsrc", "none.rsrc", "s.stak", "out"}, s.t.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, name + ": --rsrc none.rsrc: No such file or directory\n");
    // The same argument serves every program: out would be a folder for stack2png and a file for
    // stack2json, and neither may appear.
    EXPECT_FALSE(hctest::exists(s.t.file("out")));
    // No fork in it: a problem, as for damaged input; the rest still done.
    r = hctest::run(program, {"--rsrc", "plain.txt", "s.stak", "out"}, s.t.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("plain.txt: warning: holds no resource fork"), std::string::npos) << r.err;
  }
}

// A damaged wrapper (a MacBinary cut short in its resource fork) is a
// warning that names the file once, as every diagnostic does, and the
// stack inside is still read.
TEST(Programs, WrapperWarningsNameTheFileOnce) {
  // stack2talk and stackrun take part only in builds that define their paths, and they are given
  // no output argument.
  struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {STACK2PNG_PATH, {"w.bin", "o"}},   {STACK2HTML_PATH, {"w.bin", "o"}},
      {STACK2JSON_PATH, {"w.bin", "o/s.json"}}, {STACK2TEXT_PATH, {"w.bin", "o/s.txt"}},
      {STACK2RES_PATH, {"w.bin", "o"}},
#ifdef STACK2TALK_PATH
      {STACK2TALK_PATH, {"w.bin"}},
#endif
#ifdef STACKRUN_PATH
      {STACKRUN_PATH, {"w.bin"}},
#endif
  };
  for (const auto& c : cases) {
    const std::string program(c.program);
    const std::string name = program.substr(program.rfind('/') + 1);
    SCOPED_TRACE(name);
    scratch s;
    const std::string wrapped = wrapfix::macbinary("s.stak", s.stack, s.fork, 2);
    // In MacBinary the resource fork follows the data fork, and each is padded to a multiple of
    // 128 bytes. At most 127 of the 300 bytes removed can be padding, so the cut reaches into the
    // fork itself.
    s.put("w.bin", wrapped.substr(0, wrapped.size() - 300));
    const hctest::runresult r = hctest::run(program, c.args, s.t.path());
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string want = name + ": w.bin: warning: ";
    std::size_t warnings = 0;
    for (std::size_t at = 0; at < r.err.size();) {
      // The min lets a last line without a newline be read too: for "a\nb" the ends are 1 and 3,
      // and at then becomes 4, which stops the loop.
      const std::size_t end = std::min(r.err.find('\n', at), r.err.size());
      const std::string line = r.err.substr(at, end - at);
      at = end + 1;
      if (line.find("warning") == std::string::npos) continue;
      ++warnings;
      EXPECT_EQ(line.rfind(want, 0), 0u) << line;
      // The search starts after the expected prefix, so it finds only a second mention of the
      // file.
      EXPECT_EQ(line.find("w.bin", want.size()), std::string::npos) << line;
    }
    // Without this, a run that printed no warning at all would pass the checks in the loop.
    EXPECT_GE(warnings, 1u) << r.err;
  }
}

}  // namespace programstest
