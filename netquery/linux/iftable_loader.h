#pragma once
// Loading libvesparo-iftable.so, calling its GetIfTable and turning its rows into InterfaceRows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "iftable/iftable.h"
#include "netquery/interface_table.h"

namespace vesparo {

inline constexpr const char* kInterfaceTableLibrary = "libvesparo-iftable.so";
inline constexpr const char* kGetIfTableSymbol = "GetIfTable";

using GetIfTableFunction = decltype(&GetIfTable);

// The library beside the executable: the only place the program ever loads it from. Empty when
// the program's own folder is unknown.
std::string InterfaceTableLibraryPath();

// One handle on the loaded library, released when it goes.
class IfTableLibrary {
public:
    IfTableLibrary() = default;
    ~IfTableLibrary() { Close(); }
    IfTableLibrary(IfTableLibrary&& other) noexcept;
    IfTableLibrary& operator=(IfTableLibrary&& other) noexcept;
    IfTableLibrary(const IfTableLibrary&) = delete;
    IfTableLibrary& operator=(const IfTableLibrary&) = delete;

    // Loads the library at `path`, which must be absolute, as the file is now (from a copy of
    // it: library_copy.h), and looks GetIfTable up. A handle held before is released first; a
    // new one is kept only when the outcome is Bound.
    OpenResult Open(const std::string& path);
    // Releases the handle; harmless when none is held.
    void Close();

    bool bound() const { return getIfTable_ != nullptr; }
    GetIfTableFunction getIfTable() const { return getIfTable_; }
    // Another symbol the bound library exports, or null.
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    GetIfTableFunction getIfTable_ = nullptr;
};

// Storage for the table, kept from one cycle to the next so that a steady table needs no new
// buffer. Its first size is enough for 1,531 rows; it grows to what the library asks for.
class TableBuffer {
public:
    static constexpr std::size_t kInitialBytes = 441'184;
    // A library that asks for more than this is not believed.
    static constexpr std::size_t kMaxBytes = 64u << 20;

    TableBuffer() : words_(kInitialBytes / sizeof(std::uint64_t)) {}

    MIB_IFTABLE* table() { return reinterpret_cast<MIB_IFTABLE*>(words_.data()); }
    std::size_t bytes() const { return words_.size() * sizeof(std::uint64_t); }
    void Grow(std::size_t bytes) { words_.resize((bytes + 7) / sizeof(std::uint64_t)); }

private:
    std::vector<std::uint64_t> words_;   // 64-bit words keep the rows' counters aligned
};

// Calls `getIfTable`, enlarging the buffer and trying again a few times when the table does
// not fit. The rows returned lie within the buffer whatever the library claims; empty when
// the read fails or there is no function.
std::span<const MIB_IFROW> ReadIfTable(GetIfTableFunction getIfTable, TableBuffer& buffer);

// The row as the cycle sees it: the description up to its first zero byte (or the whole
// 256-byte field), the hardware address length at most 8. The description points into `row`.
InterfaceRow ToInterfaceRow(const MIB_IFROW& row);

// The table of the library at `path` (absolute, or it is never loaded); the system's table is
// this one with InterfaceTableLibraryPath(). Tests hand it their fixture libraries.
std::unique_ptr<InterfaceTable> LibraryInterfaceTable(std::string path);

}  // namespace vesparo
