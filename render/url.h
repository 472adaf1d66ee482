// Percent-encoding of file names for the relative links of the pages that
// stack2png and stack2html write, and the escaping of text in them; kept in
// `render` (not the website library) so that both programs share the one
// encoder and the one escaper.
#pragma once

#include <string>
#include <string_view>

namespace render {

// Percent-encoded for a URL path segment: all but A-Z a-z 0-9 - . _ ~.
std::string urlpart(std::string_view s);

// HTML-escaped text, for element text and attribute values alike: & < > " '
// as entities; control characters other than line feed and tab as U+FFFD;
// a byte that is no part of well-formed UTF-8 (a file name in another
// encoding) shown as \xNN, so that a page is UTF-8 whatever it quotes.
std::string htmltext(std::string_view s);

}  // namespace render
