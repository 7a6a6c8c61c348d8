/*
 * Finds the executable's folder by cutting the file name off the /proc/self/exe link's target.
 */
#include "netquery/linux/program_directory.h"

#include <climits>
#include <unistd.h>

namespace vesparo {

std::string ProgramDirectory()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink shortens a long target without an error, so a full buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (path[0] != '/' || slash == std::string::npos)
        return {};
    // "/app" gives "/", "/opt/app" gives "/opt".
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

}  // namespace vesparo
