#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "monitor/batched_display_list.h"

namespace vesparo {

// A display list that is only lines: for tests, benchmarks and fuzz targets.
class LineList final : public BatchedDisplayList {
public:
    std::vector<std::string> lines() const { return {Lines().begin(), Lines().end()}; }

private:
    void Publish(std::span<const std::string>) override {}
};

// What a block's In or Out line reads after its label, by the block's number.
using CountText = std::function<std::string(std::size_t block)>;

// `n` blocks as the cycle makes them, named if0, if1, ..., their In and Out lines from `in` and
// `out`, then an address line.
inline LineList BlockList(std::size_t n, const CountText& in, const CountText& out)
{
    LineList list;
    for (std::size_t i = 0; i < n; ++i) {
        // Appended, not "literal" + string: GCC 12 at -O3 warns wrongly about the latter.
        list.Add(std::string("Description: if").append(std::to_string(i)));
        list.Add("MAC-adress: 00-00-00-00-00-00");
        list.Add(std::string("In (Byte): ").append(in(i)));
        list.Add(std::string("Out (Byte): ").append(out(i)));
        list.Add("-------------------------------------------------");
    }
    list.Add("IP = 192.0.2.5, \n\r");
    return list;
}

}  // namespace vesparo
