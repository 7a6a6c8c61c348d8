#pragma once
// Driving the fake interface-table library from a test, in the rows the refresh cycle reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netquery/interface_table.h"
#include "tests/support/interface_row.h"

namespace vesparo::testing {

// The fake's forced results (fake_iftable_api.h), for the tests of the loader itself.
struct FakeIfTableBehaviour;

// The library at build/bin/fixtures/<name>/libvesparo-iftable.so.
std::string FixtureLibrary(std::string_view name);

inline std::string BinDirectory() { return VESPARO_BIN_DIR; }

// The fake library, held loaded for the whole test program so that the cycle's own loads of
// the same path see the table set here.
class FakeTable {
public:
    static FakeTable& Instance();
    const std::string& path() const { return path_; }

    // The table GetIfTable is to give: each row as the library's row, its description cut to
    // the row's 256 bytes and its hardware address length as given, even beyond 8.
    void Set(const std::vector<InterfaceRow>& rows);
    void Set(const std::vector<InterfaceRow>& rows, const FakeIfTableBehaviour& how);
    std::uint32_t Calls(std::uint32_t* lastSize = nullptr) const;

private:
    FakeTable();
    ~FakeTable();
    FakeTable(const FakeTable&) = delete;
    FakeTable& operator=(const FakeTable&) = delete;

    std::string path_;
    void* handle_ = nullptr;
    void* set_ = nullptr;     // FakeIfTableSet
    void* calls_ = nullptr;   // FakeIfTableCalls
};

}  // namespace vesparo::testing
