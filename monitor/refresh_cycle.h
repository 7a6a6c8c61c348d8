#pragma once
// One refresh of the display list from the interface table and the local addresses.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/baseline.h"
#include "monitor/display_list.h"
#include "monitor/interface_block.h"
#include "monitor/status_file.h"
#include "netquery/interface_table.h"
#include "text/number_separators.h"

namespace vesparo {

// What the cycle works with besides the window. Left empty, each is the real one; tests
// replace any of them.
struct CycleSources {
    std::unique_ptr<InterfaceTable> table;                       // default: SystemInterfaceTable()
    std::function<std::vector<std::string>()> queryAddresses;    // default: QueryLocalAddresses
    // Replaces the status file. Default: ReplaceStatusFile.
    std::function<StatusFileResult(const DisplayList&, std::size_t)> writeStatus;
    NumberSeparators separators = CurrentNumberSeparators();
};

enum class CycleEnd {
    Refreshed,          // the timer runs again
    NoLibrary,          // refreshing stops; the message is for standard error
    NoFunction,         // the window is to be closed; the message is for standard error
    StatusFileFailed,   // refreshing stops; the message is for the error box
    StatusFileHeld,     // the timer runs again; the message is for the error box
};

// How many refreshes in a row may find the status file held by another program before the
// user is told, once, by the cycle that reaches the count; refreshing goes on all the while.
// Refreshes start 100 ms after the last one ended, so this is 10 s or a little more.
inline constexpr int kHeldRefreshesBeforeTelling = 100;

struct CycleOutcome {
    CycleEnd end = CycleEnd::Refreshed;
    std::string message;   // one line without its line end; empty when Refreshed
};

class RefreshCycle {
public:
    RefreshCycle(DisplayList& list, RefreshTimer& timer, BaselineState& baseline, CycleSources sources = {});

    // Rebuilds the list. The timer runs again only when the outcome is Refreshed or
    // StatusFileHeld; the list's update batch is closed and the library released on every way
    // out.
    [[nodiscard]] CycleOutcome Run();

private:
    DisplayList& list_;
    RefreshTimer& timer_;
    BaselineState& baseline_;
    CycleSources sources_;
    BlockTexts texts_;
    int heldRefreshes_ = 0;   // refreshes in a row whose status file was held
};

}  // namespace vesparo
