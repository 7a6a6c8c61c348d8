// A stand-in for libvesparo-iftable.so whose table a test sets, including tables that no
// honest library would return.

#include <algorithm>
#include <cstring>
#include <vector>

#include "iftable/iftable.h"
#include "tests/support/fake_iftable_api.h"

using namespace vesparo::iftable;
using vesparo::testing::FakeIfTableBehaviour;

namespace {

// One table and one set of records for the whole loaded library: a test and the code it exercises
// must reach the same loaded instance to see them.
std::vector<MIB_IFROW> rows;
FakeIfTableBehaviour behaviour;
std::uint32_t calls = 0;
std::vector<std::uint32_t> sizesSeen;

}  // namespace

namespace vesparo::testing {

extern "C" {

__attribute__((visibility("default"))) void FakeIfTableSet(const MIB_IFROW* table, std::uint32_t count,
                                                           FakeIfTableBehaviour how)
{
    // The rows are copied, so the caller's array may go after the call. The call records start
    // afresh with each new table.
    rows.assign(table, table + count);
    behaviour = how;
    calls = 0;
    sizesSeen.clear();
}

__attribute__((visibility("default"))) std::uint32_t FakeIfTableCalls(std::uint32_t* lastSize)
{
    if (lastSize != nullptr)
        *lastSize = sizesSeen.empty() ? 0 : sizesSeen.back();
    return calls;
}

}  // extern "C"

}  // namespace vesparo::testing

namespace vesparo::iftable {

extern "C" __attribute__((visibility("default"))) std::uint32_t GetIfTable(MIB_IFTABLE* table, std::uint32_t* size,
                                                                         std::int32_t)
{
    ++calls;
    // Recorded before anything is stored into *size, so tests see the size the caller passed in.
    sizesSeen.push_back(*size);
    // A forced status wins over the table: no row is written, and *size changes only when
    // writtenSize is not 0.
    if (behaviour.status != NO_ERROR) {
        if (behaviour.writtenSize != 0)
            *size = behaviour.writtenSize;
        return behaviour.status;
    }
    const std::size_t needed = IfTableSize(rows.size());
    // A buffer too small gets the needed size back and no rows, so the caller can try again with a
    // larger one.
    if (*size < needed) {
        *size = static_cast<std::uint32_t>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::copy(rows.begin(), rows.end(), table->table);
    // With 2 rows and claimedEntries 5, the table says 5 though only 2 rows were written; 0 gives
    // the true count.
    table->dwNumEntries = behaviour.claimedEntries != 0 ? behaviour.claimedEntries
                                                        : static_cast<std::uint32_t>(rows.size());
    return NO_ERROR;
}

}  // namespace vesparo::iftable
