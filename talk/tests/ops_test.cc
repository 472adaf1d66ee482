/*
 * Runs operators through apply and type tests through isa, each from a table of cases. Nearly all
 * operands are written as text, so the tables also fix when a text counts as a number, a point or
 * a logical. Results of apply are compared as printed text, using the same default numberformat
 * that apply was given.
 */
#include "talk/ops.h"

#include <gtest/gtest.h>

namespace talk {
namespace {

// intdiv and mod round toward zero: -7 by 2 is -3, not -4, and -7 mod 3 is -1 because -7 = 3 * -2
// - 1. An empty text adds as 0 yet does not equal "0". 9 < 10 holds as numbers, but "9a" < "10a"
// is false because characters are compared and 9 sorts after 1. A rectangle's right edge lies
// outside it.
TEST(OpsTest, Table) {
  numberformat f;
  struct {
    const char* name;
    binop op;
    value a, b;
    const char* want;  // nullptr: an error
  } cases[] = {
      {"add text numbers", binop::add, "2", "3", "5"},
      {"add empty is zero", binop::add, "", "3", "3"},
      {"add word", binop::add, "x", "3", nullptr},
      {"decimals", binop::mul, "0.1", "3", "0.3"},
      {"div truncates", binop::intdiv, "7", "2", "3"},
      {"div negative toward zero", binop::intdiv, "-7", "2", "-3"},
      {"mod sign of left", binop::mod, "-7", "3", "-1"},
      {"mod positive", binop::mod, "7", "-3", "1"},
      {"divide by zero", binop::div, "-1", "0", "-INF"},
      {"power", binop::pow, "2", "10", "1024"},
      {"concat", binop::concat, "a", "b", "ab"},
      {"concat space", binop::concatspace, "a", "b", "a b"},
      {"concat number", binop::concat, value(1.5), "x", "1.5x"},
      {"numeric equality", binop::eq, "1.0", "1", "true"},
      {"text equality ignores case", binop::eq, "Abc", "aBC", "true"},
      {"empty is not zero in =", binop::eq, "", "0", "false"},
      {"numeric order", binop::lt, "9", "10", "true"},
      {"text order", binop::lt, "9a", "10a", "false"},
      {"not equal", binop::ne, "a", "b", "true"},
      {"ge", binop::ge, "3", "3", "true"},
      {"contains", binop::contains, "Hello World", "o w", "true"},
      {"contains empty", binop::contains, "abc", "", "true"},
      {"is in", binop::isin, "ell", "HELLO", "true"},
      {"is not in", binop::isnotin, "z", "hello", "true"},
      {"within", binop::within, "10,10", "0,0,20,20", "true"},
      {"right edge outside", binop::within, "20,10", "0,0,20,20", "false"},
      {"within bad rect", binop::within, "10,10", "0,0,20", nullptr},
      {"and", binop::and_, "true", "FALSE", "false"},
      {"or", binop::or_, "false", "true", "true"},
      {"and on a word", binop::and_, "yes", "true", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    opresult r = apply(c.op, c.a, c.b, f);
    // This comes before the checks below because such a case has no result text to compare.
    if (!c.want) {
      EXPECT_FALSE(r.ok());
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error;
    // As doubles, 0.1 * 3 is 0.30000000000000004; the printed text must still be 0.3.
    EXPECT_EQ(r.v.text(f), c.want);
  }
}

TEST(OpsTest, IsA) {
  numberformat f;
  struct {
    value x;
    const char* type;
    bool want;
  } cases[] = {
      {"23", "number", true},        {"pi", "integer", false},      {"3.5", "integer", false},
      {"4", "integer", true},        {"0,0,0", "point", false},     {"3,4", "point", true},
      {"0,0,0,0", "rect", true},     {"8/09/65", "date", true},     {"false", "logical", true},
      {"maybe", "logical", false},   {"June 15, 1990", "date", true}, {"x", "date", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.x.rawtext() + " is a " + c.type);
    EXPECT_EQ(isa(c.x, c.type, f), c.want);
  }
  // An unknown type name answers false, even for a text that is a number.
  EXPECT_FALSE(isa("1", "colour", f));
}

}  // namespace
}  // namespace talk
