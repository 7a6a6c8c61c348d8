/*
 * Loads the fake interface-table library once, looks up its two control functions by name and
 * drives them from the tests. Set() turns the cycle's rows into the library's own layout and hands
 * them over with the forced behaviour, and Calls() reads back what the library recorded.
 */
#include "tests/support/fake_table.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

#include "netquery/linux/library_copy.h"
#include "tests/support/fake_iftable_api.h"

namespace vesparo::testing {

std::string FixtureLibrary(std::string_view name)
{
    return BinDirectory() + "/fixtures/" + std::string(name) + "/libvesparo-iftable.so";
}

FakeTable& FakeTable::Instance()
{
    static FakeTable table;
    return table;
}

// Loaded as the cycle loads it, from the resident copy of the file (library_copy.h), so that
// both reach the same instance of the library and its table.
FakeTable::FakeTable() : path_(FixtureLibrary("fake"))
{
    // A failed load throws out of Instance(), and the next call of it tries the construction
    // again.
    const LoadedCopy loaded = LoadCurrentCopy(path_);
    if (loaded.handle == nullptr)
        throw std::runtime_error(loaded.reason);
    handle_ = loaded.handle;
    set_ = ::dlsym(handle_, "FakeIfTableSet");
    calls_ = ::dlsym(handle_, "FakeIfTableCalls");
    if (set_ == nullptr || calls_ == nullptr)
        throw std::runtime_error("fake interface table library lacks its controls");
}

FakeTable::~FakeTable() { ::dlclose(handle_); }

void FakeTable::Set(const std::vector<InterfaceRow>& rows) { Set(rows, FakeIfTableBehaviour{}); }

void FakeTable::Set(const std::vector<InterfaceRow>& rows, const FakeIfTableBehaviour& how)
{
    // The rows start out zeroed, so a short description is followed by zero bytes. One that fills
    // bDescr has no zero after it.
    std::vector<iftable::MIB_IFROW> table(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const InterfaceRow& from = rows[i];
        iftable::MIB_IFROW& row = table[i];
        row.dwIndex = from.index;
        std::memcpy(row.bDescr, from.description.data(), std::min(from.description.size(), sizeof(row.bDescr)));
        row.dwPhysAddrLen = from.physicalAddressLength;
        std::copy(from.physicalAddress.begin(), from.physicalAddress.end(), row.bPhysAddr);
        row.InOctets = from.inOctets;
        row.OutOctets = from.outOctets;
    }
    // decltype only takes the function's type, so the test program need not link against the
    // library. The rows may be local because FakeIfTableSet copies them.
    reinterpret_cast<decltype(&FakeIfTableSet)>(set_)(table.data(), static_cast<std::uint32_t>(table.size()), how);
}

std::uint32_t FakeTable::Calls(std::uint32_t* lastSize) const
{
    return reinterpret_cast<decltype(&FakeIfTableCalls)>(calls_)(lastSize);
}

}  // namespace vesparo::testing
