#pragma once
// Link and statistics message payloads as kernels of different ages send them, built byte by
// byte for the parsers and the table library.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include "netlink/message.h"

namespace vesparo::testing {

// A message payload: a family header, then attributes in the order added.
struct NetlinkPayload {
    std::uint16_t type;
    std::vector<unsigned char> bytes;

    NetlinkPayload& Attribute(std::uint16_t attribute, const std::vector<unsigned char>& data)
    {
        const rtattr header{static_cast<unsigned short>(RTA_LENGTH(data.size())), attribute};
        const auto* raw = reinterpret_cast<const unsigned char*>(&header);
        bytes.insert(bytes.end(), raw, raw + sizeof(header));
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.resize(RTA_ALIGN(bytes.size()), 0);
        return *this;
    }

    // `size` bytes of 64-bit statistics under `attribute`: every field holds a value of its own
    // (so a read from the wrong place shows), the byte counts `in` and `out` the third and fourth.
    NetlinkPayload& Stats64(std::uint16_t attribute, std::size_t size, std::uint64_t in, std::uint64_t out)
    {
        std::vector<unsigned char> data(size, 0);
        for (std::size_t field = 0; field * 8 + 8 <= size; ++field) {
            const std::uint64_t value = field == 2 ? in : field == 3 ? out : 1000 + field;
            std::memcpy(data.data() + field * 8, &value, 8);
        }
        return Attribute(attribute, data);
    }

    netlink::Message View() const { return {type, 0, bytes.data(), bytes.size()}; }
};

// An RTM_NEWLINK message of link `index` named `name`, with no statistics yet.
inline NetlinkPayload LinkPayload(int index, const std::string& name)
{
    NetlinkPayload link{RTM_NEWLINK, std::vector<unsigned char>(NLMSG_ALIGN(sizeof(ifinfomsg)), 0)};
    ifinfomsg info{};
    info.ifi_index = index;
    std::memcpy(link.bytes.data(), &info, sizeof(info));
    std::vector<unsigned char> text(name.begin(), name.end());
    text.push_back(0);
    return link.Attribute(IFLA_IFNAME, text);
}

// An RTM_NEWSTATS message of link `index`, with no statistics yet.
inline NetlinkPayload StatsPayload(std::uint32_t index)
{
    NetlinkPayload stats{RTM_NEWSTATS, std::vector<unsigned char>(NLMSG_ALIGN(sizeof(if_stats_msg)), 0)};
    if_stats_msg header{};
    header.ifindex = index;
    header.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    std::memcpy(stats.bytes.data(), &header, sizeof(header));
    return stats;
}

}  // namespace vesparo::testing
