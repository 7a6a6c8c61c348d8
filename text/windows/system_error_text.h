#pragma once

#include <string>

namespace vesparo {

// The system's message (FormatMessageW) for `error` in UTF-8, without the full stop and line
// break it ends in; "error <number>" when the system has no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace vesparo
