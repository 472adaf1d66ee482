/*
 * Counts the statements a parse left unread, finds a handler by name, and decides whether two
 * scripts have the same tree. The comparison walks both scripts in step, from handlers through
 * statements down to expression nodes. Each side looks its nodes up in its own arena, so index
 * values need not agree.
 */
#include "talk/syntax.h"

#include "talk/parse.h"

namespace talk {
namespace {

std::size_t countunparsed(const std::vector<stmt>& body) {
  std::size_t n = 0;
  for (const stmt& s : body) {
    if (s.kind == stmtkind::unparsed) ++n;
    // Both blocks are searched whatever the kind of statement; one without blocks has empty lists
    // and adds 0.
    n += countunparsed(s.body) + countunparsed(s.orelse);
  }
  return n;
}

struct comparer {
  const script& x;
  const script& y;

  bool expr(exprid a, exprid b) const {
    // Must come before the range check: noexpr lies beyond the arena too, so two absent operands
    // would otherwise count as different.
    if (a == noexpr || b == noexpr) return a == b;
    if (a >= x.exprs.size() || b >= y.exprs.size()) return false;
    const talk::expr& p = x.exprs[a];
    const talk::expr& q = y.exprs[b];
    // Line and column are left out on purpose of the comparison; text is compared exactly, so x
    // and X differ.
    if (p.kind != q.kind || p.oper != q.oper || p.chunk != q.chunk || p.object != q.object ||
        p.countchunks != q.countchunks || p.lay != q.lay || p.ord != q.ord || p.adj != q.adj ||
        p.byid != q.byid || p.marked != q.marked || p.the != q.the || p.text != q.text ||
        p.args.size() != q.args.size())
      return false;
    for (std::size_t i = 0; i < p.args.size(); ++i)
      if (!expr(p.args[i], q.args[i])) return false;
    return expr(p.a, q.a) && expr(p.b, q.b) && expr(p.c, q.c);
  }

  bool block(const std::vector<stmt>& a, const std::vector<stmt>& b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!statement(a[i], b[i])) return false;
    return true;
  }

  bool statement(const stmt& p, const stmt& q) const {
    if (p.kind != q.kind || p.name != q.name || p.builtin != q.builtin ||
        p.args.size() != q.args.size() || p.names != q.names || p.loop != q.loop ||
        p.var != q.var || p.down != q.down || p.text != q.text)
      return false;
    for (std::size_t i = 0; i < p.args.size(); ++i)
      if (p.args[i].key != q.args[i].key || !expr(p.args[i].value, q.args[i].value)) return false;
    return expr(p.value, q.value) && expr(p.limit, q.limit) && block(p.body, q.body) &&
           block(p.orelse, q.orelse);
  }
};

}  // namespace

std::size_t script::unparsed() const {
  std::size_t n = 0;
  for (const handler& h : handlers) n += countunparsed(h.body);
  return n;
}

const handler* script::find(handlerkind kind, const std::string& name) const {
  std::string key = lowername(name);
  // With duplicate handlers the first in the text wins. The pointer goes into handlers and dies
  // when that vector reallocates.
  for (const handler& h : handlers)
    if (h.kind == kind && lowername(h.name) == key) return &h;
  return nullptr;
}

bool sametree(const script& x, const script& y) {
  comparer c{x, y};
  if (x.handlers.size() != y.handlers.size()) return false;
  for (std::size_t i = 0; i < x.handlers.size(); ++i) {
    const handler& p = x.handlers[i];
    const handler& q = y.handlers[i];
    if (p.kind != q.kind || p.name != q.name || p.params != q.params || !c.block(p.body, q.body))
      return false;
  }
  // Two scripts without a lone expression both hold noexpr here and compare equal.
  return c.expr(x.value, y.value);
}

}  // namespace talk
