// Link messages shaped as kernels of different ages send them, through the library's parser.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include "iftable/link_message.h"
#include "iftable/stats_message.h"
#include "tests/support/netlink_messages.h"
#include "text/byte_count.h"

using namespace vesparo::iftable;
using vesparo::iftable::ParsedLink;
using vesparo::iftable::ParseLinkMessage;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;
// Both counts lie above 4 GiB, so a value cut to 32 bits cannot pass for the whole one: 5 GiB +
// 1536 becomes 1 GiB + 1536, and 7 GiB + 3 becomes 3 GiB + 3.
constexpr std::uint64_t kReceived = 5 * GiB + 1536;
constexpr std::uint64_t kSent = 7 * GiB + 3;

// An RTM_NEWLINK payload of link 7, "eth0", with the statistics added.
struct LinkMessage : vesparo::testing::NetlinkPayload {
    LinkMessage() : NetlinkPayload(vesparo::testing::LinkPayload(7, "eth0")) {}

    // Hides the base's function of the same name, hence the qualified call inside. Returning
    // LinkMessage& lets Stats32 follow in a chain and lets the result initialise a LinkMessage in
    // the case table.
    LinkMessage& Stats64(std::size_t size)
    {
        NetlinkPayload::Stats64(IFLA_STATS64, size, kReceived, kSent);
        return *this;
    }

    // The same counters as the kernel's 32-bit copy gives them: cut to 32 bits.
    LinkMessage& Stats32(std::size_t size = sizeof(rtnl_link_stats))
    {
        std::vector<unsigned char> data(size, 0);
        // Only whole 4-byte fields are filled. With size 15 the last one is field 2, since field 3
        // needs bytes 12 to 15, and the three bytes left over stay zero.
        for (std::size_t field = 0; field * 4 + 4 <= size; ++field) {
            // Fields 2 and 3 are rx_bytes and tx_bytes of rtnl_link_stats. The others get 100,
            // 101, 104 and so on, so a parser that reads a neighbouring field gives a count no
            // case expects.
            const auto value = static_cast<std::uint32_t>(field == 2 ? kReceived : field == 3 ? kSent : 100 + field);
            std::memcpy(data.data() + field * 4, &value, 4);
        }
        Attribute(IFLA_STATS, data);
        return *this;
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
    // The sent count is the fourth field, so it ends at byte 32 of the 64-bit statistics and at
    // byte 16 of the 32-bit ones; one byte less makes the attribute unusable. When both are
    // present the 64-bit counts win in either order, and the 32-bit ones serve only if the 64-bit
    // attribute is too short.
    const struct {
        const char* what;
        LinkMessage message;
        std::uint64_t in;
        std::uint64_t out;
        ParsedLink parsed = ParsedLink::WithCounters;
    } cases[] = {
        {"64-bit, only the four first fields (32 bytes)", LinkMessage().Stats64(32), kReceived, kSent},
        {"64-bit, kernels before 4.6 (184 bytes)", LinkMessage().Stats64(184), kReceived, kSent},
        {"64-bit, kernels 4.6 to 5.18 (192 bytes)", LinkMessage().Stats64(192), kReceived, kSent},
        {"64-bit, kernels since 5.19 (200 bytes)", LinkMessage().Stats64(200), kReceived, kSent},
        {"64-bit, a kernel newer than these headers (208 bytes)", LinkMessage().Stats64(208), kReceived, kSent},
        {"64-bit too short to hold the sent count", LinkMessage().Stats64(31), 0, 0, ParsedLink::WithoutCounters},
        {"32-bit only", LinkMessage().Stats32(), kIn32, kOut32},
        {"32-bit only, as short as it may be (16 bytes)", LinkMessage().Stats32(16), kIn32, kOut32},
        {"32-bit too short to hold the sent count", LinkMessage().Stats32(15), 0, 0, ParsedLink::WithoutCounters},
        {"both, 32-bit first", LinkMessage().Stats32().Stats64(192), kReceived, kSent},
        {"both, 64-bit first", LinkMessage().Stats64(184).Stats32(), kReceived, kSent},
        {"64-bit too short beside a 32-bit copy", LinkMessage().Stats64(31).Stats32(), kIn32, kOut32},
        {"neither, as kernels from 7.3 send links when asked to skip statistics", LinkMessage(), 0, 0,
         ParsedLink::WithoutCounters},
    };
    for (const auto& c : cases) {
        const vesparo::netlink::Message message{RTM_NEWLINK, 0, c.message.bytes.data(), c.message.bytes.size()};
        MIB_IFROW row{};
        // The cases without counters expect 0, so a parser that merely leaves the counts alone
        // would show 99 and fail.
        row.InOctets = row.OutOctets = 99;   // left from an earlier link
        ASSERT_EQ(ParseLinkMessage(message, row), c.parsed) << c.what;
        EXPECT_EQ(row.dwIndex, 7u) << c.what;
        EXPECT_STREQ(reinterpret_cast<const char*>(row.bDescr), "eth0") << c.what;
        EXPECT_EQ(row.InOctets, c.in) << c.what;
        EXPECT_EQ(row.OutOctets, c.out) << c.what;
    }
}

TEST(LinkMessage, FiveGibibytesReadAsSuchWhateverTheStatisticsLength)
{
    // The 32-bit copy comes first in each message. If its counts were taken, the texts would be
    // "1.00 GB" and "3.00 GB", whatever the length of the 64-bit statistics.
    for (std::size_t size : {32u, 184u, 192u, 200u, 208u}) {
        const LinkMessage link = LinkMessage().Stats32().Stats64(size);
        MIB_IFROW row{};
        ASSERT_NE(ParseLinkMessage({RTM_NEWLINK, 0, link.bytes.data(), link.bytes.size()}, row), ParsedLink::Rejected) << size;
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
    // The attribute carries its terminating zero, as the kernel sends strings: 255 bytes of text
    // and one more.
    data.push_back(0);
    LinkMessage link;
    link.Attribute(IFLA_IFALIAS, data);
    MIB_IFROW row{};
    ASSERT_NE(ParseLinkMessage({RTM_NEWLINK, 0, link.bytes.data(), link.bytes.size()}, row), ParsedLink::Rejected);
    // strnlen keeps the read inside the field even if the parser filled it to the last byte and
    // left no zero.
    const std::string description(reinterpret_cast<const char*>(row.bDescr),
                                  strnlen(reinterpret_cast<const char*>(row.bDescr), MAXLEN_IFDESCR));
    // 6 + 83 * 3 = 255 bytes. The 256th could only hold the first byte of the 84th sign, which
    // alone is not valid UTF-8, so it must not appear.
    EXPECT_EQ(description, "eth0 (" + alias.substr(0, 83 * 3));
}

TEST(StatsMessage, ByteCountsOfTheLinkFromEveryLengthOfStatistics)
{
    using vesparo::iftable::LinkCounters;
    using vesparo::iftable::ParseStatsMessage;
    using vesparo::testing::StatsPayload;
    const struct {
        const char* what;
        // The base type, because the table holds both statistics messages and one link message.
        vesparo::testing::NetlinkPayload message;
        bool read;
    } cases[] = {
        {"kernels before 4.6 (184 bytes)", StatsPayload(9).Stats64(IFLA_STATS_LINK_64, 184, kReceived, kSent), true},
        {"kernels 4.6 to 5.18 (192 bytes)", StatsPayload(9).Stats64(IFLA_STATS_LINK_64, 192, kReceived, kSent), true},
        {"kernels since 5.19 (200 bytes)", StatsPayload(9).Stats64(IFLA_STATS_LINK_64, 200, kReceived, kSent), true},
        {"after another attribute",
         StatsPayload(9).Attribute(IFLA_STATS_LINK_XSTATS, {1, 2, 3, 4}).Stats64(IFLA_STATS_LINK_64, 200, kReceived, kSent),
         true},
        {"too short to hold the sent count", StatsPayload(9).Stats64(IFLA_STATS_LINK_64, 31, kReceived, kSent), false},
        {"no link statistics", StatsPayload(9).Attribute(IFLA_STATS_LINK_XSTATS, {1, 2, 3, 4}), false},
        {"a link message", vesparo::testing::LinkPayload(9, "eth0").Stats64(IFLA_STATS64, 200, kReceived, kSent), false},
    };
    for (const auto& c : cases) {
        // Values no message here carries: index 9 must replace the 1 on success, and the 1 must
        // survive a refusal.
        LinkCounters counters{1, 2, 3};
        ASSERT_EQ(ParseStatsMessage(c.message.View(), counters), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(counters.index, 9u) << c.what;
            EXPECT_EQ(Text(counters.in), "5.00 GB") << c.what;
            EXPECT_EQ(counters.out, kSent) << c.what;
        } else {
            EXPECT_EQ(counters.index, 1u) << c.what << ": left as it was";
        }
    }
    // A header cut short is no message at all.
    const auto whole = StatsPayload(9).Stats64(IFLA_STATS_LINK_64, 200, kReceived, kSent);
    LinkCounters counters;
    // The buffer holds the whole message, but the length passed is one byte less than the header.
    // The parser has to go by that length and not by what happens to lie behind it.
    EXPECT_FALSE(ParseStatsMessage({RTM_NEWSTATS, 0, whole.bytes.data(), sizeof(if_stats_msg) - 1}, counters));
}
