/*
 * Collects the machine's IPv4 addresses from a netlink address dump, each message going through
 * AppendAddress into one vector that both callbacks share.
 */
#include "netquery/local_addresses.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include "netlink/dump.h"
#include "netquery/linux/address_message.h"
#include "netquery/linux/stalled_reply.h"

namespace vesparo {

std::vector<std::string> QueryLocalAddresses() noexcept
{
    std::vector<std::string> addresses;
    try {
        ifaddrmsg request{};
        request.ifa_family = AF_INET;
        // The second callback drops what was gathered so far, so addresses appended after it runs
        // do not join earlier ones.
        const netlink::DumpResult result = netlink::DumpConsistent(
            RTM_GETADDR, &request, sizeof(request),
            [&](const netlink::Message& message) { AppendAddress(message, addresses); },
            [&] { addresses.clear(); });
        // A stalled reply may be partial, so nothing from it is returned.
        if (result.stalled) {
            NoteStalledReply("address dump");
            addresses.clear();
        }
    } catch (...) {
        // Out of memory part way: what was read stays.
    }
    return addresses;
}

}  // namespace vesparo
