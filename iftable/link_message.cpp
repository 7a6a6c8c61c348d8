#include "iftable/link_message.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

namespace vesparo::iftable {

namespace {

// A string attribute's text: up to its first zero byte, as the kernel may or may not count it.
std::string_view AttributeText(const unsigned char* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    return {text, strnlen(text, size)};
}

class DescriptionWriter {
public:
    explicit DescriptionWriter(std::uint8_t (&field)[MAXLEN_IFDESCR]) : field_(field) {}

    void Append(std::string_view text)
    {
        const std::size_t n = std::min(text.size(), MAXLEN_IFDESCR - used_);
        if (n == 0)
            return;   // an empty view may hold no pointer at all
        std::memcpy(field_ + used_, text.data(), n);
        used_ += n;
    }

    // Zero-fills the rest; a description of exactly 256 bytes has no zero byte, as the field allows.
    void Finish() { std::memset(field_ + used_, 0, MAXLEN_IFDESCR - used_); }

private:
    std::uint8_t (&field_)[MAXLEN_IFDESCR];
    std::size_t used_ = 0;
};

}  // namespace

bool ParseLinkMessage(const netlink::Message& message, MIB_IFROW& row)
{
    if (message.type != RTM_NEWLINK)
        return false;
    ifinfomsg info;
    if (!netlink::ReadStruct(message.payload, message.size, info))
        return false;

    std::string_view name;
    std::string_view alias;
    bool haveStats64 = false;
    row.dwIndex = static_cast<std::uint32_t>(info.ifi_index);
    row.dwPhysAddrLen = 0;
    std::memset(row.bPhysAddr, 0, sizeof(row.bPhysAddr));
    row.InOctets = 0;
    row.OutOctets = 0;

    const std::size_t header = NLMSG_ALIGN(sizeof(ifinfomsg));
    if (message.size < header)
        return false;
    netlink::ForEachAttribute(
        message.payload + header, message.size - header,
        [&](std::uint16_t type, const unsigned char* data, std::size_t size) {
            switch (type) {
            case IFLA_IFNAME:
                name = AttributeText(data, size);
                break;
            case IFLA_IFALIAS:
                alias = AttributeText(data, size);
                break;
            case IFLA_ADDRESS:
                row.dwPhysAddrLen = static_cast<std::uint32_t>(std::min<std::size_t>(size, MAXLEN_PHYSADDR));
                std::memcpy(row.bPhysAddr, data, row.dwPhysAddrLen);
                break;
            case IFLA_STATS64: {
                rtnl_link_stats64 stats;
                if (netlink::ReadStruct(data, size, stats)) {
                    row.InOctets = stats.rx_bytes;
                    row.OutOctets = stats.tx_bytes;
                    haveStats64 = true;
                }
                break;
            }
            case IFLA_STATS: {
                // Only the 32-bit copy: used when a kernel sends no 64-bit one.
                rtnl_link_stats stats;
                if (!haveStats64 && netlink::ReadStruct(data, size, stats)) {
                    row.InOctets = stats.rx_bytes;
                    row.OutOctets = stats.tx_bytes;
                }
                break;
            }
            default:
                break;
            }
        });

    DescriptionWriter description(row.bDescr);
    description.Append(name);
    if (!alias.empty()) {
        description.Append(" (");
        description.Append(alias);
        description.Append(")");
    }
    description.Finish();
    return true;
}

}  // namespace vesparo::iftable
