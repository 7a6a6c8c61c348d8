#include "netquery/linux/interface_table.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "netquery/linux/iftable_loader.h"
#include "netquery/linux/program_directory.h"
#include "netquery/linux/stalled_reply.h"

namespace vesparo {

using iftable::MIB_IFROW;

namespace {

class LibraryTable final : public InterfaceTable {
public:
    explicit LibraryTable(std::string path) : path_(std::move(path)) {}

    const std::string& libraryName() const override { return path_; }
    const std::string& functionName() const override { return function_; }
    OpenResult Open() override
    {
        OpenResult result = library_.Open(path_);
        bound_ = result.outcome == OpenOutcome::Bound;
        return result;
    }
    // The handle stays held for the next Open, which keeps it while the file is unchanged: the
    // resident copy keeps the library mapped anyway, and loading it again each cycle would only
    // cost the loader's search of what it has loaded.
    void Close() override { bound_ = false; }

    std::span<const InterfaceRow> Read() override
    {
        // Clearing keeps the rows' storage from one cycle to the next.
        rows_.clear();
        if (!bound_)
            return rows_;
        // The first read would otherwise dump the links once only to learn the table's size.
        if (!sized_) {
            buffer_.FitRows(LinksInNamespace());
            sized_ = true;
        }
        std::uint32_t status = iftable::NO_ERROR;
        for (const MIB_IFROW& row : ReadIfTable(library_.getIfTable(), buffer_, &status))
            rows_.push_back(ToInterfaceRow(row));
        if (status == iftable::ERROR_TIMEOUT)
            NoteStalledReply("link dump");
        return rows_;
    }

private:
    std::string path_;
    std::string function_ = kGetIfTableSymbol;
    IfTableLibrary library_;
    bool bound_ = false;
    bool sized_ = false;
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
