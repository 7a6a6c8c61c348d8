#pragma once
// Text at the Windows boundary: the system speaks UTF-16, the program UTF-8, and the files other
// programs read are in the ANSI code page.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesparo {

// `text` in UTF-8, each unpaired surrogate as U+FFFD. Never longer than `maxBytes`: a character
// that would not fit whole is left out with everything after it.
std::string Utf8FromUtf16(std::wstring_view text, std::size_t maxBytes = std::string::npos);
// The same into `destination`, which is overwritten and keeps its storage.
void Utf8FromUtf16(std::wstring_view text, std::size_t maxBytes, std::string& destination);

// `text` in UTF-16, each byte that does not start a well-formed UTF-8 sequence as U+FFFD.
std::wstring Utf16FromUtf8(std::string_view text);

// UTF-8 `text` in the system's ANSI code page, the 8-bit text other Windows programs read, each
// character the code page lacks as the system's stand-in for it.
std::string AnsiFromUtf8(std::string_view text);

}  // namespace vesparo
