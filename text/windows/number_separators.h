#pragma once
// The Windows separators apart from the call that reads the user's settings, so that any answer
// of the settings can be tried without changing them.

#include <string_view>

#include "text/number_separators.h"

namespace vesparo {

// The separators from the user's locale texts for the decimal and the thousands separator, as
// GetLocaleInfoEx gives them for LOCALE_SDECIMAL and LOCALE_STHOUSAND (without the terminating
// zero; empty when it gives none), in UTF-8. A text that would break a line or misread the
// number, or that code page `codePage` has no bytes for, counts as none (see ChooseSeparators).
NumberSeparators SeparatorsFromLocaleTexts(std::wstring_view decimal, std::wstring_view thousands, unsigned codePage);

}  // namespace vesparo
