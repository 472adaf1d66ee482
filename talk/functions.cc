// Functions: a handler's own along the message path first, then HyperCard's.
#include "talk/engineimpl.h"

namespace talk {

value engine::impl::callfunction(const node& n) {
  std::vector<value> args;
  args.reserve(n.kids.size());
  for (auto& k : n.kids) args.push_back(eval(*k));
  frame& f = top();
  std::size_t depth = frames.size();
  if (dispatch(n.name, true, args, pathfrom(f.me), 0, f.target, true)) {
    returned = value();
    runnested(depth);
    value r = returned;
    returned = value();
    return r;
  }
  return builtinfunction(n.name, n, args);
}

value engine::impl::builtinfunction(const std::string& name, const node& n, std::vector<value>& args) {
  auto num = [&](std::size_t i) -> double {
    if (i >= args.size()) fail(name + " needs " + std::to_string(i + 1) + " argument" + (i ? "s" : ""));
    auto d = args[i].arithmetic();
    if (!d) fail("expected a number here, not \"" + args[i].text(fmt) + "\"");
    return *d;
  };
  auto str = [&](std::size_t i) -> std::string { return i < args.size() ? args[i].text(fmt) : std::string(); };
  // A list of numbers: one argument that is a comma list, or several.
  auto list = [&]() {
    std::vector<double> v;
    std::vector<std::string> parts;
    if (args.size() == 1) {
      std::string t = str(0);
      std::size_t i = 0;
      while (i <= t.size()) {
        std::size_t j = t.find(',', i);
        if (j == std::string::npos) j = t.size();
        parts.push_back(t.substr(i, j - i));
        i = j + 1;
      }
    } else {
      for (std::size_t i = 0; i < args.size(); ++i) parts.push_back(str(i));
    }
    for (auto& p : parts) {
      auto d = tonumber(p);
      if (!d) fail("expected a number here, not \"" + p + "\"");
      v.push_back(*d);
    }
    if (v.empty()) fail(name + " needs numbers");
    return v;
  };
  const std::string& f = name;
  if (f == "length" || f == "len") return value(double(charcount(str(0))));
  if (f == "offset") {
    std::size_t at = findtext(str(1), str(0));
    if (at == std::string::npos) return value(0.0);
    return value(double(charcount(std::string_view(str(1)).substr(0, at)) + 1));
  }
  if (f == "random") {
    double m = std::floor(num(0));
    if (m < 1) return value(0.0);
    return value(double(h.random(long(std::min(m, 2e9)))));
  }
  if (f == "round") {
    // Halves go to the even neighbour, as SANE rounds.
    return value(std::nearbyint(num(0)));
  }
  if (f == "trunc") return value(std::trunc(num(0)));
  if (f == "abs") return value(std::fabs(num(0)));
  if (f == "sqrt") return value(std::sqrt(num(0)));
  if (f == "sin") return value(std::sin(num(0)));
  if (f == "cos") return value(std::cos(num(0)));
  if (f == "tan") return value(std::tan(num(0)));
  if (f == "atan") return value(std::atan(num(0)));
  if (f == "exp") return value(std::exp(num(0)));
  if (f == "exp1") return value(std::expm1(num(0)));
  if (f == "exp2") return value(std::exp2(num(0)));
  if (f == "ln") return value(std::log(num(0)));
  if (f == "ln1") return value(std::log1p(num(0)));
  if (f == "log2") return value(std::log2(num(0)));
  if (f == "max" || f == "min" || f == "sum" || f == "average") {
    std::vector<double> v = list();
    double r = v[0];
    if (f == "max") for (double x : v) r = std::max(r, x);
    if (f == "min") for (double x : v) r = std::min(r, x);
    if (f == "sum" || f == "average") {
      r = 0;
      for (double x : v) r += x;
      if (f == "average") r /= double(v.size());
    }
    return value(r);
  }
  if (f == "chartonum") {
    std::string s = str(0);
    if (s.empty()) return value(0.0);
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return value(double(c));
    // A code point of the converted text; characters from MacRoman's upper
    // half give their Unicode number here.
    unsigned cp = 0;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra && std::size_t(i) < s.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[std::size_t(i)]) & 0x3F);
    return value(double(cp));
  }
  if (f == "numtochar") {
    double d = num(0);
    if (d < 0 || d > 0x10FFFF) return value();
    unsigned cp = unsigned(d);
    if (cp == 13) cp = 10;  // return is LF in this engine's text
    std::string s;
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000) s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    else s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    return value(s);
  }
  if (f == "value") {
    std::string t = str(0);
    auto sc = std::make_unique<script>();
    compilestatements("return " + t, *sc);
    if (sc->handlers.empty() || sc->handlers[0].body.empty() || sc->handlers[0].body[0].kind != sk::return_ ||
        sc->handlers[0].body[0].args.empty())
      fail("can't understand \"" + t + "\" as an expression");
    const handler* hd = &sc->handlers.front();
    frame& caller = top();
    std::size_t depth = frames.size();
    pushframe(hd, sc.get(), caller.me, caller.target, "", {}, caller.path, caller.pathpos, true);
    frame& d = top();
    alias(caller, d);
    value r = eval(*hd->body[0].args[0]);
    while (frames.size() > depth) frames.pop_back();
    (void)sc;
    return r;
  }
  if (f == "param") {
    frame& fr = top();
    long k = long(num(0));
    if (k == 0) return value(fr.message);
    if (k < 1 || k > long(fr.params.size())) return value();
    return fr.params[std::size_t(k - 1)];
  }
  if (f == "paramcount") return value(double(top().params.size()));
  if (f == "params") {
    frame& fr = top();
    std::string s = fr.message;
    for (std::size_t i = 0; i < fr.params.size(); ++i)
      s += (i ? "," : " ") + std::string("\"") + fr.params[i].text(fmt) + "\"";
    return value(s);
  }
  if (f == "result") return result;
  if (f == "target") return value(objectname(top().target, n.ival));
  if (f == "me") return value(objectname(top().me, n.ival));
  if (f == "date" || f == "time") {
    std::string form = n.ival == 1 ? "short " : n.ival == 2 ? "long " : n.ival == 3 ? "abbrev " : "";
    auto d = dateformnamed(form + f);
    return value(formatdate(fromseconds(h.seconds()), d ? *d : dateform::shortdate));
  }
  if (f == "seconds" || f == "secs") return value(std::floor(h.seconds()));
  if (f == "ticks") return value(double(h.ticks()));
  if (f == "mouse") return value(h.mousedown() ? "down" : "up");
  if (f == "mouseclick") return value("false");
  if (f == "mouseloc") return value(h.mouseloc());
  if (f == "mouseh" || f == "mousev") {
    std::string l = h.mouseloc();
    std::size_t c = l.find(',');
    return value(f == "mouseh" ? l.substr(0, c) : (c == std::string::npos ? "0" : l.substr(c + 1)));
  }
  if (f == "clickloc" || f == "clickh" || f == "clickv") {
    std::string l = clickloc;
    std::size_t c = l.find(',');
    if (f == "clickloc") return value(l);
    return value(f == "clickh" ? l.substr(0, c) : (c == std::string::npos ? "0" : l.substr(c + 1)));
  }
  if (f == "shiftkey" || f == "optionkey" || f == "commandkey" || f == "controlkey" || f == "capslockkey")
    return value(h.keydown(f.substr(0, f.size() - 3)) ? "down" : "up");
  if (f == "sound") return settings["sound"];
  if (f == "version") return value(n.ival == 2 ? "02208000" : "2.2");
  if (f == "screenrect") return value("0,0,512,342");
  if (f == "heapspace" || f == "stackspace" || f == "diskspace") return value(8000000.0);
  if (f == "tool") return settings.count("tool") ? settings["tool"] : value("browse tool");
  if (f == "selectedtext" || f == "selection" || f == "foundtext" || f == "foundchunk" || f == "foundline" ||
      f == "foundfield" || f == "selectedchunk" || f == "selectedline" || f == "selectedfield" ||
      f == "clickline" || f == "clickchunk" || f == "clicktext")
    return value();
  if (f == "number") return value(double(e.current_ + 1));
  if (f == "windows") return value("card window");
  if (f == "stacks") return value(stackname);
  if (f == "menus") return value("Apple\nFile\nEdit\nGo");
  unavailable(name);
}

}  // namespace talk
