#pragma once
// UTF-8 and UTF-16 into each other, for any 16-bit code unit: Windows' wchar_t, and char16_t
// where the conversions are tested and fuzzed on other systems.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace vesparo {

namespace utf16 {

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

inline std::size_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

inline void AppendUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace utf16

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// `text` in UTF-8 into `out`, which is overwritten and keeps its storage; each unpaired
// surrogate as U+FFFD. Never longer than `maxBytes`: a character that would not fit whole is
// left out with everything after it.
template <typename Unit>
void Utf8FromUtf16Units(std::basic_string_view<Unit> text, std::size_t maxBytes, std::string& out)
{
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    using namespace utf16;
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacementCharacter;
        }
        if (Utf8Length(c) > maxBytes - out.size())
            break;
        AppendUtf8(c, out);
    }
}

// `text` in UTF-16, each byte that does not start a well-formed UTF-8 sequence as U+FFFD.
template <typename Unit>
std::basic_string<Unit> Utf16UnitsFromUtf8(std::string_view text)
{
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::basic_string<Unit> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = kReplacementCharacter;
        const std::size_t length = DecodeUtf8(text, i, c);
        if (length == 0)
            c = kReplacementCharacter;
        if (c < 0x10000) {
            out.push_back(static_cast<Unit>(c));
        } else {
            c -= 0x10000;
            out.push_back(static_cast<Unit>(0xD800 | (c >> 10)));
            out.push_back(static_cast<Unit>(0xDC00 | (c & 0x3FF)));
        }
        i += length == 0 ? 1 : length;
    }
    return out;
}

}  // namespace vesparo
