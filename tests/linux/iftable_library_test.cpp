// libvesparo-iftable.so as the program meets it: one exported function, which never throws.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <string>
#include <vector>

#include "iftable/iftable.h"
#include "tests/support/fake_table.h"

using namespace vesparo::iftable;

namespace {

// While set, every allocation of this process fails as it does when memory runs out. The
// library's own allocations come here too: the executable's operator new takes the place of
// the standard one in every library loaded.
bool allocationsFail = false;

void* Allocate(std::size_t size)
{
    if (allocationsFail)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

std::string LibraryPath() { return vesparo::testing::BinDirectory() + "/libvesparo-iftable.so"; }

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

TEST(IfTableLibrary, ExportsGetIfTableAlone)
{
    FILE* pipe = ::popen(("nm -D --defined-only --format=just-symbols " + LibraryPath() + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        symbols.emplace_back(line, std::strcspn(line, "\n"));
    ASSERT_EQ(::pclose(pipe), 0) << (symbols.empty() ? "" : symbols.front());
    EXPECT_EQ(symbols, std::vector<std::string>{"GetIfTable"});
}

TEST(IfTableLibrary, AllocationFailureIsAStatusNotAnException)
{
    void* handle = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto* getIfTable = reinterpret_cast<decltype(&GetIfTable)>(::dlsym(handle, "GetIfTable"));
    ASSERT_NE(getIfTable, nullptr);

    std::vector<std::uint64_t> buffer(IfTableSize(64) / 8 + 1);
    auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
    std::uint32_t status = NO_ERROR;
    bool threw = false;
    for (MIB_IFTABLE* into : {table, static_cast<MIB_IFTABLE*>(nullptr)}) {
        auto size = static_cast<std::uint32_t>(buffer.size() * 8);
        allocationsFail = true;
        try {
            status = getIfTable(into, &size, 0);
        } catch (...) {
            threw = true;
        }
        allocationsFail = false;
        EXPECT_FALSE(threw);
        EXPECT_EQ(status, ERROR_NOT_ENOUGH_MEMORY);
    }

    // And once memory is there again, the same library reads the table.
    auto size = static_cast<std::uint32_t>(buffer.size() * 8);
    status = getIfTable(table, &size, 0);
    EXPECT_TRUE(status == NO_ERROR || status == ERROR_INSUFFICIENT_BUFFER) << status;
    ::dlclose(handle);
}
