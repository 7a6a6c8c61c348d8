/*
 * Builds the filter for a statistics dump and turns each reply into one link's index and byte
 * counts, taken from the first attribute long enough to hold them.
 */
#include "iftable/stats_message.h"

#include <cstddef>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include "iftable/byte_counts.h"

namespace vesparo::iftable {

std::uint32_t LinkStatsFilter() { return IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64); }

bool ParseStatsMessage(const netlink::Message& message, LinkCounters& counters)
{
    if (message.type != RTM_NEWSTATS)
        return false;
    if_stats_msg header;
    if (!netlink::ReadStruct(message.payload, message.size, header))
        return false;
    const std::size_t offset = NLMSG_ALIGN(sizeof(if_stats_msg));
    // Without this check the unsigned subtraction below could wrap to a huge length.
    if (message.size < offset)
        return false;
    bool counted = false;
    LinkCounters read;
    read.index = header.ifindex;
    netlink::ForEachAttribute(message.payload + offset, message.size - offset,
                              [&](std::uint16_t type, const unsigned char* data, std::size_t size) {
                                  // A too short attribute leaves `counted` false, so a later one
                                  // is still tried.
                                  if (type == IFLA_STATS_LINK_64 && !counted)
                                      counted = ReadByteCounts<rtnl_link_stats64>(data, size, read.in, read.out);
                              });
    // The caller's `counters` stay untouched when nothing was read.
    if (counted)
        counters = read;
    return counted;
}

}  // namespace vesparo::iftable
