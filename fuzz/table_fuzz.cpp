// A hostile interface-table library: any result, any row count, any size written back, any
// row bytes. Nothing may be read outside the buffer, and the cycle's texts are built from
// whatever rows come back.
//
// Input: status (1 byte), written size (4), claimed rows (4), then row bytes.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "monitor/interface_block.h"
#include "netquery/linux/iftable_loader.h"
#include "tests/support/line_list.h"

namespace {

const std::uint8_t* input;
std::size_t inputSize;

std::uint32_t HostileGetIfTable(MIB_IFTABLE* table, std::uint32_t* size, std::int32_t)
{
    const std::uint32_t statuses[] = {NO_ERROR, ERROR_INSUFFICIENT_BUFFER, ERROR_GEN_FAILURE};
    const std::uint32_t status = statuses[input[0] % 3];
    std::uint32_t written;
    std::uint32_t claimed;
    std::memcpy(&written, input + 1, 4);
    std::memcpy(&claimed, input + 5, 4);
    // Mostly sizes near the real ones, so each run stays quick; now and then any size at all.
    if ((input[0] & 0x40) == 0)
        written %= 2u << 20;
    // The library may write anywhere in the buffer it was given, but no further.
    const std::size_t rowBytes = std::min<std::size_t>(inputSize - 9, *size - kIfTableHeaderSize);
    std::memcpy(reinterpret_cast<unsigned char*>(table) + kIfTableHeaderSize, input + 9, rowBytes);
    table->dwNumEntries = claimed;
    if (status != NO_ERROR)
        *size = written;
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    input = data;
    inputSize = size;
    vesparo::TableBuffer buffer;
    const auto rows = vesparo::ReadIfTable(&HostileGetIfTable, buffer);

    vesparo::LineList list;
    vesparo::BaselineState baseline;
    baseline.ResetMode = (data[0] & 0x80) != 0;
    vesparo::BlockTexts texts;
    for (const MIB_IFROW& row : rows) {
        const vesparo::InterfaceRow converted = vesparo::ToInterfaceRow(row);
        if (converted.description.size() > MAXLEN_IFDESCR || converted.physicalAddressLength > MAXLEN_PHYSADDR)
            __builtin_trap();
        vesparo::AddInterfaceBlock(list, converted, baseline, {}, texts);
    }
    if (list.Count() != 5 * rows.size())
        __builtin_trap();
    return 0;
}
