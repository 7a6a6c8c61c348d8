#pragma once

#include "monitor/display_list.h"

namespace vesparo {

// A refresh timer that only notes what it was told: for tests, benchmarks and fuzz targets.
struct StandInTimer final : RefreshTimer {
    void Stop() override
    {
        running = false;
        ++stops;
    }
    void Start() override
    {
        running = true;
        ++starts;
    }
    bool running = true;
    int stops = 0;
    int starts = 0;
};

}  // namespace vesparo
