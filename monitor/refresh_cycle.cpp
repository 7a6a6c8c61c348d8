/*
 * Runs one refresh: the timer stops, the list is rebuilt inside a batch from the interface rows
 * and the address line, the status file is written from that list, and the timer starts again.
 * Scope guards end the batch and close the table when an exception cuts the cycle short. A missing
 * library or function, or a failed status file, returns with the timer stopped.
 */
#include "monitor/refresh_cycle.h"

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
            // Cleared before the call, so that the destructor after an explicit End() sends no
            // second EndUpdate, which could close a batch of the caller's.
            open_ = false;
            list_.EndUpdate();
        }
    }

private:
    DisplayList& list_;
    bool open_ = true;
};

// The library bound for one cycle: released once, by Close() on the way out that reaches it,
// or else by the destructor (when the cycle leaves by an exception).
class BoundTable {
public:
    explicit BoundTable(InterfaceTable& table) : table_(table) {}
    ~BoundTable() { Close(); }
    BoundTable(const BoundTable&) = delete;
    BoundTable& operator=(const BoundTable&) = delete;

    std::span<const InterfaceRow> Read() { return table_.Read(); }
    void Close()
    {
        if (bound_) {
            bound_ = false;
            table_.Close();
        }
    }

private:
    InterfaceTable& table_;
    bool bound_ = true;
};

std::string NoLibraryMessage(const InterfaceTable& table, const std::string& reason)
{
    std::string message = "refreshing stopped: cannot load the interface table library";
    if (!table.libraryName().empty())
        message.append(" ").append(table.libraryName());
    return message.append(": ").append(reason);
}

}  // namespace

RefreshCycle::RefreshCycle(DisplayList& list, RefreshTimer& timer, BaselineState& baseline, CycleSources sources)
    : list_(list), timer_(timer), baseline_(baseline), sources_(std::move(sources))
{
    if (!sources_.table)
        sources_.table = SystemInterfaceTable();
    if (!sources_.queryAddresses)
        sources_.queryAddresses = [] { return QueryLocalAddresses(); };
    if (!sources_.writeStatus)
        sources_.writeStatus = [](const DisplayList& list, std::size_t n) { return ReplaceStatusFile(list, n); };
}

CycleOutcome RefreshCycle::Run()
{
    timer_.Stop();
    UpdateBatch batch(list_);
    list_.Clear();

    InterfaceTable& source = *sources_.table;
    const OpenResult opened = source.Open();
    if (opened.outcome == OpenOutcome::LibraryMissing)
        return {CycleEnd::NoLibrary, NoLibraryMessage(source, opened.reason)};
    if (opened.outcome == OpenOutcome::FunctionMissing)
        return {CycleEnd::NoFunction,
                "closing: the interface table library has no " + source.functionName() + ": " + opened.reason};
    // Made only past the two failure returns, so neither of them calls Close() on the table.
    BoundTable table(source);

    // The working texts start empty in every cycle; clearing keeps their storage.
    texts_.in.clear();
    texts_.out.clear();
    const std::span<const InterfaceRow> rows = table.Read();
    for (const InterfaceRow& row : rows)
        AddInterfaceBlock(list_, row, baseline_, sources_.separators, texts_);
    // Has to come after the last row: it drops the baselines not stamped in this cycle, so rows
    // not yet reached would lose theirs.
    EndBaselineCycle(baseline_);

    list_.Add(FormatAddressLine(sources_.queryAddresses()));
    StatusFileResult status = sources_.writeStatus(list_, rows.size());

    // Ended by hand so that the list is handed on before the timer starts; the guards' destructors
    // would run only after Start().
    batch.End();
    table.Close();
    if (status.end == StatusFileEnd::Failed)
        return {CycleEnd::StatusFileFailed, std::move(status.reason)};
    heldRefreshes_ = status.end == StatusFileEnd::Held ? heldRefreshes_ + 1 : 0;
    timer_.Start();
    // Equality rather than >= tells the user once per unbroken run: refresh 100 reports, 101 does
    // not, and a replacement that succeeds sets the count back to 0.
    if (heldRefreshes_ == kHeldRefreshesBeforeTelling)
        return {CycleEnd::StatusFileHeld, std::move(status.reason)};
    return {};
}

}  // namespace vesparo
