#include "iftable/link_message.h"

#include "iftable/byte_counts.h"

#include <algorithm>
#include <cstddef>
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

    // A text that does not fit is cut where a UTF-8 character starts, not inside one, and
    // nothing is appended after it.
    void Append(std::string_view text)
    {
        if (cut_)
            return;
        std::size_t n = text.size();
        if (n > MAXLEN_IFDESCR - used_) {
            cut_ = true;
            n = MAXLEN_IFDESCR - used_;
            // Back to the first byte of the character that byte n belongs to: UTF-8 characters
            // are at most four bytes, their later bytes all of the form 10xxxxxx.
            for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++back)
                --n;
        }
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
    bool cut_ = false;
};

// What a link message's attributes give its row.
struct LinkAttributes {
    std::string_view name;
    std::string_view alias;
    std::uint32_t addressLength = 0;
    std::uint8_t address[MAXLEN_PHYSADDR] = {};
    bool have64 = false;   // the first 64-bit counters that could be read
    std::uint64_t in64 = 0;
    std::uint64_t out64 = 0;
    bool have32 = false;   // the same counters cut to 32 bits
    std::uint64_t in32 = 0;
    std::uint64_t out32 = 0;
};

LinkAttributes ReadAttributes(const unsigned char* attributes, std::size_t length)
{
    LinkAttributes link;
    netlink::ForEachAttribute(attributes, length, [&](std::uint16_t type, const unsigned char* data, std::size_t size) {
        switch (type) {
        case IFLA_IFNAME:
            link.name = AttributeText(data, size);
            break;
        case IFLA_IFALIAS:
            link.alias = AttributeText(data, size);
            break;
        case IFLA_ADDRESS:
            link.addressLength = static_cast<std::uint32_t>(std::min<std::size_t>(size, MAXLEN_PHYSADDR));
            std::memcpy(link.address, data, link.addressLength);
            break;
        case IFLA_STATS64:
            link.have64 = link.have64 || ReadByteCounts<rtnl_link_stats64>(data, size, link.in64, link.out64);
            break;
        case IFLA_STATS:
            link.have32 = link.have32 || ReadByteCounts<rtnl_link_stats>(data, size, link.in32, link.out32);
            break;
        default:
            break;
        }
    });
    return link;
}

// "name", or "name (alias)" for a link with an alias.
void WriteDescription(std::uint8_t (&field)[MAXLEN_IFDESCR], std::string_view name, std::string_view alias)
{
    DescriptionWriter description(field);
    description.Append(name);
    if (!alias.empty()) {
        description.Append(" (");
        description.Append(alias);
        description.Append(")");
    }
    description.Finish();
}

}  // namespace

ParsedLink ParseLinkMessage(const netlink::Message& message, MIB_IFROW& row)
{
    if (message.type != RTM_NEWLINK)
        return ParsedLink::Rejected;
    ifinfomsg info;
    if (!netlink::ReadStruct(message.payload, message.size, info))
        return ParsedLink::Rejected;
    const std::size_t header = NLMSG_ALIGN(sizeof(ifinfomsg));
    if (message.size < header)
        return ParsedLink::Rejected;
    const LinkAttributes link = ReadAttributes(message.payload + header, message.size - header);

    row.dwIndex = static_cast<std::uint32_t>(info.ifi_index);
    row.dwPhysAddrLen = link.addressLength;
    std::memcpy(row.bPhysAddr, link.address, sizeof(row.bPhysAddr));
    // The 32-bit copy only for a kernel that sends no 64-bit one.
    row.InOctets = link.have64 ? link.in64 : link.in32;
    row.OutOctets = link.have64 ? link.out64 : link.out32;
    WriteDescription(row.bDescr, link.name, link.alias);
    return link.have64 || link.have32 ? ParsedLink::WithCounters : ParsedLink::WithoutCounters;
}

}  // namespace vesparo::iftable
