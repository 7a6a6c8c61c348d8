#include "text/windows/number_separators.h"

#include <windows.h>

#include <string>

#include "text/control_characters.h"
#include "text/windows/utf16.h"

namespace vesparo {

namespace {

// A user may set any short text as a separator. One with a control character or a line break
// in it would break the list's lines and Status.lx's; one with a digit or an invisible or
// reordering character would misread the number: each counts as none.
bool Spoiled(std::wstring_view text)
{
    bool spoiled = false;
    AppendRowText(text, [&](char16_t u, RowUnit kind) {
        spoiled = spoiled || kind != RowUnit::Text || IsDecimalDigit(u);
    });
    return spoiled;
}

// Status.lx is written in the ANSI code page, `codePage` here: a separator that page has no
// character for would reach its readers as "?", so it counts as none too, and the window shows
// what the file holds.
bool OutsideCodePage(std::wstring_view text, UINT codePage)
{
    if (codePage == CP_UTF8)
        return false;   // every character has its bytes; nor may the call below be asked
    char bytes[64];
    if (text.size() > sizeof bytes)
        return true;    // every code unit takes a byte at least: it could not fit
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                             bytes, static_cast<int>(sizeof bytes), nullptr, &usedDefault);
    return length <= 0 || usedDefault != FALSE;
}

std::string Usable(std::wstring_view text, UINT codePage)
{
    if (text.empty() || Spoiled(text) || OutsideCodePage(text, codePage))
        return {};
    return Utf8FromUtf16(text);
}

// The user's locale's text for `item`; empty when it has none.
std::wstring UserLocaleText(LCTYPE item)
{
    // Both items are at most four characters with their terminating zero; a larger buffer
    // costs nothing and takes whatever a custom locale holds.
    wchar_t buffer[80];
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, static_cast<int>(std::size(buffer)));
    if (length <= 1)
        return {};
    return std::wstring(buffer, static_cast<std::size_t>(length - 1));
}

}  // namespace

NumberSeparators SeparatorsFromLocaleTexts(std::wstring_view decimal, std::wstring_view thousands, unsigned codePage)
{
    return ChooseSeparators(Usable(decimal, codePage), Usable(thousands, codePage));
}

NumberSeparators CurrentNumberSeparators()
{
    return SeparatorsFromLocaleTexts(UserLocaleText(LOCALE_SDECIMAL), UserLocaleText(LOCALE_STHOUSAND), ::GetACP());
}

}  // namespace vesparo
