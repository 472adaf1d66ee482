// The committed seed corpora are what makeseeds writes today, so a change to
// the fixture builders shows up here rather than as a silently stale corpus.
// Inputs kept because they once found a fault ("regress-*") are not
// generated and are left out of the comparison.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/tests/childrun.h"
#include "testing/testhelp.h"

namespace {

// Each generator and the corpora it writes: makeseeds takes the corpus
// folder and writes one folder per target, the others take their target's
// folder itself.
struct generator {
  const char* program;
  bool onefolder;
  std::vector<const char*> targets;
  const char* option = nullptr;  // before the folder
};

TEST(Seeds, CommittedCorpusIsWhatTheGeneratorWrites) {
  const generator generators[] = {
      {MAKESEEDS_PATH, false,
       {"woba_decode", "blocksplit", "rbit", "stackcontent", "cardparts"}},
      {MAKERESSEEDS_PATH, true, {"resource"}},
      {MAKERESSEEDS_PATH, true, {"wrapper"}, "--wrapper"},
      {MAKEFONTSEEDS_PATH, true, {"fonts"}},
      {MAKEFINDERSEEDS_PATH, true, {"finderdat"}},
  };
  const std::string committed = FUZZ_CORPUS_DIR;
  for (const generator& g : generators) {
    SCOPED_TRACE(g.program);
    hctest::tempdir d;
    hctest::childspec plan;
    plan.program = g.program;
    const std::string folder = g.onefolder ? d.file(g.targets[0]) : d.file("corpus");
    plan.args = {folder};
    if (g.option) plan.args.insert(plan.args.begin(), g.option);
    plan.cwd = d.path();
    if (g.onefolder) std::filesystem::create_directory(folder);
    hctest::childresult r = hctest::runchild(plan);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* target : g.targets) {
      SCOPED_TRACE(target);
      const std::string made = g.onefolder ? folder : d.file("corpus") + "/" + target;
      const std::string kept = committed + "/" + target;
      std::vector<std::string> seeds;
      for (const std::string& f : hctest::listdir(kept))
        if (f.rfind("regress-", 0) != 0) seeds.push_back(f);
      EXPECT_EQ(hctest::listdir(made), seeds);
      for (const std::string& f : hctest::listdir(made)) {
        EXPECT_EQ(hctest::readall(made + "/" + f), hctest::readall(kept + "/" + f)) << f;
      }
    }
  }
}

}  // namespace
