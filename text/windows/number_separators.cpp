#include "text/number_separators.h"

#include <windows.h>

#include <algorithm>

#include "text/control_characters.h"
#include "text/windows/utf16.h"

namespace vesparo {

namespace {

// A user may set any short text as a separator. One with a control character or a line break
// in it would break the list's lines and Status.lx's, so it counts as none.
bool BreaksLines(std::wstring_view text)
{
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return HidesOrBreaksText(static_cast<char16_t>(c)); });
}

// The user's locale's text for `item`, in UTF-8; empty when it has none.
std::string UserLocaleText(LCTYPE item)
{
    // Both items are at most four characters with their terminating zero; a larger buffer
    // costs nothing and takes whatever a custom locale holds.
    wchar_t buffer[80];
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, static_cast<int>(std::size(buffer)));
    if (length <= 1)
        return {};
    const std::wstring_view text(buffer, static_cast<std::size_t>(length - 1));
    return BreaksLines(text) ? std::string() : Utf8FromUtf16(text);
}

}  // namespace

NumberSeparators CurrentNumberSeparators()
{
    return ChooseSeparators(UserLocaleText(LOCALE_SDECIMAL), UserLocaleText(LOCALE_STHOUSAND));
}

}  // namespace vesparo
