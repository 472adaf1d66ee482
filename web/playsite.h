// The player in a stack's site: play.html beside index.html, and a folder
// play/ with the engine file (hcplay.js), the page's host script and style,
// the stack itself as data (stack.js: both forks in base64, read through a
// <script> tag because a page opened from the file system cannot fetch), the
// faces the cards use as strikes, and the stack's named sounds as WAV files.
//
// Nothing is fetched by the page from outside the site's folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/problem.h"

namespace web {

struct playjob {
  std::string folder;      // the site's folder, made already
  std::string title;       // the stack's file name, shown by the page
  base::bytes data, fork;  // the stack's forks, as read
  std::string strikes;     // render/strikes' recording of the cards' faces ("" for none)
  std::size_t cards = 0;
  std::string enginefile;  // where the engine file is (web::enginefile())
};

struct playsite {
  bool ok = false;         // play.html and every file in play/ written
  std::size_t sounds = 0;  // sounds written
  // Files not written, and sounds left out (not decodable): their object is
  // the file or the sound.
  std::vector<base::problem> problems;
};

playsite writeplaysite(const playjob& job);


// The name of the player's page, and the link to it that opens card i
// (0-based): "play.html#card=i".
inline constexpr const char* playpage = "play.html";
std::string playlink(std::size_t card);

// The pieces of stack.js around the base64 of the forks, for the tests:
// `var hcStack = {...};` with name, cards, sounds, data, fork and strikes.
std::string stackscript(const playjob& job, const std::vector<std::pair<std::string, std::string>>& sounds);

// Base64 (RFC 4648, padded) of the bytes.
std::string base64(std::string_view bytes);

// The page's fixed files, from web/host.js, web/player.css and the page.
extern const char* const hostjs;
extern const char* const playercss;
std::string playhtml(const std::string& title);

}  // namespace web
