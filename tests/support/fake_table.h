#pragma once
// Driving the fake interface-table library from a test.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "netquery/linux/iftable_loader.h"
#include "tests/support/fake_iftable_api.h"

namespace vesparo::testing {

// The library at build/bin/fixtures/<name>/libvesparo-iftable.so.
std::string FixtureLibrary(std::string_view name);

inline std::string BinDirectory() { return VESPARO_BIN_DIR; }

MIB_IFROW MakeRow(std::uint32_t index, std::string_view description,
                  std::initializer_list<std::uint8_t> address, std::uint64_t in, std::uint64_t out);

// The fake library, held loaded for the whole test program so that the cycle's own loads of
// the same path see the table set here.
class FakeTable {
public:
    static FakeTable& Instance();
    const std::string& path() const { return path_; }

    void Set(const std::vector<MIB_IFROW>& rows, FakeIfTableBehaviour how = {});
    std::uint32_t Calls(std::uint32_t* lastSize = nullptr) const;

private:
    FakeTable();
    std::string path_;
    IfTableLibrary library_;
    decltype(&FakeIfTableSet) set_ = nullptr;
    decltype(&FakeIfTableCalls) calls_ = nullptr;
};

}  // namespace vesparo::testing
