#pragma once
// Binding the interface-table library for one refresh cycle and reading its table.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "iftable/iftable.h"

namespace vesparo {

inline constexpr const char* kInterfaceTableLibrary = "libvesparo-iftable.so";
inline constexpr const char* kGetIfTableSymbol = "GetIfTable";

using GetIfTableFunction = decltype(&GetIfTable);

struct InterfaceTableBinding {
    void* handle = nullptr;
    GetIfTableFunction getIfTable = nullptr;
};

enum class OpenOutcome { LibraryMissing, FunctionMissing, Bound };

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::LibraryMissing;
    InterfaceTableBinding binding;   // set when Bound
    std::string reason;              // the loader's message when not Bound
};

// The library beside the executable: the only place it is ever loaded from.
std::string InterfaceTableLibraryPath();

// Loads the library at `libraryPath`, which must be absolute, and looks GetIfTable up. When
// the function is missing the library is released again before returning.
OpenResult OpenInterfaceTable(const std::string& libraryPath);

void CloseInterfaceTable(InterfaceTableBinding& binding);

// Storage for the table, kept from one cycle to the next so that a steady table costs no
// allocation. Its first size is enough for 1,531 rows; it grows to what the library asks for.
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

// Calls GetIfTable, enlarging the buffer and trying again a few times when the table does
// not fit. The rows returned lie within the buffer whatever the library claims; empty when
// the read fails.
std::span<const MIB_IFROW> ReadInterfaceTable(const InterfaceTableBinding& binding,
                                              TableBuffer& buffer);

}  // namespace vesparo
