#pragma once

#include <string>
#include <utility>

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

// The separators from the locale's two texts, each empty when the locale has none that can be
// used. A missing one is the point (decimal) or the comma (thousands), unless the other is that
// already: then it is the other of the two, so that a number never shows two points or two
// commas where it has one of each.
inline NumberSeparators ChooseSeparators(std::string decimal, std::string thousands)
{
    NumberSeparators chosen;
    if (!decimal.empty())
        chosen.decimal = std::move(decimal);
    else if (thousands == ".")
        chosen.decimal = ",";
    if (!thousands.empty())
        chosen.thousands = std::move(thousands);
    else if (chosen.decimal == ",")
        chosen.thousands = ".";
    return chosen;
}

}  // namespace vesparo
