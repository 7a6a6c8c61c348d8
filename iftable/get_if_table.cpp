// GetIfTable: the interface table from one RTM_GETLINK dump of the caller's network namespace.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include <sys/socket.h>
#include <linux/rtnetlink.h>

#include "iftable/iftable.h"
#include "iftable/link_message.h"
#include "netlink/dump.h"

namespace {

using vesparo::iftable::ParseLinkMessage;

// Rows land straight in the caller's buffer while they fit; past that they are only counted,
// so the caller learns the size it needs from this same dump.
struct TableFill {
    MIB_IFTABLE* table;
    std::size_t capacity;   // rows the caller's buffer holds
    std::size_t rows = 0;   // rows the dump gave
    bool sorted = true;
    std::uint32_t lastIndex = 0;

    void Add(const vesparo::netlink::Message& message)
    {
        MIB_IFROW scratch;
        MIB_IFROW& row = rows < capacity ? table->table[rows] : scratch;
        if (!ParseLinkMessage(message, row))
            return;
        if (rows != 0 && row.dwIndex < lastIndex)
            sorted = false;
        lastIndex = row.dwIndex;
        ++rows;
    }
};

std::uint32_t FillTable(MIB_IFTABLE* table, std::uint32_t* size)
{
    const std::size_t bytes = table == nullptr ? 0 : *size;
    const std::size_t capacity =
        bytes < kIfTableHeaderSize ? 0 : (bytes - kIfTableHeaderSize) / sizeof(MIB_IFROW);

    TableFill fill{table, capacity};
    // The per-protocol statistics the kernel adds to every link (IPv6's alone are most of a
    // link's message) are never read here; leaving them out makes the dump up to a third cheaper.
    struct {
        ifinfomsg info;
        rtattr maskHeader;
        std::uint32_t mask;
    } request{};
    request.info.ifi_family = AF_UNSPEC;
    request.maskHeader.rta_len = RTA_LENGTH(sizeof(request.mask));
    request.maskHeader.rta_type = IFLA_EXT_MASK;
    request.mask = RTEXT_FILTER_SKIP_STATS;
    static_assert(sizeof(request) == NLMSG_ALIGN(sizeof(ifinfomsg)) + RTA_LENGTH(sizeof(std::uint32_t)));
    const auto result = vesparo::netlink::DumpConsistent(
        RTM_GETLINK, &request, sizeof(request),
        [&](const vesparo::netlink::Message& message) { fill.Add(message); },
        [&] { fill = TableFill{table, capacity}; });
    if (result.error != 0)
        return ERROR_GEN_FAILURE;

    const std::size_t needed = IfTableSize(std::max<std::size_t>(fill.rows, 1));
    if (table == nullptr || fill.rows > capacity || bytes < kIfTableHeaderSize) {
        *size = static_cast<std::uint32_t>(std::min<std::size_t>(needed, UINT32_MAX));
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<std::uint32_t>(fill.rows);
    // The kernel dumps links by hash bucket, not always by index.
    if (!fill.sorted)
        std::sort(table->table, table->table + fill.rows,
                  [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; });
    return NO_ERROR;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t
GetIfTable(MIB_IFTABLE* table, std::uint32_t* size, std::int32_t /*order*/)
{
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The caller may be C or another language's runtime: an exception must not cross into it.
    try {
        return FillTable(table, size);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}
