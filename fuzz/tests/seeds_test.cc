// The committed seed corpora are what makeseeds writes today, so a change to
// the fixture builders shows up here rather than as a silently stale corpus.
// Inputs kept because they once found a fault ("regress-*") are not
// generated and are left out of the comparison.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/tests/childrun.h"
#include "testing/testhelp.h"

namespace {

TEST(Seeds, CommittedCorpusIsWhatTheGeneratorWrites) {
  hctest::tempdir d;
  hctest::childspec plan;
  plan.program = MAKESEEDS_PATH;
  plan.args = {d.file("corpus")};
  plan.cwd = d.path();
  hctest::childresult r = hctest::runchild(plan);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string committed = FUZZ_CORPUS_DIR;
  for (const char* target : {"woba_decode", "blocksplit", "rbit", "stackcards", "stackcontent",
                             "cardparts"}) {
    SCOPED_TRACE(target);
    const std::string made = d.file("corpus") + "/" + target;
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

}  // namespace
