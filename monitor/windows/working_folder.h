#pragma once
// The working folder's name, for messages that name it.

#include <string>

namespace vesparo {

// The current directory in UTF-8, or "?" where the system cannot say.
std::string WorkingFolder();

}  // namespace vesparo
