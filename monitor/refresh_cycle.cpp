#include "monitor/refresh_cycle.h"

#include <ostream>

#include "monitor/status_file.h"
#include "netquery/local_addresses.h"
#include "text/address_line.h"

namespace vesparo {

namespace {

// Closes the list's update batch however the cycle ends.
class UpdateBatch {
public:
    explicit UpdateBatch(DisplayList& list) : list_(list) { list_.BeginUpdate(); }
    ~UpdateBatch() { End(); }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

    void End()
    {
        if (open_) {
            open_ = false;
            list_.EndUpdate();
        }
    }

private:
    DisplayList& list_;
    bool open_ = true;
};

// Releases the library however the cycle ends.
class BoundTable {
public:
    explicit BoundTable(InterfaceTableBinding binding) : binding_(binding) {}
    ~BoundTable() { Close(); }
    BoundTable(const BoundTable&) = delete;
    BoundTable& operator=(const BoundTable&) = delete;

    const InterfaceTableBinding& binding() const { return binding_; }
    void Close() { CloseInterfaceTable(binding_); }

private:
    InterfaceTableBinding binding_;
};

}  // namespace

RefreshCycle::RefreshCycle(DisplayList& list, RefreshTimer& timer, WindowCloser& window,
                           BaselineState& baseline, std::ostream& diagnostics, CycleSources sources)
    : list_(list), timer_(timer), window_(window), baseline_(baseline), diagnostics_(diagnostics),
      sources_(std::move(sources))
{
    if (!sources_.queryAddresses)
        sources_.queryAddresses = [] { return QueryLocalAddresses(); };
    if (!sources_.writeStatus)
        sources_.writeStatus = [](const DisplayList& list, std::size_t n) { WriteStatusFile(list, n); };
}

void RefreshCycle::Run()
{
    timer_.Stop();
    UpdateBatch batch(list_);
    list_.Clear();

    OpenResult opened = OpenInterfaceTable(sources_.libraryPath);
    if (opened.outcome == OpenOutcome::LibraryMissing) {
        diagnostics_ << "vesparo: refreshing stopped: cannot load the interface table library "
                     << sources_.libraryPath << ": " << opened.reason << std::endl;
        return;
    }
    if (opened.outcome == OpenOutcome::FunctionMissing) {
        diagnostics_ << "vesparo: closing: the interface table library has no " << kGetIfTableSymbol
                     << ": " << opened.reason << std::endl;
        window_.CloseWindow();
        return;
    }
    BoundTable table(opened.binding);

    // The working texts start empty in every cycle; clearing keeps their storage.
    texts_.in.clear();
    texts_.out.clear();
    const std::span<const MIB_IFROW> rows = ReadInterfaceTable(table.binding(), buffer_);
    for (const MIB_IFROW& row : rows)
        AddInterfaceBlock(list_, row, baseline_, sources_.separators, texts_);

    list_.Add(FormatAddressLine(sources_.queryAddresses()));
    sources_.writeStatus(list_, rows.size());

    batch.End();
    table.Close();
    timer_.Start();
}

}  // namespace vesparo
