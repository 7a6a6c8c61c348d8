/*
 * Applies the shared UTF-16 templates to wchar_t, and reaches the ANSI code page by way of UTF-16,
 * the form WideCharToMultiByte reads.
 */
#include "text/windows/utf16.h"

#include <windows.h>

#include <algorithm>

#include "text/utf16.h"

namespace vesparo {

static_assert(sizeof(wchar_t) == 2, "Windows' wide characters are UTF-16 code units");

std::string Utf8FromUtf16(std::wstring_view text, std::size_t maxBytes)
{
    std::string out;
    Utf8FromUtf16(text, maxBytes, out);
    return out;
}

void Utf8FromUtf16(std::wstring_view text, std::size_t maxBytes, std::string& out)
{
    Utf8FromUtf16Units(text, maxBytes, out);
}

std::wstring Utf16FromUtf8(std::string_view text) { return Utf16UnitsFromUtf8<wchar_t>(text); }

std::string AnsiFromUtf8(std::string_view text)
{
    // ASCII is the same in every ANSI code page.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    const std::wstring wide = Utf16FromUtf8(text);
    const int size = static_cast<int>(wide.size());
    // Without an output buffer this call only returns the byte count, which the second call then
    // fills. The size is passed explicitly, so no terminating zero is counted; a failure returns 0
    // and leaves the result empty.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace vesparo
