#pragma once
// The lines of a display list, kept with their storage from one cycle to the next. A cycle
// writes as many lines of about the same lengths as the cycle before, so once the first cycle
// is done, adding a line copies its bytes and allocates nothing.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesparo {

class LineStore {
public:
    void Clear() { count_ = 0; }

    void Add(std::string_view line)
    {
        if (count_ < lines_.size())
            lines_[count_].assign(line);
        else
            lines_.emplace_back(line);
        ++count_;
    }

    const std::string& Get(std::size_t index) const
    {
        if (index >= count_)
            throw std::out_of_range("no such line");
        return lines_[index];
    }

    std::size_t Count() const { return count_; }
    std::span<const std::string> Lines() const { return {lines_.data(), count_}; }

private:
    std::vector<std::string> lines_;   // the first count_ are the lines; the rest keep storage
    std::size_t count_ = 0;
};

}  // namespace vesparo
