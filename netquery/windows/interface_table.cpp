// The system's interface table on Windows: IPHLPAPI.DLL's GetIfTable2, loaded for each cycle.

#include "netquery/interface_table.h"

// GetIfTable2 is declared only when the IP definitions come before <iphlpapi.h>.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "netquery/windows/loaded_library.h"
#include "netquery/windows/interface_table.h"
#include "text/windows/system_error_text.h"
#include "text/windows/utf16.h"

namespace vesparo {

namespace {

constexpr std::size_t kMaxDescriptionBytes = 256;

using GetIfTable2Function = decltype(&::GetIfTable2);
using FreeMibTableFunction = decltype(&::FreeMibTable);

class IpHelperTable final : public InterfaceTable {
public:
    explicit IpHelperTable(std::wstring library) : libraryFile_(std::move(library)), name_(Utf8FromUtf16(libraryFile_)) {}

    const std::string& libraryName() const override { return name_; }
    const std::string& functionName() const override { return function_; }

    OpenResult Open() override
    {
        Close();
        // The system folder only: a DLL of the same name beside the program or in the working
        // directory is never loaded.
        LoadedLibrary library = LoadedLibrary::FromSystemFolder(libraryFile_.c_str());
        if (!library)
            return {OpenOutcome::LibraryMissing, SystemErrorText(library.error())};
        auto* getIfTable2 = library.Find<GetIfTable2Function>("GetIfTable2");
        if (getIfTable2 == nullptr)
            return {OpenOutcome::FunctionMissing, SystemErrorText(::GetLastError())};
        auto* freeMibTable = library.Find<FreeMibTableFunction>("FreeMibTable");
        if (freeMibTable == nullptr)
            return {OpenOutcome::FunctionMissing, "FreeMibTable: " + SystemErrorText(::GetLastError())};
        library_ = std::move(library);
        getIfTable2_ = getIfTable2;
        freeMibTable_ = freeMibTable;
        return {OpenOutcome::Bound, {}};
    }

    std::span<const InterfaceRow> Read() override
    {
        rows_.clear();
        if (!library_)
            return {};
        MIB_IF_TABLE2* table = nullptr;
        if (getIfTable2_(&table) != NO_ERROR || table == nullptr)
            return {};
        // Everything is copied out, so the system's table goes back at once.
        struct Release {
            FreeMibTableFunction free;
            MIB_IF_TABLE2* table;
            ~Release() { free(table); }
        } release{freeMibTable_, table};

        const std::size_t count = table->NumEntries;
        // The texts first: the rows' views point into them, so they must not move afterwards.
        if (descriptions_.size() < count)
            descriptions_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const MIB_IF_ROW2& row = table->Table[i];
            const std::size_t length = ::wcsnlen(row.Description, std::size(row.Description));
            Utf8FromUtf16({row.Description, length}, kMaxDescriptionBytes, descriptions_[i]);
        }
        rows_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const MIB_IF_ROW2& source = table->Table[i];
            InterfaceRow& row = rows_.emplace_back();
            row.index = source.InterfaceIndex;
            row.description = descriptions_[i];
            row.physicalAddressLength = std::min<std::uint32_t>(source.PhysicalAddressLength, row.physicalAddress.size());
            std::copy_n(source.PhysicalAddress, row.physicalAddressLength, row.physicalAddress.begin());
            row.inOctets = source.InOctets;
            row.outOctets = source.OutOctets;
        }
        return rows_;
    }

    void Close() override
    {
        getIfTable2_ = nullptr;
        freeMibTable_ = nullptr;
        library_ = LoadedLibrary();
    }

private:
    std::wstring libraryFile_;
    std::string name_;
    std::string function_ = "GetIfTable2";
    LoadedLibrary library_;
    GetIfTable2Function getIfTable2_ = nullptr;
    FreeMibTableFunction freeMibTable_ = nullptr;
    std::vector<std::string> descriptions_;   // kept from cycle to cycle for their storage
    std::vector<InterfaceRow> rows_;
};

}  // namespace

std::unique_ptr<InterfaceTable> SystemFolderInterfaceTable(std::wstring library)
{
    return std::make_unique<IpHelperTable>(std::move(library));
}

std::unique_ptr<InterfaceTable> SystemInterfaceTable() { return SystemFolderInterfaceTable(L"IPHLPAPI.DLL"); }

}  // namespace vesparo
