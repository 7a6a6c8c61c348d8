#pragma once

#include <string>
#include <vector>

#include "monitor/display_list.h"

namespace vesparo {

// A display list that is only lines: for tests, benchmarks and fuzz targets.
class LineList final : public DisplayList {
public:
    void Clear() override { lines_.clear(); }
    void Add(std::string line) override { lines_.push_back(std::move(line)); }
    const std::string& Get(std::size_t index) const override { return lines_.at(index); }
    std::size_t Count() const override { return lines_.size(); }
    void BeginUpdate() override { ++openBatches_; }
    void EndUpdate() override { --openBatches_; }

    const std::vector<std::string>& lines() const { return lines_; }
    int openBatches() const { return openBatches_; }

private:
    std::vector<std::string> lines_;
    int openBatches_ = 0;
};

}  // namespace vesparo
