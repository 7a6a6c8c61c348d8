#pragma once
// The controls of the fake interface-table library, as the tests see them.

#include <cstdint>

#include "iftable/iftable.h"

namespace vesparo::testing {

struct FakeIfTableBehaviour {
    std::uint32_t status = iftable::NO_ERROR;   // forced result, with writtenSize stored into *size
    std::uint32_t writtenSize = 0;
    std::uint32_t claimedEntries = 0;           // dwNumEntries to claim instead of the true count
};

extern "C" {
void FakeIfTableSet(const iftable::MIB_IFROW* table, std::uint32_t count, FakeIfTableBehaviour how);
std::uint32_t FakeIfTableCalls(std::uint32_t* lastSize);
}

}  // namespace vesparo::testing
