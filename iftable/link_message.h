#pragma once
// Turning one RTM_NEWLINK message into a row of the interface table.

#include "iftable/iftable.h"
#include "netlink/message.h"

namespace vesparo::iftable {

enum class ParsedLink {
    Rejected,          // not a link message, or too short to be one; the row is unspecified
    WithCounters,      // the message carried the link's statistics
    WithoutCounters,   // a link, but with no statistics: its counters read 0 and are to be found elsewhere
};

// Fills `row` from a link message: index, "name" or "name (alias)" cut to the description's
// 256 bytes, up to 8 bytes of hardware address, and the byte counters (the 64-bit ones, or the
// 32-bit copy where a kernel sends no 64-bit one).
ParsedLink ParseLinkMessage(const netlink::Message& message, MIB_IFROW& row);

}  // namespace vesparo::iftable
