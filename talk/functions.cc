// Functions: a handler's own along the message path first, then HyperCard's.
#include "talk/engineimpl.h"

#include <iterator>

namespace talk {

// The arguments are evaluated left to right before a handler is looked for, so they are worked out
// once whether a handler or a built-in answers. When dispatch reports a handler, runnested runs it
// within this call; when it reports none, the name goes to builtinfunction. A handler on the
// message path thus takes precedence over a built-in of the same name.
value engine::impl::callfunction(const node& n) {
  std::vector<value> args;
  args.reserve(n.kids.size());
  for (auto& k : n.kids) args.push_back(eval(*k));
  // Taken after the arguments, since evaluating them can itself call functions and push frames.
  // The depth below is the frame count the nested run has to come back to.
  frame& f = top();
  std::size_t depth = frames.size();
  if (dispatch(n.name, true, args, pathfrom(f.me), 0, f.target, true)) {
    // Emptied first, so that a handler that returns nothing gives empty and not the value of an
    // earlier call.
    returned = value();
    runnested(depth);
    // Copied out and then cleared, so that the value does not linger for a later call.
    value r = returned;
    returned = value();
    return r;
  }
  return builtinfunction(n.name, n, args);
}

// The arguments of a built-in function: a number, a text, a list of numbers.
double engine::impl::numarg(const std::string& name, const std::vector<value>& args, std::size_t i) {
  // i counts from 0: with one argument given and i = 1, the message says "needs 2 arguments". fail
  // does not come back, which is what lets the dereference at the end go without a test of its
  // own.
  if (i >= args.size()) fail(name + " needs " + std::to_string(i + 1) + " argument" + (i ? "s" : ""));
  auto d = args[i].arithmetic();
  if (!d) fail("expected a number here, not \"" + args[i].text(fmt) + "\"");
  return *d;
}

// A list of numbers: one argument that is a comma list, or several.
std::vector<double> engine::impl::numberlist(const std::string& name, const std::vector<value>& args) {
  std::vector<double> v;
  std::vector<std::string> parts;
  if (args.size() == 1) {
    std::string t = argtext(args, 0);
    std::size_t i = 0;
    // The test is <= so that the part after the last comma counts even when it is empty. "4,9"
    // gives parts at 0 and 2 and stops at i = 4; "4," gives "4" and an empty part, which goes to
    // tonumber like the others.
    while (i <= t.size()) {
      std::size_t j = t.find(',', i);
      if (j == std::string::npos) j = t.size();
      parts.push_back(t.substr(i, j - i));
      i = j + 1;
    }
  } else {
    // Several arguments are each read whole, so a comma list among them is not split.
    for (std::size_t i = 0; i < args.size(); ++i) parts.push_back(argtext(args, i));
  }
  for (auto& p : parts) {
    auto d = tonumber(p);
    if (!d) fail("expected a number here, not \"" + p + "\"");
    v.push_back(*d);
  }
  // Only a call without arguments arrives here with v empty, as a single argument yields at least
  // one part. listfunction relies on this when it reads v[0].
  if (v.empty()) fail(name + " needs numbers");
  return v;
}

// Finds the family by binary search and hands it the name along with the arguments. Names are
// matched byte for byte, so they must arrive in lower case. A new function needs an entry in the
// table and a branch in its family, because several families treat their last case as whatever is
// left and would answer for it.
value engine::impl::builtinfunction(const std::string& name, const node& n, std::vector<value>& args) {
  using function = value (impl::*)(const std::string&, const node&, std::vector<value>&);
  // HyperCard's own functions by name, in order for the search; each
  // family reads its members apart.
  static constexpr std::pair<std::string_view, function> functions[] = {
      {"abs", &impl::mathfunction},         {"atan", &impl::mathfunction},
      {"average", &impl::listfunction},     {"capslockkey", &impl::inputfunction},
      {"chartonum", &impl::textfunction},   {"clickchunk", &impl::emptyfunction},
      {"clickh", &impl::inputfunction},     {"clickline", &impl::emptyfunction},
      {"clickloc", &impl::inputfunction},   {"clicktext", &impl::emptyfunction},
      {"clickv", &impl::inputfunction},     {"commandkey", &impl::inputfunction},
      {"controlkey", &impl::inputfunction}, {"cos", &impl::mathfunction},
      {"date", &impl::timefunction},        {"diskspace", &impl::placefunction},
      {"exp", &impl::mathfunction},         {"exp1", &impl::mathfunction},
      {"exp2", &impl::mathfunction},        {"foundchunk", &impl::emptyfunction},
      {"foundfield", &impl::emptyfunction}, {"foundline", &impl::emptyfunction},
      {"foundtext", &impl::emptyfunction},  {"heapspace", &impl::placefunction},
      {"len", &impl::textfunction},         {"length", &impl::textfunction},
      {"ln", &impl::mathfunction},          {"ln1", &impl::mathfunction},
      {"log2", &impl::mathfunction},        {"max", &impl::listfunction},
      {"me", &impl::messagefunction},       {"menus", &impl::placefunction},
      {"min", &impl::listfunction},         {"mouse", &impl::inputfunction},
      {"mouseclick", &impl::inputfunction}, {"mouseh", &impl::inputfunction},
      {"mouseloc", &impl::inputfunction},   {"mousev", &impl::inputfunction},
      {"number", &impl::placefunction},     {"numtochar", &impl::textfunction},
      {"offset", &impl::textfunction},      {"optionkey", &impl::inputfunction},
      {"param", &impl::messagefunction},    {"paramcount", &impl::messagefunction},
      {"params", &impl::messagefunction},   {"random", &impl::mathfunction},
      {"result", &impl::messagefunction},   {"round", &impl::mathfunction},
      {"screenrect", &impl::placefunction}, {"seconds", &impl::timefunction},
      {"secs", &impl::timefunction},        {"selectedchunk", &impl::emptyfunction},
      {"selectedfield", &impl::emptyfunction}, {"selectedline", &impl::emptyfunction},
      {"selectedtext", &impl::emptyfunction}, {"selection", &impl::emptyfunction},
      {"shiftkey", &impl::inputfunction},   {"sin", &impl::mathfunction},
      {"sound", &impl::placefunction},      {"sqrt", &impl::mathfunction},
      {"stacks", &impl::placefunction},     {"stackspace", &impl::placefunction},
      {"sum", &impl::listfunction},         {"tan", &impl::mathfunction},
      {"target", &impl::messagefunction},   {"ticks", &impl::timefunction},
      {"time", &impl::timefunction},        {"tool", &impl::placefunction},
      {"trunc", &impl::mathfunction},       {"value", &impl::valuefunction},
      {"version", &impl::placefunction},    {"windows", &impl::placefunction},
  };
  // The search below works only on sorted names, so an entry out of place stops the build instead
  // of making functions unreachable at run time. Equal neighbours pass this test, and lower_bound
  // finds just the first of them.
  static_assert(std::is_sorted(std::begin(functions), std::end(functions),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
  auto f = std::lower_bound(std::begin(functions), std::end(functions), std::string_view(name),
                            [](const auto& a, std::string_view k) { return a.first < k; });
  // lower_bound gives the first name not less than the one sought, so the comparison is what turns
  // unknown names away: "sum1" lands on "tan".
  if (f == std::end(functions) || f->first != name) unavailable(name);
  return (this->*(f->second))(name, n, args);
}

// Numbers in, a number out.
value engine::impl::mathfunction(const std::string& f, const node&, std::vector<value>& args) {
  if (f == "random") {
    // The fraction is dropped first, so random(2.9) asks for 2, and anything below 1 gives 0
    // without asking. The cap of 2e9 keeps the conversion in range even where long has 32 bits.
    double m = std::floor(numarg(f, args, 0));
    if (m < 1) return value(0.0);
    return value(double(h.random(long(std::min(m, 2e9)))));
  }
  using math = double (*)(double);
  // The lambdas settle which overload of each library function is meant, and as they capture
  // nothing they convert to plain function pointers. Results outside a function's domain pass
  // through as the library gives them, such as NaN for the square root of -1.
  static constexpr std::pair<std::string_view, math> one[] = {
      // Halves go to the even neighbour, as SANE rounds.
      {"round", [](double x) { return std::nearbyint(x); }},
      {"trunc", [](double x) { return std::trunc(x); }},
      {"abs", [](double x) { return std::fabs(x); }},
      {"sqrt", [](double x) { return std::sqrt(x); }},
      {"sin", [](double x) { return std::sin(x); }},
      {"cos", [](double x) { return std::cos(x); }},
      {"tan", [](double x) { return std::tan(x); }},
      {"atan", [](double x) { return std::atan(x); }},
      {"exp", [](double x) { return std::exp(x); }},
      {"exp1", [](double x) { return std::expm1(x); }},
      {"exp2", [](double x) { return std::exp2(x); }},
      {"ln", [](double x) { return std::log(x); }},
      {"ln1", [](double x) { return std::log1p(x); }},
      {"log2", [](double x) { return std::log2(x); }},
  };
  for (const auto& [name, apply] : one)
    if (f == name) return value(apply(numarg(f, args, 0)));
  // Reached when the table in builtinfunction sends a name here that the table above lacks; the
  // two have to be kept in step.
  unavailable(f);
}

// max, min, sum, average: of a list of numbers.
value engine::impl::listfunction(const std::string& f, const node&, std::vector<value>& args) {
  std::vector<double> v = numberlist(f, args);
  // Starting from the first number and not from 0 keeps max right for negative lists: -3,-7 gives
  // -3.
  double r = v[0];
  if (f == "max") for (double x : v) r = std::max(r, x);
  if (f == "min") for (double x : v) r = std::min(r, x);
  if (f == "sum" || f == "average") {
    // The loop visits v[0] again, so its value must go first. For 2,4,9 the sum is 15 and the
    // average 15 / 3 = 5.
    r = 0;
    for (double x : v) r += x;
    if (f == "average") r /= double(v.size());
  }
  return value(r);
}

// length, offset, charToNum, numToChar.
value engine::impl::textfunction(const std::string& f, const node&, std::vector<value>& args) {
  if (f == "length" || f == "len") return value(double(charcount(argtext(args, 0))));
  if (f == "offset") {
    // The first argument is what is sought, the second the text searched. findtext answers in
    // bytes, so the characters before the hit are counted and 1 is added: "c" in "éc" is at byte 2
    // with one character before it, which gives 2. No hit gives 0, and an empty first argument is
    // found at byte 0 and gives 1.
    std::size_t at = findtext(argtext(args, 1), argtext(args, 0));
    if (at == std::string::npos) return value(0.0);
    return value(double(charcount(std::string_view(argtext(args, 1)).substr(0, at)) + 1));
  }
  if (f == "chartonum") {
    std::string s = argtext(args, 0);
    if (s.empty()) return value(0.0);
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return value(double(c));
    // A code point of the converted text; characters from MacRoman's upper
    // half give their Unicode number here.
    unsigned cp = 0;
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload: 0x1F
    // for one, 0x0F for two, 0x07 for three. "é" is C3 A9, so 3 is shifted left by 6 and joined
    // with 0x29, giving 233.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    cp = c & (0x3F >> extra);
    // The size test ends the loop early when the text stops in the middle of a sequence.
    for (int i = 1; i <= extra && std::size_t(i) < s.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[std::size_t(i)]) & 0x3F);
    return value(double(cp));
  }
  double d = numarg(f, args, 0);  // numtochar
  // Tested before the cast, since converting a double that unsigned cannot hold is undefined. The
  // cast then drops a fraction, so 65.9 gives "A".
  if (d < 0 || d > 0x10FFFF) return value();
  unsigned cp = unsigned(d);
  if (cp == 13) cp = 10;  // return is LF in this engine's text
  std::string s;
  // The UTF-8 encoding, the inverse of the decoding above: 233 becomes 0xC0 | 3 and 0x80 | 0x29,
  // the bytes C3 A9.
  if (cp < 0x80) s += char(cp);
  else if (cp < 0x800) s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
  else if (cp < 0x10000) s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
  else s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
  return value(s);
}

// value(text): the text evaluated as an expression, in the caller's
// variables.
value engine::impl::valuefunction(const std::string&, const node&, std::vector<value>& args) {
  std::string t = argtext(args, 0);
  auto sc = std::make_unique<script>();
  // Compiled as a return statement so that the parser reads the text as an expression. Only that
  // expression is taken from the tree; the statement itself is not run.
  compilestatements("return " + t, *sc);
  // Each level is tested before the next is indexed, so a text that leaves no expression ends in
  // fail and not in a read out of range.
  if (sc->handlers.empty() || sc->handlers[0].body.empty() || sc->handlers[0].body[0].kind != sk::return_ ||
      sc->handlers[0].body[0].args.empty())
    fail("can't understand \"" + t + "\" as an expression");
  const handler* hd = &sc->handlers.front();
  // The reference outlives pushframe: frames holds pointers, so a growing vector moves those and
  // not the frames themselves.
  frame& caller = top();
  std::size_t depth = frames.size();
  pushframe(hd, sc.get(), caller.me, caller.target, "", {}, caller.path, caller.pathpos, true);
  // The frame runs in the script made here: it ends with this call, also
  // when the expression fails.
  struct popper {
    // pop is declared after sc and so destroyed before it: the frame goes while the script it
    // points to still exists. Frames that a failed nested call left above it go as well.
    std::vector<std::unique_ptr<frame>>& frames;
    std::size_t depth;
    ~popper() {
      while (frames.size() > depth) frames.pop_back();
    }
  } pop{frames, depth};
  frame& d = top();
  // Lets the new frame work on the caller's variables, so that value("x + 1") finds the caller's
  // x.
  alias(caller, d);
  return eval(*hd->body[0].args[0]);
}

// The message being handled: param, paramCount, params; the result, the
// target and me.
value engine::impl::messagefunction(const std::string& f, const node& n, std::vector<value>& args) {
  if (f == "param") {
    frame& fr = top();
    // A fraction is dropped, so param(1.9) is the first parameter. 0 gives the message's name, and
    // numbers outside the list give empty.
    long k = long(numarg(f, args, 0));
    if (k == 0) return value(fr.message);
    if (k < 1 || k > long(fr.params.size())) return value();
    return fr.params[std::size_t(k - 1)];
  }
  if (f == "paramcount") return value(double(top().params.size()));
  if (f == "params") {
    frame& fr = top();
    // A message greet with the parameters a and b gives greet "a","b": a space before the first, a
    // comma before each later one.
    std::string s = fr.message;
    for (std::size_t i = 0; i < fr.params.size(); ++i)
      s += (i ? "," : " ") + std::string("\"") + fr.params[i].text(fmt) + "\"";
    return value(s);
  }
  if (f == "result") return result;
  if (f == "target") return value(objectname(top().target, n.ival));
  return value(objectname(top().me, n.ival));  // me
}

// date, time, seconds, ticks: from the host's clock.
value engine::impl::timefunction(const std::string& f, const node& n, std::vector<value>&) {
  if (f == "date" || f == "time") {
    // n.ival holds the form asked for: 2 with date makes "long date", and a value outside 1 to 3
    // leaves the bare name. A name that dateformnamed does not know falls back to the short date.
    std::string form = n.ival == 1 ? "short " : n.ival == 2 ? "long " : n.ival == 3 ? "abbrev " : "";
    auto d = dateformnamed(form + f);
    return value(formatdate(fromseconds(h.seconds()), d ? *d : dateform::shortdate));
  }
  if (f == "seconds" || f == "secs") return value(std::floor(h.seconds()));
  return value(double(h.ticks()));  // ticks
}

// The mouse, the last click and the keys held down, from the host.
value engine::impl::inputfunction(const std::string& f, const node&, std::vector<value>&) {
  if (f == "mouse") return value(h.mousedown() ? "down" : "up");
  if (f == "mouseclick") return value("false");
  if (f == "mouseloc") return value(h.mouseloc());
  if (f == "mouseh" || f == "mousev") {
    std::string l = h.mouseloc();
    // "120,45" gives 120 for mouseH and 45 for mouseV. Without a comma, substr up to npos returns
    // the whole text for mouseH, and mouseV is "0".
    std::size_t c = l.find(',');
    return value(f == "mouseh" ? l.substr(0, c) : (c == std::string::npos ? "0" : l.substr(c + 1)));
  }
  if (f == "clickloc" || f == "clickh" || f == "clickv") {
    // Read from the engine's own record and not from the host. It is parted as above, so while it
    // is empty clickH is empty and clickV is "0".
    std::string l = clickloc;
    std::size_t c = l.find(',');
    if (f == "clickloc") return value(l);
    return value(f == "clickh" ? l.substr(0, c) : (c == std::string::npos ? "0" : l.substr(c + 1)));
  }
  // shiftKey, optionKey, commandKey, controlKey, capsLockKey
  return value(h.keydown(f.substr(0, f.size() - 3)) ? "down" : "up");
}

// What there is around the stack: HyperCard, the screen, memory, the tool,
// the windows, menus and stacks open, the sound playing, the card's number.
value engine::impl::placefunction(const std::string& f, const node& n, std::vector<value>&) {
  if (f == "sound") return settings["sound"];
  if (f == "version") return value(n.ival == 2 ? "02208000" : "2.2");
  if (f == "screenrect") return value("0,0,512,342");
  if (f == "heapspace" || f == "stackspace" || f == "diskspace") return value(8000000.0);
  // Looked up with count first, so that "browse tool" answers until a tool has been set.
  if (f == "tool") return settings.count("tool") ? settings["tool"] : value("browse tool");
  // current_ counts from 0, the number given to scripts from 1.
  if (f == "number") return value(double(e.current_ + 1));
  if (f == "windows") return value("card window");
  if (f == "stacks") return value(stackname);
  // Whatever the tests above did not take ends here, so a name newly sent to this family needs its
  // own test or it gets this list.
  return value("Apple\nFile\nEdit\nGo");  // menus
}

// The selection, what find found and the text clicked: there is none here.
value engine::impl::emptyfunction(const std::string&, const node&, std::vector<value>&) { return value(); }

}  // namespace talk
