#pragma once
// Rows of an interface table, as the refresh cycle reads them, for the tests' tables.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "netquery/interface_table.h"

namespace vesparo::testing {

// A row whose description views a copy of `description` kept for the whole test program, so
// the row may outlive the text it was made from. At most 8 bytes of `address` are kept.
inline InterfaceRow MakeRow(std::uint32_t index, std::string_view description,
                            std::initializer_list<std::uint8_t> address, std::uint64_t in, std::uint64_t out)
{
    // A set's elements never move, so the views into them stay valid as it grows.
    static std::set<std::string, std::less<>> descriptions;
    InterfaceRow row;
    row.index = index;
    row.description = *descriptions.emplace(description).first;
    row.physicalAddressLength = static_cast<std::uint32_t>(std::min<std::size_t>(address.size(), 8));
    std::copy_n(address.begin(), row.physicalAddressLength, row.physicalAddress.begin());
    row.inOctets = in;
    row.outOctets = out;
    return row;
}

}  // namespace vesparo::testing
