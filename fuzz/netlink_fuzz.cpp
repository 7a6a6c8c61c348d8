// Netlink replies as the interface-table library and the address query parse them: bogus
// lengths, truncated or missing attributes, unknown types, interrupted dumps.
//
// Input: 4 bytes of the sequence the reply should match, 4 more that the corpus still carries
// from when the socket's port was matched too (unused), then the datagram.
//
// Asserted beyond "no crash": every message handed on lies within the datagram; a link row
// holds at most 8 address bytes; only RTM_NEWLINK gives a row and only RTM_NEWSTATS counters.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "iftable/link_message.h"
#include "iftable/stats_message.h"
#include "netlink/reply.h"
#include "netquery/linux/address_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    std::uint32_t sequence;
    std::memcpy(&sequence, data, 4);
    // A copy of exactly the datagram's size, so that any read past it is caught.
    std::vector<unsigned char> datagram(data + 8, data + size);

    bool interrupted = false;
    std::vector<std::string> addresses;
    vesparo::netlink::WalkChunk(datagram.data(), datagram.size(), sequence, interrupted,
                                [&](const vesparo::netlink::Message& message) {
                                    if (message.payload < datagram.data() ||
                                        message.payload + message.size > datagram.data() + datagram.size())
                                        __builtin_trap();
                                    vesparo::iftable::LinkCounters counters;
                                    if (vesparo::iftable::ParseStatsMessage(message, counters) && message.type != 92)
                                        __builtin_trap();
                                    vesparo::iftable::MIB_IFROW row;
                                    if (vesparo::iftable::ParseLinkMessage(message, row) != vesparo::iftable::ParsedLink::Rejected) {
                                        if (row.dwPhysAddrLen > 8 || message.type != 16)
                                            __builtin_trap();
                                    }
                                    vesparo::AppendAddress(message, addresses);
                                });
    return 0;
}
