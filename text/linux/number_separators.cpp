#include "text/number_separators.h"
#include "text/utf8.h"

#include <algorithm>
#include <clocale>
#include <string>
#include <string_view>

namespace vesparo {

namespace {

// Whether `text` holds a character beyond ASCII that no separator may hold (see
// SpoilsSeparator): read as UTF-8 when it is; otherwise one of the bytes 0x80 to 0x9F, the C1
// controls of the ISO 8859 sets, or 0xAD, their soft hyphen, which draws nothing.
bool SpoiledBeyondAscii(std::string_view text)
{
    bool breaks = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text, i, c);
        if (length == 0)
            return std::any_of(text.begin(), text.end(), [](char byte) {
                const auto value = static_cast<unsigned char>(byte);
                return (value >= 0x80 && value <= 0x9F) || value == 0xAD;
            });
        breaks = breaks || SpoilsSeparator(c);
        i += length;
    }
    return breaks;
}

// A locale may hold any text as a separator. One with a control character or a line break in
// it (a line feed, say, or U+2028) would break Status.lx's lines for its readers, or the row
// the window draws; one with a digit or an invisible or reordering character would misread
// the number: each counts as none. Other bytes from 0x80 up are left alone: they are
// characters such as the narrow no-break space.
std::string Usable(const char* text)
{
    if (text == nullptr)
        return {};
    const std::string_view view(text);
    for (const char c : view) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (byte >= '0' && byte <= '9'))
            return {};
    }
    if (SpoiledBeyondAscii(view))
        return {};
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
