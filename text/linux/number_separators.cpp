#include "text/number_separators.h"

#include <clocale>
#include <optional>
#include <string>
#include <string_view>

namespace vesparo {

namespace {

// The characters of `text` when it is UTF-8; nothing when it is not.
std::optional<std::u32string> DecodeUtf8(std::string_view text)
{
    std::u32string decoded;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || length > text.size() - i)
            return std::nullopt;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        decoded.push_back(c);
        i += length;
    }
    return decoded;
}

// A locale may hold any text as a separator. One with a control character or a line break in
// it (a line feed, say, or U+2028) would break Status.lx's lines for its readers, or the row
// the window draws, so it counts as none. Other bytes from 0x80 up are left alone: in UTF-8
// they are parts of characters such as the narrow no-break space; in a set of one byte a
// character, except 0x80 to 0x9F, the C1 controls of the ISO 8859 sets.
std::string Usable(const char* text)
{
    if (text == nullptr)
        return {};
    const std::string_view view(text);
    for (const char c : view) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return {};
    }
    if (const std::optional<std::u32string> characters = DecodeUtf8(view)) {
        for (const char32_t c : *characters)
            if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029)
                return {};
    } else {
        for (const char c : view)
            if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F)
                return {};
    }
    return std::string(view);
}

}  // namespace

NumberSeparators CurrentNumberSeparators()
{
    const std::lconv* conv = std::localeconv();
    if (conv == nullptr)
        return {};
    return ChooseSeparators(Usable(conv->decimal_point), Usable(conv->thousands_sep));
}

}  // namespace vesparo
