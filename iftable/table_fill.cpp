#include "iftable/table_fill.h"

#include <algorithm>
#include <vector>
#include <sys/socket.h>
#include <linux/rtnetlink.h>

#include "iftable/link_message.h"
#include "iftable/stats_message.h"

namespace vesparo::iftable {

namespace {

// Rows land straight in the caller's buffer while they fit; past that they are only counted,
// so the caller learns the size it needs from this same dump.
struct LinkRows {
    LinkRows(MIB_IFTABLE* table, std::size_t capacity) : table(table), capacity(capacity) {}

    MIB_IFTABLE* table;
    std::size_t capacity;                 // rows the caller's buffer holds
    std::size_t rows = 0;                 // rows the dump gave
    bool sorted = true;
    std::uint32_t lastIndex = 0;
    std::vector<std::uint32_t> uncounted; // indices of the kept rows whose message had no statistics

    void Add(const netlink::Message& message)
    {
        MIB_IFROW scratch;
        MIB_IFROW& row = rows < capacity ? table->table[rows] : scratch;
        const ParsedLink parsed = ParseLinkMessage(message, row);
        if (parsed == ParsedLink::Rejected)
            return;
        if (parsed == ParsedLink::WithoutCounters && rows < capacity)
            uncounted.push_back(row.dwIndex);
        if (rows != 0 && row.dwIndex < lastIndex)
            sorted = false;
        lastIndex = row.dwIndex;
        ++rows;
    }
};

netlink::DumpResult DumpLinks(const DumpFunction& dump, LinkRows& fill, bool skipStatistics)
{
    struct {
        ifinfomsg info;
        rtattr maskHeader;
        std::uint32_t mask;
    } request{};
    request.info.ifi_family = AF_UNSPEC;
    request.maskHeader.rta_len = RTA_LENGTH(sizeof(request.mask));
    request.maskHeader.rta_type = IFLA_EXT_MASK;
    request.mask = skipStatistics ? RTEXT_FILTER_SKIP_STATS : 0;
    static_assert(sizeof(request) == NLMSG_ALIGN(sizeof(ifinfomsg)) + RTA_LENGTH(sizeof(std::uint32_t)));
    const LinkRows empty = fill;
    return dump(
        RTM_GETLINK, &request, sizeof(request), [&](const netlink::Message& message) { fill.Add(message); },
        [&] { fill = empty; });
}

netlink::DumpResult DumpCounters(const DumpFunction& dump, std::vector<LinkCounters>& counters)
{
    if_stats_msg request{};
    request.family = AF_UNSPEC;
    request.filter_mask = LinkStatsFilter();
    return dump(
        RTM_GETSTATS, &request, sizeof(request),
        [&](const netlink::Message& message) {
            LinkCounters link;
            if (ParseStatsMessage(message, link))
                counters.push_back(link);
        },
        [&] { counters.clear(); });
}

// Gives each row that came without statistics the counters of its index from the statistics
// dump, and drops a row the statistics dump no longer listed (the link went between the two
// dumps), so that no row shows counts nobody read. A link that came between them has no row
// and is left for the next call. Returns the rows kept.
std::size_t JoinCounters(MIB_IFROW* rows, std::size_t count, std::vector<std::uint32_t>& uncounted,
                         std::vector<LinkCounters>& counters)
{
    const auto byIndex = [](const LinkCounters& a, const LinkCounters& b) { return a.index < b.index; };
    std::sort(counters.begin(), counters.end(), byIndex);
    std::sort(uncounted.begin(), uncounted.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        MIB_IFROW& row = rows[i];
        if (std::binary_search(uncounted.begin(), uncounted.end(), row.dwIndex)) {
            const auto found = std::lower_bound(counters.begin(), counters.end(), LinkCounters{row.dwIndex}, byIndex);
            if (found == counters.end() || found->index != row.dwIndex)
                continue;
            row.InOctets = found->in;
            row.OutOctets = found->out;
        }
        if (kept != i)
            rows[kept] = row;
        ++kept;
    }
    return kept;
}

std::uint32_t Failure(const netlink::DumpResult& result)
{
    return result.stalled ? ERROR_TIMEOUT : ERROR_GEN_FAILURE;
}

}  // namespace

std::uint32_t FillTable(MIB_IFTABLE* table, std::uint32_t* size, const DumpFunction& dump)
{
    const std::size_t bytes = table == nullptr ? 0 : *size;
    const std::size_t capacity =
        bytes < kIfTableHeaderSize ? 0 : (bytes - kIfTableHeaderSize) / sizeof(MIB_IFROW);

    // Where the link counters come from is chosen by what the kernel sends. The link dump asks
    // the kernel to leave out the per-protocol statistics, which are never read here (IPv6's
    // alone are most of a link's message). Kernels before 7.3 still send the link statistics
    // then; 7.3 leaves those out too, and the counters come from one RTM_GETSTATS dump of the
    // 64-bit link statistics alone, joined by index. Measured on 7.3 at 1,000 ifb links, CPU
    // time of one dump, the three kinds interleaved, means of 300 rounds in each of three runs:
    // the link dump with the mask 782 KB and 4.8-5.7 ms, without it 1,439 KB and 5.8-6.8 ms, the
    // statistics dump 211 KB and 0.5-0.7 ms. The masked dump and the statistics dump together
    // cost 6-10 % less than one dump without the mask, and on older kernels the second is never
    // made. Only a kernel that refuses the statistics dump gets the link dump again, unmasked.
    LinkRows fill{table, capacity};
    netlink::DumpResult result = DumpLinks(dump, fill, true);
    if (result.error != 0)
        return Failure(result);

    const std::size_t needed = IfTableSize(std::max<std::size_t>(fill.rows, 1));
    if (table == nullptr || fill.rows > capacity || bytes < kIfTableHeaderSize) {
        *size = static_cast<std::uint32_t>(std::min<std::size_t>(needed, UINT32_MAX));
        return ERROR_INSUFFICIENT_BUFFER;
    }

    if (!fill.uncounted.empty()) {
        std::vector<LinkCounters> counters;
        counters.reserve(fill.rows);
        const netlink::DumpResult statistics = DumpCounters(dump, counters);
        if (statistics.stalled)
            return Failure(statistics);
        if (statistics.error == 0) {
            fill.rows = JoinCounters(table->table, fill.rows, fill.uncounted, counters);
        } else {
            fill = LinkRows{table, capacity};
            result = DumpLinks(dump, fill, false);
            if (result.error != 0)
                return Failure(result);
            if (fill.rows > capacity) {
                *size = static_cast<std::uint32_t>(std::min<std::size_t>(IfTableSize(fill.rows), UINT32_MAX));
                return ERROR_INSUFFICIENT_BUFFER;
            }
            // A link that even then comes without statistics has no counts to show.
            std::vector<LinkCounters> none;
            fill.rows = JoinCounters(table->table, fill.rows, fill.uncounted, none);
        }
    }
    table->dwNumEntries = static_cast<std::uint32_t>(fill.rows);
    // The kernel dumps links by hash bucket, not always by index.
    if (!fill.sorted)
        std::sort(table->table, table->table + fill.rows,
                  [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; });
    return NO_ERROR;
}

}  // namespace vesparo::iftable
