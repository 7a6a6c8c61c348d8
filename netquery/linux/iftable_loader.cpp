#include "netquery/interface_table.h"

#include <algorithm>
#include <dlfcn.h>

#include "netquery/program_directory.h"

namespace vesparo {

namespace {

std::string LoaderMessage()
{
    const char* message = ::dlerror();
    return message != nullptr ? message : "unknown loader error";
}

}  // namespace

std::string InterfaceTableLibraryPath()
{
    const std::string folder = ProgramDirectory();
    if (folder.empty())
        return {};
    return folder + (folder == "/" ? "" : "/") + kInterfaceTableLibrary;
}

OpenResult OpenInterfaceTable(const std::string& libraryPath)
{
    OpenResult result;
    // A name without a slash would make the loader search its own path list.
    if (libraryPath.empty() || libraryPath.front() != '/') {
        result.reason = "the program's own folder is unknown";
        return result;
    }
    // NODELETE keeps the library resident between cycles: each cycle still takes and drops
    // its own handle, but the second and later loads cost no mapping or relocation.
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        result.reason = LoaderMessage();
        return result;
    }
    ::dlerror();
    void* symbol = ::dlsym(handle, kGetIfTableSymbol);
    if (symbol == nullptr) {
        result.outcome = OpenOutcome::FunctionMissing;
        result.reason = LoaderMessage();
        ::dlclose(handle);
        return result;
    }
    result.outcome = OpenOutcome::Bound;
    result.binding.handle = handle;
    result.binding.getIfTable = reinterpret_cast<GetIfTableFunction>(symbol);
    return result;
}

void CloseInterfaceTable(InterfaceTableBinding& binding)
{
    if (binding.handle != nullptr)
        ::dlclose(binding.handle);
    binding = {};
}

std::span<const MIB_IFROW> ReadInterfaceTable(const InterfaceTableBinding& binding,
                                              TableBuffer& buffer)
{
    if (binding.getIfTable == nullptr)
        return {};
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::size_t handed = buffer.bytes();
        auto size = static_cast<std::uint32_t>(handed);
        MIB_IFTABLE* table = buffer.table();
        const std::uint32_t status = binding.getIfTable(table, &size, 0);
        if (status == NO_ERROR) {
            const std::size_t capacity = (handed - kIfTableHeaderSize) / sizeof(MIB_IFROW);
            return {table->table, std::min<std::size_t>(table->dwNumEntries, capacity)};
        }
        if (status != ERROR_INSUFFICIENT_BUFFER || size <= handed || size > TableBuffer::kMaxBytes)
            return {};
        buffer.Grow(size);
    }
    return {};
}

}  // namespace vesparo
