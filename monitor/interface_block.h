#pragma once
// The five lines that show one interface.

#include <cstddef>
#include <string>
#include <string_view>

#include "monitor/baseline.h"
#include "monitor/display_list.h"
#include "netquery/interface_table.h"
#include "text/number_separators.h"

namespace vesparo {

inline constexpr const char* kDescriptionLabel = "Description: ";
inline constexpr const char* kHardwareAddressLabel = "MAC-adress: ";
inline constexpr const char* kInLabel = "In (Byte): ";
inline constexpr const char* kOutLabel = "Out (Byte): ";
inline constexpr const char* kBlockSeparator = "-------------------------------------------------";
inline constexpr std::size_t kLinesPerInterface = 5;
// Where the hardware address, In and Out lines sit within a block.
inline constexpr std::size_t kHardwareAddressLine = 1;
inline constexpr std::size_t kInLine = 2;
inline constexpr std::size_t kOutLine = 3;

// Working texts reused from row to row and cycle to cycle, so that a block allocates nothing
// once they have grown to fit.
struct BlockTexts {
    std::string in;
    std::string out;
    std::string hardwareAddress;
    std::string line;   // the line being handed to the list
};

// Adds the row's description, hardware address, In and Out lines (after the baseline rule) and
// the separator to `list`.
void AddInterfaceBlock(DisplayList& list, const InterfaceRow& row, BaselineState& baseline,
                       const NumberSeparators& separators, BlockTexts& texts);

// The hardware address alone, as its line shows it after the label, of the interface whose block
// holds line `line` of `list`; empty for a line outside every block (the address line). The
// blocks are told by their place alone, never by their text, which a name from the system could
// forge.
std::string_view HardwareAddressOfLine(const DisplayList& list, std::size_t line);

}  // namespace vesparo
