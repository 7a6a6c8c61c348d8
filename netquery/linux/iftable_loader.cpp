#include "netquery/linux/iftable_loader.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <utility>

#include "netquery/linux/library_copy.h"
#include "netquery/linux/library_trust.h"

namespace vesparo {

using iftable::MIB_IFROW;
using iftable::MIB_IFTABLE;

OpenResult IfTableLibrary::Open(const std::string& path)
{
    Close();
    OpenResult result;
    // A name without a slash would make the loader search its own path list.
    if (path.empty() || path.front() != '/') {
        result.reason = "the program's own folder is unknown";
        return result;
    }
    if (std::string untrusted = WhyLibraryIsUntrusted(path); !untrusted.empty()) {
        result.reason = std::move(untrusted);
        return result;
    }
    // The file as it is now, from a copy that no later change to the file can reach.
    const LoadedCopy loaded = LoadCurrentCopy(path);
    if (loaded.handle == nullptr) {
        result.reason = loaded.reason;
        return result;
    }
    void* handle = loaded.handle;
    ::dlerror();
    void* symbol = ::dlsym(handle, kGetIfTableSymbol);
    if (symbol == nullptr) {
        result.outcome = OpenOutcome::FunctionMissing;
        result.reason = LoaderMessage(loaded, path);
        ::dlclose(handle);
        return result;
    }
    result.outcome = OpenOutcome::Bound;
    handle_ = handle;
    getIfTable_ = reinterpret_cast<GetIfTableFunction>(symbol);
    return result;
}

void IfTableLibrary::Close()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
    getIfTable_ = nullptr;
}

std::span<const MIB_IFROW> ReadIfTable(GetIfTableFunction getIfTable, TableBuffer& buffer)
{
    if (getIfTable == nullptr)
        return {};
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::size_t handed = buffer.bytes();
        auto size = static_cast<std::uint32_t>(handed);
        MIB_IFTABLE* table = buffer.table();
        const std::uint32_t status = getIfTable(table, &size, 0);
        if (status == iftable::NO_ERROR) {
            const std::size_t capacity = (handed - iftable::kIfTableHeaderSize) / sizeof(MIB_IFROW);
            return {table->table, std::min<std::size_t>(table->dwNumEntries, capacity)};
        }
        if (status != iftable::ERROR_INSUFFICIENT_BUFFER || size <= handed || size > TableBuffer::kMaxBytes)
            return {};
        buffer.Grow(size);
    }
    return {};
}

InterfaceRow ToInterfaceRow(const MIB_IFROW& row)
{
    InterfaceRow converted;
    converted.index = row.dwIndex;
    const auto* text = reinterpret_cast<const char*>(row.bDescr);
    converted.description = {text, strnlen(text, sizeof(row.bDescr))};
    converted.physicalAddressLength = std::min<std::uint32_t>(row.dwPhysAddrLen, iftable::MAXLEN_PHYSADDR);
    std::copy_n(row.bPhysAddr, iftable::MAXLEN_PHYSADDR, converted.physicalAddress.begin());
    converted.inOctets = row.InOctets;
    converted.outOctets = row.OutOctets;
    return converted;
}

}  // namespace vesparo
