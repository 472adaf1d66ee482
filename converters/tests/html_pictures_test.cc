// stack2html's card pictures are the ones stack2png draws: a page's picture
// (its layers without parts) is stack2png --no-parts's card and a thumbnail
// (parts drawn) stack2png's card, byte for byte, in both layouts, on every
// real stack, on any number of threads.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "converters/tests/outputs.h"
#include "render/site.h"
#include "stack/stack.h"
#include "testing/contentbuilder.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"

namespace htmlpicturestest {

const std::string stack2html = STACK2HTML_PATH;
const std::string stack2png = STACK2PNG_PATH;

// Runs both programs on the stack at `path` (in `dir`) and compares every
// card's picture; `status` is what both must exit with.
void samepictures(const hctest::tempdir& dir, const std::string& path, int status) {
  hctest::runresult html = hctest::run(stack2html, {path, dir.file("site")}, dir.path());
  EXPECT_EQ(html.status, status) << html.err;
  hctest::runresult png =
      hctest::run(stack2png, {"--no-parts", path, dir.file("pictures")}, dir.path());
  EXPECT_EQ(png.status, status) << png.err;
  hctest::runresult parts = hctest::run(stack2png, {path, dir.file("parts")}, dir.path());
  EXPECT_EQ(parts.status, status) << parts.err;
  const std::string bytes = hctest::readall(path);
  const hcstack::stack st = hcstack::read(base::bytes(bytes.data(), bytes.size()));
  ASSERT_FALSE(st.cards.empty());
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    SCOPED_TRACE("card " + std::to_string(i + 1) + ", id " + std::to_string(st.cards[i].id));
    const std::string page = hctest::readall(dir.file("site/" + render::picturename(i, st.cards.size())));
    const std::string file = "CARD #" + std::to_string(st.cards[i].id) + ".png";
    const std::string card = hctest::readall(dir.file("pictures/" + file));
    ASSERT_FALSE(card.empty());
    EXPECT_TRUE(page == card);
    const std::string thumb =
        hctest::readall(dir.file("site/" + render::drawnname(i, st.cards.size())));
    EXPECT_TRUE(thumb == hctest::readall(dir.file("parts/" + file)));
  }
}

// Four 512x342 cards on two backgrounds, pictures with no mask, a mask of
// their own and a rectangle mask, in the layout given (format 8: 1.x).
std::string cardstack(hcfix::layout l) {
  hcfix::contentplan plan;
  plan.format = l == hcfix::layout::v1 ? 8 : 10;
  auto picture = [&](std::int32_t id, hcfix::maskkind mask, std::uint32_t seed) {
    hcfix::bmapinput in = convtest::sampleinput(seed, 512, 342);
    in.id = id;
    in.mask = mask;
    in.layout = l;
    plan.pictures.push_back(hcfix::buildbmap(in));
  };
  picture(1, hcfix::maskkind::none, 1);
  picture(11, hcfix::maskkind::data, 11);
  picture(12, hcfix::maskkind::rectangle, 12);
  hcfix::clayer b1, b2;
  b1.id = 1000;
  b1.bitmap = 1;
  b2.id = 1001;
  plan.backgrounds = {b1, b2};
  const int cards[4][3] = {{3000, 1000, 11}, {3001, 1001, 0}, {3002, 1000, 0}, {3003, 1001, 12}};
  for (const auto& c : cards) {
    hcfix::ccard card;
    card.id = c[0];
    card.background = c[1];
    card.bitmap = c[2];
    plan.cards.push_back(card);
  }
  plan.cardsperpage = 2;
  return hcfix::buildcontent(plan);
}

// A stack HyperCard 1.x wrote: its pictures are drawn (no page is blank), the
// same as those of the 2.x stack of the same planes.
TEST(HtmlPictures, OneXStacksShowTheirPictures) {
  std::string pictures[2];
  int k = 0;
  for (hcfix::layout l : {hcfix::layout::v2, hcfix::layout::v1}) {
    SCOPED_TRACE(l == hcfix::layout::v1 ? "1.x" : "2.x");
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), cardstack(l));
    samepictures(dir, dir.file("s.stak"), 0);
    for (std::size_t i = 0; i < 4; ++i) {
      pictures[k] += hctest::readall(dir.file("site/" + render::picturename(i, 4)));
    }
    ++k;
  }
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

// The same site, byte for byte, on one thread and on many.
TEST(HtmlPictures, AnyNumberOfThreadsGivesTheSameSite) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), cardstack(hcfix::layout::v2));
  std::vector<std::string> sites;
  for (const char* j : {"1", "3", "16"}) {
    const std::string out = dir.file(std::string("site") + j);
    hctest::runresult r = hctest::run(stack2html, {"-j", j, "s.stak", out}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string all;
    for (const std::string& name : hctest::listdir(out)) {
      all += name + "\n" + hctest::readall(out + "/" + name);
    }
    sites.push_back(all);
  }
  EXPECT_FALSE(sites[0].empty());
  EXPECT_TRUE(sites[0] == sites[1]);
  EXPECT_TRUE(sites[0] == sites[2]);
}

class RealStackPictures : public ::testing::TestWithParam<std::string> {};

TEST_P(RealStackPictures, PagesDrawWhatStack2pngDraws) {
  hctest::tempdir dir;
  samepictures(dir, GetParam(), 0);
}

std::string stackname(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stacks, RealStackPictures, testing::ValuesIn(hctest::realstacks()),
                         stackname);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealStackPictures);

}  // namespace htmlpicturestest
