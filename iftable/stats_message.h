#pragma once
// Turning one RTM_NEWSTATS message into a link's byte counters.

#include <cstdint>

#include "netlink/message.h"

namespace vesparo::iftable {

struct LinkCounters {
    std::uint32_t index = 0;
    std::uint64_t in = 0;
    std::uint64_t out = 0;
};

// The request's filter mask for an RTM_GETSTATS dump of only the 64-bit link statistics.
std::uint32_t LinkStatsFilter();

// Reads the link's index and its 64-bit byte counts. False for a message that is not a
// statistics message or carries no 64-bit link statistics long enough to hold them.
bool ParseStatsMessage(const netlink::Message& message, LinkCounters& counters);

}  // namespace vesparo::iftable
