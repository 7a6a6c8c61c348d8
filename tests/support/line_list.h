#pragma once

#include <string>
#include <vector>

#include "monitor/batched_display_list.h"

namespace vesparo {

// A display list that is only lines: for tests, benchmarks and fuzz targets.
class LineList final : public BatchedDisplayList {
public:
    std::vector<std::string> lines() const { return {Lines().begin(), Lines().end()}; }
    int openBatches() const { return OpenBatches(); }

private:
    void Publish(std::span<const std::string>) override {}
};

}  // namespace vesparo
