#pragma once

#include <string>
#include <vector>

#include "monitor/display_list.h"
#include "monitor/line_store.h"

namespace vesparo {

// A display list that is only lines: for tests, benchmarks and fuzz targets.
class LineList final : public DisplayList {
public:
    void Clear() override { lines_.Clear(); }
    void Add(std::string_view line) override { lines_.Add(line); }
    const std::string& Get(std::size_t index) const override { return lines_.Get(index); }
    std::size_t Count() const override { return lines_.Count(); }
    void BeginUpdate() override { ++openBatches_; }
    void EndUpdate() override { --openBatches_; }

    std::vector<std::string> lines() const { return {lines_.Lines().begin(), lines_.Lines().end()}; }
    int openBatches() const { return openBatches_; }

private:
    LineStore lines_;
    int openBatches_ = 0;
};

}  // namespace vesparo
