// A library under the interface-table library's name whose table is one fixed row. Built
// twice, with other counts and another layout (VESPARO_FIXED_LARGE adds code and data before
// the table function), so a test can swap one for the other under the running program.

#include <cstring>

#include "iftable/iftable.h"

#ifndef VESPARO_FIXED_IN_OCTETS
#error "VESPARO_FIXED_IN_OCTETS must be defined"
#endif

namespace {

#ifdef VESPARO_FIXED_LARGE
// Moves everything after it to other offsets, and makes the file some pages larger.
__attribute__((used)) const unsigned char kPadding[48 * 1024] = {1};
__attribute__((used, noinline)) unsigned Checksum(const unsigned char* data, unsigned size)
{
    unsigned sum = 0;
    for (unsigned i = 0; i < size; ++i)
        sum = sum * 31 + data[i];
    return sum;
}
#endif

}  // namespace

namespace vesparo::iftable {

extern "C" __attribute__((visibility("default"))) std::uint32_t GetIfTable(MIB_IFTABLE* table, std::uint32_t* size,
                                                                         std::int32_t)
{
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (table == nullptr || *size < IfTableSize(1)) {
        *size = static_cast<std::uint32_t>(IfTableSize(1));
        return ERROR_INSUFFICIENT_BUFFER;
    }
    MIB_IFROW& row = table->table[0];
    std::memset(&row, 0, sizeof(row));
    row.dwIndex = 1;
    std::memcpy(row.bDescr, "fixed0", 6);
    row.InOctets = VESPARO_FIXED_IN_OCTETS;
    row.OutOctets = 0;
    table->dwNumEntries = 1;
    return NO_ERROR;
}

}  // namespace vesparo::iftable
