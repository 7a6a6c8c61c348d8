#include "monitor/baseline.h"

#include "text/byte_count.h"

namespace vesparo {

void ApplyBaseline(BaselineState& state, std::uint32_t interfaceIndex, std::uint64_t received,
                   std::string& inText, std::string& outText, const NumberSeparators& separators)
{
    if (state.ResetMode) {
        state.InBaseline[interfaceIndex] = received;
        FormatByteCount(0, separators, inText);
        outText = kResetOutText;
        return;
    }
    const auto found = state.InBaseline.find(interfaceIndex);
    if (found == state.InBaseline.end() || found->second == 0)
        return;   // no baseline: the text already shows the raw count
    if (received < found->second) {
        found->second = 0;
        return;
    }
    FormatByteCount(received - found->second, separators, inText);
}

}  // namespace vesparo
