#pragma once
// One refresh of the display list from the interface table and the local addresses.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "monitor/baseline.h"
#include "monitor/display_list.h"
#include "monitor/interface_block.h"
#include "netquery/interface_table.h"
#include "text/number_separators.h"

namespace vesparo {

// What the cycle works with besides the window. The defaults are the real ones; tests
// replace any of them.
struct CycleSources {
    std::string libraryPath = InterfaceTableLibraryPath();
    std::function<std::vector<std::string>()> queryAddresses;        // default: QueryLocalAddresses
    std::function<void(const DisplayList&, std::size_t)> writeStatus; // default: WriteStatusFile
    NumberSeparators separators = CurrentNumberSeparators();
};

class RefreshCycle {
public:
    RefreshCycle(DisplayList& list, RefreshTimer& timer, WindowCloser& window, BaselineState& baseline,
                 std::ostream& diagnostics, CycleSources sources = {});

    // Rebuilds the list. Afterwards the timer runs again, except when the library cannot be
    // loaded (refreshing stops, with one line on `diagnostics`), when it lacks GetIfTable (the
    // window is closed) or when the status file cannot be written (the error propagates). The
    // list's update batch is closed on every way out.
    void Run();

private:
    DisplayList& list_;
    RefreshTimer& timer_;
    WindowCloser& window_;
    BaselineState& baseline_;
    std::ostream& diagnostics_;
    CycleSources sources_;
    TableBuffer buffer_;
    BlockTexts texts_;
};

}  // namespace vesparo
