/*
 * Converts UTF-8 to UTF-16 in two passes: measure, then fill.
 */
#include "windows/utf16.h"

#include <windows.h>

namespace vesparo {

std::wstring Utf16(std::string_view utf8)
{
    std::wstring text;
    // MultiByteToWideChar treats a zero length as an error.
    if (utf8.empty())
        return text;
    const int size = static_cast<int>(utf8.size());
    // The view may lack a terminator, so size is passed and length counts none.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    text.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    return text;
}

}  // namespace vesparo
