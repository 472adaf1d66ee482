// stack2json and stack2text over a folder of stacks: each stack's output as
// its own run gives it, in a stable order for any number of threads, JSON
// Lines and summaries that match their schemas, the worst status, and the
// progress line on a terminal only.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "stack/tests/fixture.h"
#include "testing/contentbuilder.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace collecttest {

// Runs stack2json and stack2text as child processes over generated stacks and compares their exit
// status, standard output and standard error with what the stacks were built to give. Most tests
// build a fresh folder, so no test depends on another, but the expected counts, names and order
// all follow from what that folder's constructor writes: six stacks, one of them damaged, so a run
// over the whole folder ends with status 1. Output is split into lines and parsed as JSON where
// its content matters, and compared byte for byte where only sameness does. The progress test
// needs standard error to be a terminal, so it starts the program through onterminal instead of
// hctest::run.
const std::string json = STACK2JSON_PATH;
const std::string text = STACK2TEXT_PATH;

// 2.x and 1.x, bare and wrapped, one damaged, one private, one with an
// external in its fork, and a PC Exchange folder whose stack's fork is
// found through FINDER.DAT.
struct folder {
  // The stacks lie in a subfolder of dir, so tests can put output files and further folders beside
  // root without a walk of root meeting them.
  hctest::tempdir dir;
  std::string root;
  folder() {
    root = dir.file("stacks");
    ::mkdir(root.c_str(), 0777);
    // mkdir makes one level at a time, so /pcx has to come before /pcx/RESOURCE.FRK.
    for (const char* d : {"/old", "/pcx", "/pcx/RESOURCE.FRK"}) ::mkdir((root + d).c_str(), 0777);
    const std::string v2 = hcfix::buildcontent(stacktest::sampleplan(10));
    const std::string v1 = hcfix::buildcontent(stacktest::sampleplan(8));
    // One fork serves two stacks: as Home.rsrc beside Home.stak, and under its short name in
    // RESOURCE.FRK. That is why the Summary test expects "XCMD Flash" from both.
    const std::string xcmd = wrapfix::fork({{"XCMD", 300, "Flash", "code"}});
    hctest::writeall(root + "/Home.stak", v2);
    hctest::writeall(root + "/Home.rsrc", xcmd);
    std::string damaged = v2;
    // 0x70 is 112, the offset in the message "STAK #-1 at 112: checksum". Flipping one bit gives a
    // wrong value whatever the right one was.
    damaged[0x70] ^= 1;  // the header checksum
    hctest::writeall(root + "/damaged.stak", damaged);
    hcfix::contentplan p = stacktest::sampleplan(10);
    p.flags |= 0x2000;  // private access
    hctest::writeall(root + "/private.stak", hcfix::buildcontent(p));
    hctest::writeall(root + "/old/bare", v1);
    // The summary goes by the file's name, wrapped.bin, and not by the name "wrapped" given to the
    // wrapper.
    hctest::writeall(root + "/old/wrapped.bin", wrapfix::macbinary("wrapped", v1, "", 2));
    // The entry pairs the long name with the short one. The stack below is stored under the long
    // name and its fork under the short one, so the two files share no name.
    hctest::writeall(root + "/pcx/FINDER.DAT",
                     wrapfix::finderdat({{"Hypermaus 4.5", "STAK", "WILD", "HYPERM~1.5"}}));
    hctest::writeall(root + "/pcx/Hypermaus 4.5", v2);
    hctest::writeall(root + "/pcx/RESOURCE.FRK/HYPERM~1.5", xcmd);
    // A walk of the folder passes this file over without a word in the output;
    // LinesMatchTheirSchemas names it directly and then expects it to be reported.
    hctest::writeall(root + "/notes.txt", "no stack here, but long enough to be looked at");
  }
};

// Splits at newlines. The newline that ends the text adds no empty last element, so "a\nb\n" gives
// two lines and an empty text gives none, which lets the tests use the size as a count of records.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Collect, EveryStackAsItsOwnRunGivesIt) {
  folder f;
  hctest::runresult all = hctest::run(json, {f.root}, f.dir.path());
  EXPECT_EQ(all.status, 1) << all.err;  // the damaged one
  EXPECT_NE(all.err.find("damaged.stak: STAK #-1 at 112: checksum"), std::string::npos) << all.err;
  const std::vector<std::string> docs = lines(all.out);
  std::vector<std::string> files;
  for (const std::string& l : docs) {
    const auto d = nlohmann::ordered_json::parse(l);
    const std::string file = d["file"];
    // The temporary folder's name changes from run to run, so only the part after root is kept:
    // root + "/old/bare" becomes "/old/bare".
    files.push_back(file.substr(f.root.size()));
    // The single run gets the very path the folder run printed, so the "file" members can be equal
    // too.
    hctest::runresult one = hctest::run(json, {file}, f.dir.path());
    SCOPED_TRACE(file);
    // Comparing parsed values ignores layout, but ordered_json keeps members in sequence, so a
    // changed order of keys fails as well.
    EXPECT_EQ(d, nlohmann::ordered_json::parse(one.out));
  }
  // Names sort by byte value, capitals before small letters, and a folder's contents stand where
  // its name sorts: "/pcx/..." comes before "/private.stak" because c is less than r.
  EXPECT_EQ(files, (std::vector<std::string>{"/Home.stak", "/damaged.stak", "/old/bare",
                                             "/old/wrapped.bin", "/pcx/Hypermaus 4.5",
                                             "/private.stak"}));
  // The PC Exchange stack's fork came through FINDER.DAT.
  const auto pcx = nlohmann::ordered_json::parse(docs[4]);
  // docs[4] is "/pcx/Hypermaus 4.5", the fifth in the order checked above.
  EXPECT_EQ(pcx["source"]["resource_fork"]["file"], f.root + "/pcx/RESOURCE.FRK/HYPERM~1.5");
  EXPECT_EQ(pcx["dependencies"]["external_commands"][0]["name"], "Flash");

  // stack2text: the one-stack runs one after the other.
  std::string each;
  // The names in files were cut at root, so root goes in front again. Plain joining means that
  // stack2text may put nothing of its own between two stacks.
  for (const std::string& file : files) each += hctest::run(text, {f.root + file}, f.dir.path()).out;
  hctest::runresult texts = hctest::run(text, {f.root}, f.dir.path());
  EXPECT_EQ(texts.status, 1);
  EXPECT_EQ(texts.out, each);
}

TEST(Collect, SameBytesForAnyNumberOfThreads) {
  folder f;
  for (const auto& [program, extra] :
       {std::pair{json, ""}, std::pair{text, ""}, std::pair{json, "--summary"},
        std::pair{json, "--summary=csv"}}) {
    SCOPED_TRACE(program + " " + extra);
    std::vector<std::string> args = {f.root};
    // extra is a C string, so this tests its first character. Without the test, the cases with no
    // option would pass an empty argument to the program.
    if (*extra) args.insert(args.begin(), extra);
    std::vector<std::string> outs, errs;
    // One thread is the baseline, eight are more than the six stacks, and three are fewer, so some
    // thread has to take more than one stack.
    for (const char* j : {"-j1", "-j8", "-j3"}) {
      std::vector<std::string> a = args;
      a.insert(a.begin(), j);
      hctest::runresult r = hctest::run(program, a, f.dir.path());
      EXPECT_EQ(r.status, 1);
      outs.push_back(r.out);
      errs.push_back(r.err);
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(outs[0], outs[2]);
    EXPECT_EQ(errs[0], errs[1]);
    // Three empty outputs would also be equal, so this makes sure that there was something to
    // compare.
    EXPECT_FALSE(outs[0].empty());
  }
}

TEST(Collect, LinesMatchTheirSchemas) {
  if (!hctest::haveprogram("python3")) GTEST_SKIP() << "python3 is not installed";
  folder f;
  // A file that is no stack, named: its summary says it could not be read.
  const std::string notstack = f.root + "/notes.txt";
  for (const auto& [option, schema] :
       {std::pair{"-o", "hcstack.schema.json"}, std::pair{"--summary", "hcsummary.schema.json"}}) {
    SCOPED_TRACE(option);
    const std::string out = f.dir.file("all.jsonl");
    std::vector<std::string> args = {f.root, notstack};
    // The option only picks the case; both forms write to out through -o, which is why standard
    // output must stay empty.
    if (std::string(option) == "-o")
      args.insert(args.begin(), {"-o", out});
    else
      args.insert(args.begin(), {"--summary", "-o", out});
    hctest::runresult r = hctest::run(json, args, f.dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    // The validator takes the schema first and then one file for each JSON line.
    std::vector<std::string> v = {std::string(HC_SOURCE_DIR "/stack/") + schema};
    int k = 0;
    for (const std::string& l : lines(hctest::readall(out))) {
      // Files are named from line0.json upward, and after the loop k is the number of lines, which
      // is checked below.
      v.push_back(f.dir.file("line" + std::to_string(k++) + ".json"));
      hctest::writeall(v.back(), l);
    }
    // The file that is no stack has no document, and a summary saying so.
    EXPECT_EQ(k, std::string(option) == "-o" ? 6 : 7);
    hctest::runresult check = hctest::run(HC_SOURCE_DIR "/stack/tests/validate.py", v, f.dir.path());
    // Status 77 is taken to mean that the check cannot be made here. The skip leaves the whole
    // test, so a remaining option is not tried either.
    if (check.status == 77) GTEST_SKIP() << check.err;
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
}

TEST(Collect, Summary) {
  folder f;
  hctest::runresult r = hctest::run(json, {"--summary", f.root}, f.dir.path());
  // Keyed by the bare file name, so old/bare is found as "bare". Two stacks of one name would fall
  // together, and the size check below would then fail.
  std::map<std::string, nlohmann::ordered_json> by;
  for (const std::string& l : lines(r.out)) {
    auto j = nlohmann::ordered_json::parse(l);
    by[j["name"]] = j;
  }
  ASSERT_EQ(by.size(), 6u);
  EXPECT_EQ(by["Home.stak"]["externals"], nlohmann::ordered_json::array({"XCMD Flash"}));
  EXPECT_EQ(by["Home.stak"]["card_count"], 3);
  EXPECT_EQ(by["Home.stak"]["card_width"], 640);
  EXPECT_EQ(by["damaged.stak"]["checksum_ok"], false);
  EXPECT_EQ(by["damaged.stak"]["problems"], 1);
  EXPECT_EQ(by["private.stak"]["private_access"], true);
  EXPECT_EQ(by["bare"]["format_name"], "1.x");
  EXPECT_EQ(by["wrapped.bin"]["wrapper"], "MacBinary II");
  EXPECT_EQ(by["Hypermaus 4.5"]["externals"], nlohmann::ordered_json::array({"XCMD Flash"}));
  EXPECT_EQ(by["Home.stak"]["missing_icons"], nlohmann::ordered_json::array({1000}));

  hctest::runresult csv = hctest::run(json, {"--summary=csv", f.root}, f.dir.path());
  const std::vector<std::string> rows = lines(csv.out);
  // A header line and one row for each of the six stacks.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].rfind("file,name,readable,error,format,", 0), 0u) << rows[0];
  // Row 0 is the header, so row 5 is the fifth stack. The empty field between "true" and "10" is
  // the error column.
  EXPECT_NE(rows[5].find("Hypermaus 4.5,true,,10,2.x,"), std::string::npos) << rows[5];
}

// The externals a stack's scripts call: one its fork holds (named in
// another case), one a --resources fork holds, one no fork holds, and calls
// that the stack's own handlers take, which are no externals.
TEST(Collect, CalledExternals) {
  hctest::tempdir d;
  hcfix::contentplan p = stacktest::sampleplan(10);
  // ZAP, extra and Gone have no handler in this script, while helper and twice do, so only the
  // first three may be listed. Handler lines end in a carriage return.
  p.script = "on openStack\r  ZAP 3\r  put extra(1) into x\r  Gone \"a\"\r  helper\r"
             "  get twice(2)\rend openStack\ron helper\rend helper\r"
             "function twice n\r  return n * 2\rend twice";
  hctest::writeall(d.file("s.stak"), hcfix::buildcontent(p));
  hctest::writeall(d.file("s.rsrc"), wrapfix::fork({{"XCMD", 300, "Zap", "code"}}));
  // No stack shares this file's name, so its function is found only when --resources names it.
  hctest::writeall(d.file("more.rsrc"), wrapfix::fork({{"XFCN", 301, "Extra", "code"}}));
  // The order ignores case: extra, Gone, ZAP, where byte order would put extra last. Each name is
  // spelled as the script has it, even where the fork says Zap.
  const auto want = nlohmann::ordered_json::parse(
      R"([{"name":"extra","kind":"function","present":true},)"
      R"({"name":"Gone","kind":"command","present":false},)"
      R"({"name":"ZAP","kind":"command","present":true}])");
  hctest::runresult r =
      hctest::run(json, {"--summary", "--resources", "more.rsrc", "s.stak"}, d.path());
  // A missing external is reported but does not change the exit status.
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["called_externals"], want);
  EXPECT_EQ(j["missing_externals"], nlohmann::ordered_json::array({"Gone"}));
  // Lists what the stack's own fork holds, in the fork's spelling; Extra from the --resources fork
  // is left out.
  EXPECT_EQ(j["externals"], nlohmann::ordered_json::array({"XCMD Zap"}));
  // Without the --resources fork the function is missing too.
  r = hctest::run(json, {"--summary", "s.stak"}, d.path());
  EXPECT_EQ(nlohmann::ordered_json::parse(r.out)["missing_externals"],
            nlohmann::ordered_json::array({"extra", "Gone"}));
  r = hctest::run(json, {"--summary=csv", "s.stak"}, d.path());
  // The last two columns: the calls, with () marking a function, and then the names of the missing
  // ones. This run has no --resources, so extra is missing.
  EXPECT_NE(r.out.find(",extra() (missing); Gone (missing); ZAP (present),extra; Gone\n"),
            std::string::npos)
      << r.out;
}

TEST(Collect, ScriptsThatCopyThemselves) {
  hctest::tempdir d;
  // Only setting the script of a stack counts, not reading one or setting a button's. The first
  // case varies capitals, spacing and line breaks, so the phrase has to be recognised in spite of
  // them.
  const struct {
    const char* name;
    std::string script;
    bool copies;
  } cases[] = {
      {"copies", "on closeStack\r  put the script of this stack into s\r"
                 "  SET  the script\rof stack \"Home\" to s\rend closeStack", true},
      {"of me", "on openStack\r  set the script of stack x to the script of me\rend openStack",
       true},
      {"reads only", "on openStack\r  put the script of this stack into s\rend openStack", false},
      {"sets another's", "on openStack\r  set the script of btn 1 to empty\rend openStack", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hcfix::contentplan p = stacktest::sampleplan(10);
    // Placed in a part and not in the stack's own script, so the search has to reach the scripts
    // of parts.
    p.backgrounds[0].parts[2].script = c.script;  // a button's script
    const std::string path = d.file(std::string(c.name) + ".stak");
    hctest::writeall(path, hcfix::buildcontent(p));
    hctest::runresult r = hctest::run(json, {"--summary", path}, d.path());
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out)["copies_script"], c.copies) << r.out;
  }
}

TEST(Collect, CommandLines) {
  folder f;
  const std::string home = f.root + "/Home.stak";
  const std::string out = f.dir.file("out.txt");
  // STACK OUT: OUT not there, or no stack: written.
  hctest::runresult r = hctest::run(text, {home, out}, f.dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(hctest::readall(out).rfind("stack \"" + home + "\"", 0), 0u);
  // STACK FOLDER: a folder holding stacks is an input.
  r = hctest::run(text, {home, f.root + "/old"}, f.dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The joint run must give as many lines as the two separate runs together, which shows that the
  // folder was read and not taken as the output.
  EXPECT_EQ(lines(r.out).size(), lines(hctest::run(text, {home}, f.dir.path()).out).size() +
                                     lines(hctest::run(text, {f.root + "/old"}, f.dir.path()).out).size());
  // A folder with no stack.
  const std::string empty = f.dir.file("empty");
  ::mkdir(empty.c_str(), 0777);
  r = hctest::run(json, {"-o", "-", empty}, f.dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "stack2json: " + empty + ": no stack found\n");
  // What a walk skips is said.
  EXPECT_EQ(::symlink(f.root.c_str(), (f.root + "/old/back").c_str()), 0);
  // The link leads back to a folder above itself, so following it would never end. It is only
  // noted: the status stays 0, and the two stacks in /old are still listed.
  r = hctest::run(json, {"--summary", f.root + "/old"}, f.dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "stack2json: " + f.root + "/old/back: a symbolic link to a folder; not followed\n");
  EXPECT_EQ(lines(r.out).size(), 2u);
}

// Runs program with standard error on a pseudo-terminal; gives what the
// terminal showed.
std::string onterminal(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, int& status) {
  int master = -1;
  // The child gets the pseudo-terminal as its standard input, output and error; the parent reads
  // what is shown there from master.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // Standard output goes to /dev/null so that the JSON does not mix with the progress text;
    // standard error stays on the terminal.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    // _exit ends the child without running exit handlers or flushing buffers copied from the test
    // process.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // execv wants pointers to non-const char but does not change the strings. They belong to
    // program and args, which outlive the call, and the list has to end in a null pointer.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::string shown;
  char buf[4096];
  // Read to the end before waiting: a child that filled the terminal's buffer would block, and
  // waitpid would then never return.
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program is gone
    shown.append(buf, std::size_t(n));
  }
  ::close(master);
  int w = 0;
  ::waitpid(pid, &w, 0);
  // -1 stands for an end by signal and cannot be mistaken for an exit status, which is 0 to 255.
  status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return shown;
}

TEST(Collect, ProgressOnATerminalOnly) {
  folder f;
  int status = -1;
  const std::string shown = onterminal(json, {"-j", "2", f.root}, f.dir.path(), status);
  EXPECT_EQ(status, 1);
  // The carriage return goes back to the start of the line, and \033[K erases what a longer
  // earlier text left behind. private.stak is the last stack in the output order.
  EXPECT_NE(shown.find("\r6/6 stacks, 2 problems: " + f.root + "/private.stak\033[K"),
            std::string::npos) << shown;
  // Six stacks of three cards each make the 18.
  EXPECT_NE(shown.find("stack2json: 6 stacks, 18 cards, 2 problems, 0 files written"),
            std::string::npos) << shown;
  hctest::runresult piped = hctest::run(json, {"-j", "2", f.root}, f.dir.path());
  // With standard error not a terminal, the redrawn line, the closing totals and the n/6 counter
  // must all be absent.
  EXPECT_EQ(piped.err.find('\r'), std::string::npos);
  EXPECT_EQ(piped.err.find("6 stacks"), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find("/6"), std::string::npos) << piped.err;
}

}  // namespace collecttest
