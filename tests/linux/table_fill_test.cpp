// The interface-table library over crafted dumps: counters wherever the kernel gives them, and
// never a count that no dump gave.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "iftable/table_fill.h"
#include "tests/support/netlink_messages.h"
#include "text/byte_count.h"

using namespace vesparo::iftable;

namespace {

using vesparo::testing::LinkPayload;
using vesparo::testing::NetlinkPayload;
using vesparo::testing::StatsPayload;

// Counts of several GiB do not fit in 32 bits: 5 GiB cut to 32 bits would come out as 1 GiB, so
// the rows compared below would differ if a counter were narrowed anywhere on its way.
constexpr std::uint64_t GiB = 1ull << 30;

// A kernel of crafted replies: what each dump sends, and what was asked of it.
struct CraftedKernel {
    std::vector<NetlinkPayload> maskedLinks;     // RTM_GETLINK asking to skip statistics
    std::vector<NetlinkPayload> wholeLinks;      // RTM_GETLINK without the mask
    std::vector<NetlinkPayload> stats;           // RTM_GETSTATS
    // Any value but 0 makes the statistics dump fail with it before a single message is sent.
    int statsError = 0;
    std::vector<NetlinkPayload> statsBeforeRestart;   // sent, then the dump restarts
    // One entry for each links or statistics dump, in the order requested, so a test can prove
    // which dumps were made and which were spared.
    std::vector<std::string> asked;

    // Answers one dump request by feeding the canned messages to onMessage before returning, as a
    // real dump would. It also checks the request itself, so a malformed one fails the test even
    // when the resulting table is right.
    vesparo::netlink::DumpResult Dump(std::uint16_t type, const void* request, std::size_t size,
                                      const std::function<void(const vesparo::netlink::Message&)>& onMessage,
                                      const std::function<void()>& onRestart)
    {
        const auto send = [&](const std::vector<NetlinkPayload>& messages) {
            for (const auto& message : messages)
                onMessage(message.View());
        };
        if (type == RTM_GETLINK) {
            std::uint32_t mask = 0;
            EXPECT_EQ(size, NLMSG_ALIGN(sizeof(ifinfomsg)) + RTA_LENGTH(4));
            // The request is an ifinfomsg followed by one attribute: 4 bytes of attribute header,
            // then the 4-byte mask. The mask is therefore read 4 bytes past the aligned header, by
            // memcpy because the request is a plain byte pointer with no promised alignment.
            std::memcpy(&mask, static_cast<const unsigned char*>(request) + NLMSG_ALIGN(sizeof(ifinfomsg)) + 4, 4);
            const bool masked = (mask & RTEXT_FILTER_SKIP_STATS) != 0;
            asked.push_back(masked ? "links, skip statistics" : "links");
            send(masked ? maskedLinks : wholeLinks);
            return {};
        }
        if (type == RTM_GETSTATS) {
            if_stats_msg header;
            EXPECT_EQ(size, sizeof(header));
            std::memcpy(&header, request, sizeof(header));
            // Equality, not a bit test: the request must ask for the 64-bit link statistics and
            // for nothing else.
            EXPECT_EQ(header.filter_mask, IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64));
            asked.push_back("statistics");
            // The request is already recorded in `asked` here, so a refused dump still shows up
            // there.
            if (statsError != 0)
                return {statsError};
            // A restart happens inside a single call: the early messages, then onRestart, then the
            // full set. The receiver has to drop what it gathered when onRestart comes, since
            // nothing in the messages tells the two rounds apart.
            if (!statsBeforeRestart.empty()) {
                send(statsBeforeRestart);
                onRestart();
            }
            send(stats);
            return {};
        }
        // Any other dump type is a test failure, and the error returned keeps the caller from
        // taking it for an empty dump.
        ADD_FAILURE() << "dump of type " << type;
        return {EINVAL};
    }

    vesparo::iftable::DumpFunction Function()
    {
        // The function holds a pointer to this kernel, not a copy, so that `asked` fills up in the
        // test's own object. The kernel must outlive every use of the function.
        return [this](auto type, auto request, auto size, const auto& onMessage, const auto& onRestart) {
            return Dump(type, request, size, onMessage, onRestart);
        };
    }
};

// Adds 64-bit counters to a link message, the way a kernel does that keeps statistics in the link
// dump.
NetlinkPayload WithStats(NetlinkPayload link, std::uint64_t in, std::uint64_t out)
{
    return link.Stats64(IFLA_STATS64, 200, in, out);
}

// The same counters as a message of the statistics dump: the link is known by its index alone, and
// the attribute type is that dump's own.
NetlinkPayload Stats(std::uint32_t index, std::uint64_t in, std::uint64_t out)
{
    return StatsPayload(index).Stats64(IFLA_STATS_LINK_64, 200, in, out);
}

struct Row {
    std::uint32_t index;
    std::string name;
    std::uint64_t in;
    std::uint64_t out;
    // Compares all four fields, so one comparison of row lists checks order, names and both
    // counters.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by its name and signature and uses it to print rows when a comparison
// fails, instead of raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.index << " " << row.name << " " << row.in << "/" << row.out;
}

// The table as GetIfTable's caller gets it, with a buffer of 16 rows.
std::vector<Row> Table(CraftedKernel& kernel)
{
    std::vector<unsigned char> buffer(IfTableSize(16));
    auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
    // In and out: the call reads the buffer's size in bytes from it, and writes the needed size
    // there when the buffer is too small.
    auto size = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(vesparo::iftable::FillTable(table, &size, kernel.Function()), NO_ERROR);
    std::vector<Row> rows;
    for (std::uint32_t i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IFROW& row = table->table[i];
        // The description is a byte array read as a C string, so it has to end in a NUL.
        rows.push_back({row.dwIndex, reinterpret_cast<const char*>(row.bDescr), row.InOctets, row.OutOctets});
    }
    return rows;
}

}  // namespace

TEST(TableFill, LinksWithoutStatisticsTakeTheirCountersFromTheStatisticsDump)
{
    // As kernel 7.3 answers: no statistics in any link message, and listed by hash, not index.
    CraftedKernel kernel;
    // Index 3 comes before index 1 on purpose: the expected rows are in index order, so the table
    // must sort them and must match counters by index, not by position.
    kernel.maskedLinks = {LinkPayload(3, "veth0"), LinkPayload(1, "lo")};
    kernel.stats = {Stats(1, 10, 20), Stats(3, 5 * GiB + 1536, 7)};
    const auto rows = Table(kernel);
    EXPECT_EQ(rows, (std::vector<Row>{{1, "lo", 10, 20}, {3, "veth0", 5 * GiB + 1536, 7}}));
    std::string text;
    // 5 GiB + 1536 bytes is a hair over 5.000001 GiB and shows as "5.00 GB", which proves the
    // large counter survives up to the text.
    FormatByteCount(rows.at(1).in, vesparo::NumberSeparators{}, text);
    EXPECT_EQ(text, "5.00 GB");
    EXPECT_EQ(kernel.asked, (std::vector<std::string>{"links, skip statistics", "statistics"}));
}

// Rows are the links found in both dumps. A link missing from the statistics is dropped, because
// zeros would look like a real count; an index seen only in the statistics has no name to show and
// is dropped too.
TEST(TableFill, LinksThatCameOrWentBetweenTheTwoDumps)
{
    const struct {
        const char* what;
        std::vector<NetlinkPayload> stats;
        std::vector<Row> rows;
    } cases[] = {
        {"a link gone before the statistics: left out, not shown with zeros",
         {Stats(1, 10, 20)}, {{1, "lo", 10, 20}}},
        {"a link come after the links: left for the next call",
         {Stats(1, 10, 20), Stats(2, 30, 40), Stats(4, 1, 1)}, {{1, "lo", 10, 20}, {2, "eth0", 30, 40}}},
        {"a statistics message without the link statistics counts as none",
         {Stats(1, 10, 20), StatsPayload(2)}, {{1, "lo", 10, 20}}},
        {"no statistics at all", {}, {}},
    };
    for (const auto& c : cases) {
        CraftedKernel kernel;
        kernel.maskedLinks = {LinkPayload(1, "lo"), LinkPayload(2, "eth0")};
        kernel.stats = c.stats;
        EXPECT_EQ(Table(kernel), c.rows) << c.what;
    }
}

TEST(TableFill, KernelsThatKeepTheStatisticsInTheLinkDumpNeedNoSecondDump)
{
    CraftedKernel kernel;
    kernel.maskedLinks = {WithStats(LinkPayload(1, "lo"), 10, 20), WithStats(LinkPayload(2, "eth0"), 6 * GiB, 1)};
    EXPECT_EQ(Table(kernel), (std::vector<Row>{{1, "lo", 10, 20}, {2, "eth0", 6 * GiB, 1}}));
    // Exactly one request: the statistics dump is made only when some link came without counters.
    EXPECT_EQ(kernel.asked, std::vector<std::string>{"links, skip statistics"});
}

TEST(TableFill, AMixOfLinksWithAndWithoutStatistics)
{
    // The counters a link message carried stay; only the others come from the statistics dump.
    CraftedKernel kernel;
    kernel.maskedLinks = {WithStats(LinkPayload(1, "lo"), 10, 20), LinkPayload(2, "eth0")};
    // The 99s for lo are a decoy: they would appear in the row if the statistics dump overwrote
    // counters the link message had already given.
    kernel.stats = {Stats(1, 99, 99), Stats(2, 30, 40)};
    EXPECT_EQ(Table(kernel), (std::vector<Row>{{1, "lo", 10, 20}, {2, "eth0", 30, 40}}));
}

TEST(TableFill, AStatisticsDumpThatRestartsKeepsOnlyWhatTheLastOneGave)
{
    CraftedKernel kernel;
    kernel.maskedLinks = {LinkPayload(1, "lo"), LinkPayload(2, "eth0")};
    // eth0 has counters only before the restart, so a row for it, or 1/1 for lo, would mean that
    // stale values were kept.
    kernel.statsBeforeRestart = {Stats(1, 1, 1), Stats(2, 2, 2)};
    kernel.stats = {Stats(1, 10, 20)};
    EXPECT_EQ(Table(kernel), (std::vector<Row>{{1, "lo", 10, 20}}));
}

TEST(TableFill, AKernelThatRefusesTheStatisticsDumpGetsTheWholeLinkDump)
{
    CraftedKernel kernel;
    kernel.maskedLinks = {LinkPayload(1, "lo"), LinkPayload(2, "eth0")};
    // The refusal makes the table fall back to a third request, the link dump without the mask,
    // whose messages may carry the counters themselves.
    kernel.statsError = EOPNOTSUPP;
    kernel.wholeLinks = {WithStats(LinkPayload(1, "lo"), 10, 20), LinkPayload(2, "eth0")};
    // eth0 came without statistics even so: there is nothing to show for it.
    EXPECT_EQ(Table(kernel), (std::vector<Row>{{1, "lo", 10, 20}}));
    EXPECT_EQ(kernel.asked, (std::vector<std::string>{"links, skip statistics", "statistics", "links"}));
}

TEST(TableFill, ABufferTooSmallLearnsTheSizeWithoutTheStatisticsDump)
{
    CraftedKernel kernel;
    kernel.maskedLinks = {LinkPayload(1, "lo"), LinkPayload(2, "eth0"), LinkPayload(3, "eth1")};
    // Room for two rows against three links. The needed size follows from the number of links
    // alone, so the call can answer before it asks for any counters.
    std::vector<unsigned char> buffer(IfTableSize(2));
    auto size = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(vesparo::iftable::FillTable(reinterpret_cast<MIB_IFTABLE*>(buffer.data()), &size, kernel.Function()),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, IfTableSize(3));
    EXPECT_EQ(kernel.asked, std::vector<std::string>{"links, skip statistics"});
}
