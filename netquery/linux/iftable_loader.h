#pragma once
// Loading libvesparo-iftable.so, calling its GetIfTable and turning its rows into InterfaceRows.
// It shows the library's layout, so only the loader and the tests that drive it directly
// include it; the rest of the program uses interface_table.h.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "iftable/iftable.h"
#include "netquery/interface_table.h"
#include "netquery/linux/interface_table.h"
#include "netquery/linux/library_copy.h"

namespace vesparo {

inline constexpr const char* kGetIfTableSymbol = "GetIfTable";

using GetIfTableFunction = decltype(&iftable::GetIfTable);

// One handle on the loaded library, released when it goes.
class IfTableLibrary {
public:
    IfTableLibrary() = default;
    ~IfTableLibrary() { Close(); }
    IfTableLibrary(const IfTableLibrary&) = delete;
    IfTableLibrary& operator=(const IfTableLibrary&) = delete;

    // Loads the library at `path`, which must be absolute, as the file is now (from a copy of
    // it: library_copy.h), and looks GetIfTable up; a file that another user could have
    // changed is not loaded (library_trust.h). A handle held on the copy that is still current
    // is kept as it is, at the cost of one stat; any other is released first. A new one is kept
    // only when the outcome is Bound.
    OpenResult Open(const std::string& path);
    // Releases the handle; harmless when none is held.
    void Close();

    GetIfTableFunction getIfTable() const { return getIfTable_; }

private:
    LoadedCopy held_;
    GetIfTableFunction getIfTable_ = nullptr;
};

// Storage for the table, kept from one cycle to the next so that a steady table needs no new
// buffer. Its first size is enough for 1,531 rows, or for the links the kernel lists when it is
// sized for them; it grows past what the library asks for, so that a table still growing while
// it is read fits the next try. It is handed to the library as exactly the size it was given (on
// i386, where the table's header is 4 bytes, a table is no whole number of the 64-bit words that
// hold it).
class TableBuffer {
public:
    static constexpr std::size_t kInitialBytes = 441'184;
    // A library that asks for more than this is not believed.
    static constexpr std::size_t kMaxBytes = 64u << 20;

    TableBuffer() : words_(kInitialBytes / sizeof(std::uint64_t)), bytes_(kInitialBytes) {}

    iftable::MIB_IFTABLE* table() { return reinterpret_cast<iftable::MIB_IFTABLE*>(words_.data()); }
    std::size_t bytes() const { return bytes_; }
    // At least `bytes`, and a quarter more while that stays within kMaxBytes.
    void Grow(std::size_t bytes)
    {
        const std::size_t roomy = std::max(bytes, std::min(bytes + bytes / 4, kMaxBytes));
        words_.resize((roomy + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        bytes_ = roomy;
    }
    // Room for `links` rows with the same headroom, when that is more than it has.
    void FitRows(std::size_t links)
    {
        const std::size_t needed = iftable::IfTableSize(links);
        if (needed > bytes() && needed <= kMaxBytes)
            Grow(needed);
    }

private:
    std::vector<std::uint64_t> words_;   // 64-bit words keep the rows' counters aligned
    std::size_t bytes_;
};

// How many links the kernel lists in this network namespace (the lines of /proc/net/dev), or 0
// when it cannot be told. Far cheaper than a link dump: for the table's first size.
std::size_t LinksInNamespace();

// Calls `getIfTable`, enlarging the buffer and trying again a few times when the table does
// not fit. The rows returned lie within the buffer whatever the library claims; empty when
// the read fails or there is no function. `status`, when given, gets the library's last result.
std::span<const iftable::MIB_IFROW> ReadIfTable(GetIfTableFunction getIfTable, TableBuffer& buffer,
                                                std::uint32_t* status = nullptr);

// The row as the cycle sees it: the description up to its first zero byte (or the whole
// 256-byte field), the hardware address length at most 8. The description points into `row`.
InterfaceRow ToInterfaceRow(const iftable::MIB_IFROW& row);

}  // namespace vesparo
