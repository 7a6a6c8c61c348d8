#include "qt/descriptor_check.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The in-memory copy of the library, which stays open, and two more at once in the first
// refresh: the library file or the loader's view of the copy, then a netlink socket or the new
// status file.
constexpr int kNeeded = 3;

}  // namespace

void CheckDescriptorsForRefreshing()
{
    int held[kNeeded];
    int count = 0;
    int error = 0;
    for (; count < kNeeded; ++count) {
        held[count] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (held[count] < 0) {
            error = errno;
            break;
        }
    }
    for (int i = 0; i < count; ++i)
        ::close(held[i]);
    if (error == 0)
        return;
    std::string why = std::string("too few file descriptors to refresh: ") + std::strerror(error);
    rlimit limit{};
    if (error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        why += " (at most " + std::to_string(limit.rlim_cur) + " may be open)";
    throw std::runtime_error(why);
}
