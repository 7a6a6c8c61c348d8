// The core without a window: runs one refresh cycle over a plain line list with the system's
// own sources, which writes Status.lx in the working directory as the program does. The
// Linux-side Wine tests compare that file with the Linux program's.

#include <cstdio>

#include "monitor/refresh_cycle.h"
#include "tests/support/line_list.h"
#include "tests/support/stand_in_timer.h"

int main()
{
    vesparo::LineList list;
    vesparo::StandInTimer timer;
    vesparo::BaselineState baseline;
    const vesparo::CycleOutcome outcome = vesparo::RefreshCycle(list, timer, baseline).Run();
    if (outcome.end != vesparo::CycleEnd::Refreshed) {
        std::fprintf(stderr, "vesparo: %s\n", outcome.message.c_str());
        return 1;
    }
    return 0;
}
