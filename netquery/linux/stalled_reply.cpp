/*
 * Prints a diagnostic for a stalled dump, at most once per process.
 */
#include "netquery/linux/stalled_reply.h"

#include <atomic>
#include <cstdio>

#include "netlink/dump.h"

namespace vesparo {

void NoteStalledReply(const char* what)
{
    static std::atomic<bool> told{false};
    // The exchange returns the old value, so of several threads arriving together just one reads
    // false and prints.
    if (told.exchange(true))
        return;
    std::fprintf(stderr,
                 "vesparo: the kernel's reply to the %s did not end within %d ms or %zu datagrams; "
                 "such refreshes show nothing from it\n",
                 what, netlink::kDumpMilliseconds, netlink::kDumpDatagrams);
    std::fflush(stderr);
}

}  // namespace vesparo
