#include "text/number_separators.h"

#include <clocale>

namespace vesparo {

NumberSeparators CurrentNumberSeparators()
{
    NumberSeparators separators;
    const std::lconv* conv = std::localeconv();
    if (conv != nullptr) {
        if (conv->decimal_point != nullptr && conv->decimal_point[0] != '\0')
            separators.decimal = conv->decimal_point;
        if (conv->thousands_sep != nullptr && conv->thousands_sep[0] != '\0')
            separators.thousands = conv->thousands_sep;
    }
    return separators;
}

}  // namespace vesparo
