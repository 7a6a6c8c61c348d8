/*
 * Compares the library's size on disk with the process's soft file size limit and throws when the
 * copy could not fit; a separate call turns off the signal.
 */
#include "qt/file_size_check.h"

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "netquery/linux/interface_table.h"

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

void CheckFileSizeForRefreshing()
{
    rlimit limit{};
    // A limit that cannot be read counts as none.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    const std::string library = vesparo::InterfaceTableLibraryPath();
    struct stat info {};
    // A library that cannot be found is the first refresh's to report.
    if (library.empty() || ::stat(library.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // Equality passes: 1000 bytes under a limit of 1000 can be written in full, while a limit of
    // 999 throws.
    if (static_cast<rlim_t>(info.st_size) <= limit.rlim_cur)
        return;
    throw std::runtime_error("file size limit too low to refresh: loading the interface table library " + library +
                             " copies its " + std::to_string(info.st_size) + " bytes, and at most " +
                             std::to_string(limit.rlim_cur) + " may be written");
}
