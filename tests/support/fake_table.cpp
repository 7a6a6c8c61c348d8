#include "tests/support/fake_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vesparo::testing {

std::string FixtureLibrary(std::string_view name)
{
    return BinDirectory() + "/fixtures/" + std::string(name) + "/libvesparo-iftable.so";
}

MIB_IFROW MakeRow(std::uint32_t index, std::string_view description,
                  std::initializer_list<std::uint8_t> address, std::uint64_t in, std::uint64_t out)
{
    MIB_IFROW row{};
    row.dwIndex = index;
    std::memcpy(row.bDescr, description.data(), std::min(description.size(), sizeof(row.bDescr)));
    row.dwPhysAddrLen = static_cast<std::uint32_t>(std::min<std::size_t>(address.size(), 8));
    std::copy_n(address.begin(), row.dwPhysAddrLen, row.bPhysAddr);
    row.InOctets = in;
    row.OutOctets = out;
    return row;
}

FakeTable& FakeTable::Instance()
{
    static FakeTable table;
    return table;
}

FakeTable::FakeTable() : path_(FixtureLibrary("fake"))
{
    const OpenResult opened = library_.Open(path_);
    if (opened.outcome != OpenOutcome::Bound)
        throw std::runtime_error(opened.reason);
    set_ = reinterpret_cast<decltype(set_)>(library_.Symbol("FakeIfTableSet"));
    calls_ = reinterpret_cast<decltype(calls_)>(library_.Symbol("FakeIfTableCalls"));
    if (set_ == nullptr || calls_ == nullptr)
        throw std::runtime_error("fake interface table library lacks its controls");
}

void FakeTable::Set(const std::vector<MIB_IFROW>& rows, FakeIfTableBehaviour how)
{
    set_(rows.data(), static_cast<std::uint32_t>(rows.size()), how);
}

std::uint32_t FakeTable::Calls(std::uint32_t* lastSize) const { return calls_(lastSize); }

}  // namespace vesparo::testing
