#pragma once
// Texts are UTF-8 inside the program and UTF-16 at the system's controls.

#include <string>
#include <string_view>

namespace vesparo {

// Bytes that are not UTF-8 become U+FFFD, so that no text is lost in silence.
std::wstring Utf16(std::string_view utf8);

}  // namespace vesparo
