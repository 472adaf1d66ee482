// The JSON document, built with nlohmann-json: every string it holds is
// escaped by the library, and bytes that are not UTF-8 (a file name, say)
// are replaced rather than failing the whole document.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "stack/export.h"

namespace hcstack {

namespace {

using nlohmann::ordered_json;

// Texts of at least this many bytes are not copied into the values built
// below: a value holds a stand-in (a binary value, which the document has
// nowhere else) naming the text, and the text is written from the stack
// itself, a piece at a time. One card's script may be most of the stack.
constexpr std::size_t longtext = 65536;

class longtexts {
 public:
  ordered_json operator()(const std::string& s) {
    if (s.size() < longtext) return s;
    held_.push_back(s);
    return ordered_json::binary({}, held_.size() - 1);
  }
  bool empty() const { return held_.empty(); }
  std::string_view at(const ordered_json& standin) const {
    return held_.at(static_cast<std::size_t>(standin.get_binary().subtype()));
  }
  void clear() { held_.clear(); }

 private:
  std::vector<std::string_view> held_;
};

ordered_json orid(int id) { return id ? ordered_json(id) : ordered_json(nullptr); }

ordered_json names(const std::vector<std::string>& v) {
  ordered_json a = ordered_json::array();
  for (const std::string& s : v) a.push_back(s);
  return a;
}

ordered_json orname(const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); }

ordered_json versionof(const hcstack::version& v) { return orname(v.str()); }

ordered_json textof(const content& c, longtexts& big) {
  ordered_json t;
  t["text"] = big(c.text);
  if (c.styled) {
    ordered_json runs = ordered_json::array();
    for (const run& r : c.runs)
      runs.push_back({{"start", r.start},
                      {"font", orname(r.font)},
                      {"font_id", r.fontid},
                      {"size", r.size},
                      {"style", names(stylenames(r.style))}});
    t["runs"] = std::move(runs);
  }
  return t;
}

ordered_json partof(const part& p, longtexts& big) {
  bool button = p.type == parttype::button;
  ordered_json j;
  j["id"] = p.id;
  j["type"] = button ? "button" : "field";
  j["name"] = big(p.name);
  j["rect"] = {{"top", p.r.top}, {"left", p.r.left}, {"bottom", p.r.bottom}, {"right", p.r.right}};
  j["style"] = orname(stylename(p.style));
  j["style_number"] = p.style;
  j["visible"] = p.visible;
  j["text_font"] = orname(p.text_font_name);
  j["text_font_id"] = p.text_font;
  j["text_size"] = p.text_size;
  j["text_style"] = names(stylenames(p.text_style));
  j["text_align"] = orname(alignname(p.text_align));
  j["line_height"] = p.line_height;
  // A popup's icon word is the line of its menu that is selected.
  const bool popup = button && p.style == static_cast<int>(partstyle::popup);
  j["icon"] = button && !popup ? orid(p.icon) : ordered_json(nullptr);
  j["script"] = big(p.script);
  j["text"] = p.text ? textof(*p.text, big) : ordered_json(nullptr);
  if (button) {
    j["show_name"] = p.show_name;
    j["hilite"] = p.hilite;
    j["auto_hilite"] = p.auto_hilite;
    j["shared_hilite"] = p.shared_hilite;
    j["enabled"] = p.enabled;
    j["family"] = p.family;
    j["title_width"] = p.title_width;
    if (popup) j["selected_line"] = p.icon;
  } else {
    j["lock_text"] = p.lock_text;
    j["dont_wrap"] = p.dont_wrap;
    j["dont_search"] = p.dont_search;
    j["shared_text"] = p.shared_text;
    j["fixed_line_height"] = p.fixed_line_height;
    j["auto_tab"] = p.auto_tab;
    j["auto_select"] = p.auto_select;
    j["show_lines"] = p.show_lines;
    j["wide_margins"] = p.wide_margins;
    j["multiple_lines"] = p.multiple_lines;
    j["first_selected_line"] = p.first_selected;
    j["last_selected_line"] = p.last_selected;
  }
  return j;
}

void layerof(ordered_json& j, const layer& l, longtexts& big) {
  j["id"] = l.id;
  j["name"] = big(l.name);
  j["bitmap"] = orid(l.bitmap);
  std::vector<std::string> flags;
  if (l.cant_delete) flags.push_back("cantDelete");
  if (l.hide_picture) flags.push_back("hidePicture");
  if (l.dont_search) flags.push_back("dontSearch");
  j["flags"] = names(flags);
}

ordered_json partsof(const layer& l, longtexts& big) {
  ordered_json a = ordered_json::array();
  for (const part& p : l.parts) a.push_back(partof(p, big));
  return a;
}

std::string hexpattern(const std::array<std::uint8_t, 8>& rows) {
  char s[17];
  for (int k = 0; k < 8; ++k) std::snprintf(s + 2 * k, 3, "%02x", rows[k]);
  return std::string(s, 16);
}

// Takes what nlohmann-json's serializer writes and hands it on in pieces of
// 64 KiB, so that a value is never held as text whole (one card's script
// may be most of the stack).
class piecewise : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit piecewise(const sink& out) : out_(out) {}
  ~piecewise() override = default;
  void write_character(char c) override {
    buffer_.push_back(c);
    if (buffer_.size() >= 65536) flush();
  }
  void write_characters(const char* s, std::size_t n) override {
    buffer_.append(s, n);
    if (buffer_.size() >= 65536) flush();
  }
  void flush() {
    if (!buffer_.empty()) out_(buffer_);
    buffer_.clear();
  }

 private:
  const sink& out_;
  std::string buffer_;
};

using serializer = nlohmann::detail::serializer<ordered_json>;

// A long text as a JSON string, escaped by the library a piece at a time.
// Pieces end before a byte that starts a character, so no character is cut.
void streamed(std::string_view text, piecewise& out) {
  out.write_character('"');
  std::string piece;
  serializer writer(nlohmann::detail::output_adapter<char>(piece), ' ',
                    ordered_json::error_handler_t::replace);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + longtext);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
           end - at > longtext - 4)
      --end;
    piece.clear();
    writer.dump(ordered_json(std::string(text.substr(at, end - at))), false, false, 0);
    out.write_characters(piece.data() + 1, piece.size() - 2);  // without its quotes
    at = end;
  }
  out.write_character('"');
}

// The same layout as the library's pretty printing, with the long texts'
// stand-ins written from where the texts are.
void printed(const ordered_json& j, unsigned indent, piecewise& out, serializer& writer,
             const longtexts& big) {
  const bool object = j.is_object();
  if (j.is_binary()) {
    streamed(big.at(j), out);
  } else if ((object || j.is_array()) && !j.empty()) {
    out.write_characters(object ? "{\n" : "[\n", 2);
    const std::string inner(indent + 2, ' ');
    std::size_t left = j.size();
    for (auto it = j.begin(); it != j.end(); ++it) {
      out.write_characters(inner.data(), inner.size());
      if (object) {
        writer.dump(ordered_json(it.key()), false, false, 0);
        out.write_characters(": ", 2);
      }
      printed(*it, indent + 2, out, writer, big);
      if (--left) out.write_character(',');
      out.write_character('\n');
    }
    out.write_characters(std::string(indent, ' ').data(), indent);
    out.write_character(object ? '}' : ']');
  } else {
    writer.dump(j, true, false, 2, indent);
  }
}

// One value of the document at nesting `level` (2 spaces each), pretty
// printed as nlohmann-json prints a whole document, straight into `out`.
void dumped(const ordered_json& j, int level, const sink& out, const longtexts& big = {}) {
  auto adapter = std::make_shared<piecewise>(out);
  serializer writer(adapter, ' ', ordered_json::error_handler_t::replace);
  if (big.empty())
    writer.dump(j, true, false, 2, static_cast<unsigned>(2 * level));
  else
    printed(j, static_cast<unsigned>(2 * level), *adapter, writer, big);
  adapter->flush();
}

// The document's opening members: its schema, the file, and what the
// caller adds.
void writetop(const std::string& file, const sink& out, const extras& more) {
  ordered_json top;
  top["schema"] = "hcstack/1";
  top["file"] = file;
  out("{\n  \"schema\": ");
  dumped(top["schema"], 1, out);
  out(",\n  \"file\": ");
  dumped(top["file"], 1, out);
  out(",\n");
  for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"source", more.source},
                                   {"resources", more.resources},
                                   {"dependencies", more.dependencies}})
    if (!value.empty()) {
      out(std::string("  \"") + key + "\": ");
      dumped(ordered_json::parse(value), 1, out);
      out(",\n");
    }
}

// The "stack" member: the header, the fonts, the styles, the patterns.
ordered_json stackof(const stack& s, longtexts& big) {
  const header& h = s.head;
  ordered_json st;
  st["format"] = h.format;
  st["format_name"] = h.old_layout ? "1.x" : "2.x";
  st["created_by"] = versionof(h.created_by);
  st["compacted_by"] = versionof(h.compacted_by);
  st["modified_since_compacting_by"] = versionof(h.modified_since_compacting_by);
  st["modified_by"] = versionof(h.modified_by);
  st["card_size"] = {{"width", h.card_width}, {"height", h.card_height}};
  st["user_level"] = h.private_access ? ordered_json(nullptr) : ordered_json(h.user_level);
  std::vector<std::string> flags;
  if (h.cant_peek) flags.push_back("cantPeek");
  if (h.cant_abort) flags.push_back("cantAbort");
  if (h.private_access) flags.push_back("privateAccess");
  if (h.cant_delete) flags.push_back("cantDelete");
  if (h.cant_modify) flags.push_back("cantModify");
  st["flags"] = names(flags);
  st["flags_word"] = h.flags;
  st["private_access"] = h.private_access;
  st["checksum_ok"] = h.checksum_ok;
  st["card_count"] = s.cards.size();
  st["background_count"] = s.backgrounds.size();
  st["script"] = big(h.script);
  ordered_json fonts = ordered_json::array();
  for (const font& f : s.fonts) fonts.push_back({{"id", f.id}, {"name", f.name}});
  st["fonts"] = std::move(fonts);
  ordered_json styles = ordered_json::array();
  for (const style& y : s.styles) {
    ordered_json j;
    j["id"] = y.id;
    j["font"] = y.font == -1 ? ordered_json(nullptr) : ordered_json(orname(s.fontname(y.font)));
    j["font_id"] = y.font == -1 ? ordered_json(nullptr) : ordered_json(y.font);
    j["size"] = y.size == -1 ? ordered_json(nullptr) : ordered_json(y.size);
    j["style"] = y.style == -1 ? ordered_json(nullptr)
                               : names(stylenames(static_cast<std::uint8_t>(y.style)));
    styles.push_back(std::move(j));
  }
  st["styles"] = std::move(styles);
  ordered_json patterns = ordered_json::array();
  for (const auto& p : h.patterns) patterns.push_back(hexpattern(p));
  st["patterns"] = std::move(patterns);
  return st;
}

ordered_json cardof(const card& c, longtexts& big) {
  ordered_json j;
  j["id"] = c.id;
  j["number"] = c.number;
  j["name"] = big(c.name);
  j["background"] = c.background;
  ordered_json l;
  layerof(l, c, big);
  j["bitmap"] = l["bitmap"];
  j["marked"] = c.marked;
  j["flags"] = l["flags"];
  j["script"] = big(c.script);
  j["parts"] = partsof(c, big);
  ordered_json texts = ordered_json::array();
  for (const bgtext& t : c.background_text) {
    ordered_json e{{"part", t.part}, {"text", textof(t.text, big)}};
    if (t.stale) e["stale"] = true;
    texts.push_back(std::move(e));
  }
  j["background_text"] = std::move(texts);
  return j;
}

}  // namespace

void writejson(const stack& s, const std::string& file, const sink& out) {
  writejson(s, file, out, extras{});
}

void writejson(const stack& s, const std::string& file, const sink& out, const extras& more) {
  writetop(file, out, more);
  {
    longtexts big;
    const ordered_json st = stackof(s, big);
    out("  \"stack\": ");
    dumped(st, 1, out, big);
    out(",\n");
  }
  // An array member, one element at a time.
  longtexts big;
  auto array = [&](const char* key, std::size_t n, const std::function<ordered_json(std::size_t)>& item,
                   bool last) {
    out(std::string("  \"") + key + "\": [");
    for (std::size_t k = 0; k < n; ++k) {
      out(k ? ",\n    " : "\n    ");
      big.clear();
      const ordered_json j = item(k);
      dumped(j, 2, out, big);
    }
    out(std::string(n ? "\n  ]" : "]") + (last ? "\n" : ",\n"));
  };
  array("backgrounds", s.backgrounds.size(), [&](std::size_t k) {
    const background& b = s.backgrounds[k];
    ordered_json j;
    layerof(j, b, big);
    j["script"] = big(b.script);
    j["parts"] = partsof(b, big);
    return j;
  }, false);
  array("cards", s.cards.size(), [&](std::size_t k) { return cardof(s.cards[k], big); }, false);
  array("problems", s.problems.size(), [&](std::size_t k) {
    const problem& p = s.problems[k];
    return ordered_json{{"kind", base::problemkindname(p.kind)},
                        {"block", orname(p.object)},
                        {"offset", p.hasoffset() ? ordered_json(p.offset) : ordered_json(nullptr)},
                        {"message", p.sentence}};
  }, true);
  out("}\n");
}

std::string tojson(const stack& s, const std::string& file) {
  std::string all;
  writejson(s, file, [&](std::string_view v) { all.append(v); });
  return all;
}

}  // namespace hcstack
