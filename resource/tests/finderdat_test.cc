// FINDER.DAT records as PC Exchange writes them, stale and cut-short ones
// among them, and what a look at a file's start takes a file for.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "resource/finderdat.h"
#include "resource/input.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace {

// Checks how FINDER.DAT ties a Mac file name to the short name its resource fork is stored under.
// The helper flattens the records that readfinderdat accepts into one string, so a table of files
// can be compared with plain text. Later tests cover lookat, which sorts files by their contents,
// and openstack, which follows a record to a fork in RESOURCE.FRK.
std::string shortnames(const std::string& file) {
  std::string out;
  for (const resource::finderrecord& r : resource::readfinderdat(base::bytes(file)))
    out += r.macname + "=" + r.shortname + "(" + r.type + r.creator + ");";
  return out;
}

TEST(FinderDat, Records) {
  const std::string live = wrapfix::finderdat({{"Hypermaus 4.5", "STAK", "WILD", "HYPERM~1.5"}});
  std::string stale = wrapfix::finderdat({{"old", "STAK", "WILD", "OLD.STK"}});
  stale[0] = char(0xBC);  // a name length over 31: bytes of no meaning
  // The short name becomes part of a path under RESOURCE.FRK, where a slash would point into
  // another folder, so the record must be dropped.
  std::string slash = wrapfix::finderdat({{"a", "TEXT", "ttxt", "A/B"}});
  std::string control = wrapfix::finderdat({{"a", "TEXT", "ttxt", "A"}});
  control[0x52] = '\x01';
  const struct {
    const char* name;
    std::string file;
    std::string want;
  } cases[] = {
      {"one live record", live, "Hypermaus 4.5=HYPERM~1.5(STAKWILD);"},
      {"no extension", wrapfix::finderdat({{"Stacks", "fold", "MACS", "STACKS"}}),
       "Stacks=STACKS(foldMACS);"},
      {"a stale record among live ones", live + stale + live,
       "Hypermaus 4.5=HYPERM~1.5(STAKWILD);Hypermaus 4.5=HYPERM~1.5(STAKWILD);"},
      {"a short name with a separator", slash, ""},
      {"a short name with a control byte", control, ""},
      {"a record cut short", live + live.substr(0, 91), "Hypermaus 4.5=HYPERM~1.5(STAKWILD);"},
      {"a name length of zero", std::string(92, '\0'), ""},
      {"nothing", "", ""},
      {"the longest name", wrapfix::finderdat({{std::string(31, 'x'), "STAK", "WILD", "X"}}),
       std::string(31, 'x') + "=X(STAKWILD);"},
  };
  // A record is 92 bytes, so the 91-byte tail is not one. A bad record is stepped over without
  // ending the read: the live one after the stale one is still reported.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shortnames(c.file), c.want);
  }
}

TEST(FinderDat, LookAtTellsForksFromStacks) {
  hctest::tempdir dir;
  std::string stak(512, '\0');
  // The first four bytes read big-endian as 128, and the type STAK follows at offset 4.
  stak[3] = char(0x80);
  stak.replace(4, 4, "STAK");
  const std::string fork = wrapfix::fork({{"ICON", 128, "", std::string(128, '\x55')}});
  const struct {
    const char* name;
    std::string bytes;
    resource::filelook want;
  } cases[] = {
      {"bare data fork", stak, resource::filelook::stack},
      {"MacBinary II", wrapfix::macbinary("s", stak, fork, 2), resource::filelook::stack},
      {"AppleSingle", wrapfix::applesingle("s", stak, fork), resource::filelook::stack},
      {"BinHex", wrapfix::binhex("s", stak, fork), resource::filelook::stack},
      {"AppleDouble", wrapfix::appledouble(fork), resource::filelook::fork},
      {"raw fork", fork, resource::filelook::fork},
      {"text", std::string(600, 'x'), resource::filelook::other},
      {"empty", "", resource::filelook::other},
  };
  // A file with both forks counts as a stack. AppleDouble and a raw fork hold no data fork and
  // count as a fork. The case names double as file names, so they must differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    hctest::writeall(path, c.bytes);
    EXPECT_EQ(resource::lookat(path), c.want);
    // looksstack is also true for a fork alone; it is false only for what lookat calls other.
    EXPECT_EQ(resource::looksstack(path), c.want != resource::filelook::other);
  }
  EXPECT_EQ(resource::lookat(dir.path()), resource::filelook::other);
}

TEST(FinderDat, InputLayerFindsTheForkThroughIt) {
  hctest::tempdir dir;
  const std::string root = dir.path() + "/";
  ::mkdir((root + "RESOURCE.FRK").c_str(), 0777);
  std::string stak(512, '\0');
  stak[3] = char(0x80);
  stak.replace(4, 4, "STAK");
  const std::string fork = wrapfix::fork({{"ICON", 128, "", std::string(128, '\x55')}});
  // The record is spoilt in its length byte, 0xBC = 188 where 31 is the limit, so the name Stale
  // must not be found through it.
  std::string stale = wrapfix::finderdat({{"Stale", "STAK", "WILD", "STALE~1"}});
  stale[0] = char(0xBC);
  hctest::writeall(root + "FINDER.DAT",
                   wrapfix::finderdat({{"Hypermaus 4.5", "STAK", "WILD", "HYPERM~1.5"},
                                       {"Caf\x8e", "STAK", "WILD", "CAF~1"}}) + stale);
  const struct {
    const char* name;
    std::string file;   // the data fork's name
    std::string fork;   // the fork's file in RESOURCE.FRK ("" : none there)
    std::string found;  // where the fork is found ("" : nowhere)
  } cases[] = {
      {"a long name", "Hypermaus 4.5", "HYPERM~1.5", "RESOURCE.FRK/HYPERM~1.5"},
      {"a MacRoman name shown as UTF-8", "Caf\xC3\xA9", "CAF~1", "RESOURCE.FRK/CAF~1"},
      {"the short name itself", "CAF~1", "CAF~1", "RESOURCE.FRK/CAF~1"},
      {"a stale record", "Stale", "STALE~1", ""},
      {"no record", "Other", "OTHER", ""},
  };
  // The folder is shared, so files of earlier cases stay in place. 0x8E is the Mac Roman form of
  // the letter that UTF-8 writes as C3 A9, so the second case needs the record's name converted
  // before it can match.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::writeall(root + c.file, stak);
    // The fork is written even where none should be found, so those cases fail if a fork is paired
    // without a valid record.
    if (!c.fork.empty()) hctest::writeall(root + "RESOURCE.FRK/" + c.fork, fork);
    const resource::opened in = resource::openstack(root + c.file);
    EXPECT_EQ(in.hasrsrc, !c.found.empty());
    EXPECT_EQ(in.rsrcfile, c.found.empty() ? "" : root + c.found);
  }
}

}  // namespace
