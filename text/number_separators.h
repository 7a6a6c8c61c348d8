#pragma once

#include <string>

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

}  // namespace vesparo
