// Netlink replies as the interface-table library and the address query parse them: bogus
// lengths, truncated or missing attributes, unknown types, interrupted dumps.
//
// Input: 4 bytes of the sequence the reply should match, 4 more that the corpus still carries
// from when the socket's port was matched too (unused), then the datagram.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "iftable/link_message.h"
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
                                    MIB_IFROW row;
                                    if (vesparo::iftable::ParseLinkMessage(message, row) != vesparo::iftable::ParsedLink::Rejected) {
                                        if (row.dwPhysAddrLen > 8)
                                            __builtin_trap();
                                    }
                                    vesparo::AppendAddress(message, addresses);
                                });
    return 0;
}
