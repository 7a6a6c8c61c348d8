// Link messages shaped as kernels of different ages send them, through the library's parser.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include "iftable/link_message.h"
#include "text/byte_count.h"

using vesparo::iftable::ParseLinkMessage;

namespace {

// Builds link messages byte by byte, has ParseLinkMessage fill a row from each, and checks the
// index, the description and the two byte counts. A LinkMessage starts with the family header and
// a name; its chained calls append attributes, so the order of the calls is the order the parser
// meets them in. Both counts lie past 4 GiB, so the 32-bit and the 64-bit statistics give
// different numbers and a test can tell which were read.
constexpr std::uint64_t GiB = 1ull << 30;
// Cut to 32 bits this is 1 GiB + 1536, and the sent count 3 GiB + 3.
constexpr std::uint64_t kReceived = 5 * GiB + 1536;
constexpr std::uint64_t kSent = 7 * GiB + 3;

// One RTM_NEWLINK payload: the family header, then attributes in the order added.
struct LinkMessage {
    // Zeroed room for the family header, rounded up to 4 bytes so that the first attribute starts
    // aligned.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(NLMSG_ALIGN(sizeof(ifinfomsg)), 0);

    LinkMessage()
    {
        ifinfomsg info{};
        info.ifi_index = 7;
        std::memcpy(bytes.data(), &info, sizeof(info));
        Attribute(IFLA_IFNAME, {'e', 't', 'h', '0', 0});
    }

    // Appends a 4-byte header, the data, and zeroes up to the next multiple of 4. The length in
    // the header counts itself and the data but not the padding: "eth0" with its zero gives 4 + 5
    // = 9, while `bytes` grows by 12. The length field has 16 bits, so the data must stay below
    // 65532 bytes.
    LinkMessage& Attribute(std::uint16_t type, const std::vector<unsigned char>& data)
    {
        const rtattr header{static_cast<unsigned short>(RTA_LENGTH(data.size())), type};
        const auto* raw = reinterpret_cast<const unsigned char*>(&header);
        bytes.insert(bytes.end(), raw, raw + sizeof(header));
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.resize(RTA_ALIGN(bytes.size()), 0);
        return *this;
    }

    // `size` bytes of 64-bit statistics: every field holds a value of its own (so a read from
    // the wrong place shows), the byte counts the third and fourth.
    LinkMessage& Stats64(std::size_t size)
    {
        std::vector<unsigned char> data(size, 0);
        // Whole fields only: of 31 bytes, fields 0 to 2 are written and the last 7 bytes stay
        // zero, so the received count is there and the sent count is not.
        for (std::size_t field = 0; field * 8 + 8 <= size; ++field) {
            const std::uint64_t value = field == 2 ? kReceived : field == 3 ? kSent : 1000 + field;
            std::memcpy(data.data() + field * 8, &value, 8);
        }
        return Attribute(IFLA_STATS64, data);
    }

    // The same counters as the kernel's 32-bit copy gives them: cut to 32 bits.
    LinkMessage& Stats32(std::size_t size = sizeof(rtnl_link_stats))
    {
        std::vector<unsigned char> data(size, 0);
        for (std::size_t field = 0; field * 4 + 4 <= size; ++field) {
            // The other fields start at 100 here and at 1000 in the 64-bit statistics, so a wrong
            // field also shows which attribute it came from.
            const auto value = static_cast<std::uint32_t>(field == 2 ? kReceived : field == 3 ? kSent : 100 + field);
            std::memcpy(data.data() + field * 4, &value, 4);
        }
        return Attribute(IFLA_STATS, data);
    }
};

std::string Text(std::uint64_t count)
{
    std::string text;
    FormatByteCount(count, vesparo::NumberSeparators{}, text);
    return text;
}

}  // namespace

TEST(LinkMessage, ByteCountsFromStatisticsOfEveryLength)
{
    constexpr std::uint64_t kIn32 = kReceived & 0xFFFFFFFF;
    constexpr std::uint64_t kOut32 = kSent & 0xFFFFFFFF;
    // Statistics too short for the sent count are passed over as a whole: 31 bytes do hold the
    // received count, yet both results are 0, or both come from the 32-bit copy if there is one.
    // When both attributes are long enough, the 64-bit one wins in either order.
    const struct {
        const char* what;
        LinkMessage message;
        std::uint64_t in;
        std::uint64_t out;
    } cases[] = {
        {"64-bit, only the four first fields (32 bytes)", LinkMessage().Stats64(32), kReceived, kSent},
        {"64-bit, kernels before 4.6 (184 bytes)", LinkMessage().Stats64(184), kReceived, kSent},
        {"64-bit, kernels 4.6 to 5.18 (192 bytes)", LinkMessage().Stats64(192), kReceived, kSent},
        {"64-bit, kernels since 5.19 (200 bytes)", LinkMessage().Stats64(200), kReceived, kSent},
        {"64-bit, a kernel newer than these headers (208 bytes)", LinkMessage().Stats64(208), kReceived, kSent},
        {"64-bit too short to hold the sent count", LinkMessage().Stats64(31), 0, 0},
        {"32-bit only", LinkMessage().Stats32(), kIn32, kOut32},
        {"32-bit only, as short as it may be (16 bytes)", LinkMessage().Stats32(16), kIn32, kOut32},
        {"32-bit too short to hold the sent count", LinkMessage().Stats32(15), 0, 0},
        {"both, 32-bit first", LinkMessage().Stats32().Stats64(192), kReceived, kSent},
        {"both, 64-bit first", LinkMessage().Stats64(184).Stats32(), kReceived, kSent},
        {"64-bit too short beside a 32-bit copy", LinkMessage().Stats64(31).Stats32(), kIn32, kOut32},
        {"neither", LinkMessage(), 0, 0},
    };
    for (const auto& c : cases) {
        const vesparo::netlink::Message message{RTM_NEWLINK, 0, c.message.bytes.data(), c.message.bytes.size()};
        MIB_IFROW row{};
        // The cases that expect 0 pass only if the parser writes both counts even when it finds no
        // usable statistics.
        row.InOctets = row.OutOctets = 99;   // left from an earlier link
        ASSERT_TRUE(ParseLinkMessage(message, row)) << c.what;
        EXPECT_EQ(row.dwIndex, 7u) << c.what;
        EXPECT_STREQ(reinterpret_cast<const char*>(row.bDescr), "eth0") << c.what;
        EXPECT_EQ(row.InOctets, c.in) << c.what;
        EXPECT_EQ(row.OutOctets, c.out) << c.what;
    }
}

TEST(LinkMessage, FiveGibibytesReadAsSuchWhateverTheStatisticsLength)
{
    for (std::size_t size : {32u, 184u, 192u, 200u, 208u}) {
        // The chained calls return a reference to a temporary; this copy keeps the bytes alive for
        // the pointer handed to the parser.
        const LinkMessage link = LinkMessage().Stats32().Stats64(size);
        MIB_IFROW row{};
        ASSERT_TRUE(ParseLinkMessage({RTM_NEWLINK, 0, link.bytes.data(), link.bytes.size()}, row)) << size;
        // The 32-bit copy comes first in each message; read by mistake, it would give 1.00 GB here
        // and 3.00 GB below.
        EXPECT_EQ(Text(row.InOctets), "5.00 GB") << size;
        EXPECT_EQ(Text(row.OutOctets), "7.00 GB") << size;
    }
}

TEST(LinkMessage, DescriptionCutToTheFieldEndsOnAWholeCharacter)
{
    // "eth0 (" is 6 bytes; 85 euro signs of 3 bytes each (the longest alias, 255 bytes) leave
    // 250 bytes of the field: 83 whole signs and one more byte.
    std::string alias;
    for (int i = 0; i < 85; ++i)
        alias += "\u20AC";
    std::vector<unsigned char> data(alias.begin(), alias.end());
    data.push_back(0);
    LinkMessage link;
    link.Attribute(IFLA_IFALIAS, data);
    MIB_IFROW row{};
    ASSERT_TRUE(ParseLinkMessage({RTM_NEWLINK, 0, link.bytes.data(), link.bytes.size()}, row));
    // The length is bounded by the field, so a description that fills it without a closing zero
    // would not be read past its end.
    const std::string description(reinterpret_cast<const char*>(row.bDescr),
                                  strnlen(reinterpret_cast<const char*>(row.bDescr), MAXLEN_IFDESCR));
    // 6 + 83 * 3 = 255 bytes. The one byte left could hold only the start of the 84th sign, so it
    // stays unused, and the closing parenthesis is lost with the rest.
    EXPECT_EQ(description, "eth0 (" + alias.substr(0, 83 * 3));
}
