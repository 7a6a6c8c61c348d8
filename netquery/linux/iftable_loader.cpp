#include "netquery/linux/iftable_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "netquery/linux/file_descriptor.h"
#include "netquery/linux/library_trust.h"

namespace vesparo {

using iftable::MIB_IFROW;
using iftable::MIB_IFTABLE;

OpenResult IfTableLibrary::Open(const std::string& path)
{
    OpenResult result;
    if (held_.handle != nullptr && StillCurrent(path, held_)) {
        result.outcome = OpenOutcome::Bound;
        return result;
    }
    Close();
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
    LoadedCopy loaded = LoadCurrentCopy(path);
    if (loaded.handle == nullptr) {
        result.reason = loaded.reason;
        return result;
    }
    ::dlerror();
    void* symbol = ::dlsym(loaded.handle, kGetIfTableSymbol);
    if (symbol == nullptr) {
        result.outcome = OpenOutcome::FunctionMissing;
        result.reason = LoaderMessage(loaded, path);
        ::dlclose(loaded.handle);
        return result;
    }
    result.outcome = OpenOutcome::Bound;
    held_ = std::move(loaded);
    getIfTable_ = reinterpret_cast<GetIfTableFunction>(symbol);
    return result;
}

void IfTableLibrary::Close()
{
    if (held_.handle != nullptr)
        ::dlclose(held_.handle);
    held_ = {};
    getIfTable_ = nullptr;
}

std::size_t LinksInNamespace()
{
    const FileDescriptor file(::open("/proc/net/dev", O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return 0;
    std::size_t lines = 0;
    char chunk[16384];
    for (ssize_t n; (n = ::read(file.get(), chunk, sizeof(chunk))) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        lines += static_cast<std::size_t>(std::count(chunk, chunk + n, '\n'));
    }
    constexpr std::size_t kHeaderLines = 2;
    return lines > kHeaderLines ? lines - kHeaderLines : 0;
}

std::span<const MIB_IFROW> ReadIfTable(GetIfTableFunction getIfTable, TableBuffer& buffer, std::uint32_t* status)
{
    std::uint32_t ignored = 0;
    std::uint32_t& last = status != nullptr ? *status : ignored;
    last = iftable::ERROR_GEN_FAILURE;
    if (getIfTable == nullptr)
        return {};
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::size_t handed = buffer.bytes();
        auto size = static_cast<std::uint32_t>(handed);
        MIB_IFTABLE* table = buffer.table();
        const std::uint32_t result = getIfTable(table, &size, 0);
        last = result;
        if (result == iftable::NO_ERROR) {
            const std::size_t capacity = (handed - iftable::kIfTableHeaderSize) / sizeof(MIB_IFROW);
            return {table->table, std::min<std::size_t>(table->dwNumEntries, capacity)};
        }
        if (result != iftable::ERROR_INSUFFICIENT_BUFFER || size <= handed || size > TableBuffer::kMaxBytes)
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
    // All 8 bytes are copied whatever the length; physicalAddressLength tells how many count.
    std::copy_n(row.bPhysAddr, iftable::MAXLEN_PHYSADDR, converted.physicalAddress.begin());
    converted.inOctets = row.InOctets;
    converted.outOctets = row.OutOctets;
    return converted;
}

}  // namespace vesparo
