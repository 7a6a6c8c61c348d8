/*
 * Turns one rtnetlink address message into dotted IPv4 text: the fixed header is checked first,
 * then the attributes behind it are walked, and at most one address is appended to the caller's
 * list.
 */
#include "netquery/linux/address_message.h"

#include <array>
#include <cstring>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include "text/ipv4_address.h"

namespace vesparo {

void AppendAddress(const netlink::Message& message, std::vector<std::string>& addresses)
{
    ifaddrmsg info;
    if (message.type != RTM_NEWADDR || !netlink::ReadStruct(message.payload, message.size, info) ||
        info.ifa_family != AF_INET)
        return;
    const std::size_t header = NLMSG_ALIGN(sizeof(ifaddrmsg));
    // Keeps the subtraction below from wrapping round to a huge size.
    if (message.size < header)
        return;

    // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's on a point-to-point
    // link and the same as IFA_LOCAL elsewhere.
    const unsigned char* local = nullptr;
    const unsigned char* address = nullptr;
    netlink::ForEachAttribute(message.payload + header, message.size - header,
                              [&](std::uint16_t type, const unsigned char* data, std::size_t size) {
                                  // An IPv4 address takes 4 bytes; shorter values are passed over,
                                  // so the copy below stays inside the attribute.
                                  if (size < 4)
                                      return;
                                  if (type == IFA_LOCAL)
                                      local = data;
                                  else if (type == IFA_ADDRESS)
                                      address = data;
                              });
    const unsigned char* chosen = local != nullptr ? local : address;
    if (chosen == nullptr)
        return;
    std::array<std::uint8_t, 4> bytes;
    std::memcpy(bytes.data(), chosen, bytes.size());
    addresses.push_back(FormatIPv4Address(bytes));
}

}  // namespace vesparo
