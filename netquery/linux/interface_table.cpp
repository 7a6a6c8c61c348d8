#include "netquery/linux/interface_table.h"

#include <span>
#include <utility>
#include <vector>

#include "netquery/linux/iftable_loader.h"
#include "netquery/linux/program_directory.h"

namespace vesparo {

using iftable::MIB_IFROW;

namespace {

class LibraryTable final : public InterfaceTable {
public:
    explicit LibraryTable(std::string path) : path_(std::move(path)) {}

    const std::string& libraryName() const override { return path_; }
    const std::string& functionName() const override { return function_; }
    OpenResult Open() override { return library_.Open(path_); }
    void Close() override { library_.Close(); }

    std::span<const InterfaceRow> Read() override
    {
        // Clearing keeps the rows' storage from one cycle to the next.
        rows_.clear();
        for (const MIB_IFROW& row : ReadIfTable(library_.getIfTable(), buffer_))
            rows_.push_back(ToInterfaceRow(row));
        return rows_;
    }

private:
    std::string path_;
    std::string function_ = kGetIfTableSymbol;
    IfTableLibrary library_;
    TableBuffer buffer_;
    std::vector<InterfaceRow> rows_;
};

}  // namespace

std::string InterfaceTableLibraryPath()
{
    const std::string folder = ProgramDirectory();
    if (folder.empty())
        return {};
    return folder + (folder == "/" ? "" : "/") + kInterfaceTableLibrary;
}

std::unique_ptr<InterfaceTable> LibraryInterfaceTable(std::string path)
{
    return std::make_unique<LibraryTable>(std::move(path));
}

std::unique_ptr<InterfaceTable> SystemInterfaceTable()
{
    return LibraryInterfaceTable(InterfaceTableLibraryPath());
}

}  // namespace vesparo
