/*
 * Turns JSON text into a tree of values by recursive descent: one offset moves forward through the
 * input, and each parsing step that succeeds leaves it just past what it took. A failing step
 * returns false straight up through its callers, and the offset reached by then goes into the
 * error message. The tree may be partly filled in that case.
 */
#include "bench/minijson.h"

#include <cstdlib>

namespace minijson {

namespace {

class parser {
 public:
  explicit parser(const std::string& s) : s_(s) {}

  bool document(value& v, std::string& error) {
    // Only white space may follow the value: "1 2" stops with the offset at 2 and is refused.
    bool ok = parsevalue(v, 0) && (skip(), at_ == s_.size());
    if (!ok) error = "not JSON near offset " + std::to_string(at_);
    return ok;
  }

 private:
  void skip() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t'))
      ++at_;
  }
  bool literal(const char* word) {
    std::string w = word;
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  bool parsestring(std::string& out) {
    if (at_ >= s_.size() || s_[at_] != '"') return false;
    ++at_;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      char e = s_[at_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u':
          // A surrogate pair is two such escapes, so it gives two question marks.
          if (s_.size() - at_ < 4) return false;
          at_ += 4;
          out += '?';
          break;
        // Takes in the escaped quote, backslash and slash, which stand for themselves.
        default: out += e; break;
      }
    }
    if (at_ >= s_.size()) return false;
    ++at_;
    return true;
  }
  bool parsevalue(value& v, int depth) {
    // Bounds the recursion and so the call stack: the outermost value has depth 0, so 65 levels
    // pass and one more fails.
    if (depth > 64) return false;
    skip();
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    if (c == '{') {
      v.type = value::kind::object;
      ++at_;
      skip();
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      for (;;) {
        skip();
        std::string name;
        value field;
        if (!parsestring(name)) return false;
        skip();
        if (at_ >= s_.size() || s_[at_++] != ':') return false;
        if (!parsevalue(field, depth + 1)) return false;
        // Both lists grow together, and only once the field has parsed, so an index means the same
        // field in each; get relies on that.
        v.names.push_back(std::move(name));
        v.items.push_back(std::move(field));
        skip();
        if (at_ >= s_.size()) return false;
        if (s_[at_] == ',') { ++at_; continue; }
        if (s_[at_] == '}') return ++at_, true;
        return false;
      }
    }
    if (c == '[') {
      v.type = value::kind::array;
      ++at_;
      skip();
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      for (;;) {
        value item;
        if (!parsevalue(item, depth + 1)) return false;
        v.items.push_back(std::move(item));
        skip();
        if (at_ >= s_.size()) return false;
        if (s_[at_] == ',') { ++at_; continue; }
        if (s_[at_] == ']') return ++at_, true;
        return false;
      }
    }
    if (c == '"') {
      v.type = value::kind::string;
      return parsestring(v.text);
    }
    if (literal("true")) return v.type = value::kind::boolean, v.flag = true, true;
    // The flag keeps its default of false, as each value parsed into starts out fresh.
    if (literal("false")) return v.type = value::kind::boolean, true;
    if (literal("null")) return v.type = value::kind::null, true;
    const char* begin = s_.c_str() + at_;
    char* end = nullptr;
    v.number = std::strtod(begin, &end);
    if (end == begin) return false;
    v.type = value::kind::number;
    at_ += std::size_t(end - begin);
    return true;
  }

  const std::string& s_;
  std::size_t at_ = 0;
};

}  // namespace

const value* value::get(const std::string& name) const {
  if (type != kind::object) return nullptr;
  // With duplicate names the first one wins.
  for (std::size_t i = 0; i < names.size() && i < items.size(); ++i)
    if (names[i] == name) return &items[i];
  return nullptr;
}

bool parse(const std::string& in, value& out, std::string& error) {
  // Parsing appends to the text and lists, so anything left in out from earlier use must go first.
  out = value{};
  return parser(in).document(out, error);
}

}  // namespace minijson
