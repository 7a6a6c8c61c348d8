/*
 * Rows go through ApplyBaseline one at a time and EndBaselineCycle closes the round; the cycle
 * number stamped on an entry lets the second tell listed interfaces from vanished ones.
 */
#include "monitor/baseline.h"

#include "text/byte_count.h"

namespace vesparo {

void ApplyBaseline(BaselineState& state, std::uint32_t interfaceIndex, std::uint64_t received,
                   std::string& inText, std::string& outText, const NumberSeparators& separators)
{
    ++state.listed;
    if (state.ResetMode) {
        state.InBaseline[interfaceIndex] = {received, state.cycle};
        FormatByteCount(0, separators, inText);
        outText = kResetOutText;
        return;
    }
    const auto found = state.InBaseline.find(interfaceIndex);
    if (found == state.InBaseline.end())
        return;   // no baseline: the text already shows the raw count
    InterfaceBaseline& baseline = found->second;
    baseline.listedIn = state.cycle;
    if (baseline.received == 0)
        return;
    if (received < baseline.received) {
        // Zero marks a dropped baseline: with 500 stored and 20 received, the raw count stays on
        // show, now and in later cycles, until Reset mode stores a new one.
        baseline.received = 0;
        return;
    }
    FormatByteCount(received - baseline.received, separators, inText);
}

void EndBaselineCycle(BaselineState& state)
{
    if (state.listed != 0 && !state.InBaseline.empty())
        std::erase_if(state.InBaseline, [&](const auto& entry) { return entry.second.listedIn != state.cycle; });
    ++state.cycle;
    state.listed = 0;
}

}  // namespace vesparo
