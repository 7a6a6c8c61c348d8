#pragma once
// Reset mode and the received-bytes baselines behind the Reset button.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "text/number_separators.h"

namespace vesparo {

// The Out text of every interface while Reset mode is on. Readers of the status file look for
// exactly these bytes, whatever the locale.
inline constexpr const char* kResetOutText = "0,00 B";

struct InterfaceBaseline {
    std::uint64_t received = 0;   // received bytes at the last cycle in Reset mode
    std::uint64_t listedIn = 0;   // the cycle that last listed the interface
};

struct BaselineState {
    bool ResetMode = false;
    // Per interface index, for the interfaces the table still lists.
    std::unordered_map<std::uint32_t, InterfaceBaseline> InBaseline;
    std::uint64_t cycle = 0;      // counts EndBaselineCycle calls
    std::size_t listed = 0;       // rows ApplyBaseline saw in this cycle
};

// The Reset button: flips the mode and nothing else.
inline void ToggleResetMode(BaselineState& state) { state.ResetMode = !state.ResetMode; }

// Applies the baseline rule to one row whose texts hold FormatByteCount of its counts.
// In Reset mode the interface's baseline follows its received count and both texts read zero;
// otherwise the In text shows the count above the interface's own baseline. A count below its
// baseline means the counter started again, so the baseline is dropped.
void ApplyBaseline(BaselineState& state, std::uint32_t interfaceIndex, std::uint64_t received,
                   std::string& inText, std::string& outText, const NumberSeparators& separators);

// Ends a cycle's rows: the baseline of every interface the cycle did not list is dropped, so
// links that come and go leave nothing behind (an index the system gives again later is a new
// interface). A cycle that listed no row at all keeps every baseline: a table that could not be
// read comes back empty, and one failed read must not undo a Reset.
void EndBaselineCycle(BaselineState& state);

}  // namespace vesparo
