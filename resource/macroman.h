// Mac Roman text (resource types and names) as UTF-8, for documents.
#pragma once

#include <string>
#include <string_view>

namespace resource {

// Every byte has a character in Mac Roman, so this never fails; control
// bytes stay control characters, for the JSON writer to escape.
std::string utf8(std::string_view macroman);

}  // namespace resource
