/*
 * Fetches the system's text for an error number, trims its end and converts it, falling back to
 * the number when nothing is left.
 */
#include "text/windows/system_error_text.h"

#include <windows.h>

#include <string_view>

#include "text/windows/utf16.h"

namespace vesparo {

std::string SystemErrorText(unsigned long error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view text(buffer, buffer == nullptr ? 0 : length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.remove_suffix(1);
    std::string message = text.empty() ? "error " + std::to_string(error) : Utf8FromUtf16(text);
    // `text` points into this buffer, so it is freed only once `message` holds its own copy.
    if (buffer != nullptr)
        ::LocalFree(buffer);
    return message;
}

}  // namespace vesparo
