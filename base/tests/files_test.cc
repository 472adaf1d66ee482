// Outputs that appear whole or not at all, the rule for what stands at an
// output's name, appends that roll back, whole reads within a cap, and the
// temporary files a signal removes.
#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/diag.h"
#include "base/inputs.h"
#include "base/io.h"
#include "base/tempfiles.h"
#include "testing/testhelp.h"

namespace {

// Asks about the name itself, not what it leads to: lstat does not follow a link, so a dangling
// one counts and a missing name gives false.
bool islink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs body in a child process and gives its wait status; for what changes
// the whole process (a file size limit, a signal).
template <typename F>
int inchild(F body) {
  // The child ignores SIGXFSZ so that a write past the size limit fails with EFBIG instead of
  // killing it. Its exit status is what body returns, and _exit skips the test framework's own
  // exit work. Locals of body are destroyed before that, so a writer declared there has cleaned up
  // by the time the parent looks.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Each row puts something at out, writes "new" there and looks at what is left. A link the user
// named is written through, so the target changes and the link stays; a link met in a folder is
// itself replaced and its target keeps "old". A named link that leads nowhere is replaced by a
// plain file.
TEST(Replacefile, WhatStandsAtTheName) {
  struct testcase {
    const char* name;
    base::outputkind kind;
    const char* before;  // "", "file", "link", "dangling", "dir", "fifo", "null" (a link)
    int want;
    // Null skips the read: a directory has no content, and opening a FIFO with no writer would
    // wait forever.
    const char* atname;   // content read through the name afterwards
    bool linkkept;
    const char* target;   // content of the link's target afterwards
  };
  const testcase cases[] = {
      {"new name", base::outputkind::named, "", 0, "new", false, nullptr},
      {"file replaced", base::outputkind::named, "file", 0, "new", false, nullptr},
      {"named link: target replaced", base::outputkind::named, "link", 0, "new", true, "new"},
      {"folder link: link replaced", base::outputkind::infolder, "link", 0, "new", false, "old"},
      {"dangling link", base::outputkind::named, "dangling", 0, "new", false, nullptr},
      {"directory", base::outputkind::infolder, "dir", EISDIR, nullptr, false, nullptr},
      {"FIFO in a folder", base::outputkind::infolder, "fifo", base::notregular, nullptr, false,
       nullptr},
      {"link to a device in a folder", base::outputkind::infolder, "null", 0, "new", false,
       nullptr},
      {"device named", base::outputkind::named, "null", 0, nullptr, true, nullptr},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    const std::string path = dir.file("out");
    const std::string target = dir.file("target");
    const std::string before = c.before;
    if (before == "file") hctest::writeall(path, "old");
    if (before == "link") hctest::writeall(target, "old");
    if (before == "link" || before == "dangling") {
      ASSERT_EQ(::symlink("target", path.c_str()), 0);
    } else if (before == "dir") {
      ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
    } else if (before == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    } else if (before == "null") {
      ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
    }
    EXPECT_EQ(base::replacewith(path, c.kind, "new"), c.want) << base::errortext(c.want);
    if (c.atname != nullptr) {
      EXPECT_EQ(hctest::readall(path), c.atname);
    }
    EXPECT_EQ(islink(path), c.linkkept);
    if (c.target != nullptr) {
      EXPECT_EQ(hctest::readall(target), c.target);
    }
    // No temporary file is ever left.
    for (const std::string& name : hctest::listdir(dir.path())) {
      EXPECT_TRUE(name == "out" || name == "target") << name;
    }
    // The path must also be gone from the signal handler's table; a slot left behind would let the
    // handler unlink that path later and use up one of the 64.
    EXPECT_EQ(base::tempfiles::inflight(), 0u);
  }
}

TEST(Replacefile, FolderNamesStayInTheFolder) {
  hctest::tempdir dir;
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  // An empty name, the folder itself, its parent, and names with a slash would lead to something
  // other than an entry directly in out, so each gives EINVAL.
  for (const char* name : {"", ".", "..", "../up", "a/b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(base::writeinfolder(dir.file("out"), name, "x"), EINVAL);
  }
  EXPECT_EQ(base::writeinfolder(dir.file("out"), "BMAP #1", "x"), 0);
  EXPECT_EQ(hctest::listdir(dir.file("out")), std::vector<std::string>{"BMAP #1"});
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"out"});
}

TEST(Makefolder, FollowsOnlyWhatTheUserNamed) {
  struct testcase {
    const char* name;
    const char* path;
    base::outputkind kind;
    int want;
  };
  // A link to a folder is accepted only where the user gave the name; the same link under a
  // made-up name gives base::islink. Missing parents are created along the way, and a trailing
  // slash is allowed.
  const testcase cases[] = {
      {"new, with parents", "new/a/b/", base::outputkind::infolder, 0},
      {"there already", "dir", base::outputkind::infolder, 0},
      {"named link to a folder", "link", base::outputkind::named, 0},
      {"made-up link to a folder", "link", base::outputkind::infolder, base::islink},
      {"a file", "file", base::outputkind::named, ENOTDIR},
      {"below a file", "file/sub", base::outputkind::named, ENOTDIR},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("dir", dir.file("link").c_str()), 0);
    hctest::writeall(dir.file("file"), "x");
    EXPECT_EQ(base::makefolder(dir.file(c.path), c.kind), c.want) << base::errortext(c.want);
    struct stat st;
    if (c.want == 0) {
      EXPECT_EQ(::stat(dir.file(c.path).c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
  }
}

// A file that is replaced keeps its permissions (through a link the user
// named too); a new file, or a link replaced in a folder, has the umask's.
TEST(Replacefile, ReplacedFileKeepsItsPermissions) {
  struct testcase {
    const char* name;
    base::outputkind kind;
    bool link;  // out is a link to target, which holds the old file
    mode_t want;
  };
  const testcase cases[] = {
      {"file", base::outputkind::named, false, 0600},
      {"file in a folder", base::outputkind::infolder, false, 0600},
      {"named link", base::outputkind::named, true, 0600},
      {"link in a folder", base::outputkind::infolder, true, 0644},
  };
  // New files take their mode from the umask, so it is fixed for the test: 0666 without 022 is
  // 0644, the value wanted where the link is replaced. The umask belongs to the whole process and
  // is put back at the end.
  const mode_t mask = ::umask(022);
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    const std::string old = c.link ? dir.file("target") : dir.file("out");
    hctest::writeall(old, "old");
    ASSERT_EQ(::chmod(old.c_str(), 0600), 0);
    if (c.link) {
      ASSERT_EQ(::symlink("target", dir.file("out").c_str()), 0);
    }
    ASSERT_EQ(base::replacewith(dir.file("out"), c.kind, "new"), 0);
    struct stat st;
    ASSERT_EQ(::lstat(dir.file("out").c_str(), &st), 0);
    if (S_ISLNK(st.st_mode)) {
      ASSERT_EQ(::stat(dir.file("out").c_str(), &st), 0);
    }
    EXPECT_EQ(st.st_mode & 0777, c.want);
    EXPECT_EQ(hctest::readall(dir.file("out")), "new");
  }
  ::umask(mask);
}

// /dev/stdout and its kin name a descriptor: the file behind it is written
// as it was opened (here appending, as `>>` opens it), never replaced.
TEST(Replacefile, DescriptorNamesWriteIntoTheirFile) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(prefix);
    hctest::tempdir dir;
    const std::string path = dir.file("out");
    hctest::writeall(path, "x");
    // O_APPEND belongs to this open descriptor, so both writes through it land at the end: x, then
    // new, then er gives xnewer. Replacing the file would have left only er, and truncating it
    // would have lost the x.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(base::replacewith(prefix + std::to_string(fd), base::outputkind::named, "new"), 0);
    EXPECT_EQ(base::replacewith(prefix + std::to_string(fd), base::outputkind::named, "er"), 0);
    ::close(fd);
    EXPECT_EQ(hctest::readall(path), "xnewer");
    EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"out"});
  }
}

TEST(Replacefile, LongestLegalNameWorks) {
  hctest::tempdir dir;
  // 255 bytes is the usual limit for one name on Linux file systems, so a temporary name made by
  // lengthening the final one would already be too long. One byte more and the name itself is
  // refused.
  const std::string path = dir.file(std::string(255, 'n'));
  EXPECT_EQ(base::replacewith(path, base::outputkind::named, "x"), 0);
  EXPECT_EQ(hctest::readall(path), "x");
  EXPECT_EQ(base::replacewith(dir.file(std::string(256, 'n')), base::outputkind::named, "x"),
            ENAMETOOLONG);
}

TEST(Replacefile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  hctest::tempdir dir;
  const std::string path = dir.file("out");
  hctest::writeall(path, "old");
  // The limit lets at most 100 of the 1000 bytes through, so write fails with EFBIG; after that
  // commit must refuse with EBADF rather than put a part of the file in place. The numbers
  // returned tell which step went wrong, and the limit dies with the child.
  int status = inchild([&] {
    rlimit small{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &small);
    base::replacefile f;
    if (f.open(path, base::outputkind::infolder) != 0) return 2;
    const std::string big(1000, 'x');
    if (f.write(big.data(), big.size()) != EFBIG) return 3;
    return f.commit() == EBADF ? 0 : 4;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(hctest::readall(path), "old");
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"out"});
}

TEST(Replacefile, DroppedUncommittedRemovesItsTemporary) {
  hctest::tempdir dir;
  {
    base::replacefile f;
    ASSERT_EQ(f.open(dir.file("out"), base::outputkind::named), 0);
    ASSERT_EQ(f.write("abc", 3), 0);
    // The one entry is the temporary, which also holds one slot in the table. Leaving the block
    // without commit runs the destructor, which takes both away.
    EXPECT_EQ(hctest::listdir(dir.path()).size(), 1u);
    EXPECT_EQ(base::tempfiles::inflight(), 1u);
  }
  EXPECT_TRUE(hctest::listdir(dir.path()).empty());
  EXPECT_EQ(base::tempfiles::inflight(), 0u);
}

// A file made unnamed shows in its folder only once named, takes only a
// name at which nothing stands, and leaves nothing when dropped unnamed.
TEST(Unnamedfile, NamedWholeOnlyWhereNothingStands) {
  hctest::tempdir dir;
  base::unnamedfile f;
  // Not every file system can make a file without a name; only that error skips the test, and
  // another one fails at the next line.
  if (f.make(dir.path()) == EOPNOTSUPP) GTEST_SKIP() << "no unnamed files here";
  ASSERT_TRUE(f.made());
  ASSERT_EQ(f.write("abc", 3), 0);
  EXPECT_TRUE(hctest::listdir(dir.path()).empty());
  ASSERT_EQ(f.place(dir.file("new")), 0);
  EXPECT_FALSE(f.made());
  EXPECT_EQ(hctest::readall(dir.file("new")), "abc");
  EXPECT_EQ(f.place(dir.file("again")), EBADF);

  // What stands at the name stays as it was, a file or a link.
  hctest::writeall(dir.file("old"), "old");
  ASSERT_EQ(::symlink("nowhere", dir.file("link").c_str()), 0);
  // The link leads nowhere, yet its name is taken: EEXIST there shows that place does not follow
  // it. The entry new is the file placed above, which must keep abc.
  for (const char* name : {"old", "link", "new"}) {
    SCOPED_TRACE(name);
    base::unnamedfile g;
    ASSERT_EQ(g.make(dir.path()), 0);
    ASSERT_EQ(g.write("xyz", 3), 0);
    EXPECT_EQ(g.place(dir.file(name)), EEXIST);
  }
  EXPECT_EQ(hctest::readall(dir.file("old")), "old");
  EXPECT_EQ(hctest::readall(dir.file("new")), "abc");
  EXPECT_TRUE(islink(dir.file("link")));

  {
    base::unnamedfile dropped;
    ASSERT_EQ(dropped.make(dir.path()), 0);
    ASSERT_EQ(dropped.write("gone", 4), 0);
    // The move hands the file over, so just one of the two objects owns it. When the block ends
    // moved still has no name, and the listing afterwards shows no fourth entry.
    base::unnamedfile moved = std::move(dropped);
    EXPECT_FALSE(dropped.made());
    EXPECT_TRUE(moved.made());
  }
  EXPECT_EQ(hctest::listdir(dir.path()), (std::vector<std::string>{"link", "new", "old"}));
  // A folder that is not there: said at once.
  base::unnamedfile none;
  EXPECT_NE(none.make(dir.file("missing")), 0);
  EXPECT_FALSE(none.made());
}

TEST(Append, AddsRecordsAndRefusesItsOwnInput) {
  hctest::tempdir dir;
  const std::string path = dir.file("out");
  // The empty part in the middle adds nothing. The first call writes all three parts and the
  // second only the first, which gives abcd and then ab.
  const base::part parts[] = {{"ab", 2}, {"", 0}, {"cd", 2}};
  EXPECT_EQ(base::append(path.c_str(), parts, 3), 0);
  EXPECT_EQ(base::append(path.c_str(), parts, 1), 0);
  EXPECT_EQ(hctest::readall(path), "abcdab");
  // A hard link to the input is the input.
  ASSERT_EQ(::link(path.c_str(), dir.file("alias").c_str()), 0);
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  base::appendrule rule;
  // The file to avoid is known by the identity of the open descriptor, not by its path, so the
  // append through alias is refused although the name differs.
  rule.avoid = base::idof(fd);
  EXPECT_EQ(base::append(dir.file("alias").c_str(), parts, 1, rule), base::samefile);
  ::close(fd);
  EXPECT_EQ(hctest::readall(path), "abcdab");
}

// A name the user gave is followed as `>>` follows it; a name the program made
// up is not followed, and nothing but a regular file is written there (a FIFO
// is refused, not waited on).
TEST(Append, WhatStandsAtTheName) {
  struct testcase {
    const char* name;
    base::outputkind kind;
    const char* before;  // "link", "fifo"
    int want;
    const char* target;  // the link's target afterwards
  };
  const testcase cases[] = {
      {"named link followed", base::outputkind::named, "link", 0, "oldab"},
      {"made-up link refused", base::outputkind::infolder, "link", base::islink, "old"},
      {"made-up FIFO refused", base::outputkind::infolder, "fifo", base::notregular, nullptr},
  };
  const base::part p = {"ab", 2};
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    const std::string path = dir.file("out");
    if (std::string(c.before) == "link") {
      hctest::writeall(dir.file("target"), "old");
      ASSERT_EQ(::symlink("target", path.c_str()), 0);
    } else {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    }
    base::appendrule rule;
    rule.kind = c.kind;
    EXPECT_EQ(base::append(path.c_str(), &p, 1, rule), c.want) << base::errortext(c.want);
    if (c.target != nullptr) {
      EXPECT_EQ(hctest::readall(dir.file("target")), c.target);
    }
  }
}

TEST(Append, FailureCutsBackOrRemovesWhatItMade) {
  struct testcase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* after;   // nullptr: no file
  };
  const testcase cases[] = {{"existing file cut back", "0123456789", "0123456789"},
                            {"new file removed", nullptr, nullptr}};
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    const std::string path = dir.file("out");
    if (c.before != nullptr) hctest::writeall(path, c.before);
    int status = inchild([&] {
      // With ten bytes in the file and a limit of twelve, two of the hundred still fit before the
      // write fails with EFBIG. Those two must be cut off again to give back 0123456789; where
      // append made the file itself, the whole file has to go.
      rlimit small{12, 12};
      ::setrlimit(RLIMIT_FSIZE, &small);
      const std::string big(100, 'x');
      const base::part p = {big.data(), big.size()};
      return base::append(path.c_str(), &p, 1) == EFBIG ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(hctest::exists(path), c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(hctest::readall(path), c.after);
    }
  }
}

// A file registered as an input is never written over, by whatever name
// leads to it: itself, a hard link, a link the user named, a name in a
// folder; a file not registered is written as ever.
TEST(Inputs, NoWriterTouchesARegisteredFile) {
  hctest::tempdir t;
  hctest::writeall(t.file("stack"), "the stack\n");
  ASSERT_EQ(::link(t.file("stack").c_str(), t.file("hard").c_str()), 0);
  ASSERT_EQ(::symlink("stack", t.file("soft").c_str()), 0);
  ASSERT_TRUE(base::inputs::add(t.file("stack")));
  EXPECT_TRUE(base::inputs::reaches(t.file("soft")));
  EXPECT_FALSE(base::inputs::reaches(t.file("nothing")));
  const base::part one = {"x", 1};
  // The writes happen here, while the array is being filled, one after the other; the loop below
  // only compares their results, and the stack is read once after all of them.
  struct {
    const char* name;
    int error;
  } cases[] = {
      {"named", base::replacewith(t.file("stack"), base::outputkind::named, "x")},
      {"hard link", base::replacewith(t.file("hard"), base::outputkind::named, "x")},
      {"link followed", base::replacewith(t.file("soft"), base::outputkind::named, "x")},
      {"in a folder", base::writeinfolder(t.path(), "hard", "x")},
      {"appended", base::append(t.file("hard").c_str(), &one, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error, base::samefile);
  }
  EXPECT_EQ(hctest::readall(t.file("stack")), "the stack\n");
  EXPECT_EQ(base::writeinfolder(t.path(), "other", "x"), 0);
  // The list of inputs is shared by the whole process, so it is emptied before later tests run.
  // The same hard link that was refused above can then be written.
  base::inputs::clear();
  EXPECT_EQ(base::replacewith(t.file("hard"), base::outputkind::named, "x"), 0);
}

TEST(Openinput, FilesYesDirectoriesNo) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("in"), "x");
  struct testcase {
    std::string path;
    int want;
  };
  // A device such as /dev/null is accepted as an input, while a directory, which open itself would
  // let through for reading, gives EISDIR.
  const testcase cases[] = {
      {dir.file("in"), 0}, {dir.file("none"), ENOENT}, {dir.path(), EISDIR}, {"/dev/null", 0}};
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.path);
    base::ownedfd fd;
    EXPECT_EQ(base::openinput(c.path.c_str(), fd), c.want);
    EXPECT_EQ(fd.valid(), c.want == 0);
  }
}

TEST(Readwhole, FilesAndStreamsWithinTheCap) {
  hctest::tempdir dir;
  const std::string path = dir.file("in");
  hctest::writeall(path, "0123456789");
  struct testcase {
    const char* name;
    const char* path;
    std::size_t cap;
    std::string head;
    base::readfail want;
    std::size_t length;
  };
  // The cap is the first size refused: ten bytes are too many for a cap of 10 and fit one of 11.
  // /dev/zero has no end, so there only the count of bytes read can stop the reader.
  const testcase cases[] = {
      {"file", path.c_str(), 100, "", base::readfail::none, 10},
      {"file with its head read", path.c_str(), 100, "0123", base::readfail::none, 10},
      {"file at the cap", path.c_str(), 10, "", base::readfail::toolarge, 0},
      {"file under the cap", path.c_str(), 11, "", base::readfail::none, 10},
      {"endless stream", "/dev/zero", 1 << 20, "", base::readfail::toolarge, 0},
      {"empty stream", "/dev/null", 100, "", base::readfail::none, 0},
  };
  // Both forms of the reader, into an array and into a string, alike.
  for (const testcase& c : cases) {
    for (bool intostring : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (intostring ? ", into a string" : ""));
      int fd = ::open(c.path, O_RDONLY);
      ASSERT_GE(fd, 0);
      // Stands for a caller that has already read the first bytes: the descriptor is moved past
      // them and they are passed in as the head, so 0123 and the remaining 456789 make up the
      // whole again.
      if (!c.head.empty()) {
        ASSERT_EQ(::lseek(fd, off_t(c.head.size()), SEEK_SET), off_t(c.head.size()));
      }
      base::wholefile array;
      std::string text;
      base::readoutcome r = intostring ? base::readwhole(fd, c.cap, text, c.head)
                                       : base::readwhole(fd, c.cap, array, c.head);
      ::close(fd);
      const std::string got = intostring ? text : std::string(array.bytes.get(), array.length);
      EXPECT_EQ(r.fail, c.want);
      // Refused rows want length 0: what was read before the cap was reached is not handed back in
      // either form.
      EXPECT_EQ(got.size(), c.length);
      if (r.ok() && std::string(c.path) == path) {
        EXPECT_EQ(got, "0123456789");
      }
    }
  }
}

TEST(Readwhole, WhatWentWrongInWords) {
  struct testcase {
    const char* name;
    base::readoutcome r;
    std::size_t cap;
    base::problemkind kind;
    std::string want;
  };
  // The outcomes are built by hand, since a read error or a lack of memory is hard to bring about.
  // A wanted of 0 means the size was not known, and the message then gives only the cap.
  const auto outcome = [](base::readfail f, int error, std::size_t wanted, std::size_t got) {
    base::readoutcome r;
    r.fail = f;
    r.error = error;
    r.wanted = wanted;
    r.got = got;
    return r;
  };
  const std::size_t gib2 = std::size_t(1) << 31;
  const testcase cases[] = {
      {"ok", {}, 100, base::problemkind::none, ""},
      {"read error", outcome(base::readfail::error, EIO, 0, 0), 100, base::problemkind::readerror,
       "Input/output error"},
      {"size known", outcome(base::readfail::toolarge, 0, 3000000000u, 0), gib2,
       base::problemkind::toolarge, "too large: 3000000000 bytes (inputs of 2 GiB or more are refused)"},
      {"a stream", outcome(base::readfail::toolarge, 0, 0, 0), 100, base::problemkind::toolarge,
       "too large (inputs of 100 bytes or more are refused)"},
      {"no memory", outcome(base::readfail::nomemory, 0, 1, 0), 100, base::problemkind::toolarge,
       "not enough memory to hold 1 byte"},
      {"shrank", outcome(base::readfail::shrank, 0, 10, 4), 100, base::problemkind::cutshort,
       "file shrank while being read (10 bytes expected, 4 bytes read)"},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    const base::problem p = base::readproblem(c.r, c.cap);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(base::problemtext(p), c.want);
  }
}

TEST(Readwhole, PipeThatGrowsPastTheFirstStep) {
  // 300000 bytes are more than a pipe usually holds, so the writer has to run beside the reader;
  // writing it all first in one process would block.
  const std::string data(300000, 'q');
  // Both forms: growing keeps what was read before.
  for (bool intostring : {false, true}) {
    SCOPED_TRACE(intostring ? "into a string" : "into an array");
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(p[0]);
      base::writeall(p[1], data.data(), data.size());
      ::_exit(0);
    }
    ::close(p[1]);
    // The parent's write end is closed by now. While it stayed open, the reader would never see
    // the end of the pipe, even after the child had gone.
    base::wholefile array;
    std::string text;
    base::readoutcome r = intostring ? base::readwhole(p[0], 1 << 20, text, "hd")
                                     : base::readwhole(p[0], 1 << 20, array, "hd");
    ::close(p[0]);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(intostring ? text : std::string(array.bytes.get(), array.length), "hd" + data);
  }
}

// A program killed while it writes leaves no temporary behind and dies of
// the signal; one started with the signal ignored keeps ignoring it.
TEST(Tempfiles, SignalsRemoveWhatIsInFlight) {
  struct testcase {
    int sig;
    bool ignored;
  };
  const testcase cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const testcase& c : cases) {
    SCOPED_TRACE(std::to_string(c.sig) + (c.ignored ? " ignored" : ""));
    hctest::tempdir dir;
    const std::string path = dir.file("out");
    int status = inchild([&] {
      // Ignored before the file is opened, since the first registration installs the handlers and
      // leaves an ignored signal alone. Where an earlier test has installed them, the child
      // inherits them and this call takes the handler's place.
      if (c.ignored) ::signal(c.sig, SIG_IGN);
      base::replacefile f;
      if (f.open(path, base::outputkind::infolder) != 0) return 2;
      if (f.write("partial", 7) != 0) return 3;
      ::raise(c.sig);
      // Reached only when the signal is ignored; otherwise raise runs the handler, which unlinks
      // the temporary and ends the child by the same signal.
      return 0;
    });
    if (c.ignored) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.sig);
    }
    EXPECT_TRUE(hctest::listdir(dir.path()).empty());
  }
}

TEST(Diag, ControlBytesInTheNameAndReasonAreShown) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // Standard error is kept aside and put back before the output is checked, so that failures are
  // reported where they belong. The four messages wait in the pipe until the read below, which
  // takes them together.
  const int saved = ::dup(2);
  ::dup2(p[1], 2);
  base::diag("prog", "a\nb\x7f\xc3\xa9", "why");
  base::diag("prog", "", "alone");
  base::diag("prog", "f", "name \"x\ny\r\x1b[2J\"");
  base::diag("prog", "s", base::problemin(base::problemkind::malformed, "FONT \"a\nb\"", "bad", 7));
  ::dup2(saved, 2);
  ::close(saved);
  ::close(p[1]);
  char buf[200];
  ssize_t n = ::read(p[0], buf, sizeof buf);
  ::close(p[0]);
  ASSERT_GT(n, 0);
  // The two bytes \xc3\xa9, a UTF-8 letter, pass through unchanged; an empty name drops out
  // together with its colon; and the 7 given to problemin appears as "at 7".
  EXPECT_EQ(std::string(buf, n), "prog: a\\x0ab\\x7f\xc3\xa9: why\nprog: alone\n"
            "prog: f: name \"x\\x0ay\\x0d\\x1b[2J\"\n"
            "prog: s: FONT \"a\\x0ab\" at 7: bad\n");
}

}  // namespace
