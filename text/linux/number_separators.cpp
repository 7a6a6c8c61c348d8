#include "text/number_separators.h"

#include <clocale>

namespace vesparo {

namespace {

// A locale may hold any text as a separator. One with a control character in it (a line feed,
// say) would break Status.lx's lines for its readers, so it counts as none. Bytes from 0x80 up
// are left alone: in UTF-8 they are parts of characters such as the narrow no-break space.
bool Usable(const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    for (const char* at = text; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

}  // namespace

NumberSeparators CurrentNumberSeparators()
{
    NumberSeparators separators;
    const std::lconv* conv = std::localeconv();
    if (conv != nullptr) {
        if (Usable(conv->decimal_point))
            separators.decimal = conv->decimal_point;
        if (Usable(conv->thousands_sep))
            separators.thousands = conv->thousands_sep;
    }
    return separators;
}

}  // namespace vesparo
