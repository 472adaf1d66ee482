/*
 * Builds the parts of a stack's JSON document that concern its container, its resource fork and
 * its outside needs. The fork is parsed once into a map, from which both the resource list and the
 * dependencies are drawn. Each part is returned as JSON text already serialised. The summary's
 * facts are filled last, and only on request.
 */
#include "converters/stackdescribe.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "converters/toolcalls.h"
#include "converters/toolstacks.h"
#include "resource/fork.h"

namespace convert {

// Works from in.rsrc and the parsed stack: the callers in stackout.cc have already emptied
// in.data.
hcstack::extras describe(const resource::opened& in, const hcstack::stack& s,
                         const resource::forkchain* extraforks,
                         hcstack::summaryfacts* facts) {
  using nlohmann::ordered_json;
  hcstack::extras out;
  ordered_json source;
  source["wrapper"] = resource::wrappername(in.dataform);
  source["resource_fork"] = in.hasrsrc ? ordered_json{{"file", in.rsrcfile},
                                                      {"wrapper", resource::wrappername(in.rsrcform)}}
                                       : ordered_json(nullptr);
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw.
  out.source = source.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  resource::forkmap map = resource::readfork(base::bytes(in.rsrc));
  auto named = [](const resource::entry& e) {
    // A resource without a name gets null, which keeps it apart from one whose name is empty.
    return ordered_json{{"type", base::macromantoutf8(e.type)},
                        {"id", e.id},
                        {"name", e.hasname ? ordered_json(base::macromantoutf8(e.name)) : nullptr}};
  };
  ordered_json list = ordered_json::array();
  for (const resource::entry& e : map.entries) {
    ordered_json j = named(e);
    j["size"] = e.data.size();
    list.push_back(std::move(j));
  }
  out.resources = list.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  const std::vector<std::int16_t> icons = usedicons(s);
  resource::dependencies d = resource::summarise(map, icons);
  ordered_json deps;
  deps["external_commands"] = ordered_json::array();
  for (const resource::entry* e : d.xcmds) deps["external_commands"].push_back(named(*e));
  deps["fonts"] = ordered_json::array();
  for (const resource::entry* e : d.fonts) deps["fonts"].push_back(named(*e));
  deps["missing_icons"] = d.missingicons;
  if (extraforks != nullptr) {
    // Where each icon the stack's fork lacks was found instead.
    ordered_json found = ordered_json::array();
    // With icons 128 and 200 missing and only 200 found, missing_icons still lists both and this
    // list holds 200 alone.
    for (std::int16_t id : d.missingicons) {
      std::string file;
      if (extraforks->find("ICON", id, &file) != nullptr)
        found.push_back({{"id", id}, {"file", file}});
    }
    deps["icons_from_resources"] = std::move(found);
  }
  out.dependencies = deps.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  if (facts != nullptr) {
    // The assignment below overwrites the whole struct, so the caller's count is saved and put
    // back; the called externals must be added after it.
    const std::size_t other = facts->otherproblems;
    *facts = stackfacts(in, s, facts->name);
    facts->otherproblems = other;
    addcalledexternals(*facts, s, in, extraforks);
  }
  return out;
}

}  // namespace convert
