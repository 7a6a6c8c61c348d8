// GetIfTable: the interface table from the kernel's link dump of the caller's network namespace.

#include <new>

#include "iftable/iftable.h"
#include "iftable/table_fill.h"
#include "netlink/dump.h"

namespace vesparo::iftable {

extern "C" __attribute__((visibility("default"))) std::uint32_t
GetIfTable(MIB_IFTABLE* table, std::uint32_t* size, std::int32_t /*order*/)
{
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The caller may be C or another language's runtime: an exception must not cross into it.
    try {
        // The link dump and the statistics dump on one socket.
        netlink::Connection connection;
        return FillTable(
            table, size,
            [&connection](std::uint16_t type, const void* request, std::size_t requestSize,
                          const std::function<void(const netlink::Message&)>& onMessage,
                          const std::function<void()>& onRestart) {
                return connection.DumpConsistent(type, request, requestSize, onMessage, onRestart);
            });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}

}  // namespace vesparo::iftable
