#pragma once

#include <string>
#include <utility>

#include "text/control_characters.h"

namespace vesparo {

// The separators a number text uses. Both may be several bytes long (a UTF-8 narrow no-break
// space, say), so they are strings, not chars.
struct NumberSeparators {
    std::string decimal = ".";
    std::string thousands = ",";
};

// The separators of the process's LC_NUMERIC locale. A locale without a thousands separator
// (C, POSIX) gets the comma, so that large counts stay readable.
NumberSeparators CurrentNumberSeparators();

// A decimal digit of one of the scripts whose digits have a block of their own in the Basic
// Multilingual Plane (ASCII, Arabic-Indic, Devanagari, Thai, fullwidth and the others).
constexpr bool IsDecimalDigit(char32_t c)
{
    constexpr char32_t kZeros[] = {0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
                                   0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0,
                                   0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620,
                                   0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};
    for (const char32_t zero : kZeros) {
        if (c >= zero && c <= zero + 9)
            return true;
    }
    return false;
}

// Whether a separator holding `c` would make a number text misleading or break its line: a
// control, line break, invisible or reordering character (see HidesOrBreaksText), or a digit,
// which would read as part of the number.
constexpr bool SpoilsSeparator(char32_t c) { return HidesOrBreaksText(c) || IsDecimalDigit(c); }

// The separators from the locale's two texts, each empty when the locale has none that can be
// used. A missing one is the point (decimal) or the comma (thousands), unless the other is that
// already: then it is the other of the two, so that a number never shows two points or two
// commas where it has one of each. A thousands separator that is the decimal separator counts
// as none, since 1.010.00 could be read either way.
inline NumberSeparators ChooseSeparators(std::string decimal, std::string thousands)
{
    NumberSeparators chosen;
    if (!decimal.empty())
        chosen.decimal = std::move(decimal);
    else if (thousands == ".")
        chosen.decimal = ",";
    if (thousands == chosen.decimal)
        thousands.clear();
    if (!thousands.empty())
        chosen.thousands = std::move(thousands);
    else if (chosen.decimal == ",")
        chosen.thousands = ".";
    return chosen;
}

}  // namespace vesparo
