// Fuzz target: the HyperTalk parser on any text, as a script, as statements
// and as an expression.
//
// Besides what the sanitizers catch, it checks the parser's promises: every
// exprid in the tree points into the arena, what the printer writes parses
// to the same tree and prints the same again, and every diagnostic has a
// line within the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "talk/parse.h"
#include "talk/print.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

#define CHECK(c) \
  do {           \
    if (!(c)) fail(__LINE__); \
  } while (0)

void checkexpr(const talk::script& s, talk::exprid id) {
  if (id == talk::noexpr) return;
  CHECK(id < s.exprs.size());
  const talk::expr& e = s.exprs[id];
  // Children come before their parents in the arena: no cycles.
  for (talk::exprid c : {e.a, e.b, e.c}) {
    if (c != talk::noexpr) CHECK(c < id);
    checkexpr(s, c);
  }
  for (talk::exprid c : e.args) {
    CHECK(c < id);
    checkexpr(s, c);
  }
}

void checkblock(const talk::script& s, const std::vector<talk::stmt>& body) {
  for (const talk::stmt& st : body) {
    for (const talk::arg& a : st.args) checkexpr(s, a.value);
    checkexpr(s, st.value);
    checkexpr(s, st.limit);
    checkblock(s, st.body);
    checkblock(s, st.orelse);
  }
}

void check(const talk::script& s, std::size_t lines) {
  for (const talk::handler& h : s.handlers) checkblock(s, h.body);
  checkexpr(s, s.value);
  for (const talk::diagnostic& d : s.diagnostics) CHECK(d.line >= 1 && d.line <= lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;  // scripts are at most 30,000 characters
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text)
    if (c == '\n' || c == '\r') ++lines;

  talk::script s = talk::parsescript(text);
  check(s, lines);
  std::string printed = talk::print(s);
  talk::script again = talk::parsescript(printed);
  CHECK(talk::sametree(s, again));
  CHECK(talk::print(again) == printed);

  talk::script st = talk::parsestatements(text);
  check(st, lines);
  talk::script e = talk::parseexpression(text);
  check(e, lines);
  if (e.value != talk::noexpr) {
    talk::script e2 = talk::parseexpression(talk::print(e, e.value));
    CHECK(talk::sametree(e, e2));
  }
  return 0;
}
