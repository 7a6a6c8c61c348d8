#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "monitor/display_list.h"

namespace vesparo {

// WriteStatusFile in the directory `directoryFd` (AT_FDCWD: the working directory). The content
// goes to a new file that takes the place of "Status.lx" in one step (an exchange of names, or a
// rename), so a link at that name is replaced, never followed.
[[nodiscard]] std::optional<std::string> WriteStatusFileAt(int directoryFd, const DisplayList& list,
                                                           std::size_t interfaces);

}  // namespace vesparo
