/*
 * Writes the player's page and its folder from one playjob. writeplaysite reads the engine file
 * and makes the folder first, and gives up if either fails, since nothing else is of use without
 * them. The sounds are written before stack.js because its head maps sound names to WAV files that
 * must already be on disk. A later write that fails is recorded in problems and the remaining
 * files are still attempted.
 */
#include "web/playsite.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>

#include "base/diag.h"
#include "base/files.h"
#include "base/io.h"
#include "base/text.h"
#include "render/url.h"
#include "resource/fork.h"
#ifdef HC_WITH_SOUND
#include "resource/sound.h"
#endif

namespace web {

extern const char* const playtemplate;

namespace {

constexpr const char* folder = "play";
// The engine file is a few megabytes; anything past this is no engine file.
constexpr std::size_t enginecap = std::size_t{256} << 20;

// Works byte by byte: in the "C" locale only A to Z change, so the bytes of a multi-byte UTF-8
// character pass through. The cast to unsigned char is needed because std::tolower is undefined
// for negative values.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The named sampled sounds of the fork, first of each name (in lower case)
// -> the WAV file written for it.
using soundlist = std::vector<std::pair<std::string, std::string>>;

// Built without HC_WITH_SOUND, it returns an empty list and reports no problem, so the page gets
// no sounds.
soundlist writesounds(const playjob& job, const std::string& dir, playsite& out) {
  soundlist list;
#ifdef HC_WITH_SOUND
  if (job.fork.size() == 0) return list;
  std::map<std::string, std::string> seen;
  const resource::forkmap map = resource::readfork(job.fork);
  for (const resource::entry& e : map.entries) {
    if (e.type != "snd " || !e.hasname) continue;
    const std::string name = lower(base::macromantoutf8(e.name));
    // Compared in lower case: "Boing" and "boing" are one name, and the first that could be
    // written wins.
    if (name.empty() || seen.count(name) != 0) continue;
    resource::sound snd;
    std::string wav, reason;
    if (!resource::readsound(e.data, snd, reason) || !resource::wavfile(snd, wav, reason)) {
      out.problems.push_back(base::problemin(base::problemkind::unsupported,
                                             "sound \"" + base::showcontrol(name) + "\"",
                                             "not playable in the player: " + reason));
      continue;
    }
    // The file name comes from the resource's type and id, so characters in the sound's own name
    // cannot reach the file system.
    const std::string file = "sound-" + resource::filestem(e.type, e.id) + ".wav";
    if (const int err = base::writeinfolder(dir, file, wav); err != 0) {
      out.problems.push_back(base::problemin(base::problemkind::readerror, dir + "/" + file,
                                             "cannot write: " + base::errortext(err)));
      continue;
    }
    // Marked as seen only after the write: when the first "boing" cannot be decoded or written, a
    // later resource of that name still gets its turn.
    seen.emplace(name, file);
    list.emplace_back(name, file);
  }
#else
  (void)job;
  (void)dir;
  (void)out;
#endif
  return list;
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Whole groups of three a call, so that the pieces join into one text.
  constexpr std::size_t chunk = 3 * 65536;
  // 196608 bytes become 262144 characters; the extra byte is for the NUL that EVP_EncodeBlock
  // writes after them and leaves out of the length it returns.
  unsigned char buf[chunk / 3 * 4 + 1];
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    const int len = EVP_EncodeBlock(buf, reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                    static_cast<int>(n));
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
  }
  return out;
}

std::string playlink(std::size_t card) { return std::string(playpage) + "#card=" + std::to_string(card); }

std::string stackscript(const playjob& job, const soundlist& sounds) {
  nlohmann::ordered_json head;
  head["name"] = job.title;
  head["cards"] = job.cards;
  // Set before the loop so that a stack without sounds gets {} here and not a missing key.
  head["sounds"] = nlohmann::ordered_json::object();
  for (const auto& [name, file] : sounds) head["sounds"][name] = file;
  // Every non-ASCII character escaped: the file is plain ASCII, whatever the
  // stack's names hold (a name's bytes that are no UTF-8 become U+FFFD).
  std::string s = head.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  // The compact dump of an object ends in its brace, and the head has keys already, so the text
  // can go on with a comma. The base64 alphabet has no quote or backslash, so those strings need
  // no escaping.
  s.pop_back();  // the closing brace: the forks follow
  s = "var hcStack = " + s + ",\n\"data\": \"" +
      base64(std::string_view(reinterpret_cast<const char*>(job.data.data()), job.data.size())) +
      "\",\n\"fork\": \"" +
      base64(std::string_view(reinterpret_cast<const char*>(job.fork.data()), job.fork.size())) +
      "\",\n\"strikes\": \"" + base64(job.strikes) + "\"};\n";
  return s;
}

std::string playhtml(const std::string& title) {
  std::string page = playtemplate;
  const std::string shown = render::htmltext(title);
  for (std::size_t at; (at = page.find("@TITLE@")) != std::string::npos;) page.replace(at, 7, shown);
  return page;
}

playsite writeplaysite(const playjob& job) {
  playsite out;
  auto failed = [&](const std::string& file, const std::string& reason) {
    out.problems.push_back(base::problemin(base::problemkind::readerror, file, reason));
  };
  std::string engine;
  // Read before anything is made on disk, so a missing engine file leaves no half-built folder.
  if (const base::readoutcome r = base::readwholefile(job.enginefile.c_str(), enginecap, engine);
      !r.ok()) {
    failed(job.enginefile, base::problemtext(base::readproblem(r, enginecap)));
    return out;
  }
  const std::string dir = job.folder + "/" + folder;
  if (const int e = base::makefolder(dir, base::outputkind::infolder); e != 0) {
    failed(dir, base::errortext(e));
    return out;
  }
  bool ok = true;
  // Records a failure and clears ok without stopping, so one call reports every file that could
  // not be written.
  auto put = [&](const std::string& in, const std::string& name, std::string_view bytes) {
    if (const int e = base::writeinfolder(in, name, bytes); e != 0) {
      failed(in + "/" + name, "cannot write: " + base::errortext(e));
      ok = false;
    }
  };
  put(dir, "hcplay.js", engine);
  put(dir, "host.js", hostjs);
  put(dir, "player.css", playercss);
  const soundlist sounds = writesounds(job, dir, out);
  out.sounds = sounds.size();
  put(dir, "stack.js", stackscript(job, sounds));
  put(job.folder, playpage, playhtml(job.title));
  // The early returns leave ok at its default of false. A sound left out adds to problems but does
  // not clear ok.
  out.ok = ok;
  return out;
}

}  // namespace web
