#pragma once

#include <string>

namespace vesparo {

// The folder that holds the running executable, found from the kernel's own record of it
// (symbolic links resolved), so neither the working directory nor the environment can move
// it. Empty when the kernel cannot tell.
std::string ProgramDirectory();

}  // namespace vesparo
