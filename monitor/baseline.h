#pragma once
// Reset mode and the received-bytes baselines behind the Reset button.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "text/number_separators.h"

namespace vesparo {

// The Out text of every interface while Reset mode is on. Readers of the status file look for
// exactly these bytes, whatever the locale.
inline constexpr const char* kResetOutText = "0,00 B";

struct BaselineState {
    bool ResetMode = false;
    // Received bytes at the last cycle in Reset mode, per interface index.
    std::unordered_map<std::uint32_t, std::uint64_t> InBaseline;
};

// The Reset button: flips the mode and nothing else.
inline void ToggleResetMode(BaselineState& state) { state.ResetMode = !state.ResetMode; }

// Applies the baseline rule to one row whose texts hold FormatByteCount of its counts.
// In Reset mode the interface's baseline follows its received count and both texts read zero;
// otherwise the In text shows the count above the interface's own baseline. A count below its
// baseline means the counter started again, so the baseline is dropped.
void ApplyBaseline(BaselineState& state, std::uint32_t interfaceIndex, std::uint64_t received,
                   std::string& inText, std::string& outText, const NumberSeparators& separators);

}  // namespace vesparo
