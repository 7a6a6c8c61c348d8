#include "monitor/interface_block.h"

#include <string_view>

#include "text/byte_count.h"
#include "text/hardware_address.h"

namespace vesparo {

namespace {

void AddLine(DisplayList& list, std::string& line, std::string_view label, std::string_view text)
{
    line.assign(label).append(text);
    list.Add(line);
}

}  // namespace

void AddInterfaceBlock(DisplayList& list, const InterfaceRow& row, BaselineState& baseline,
                       const NumberSeparators& separators, BlockTexts& texts)
{
    AddLine(list, texts.line, kDescriptionLabel, row.description);
    FormatHardwareAddress(row.physicalAddress, row.physicalAddressLength, texts.hardwareAddress);
    AddLine(list, texts.line, kHardwareAddressLabel, texts.hardwareAddress);
    FormatByteCount(row.inOctets, separators, texts.in);
    FormatByteCount(row.outOctets, separators, texts.out);
    // Must follow both FormatByteCount calls: outside Reset mode ApplyBaseline leaves the In text
    // alone when there is no usable baseline, and does not touch the Out text.
    ApplyBaseline(baseline, row.index, row.inOctets, texts.in, texts.out, separators);
    AddLine(list, texts.line, kInLabel, texts.in);
    AddLine(list, texts.line, kOutLabel, texts.out);
    list.Add(kBlockSeparator);
}

std::string_view HardwareAddressOfLine(const DisplayList& list, std::size_t line)
{
    // Blocks first, then the address line: a list of 5n + 1 lines (5n while a cycle is cut
    // short) holds n blocks.
    const std::size_t blocks = list.Count() / kLinesPerInterface;
    if (line >= blocks * kLinesPerInterface)
        return {};
    const std::string_view text = list.Get(line - line % kLinesPerInterface + kHardwareAddressLine);
    const std::string_view label = kHardwareAddressLabel;
    return text.substr(0, label.size()) == label ? text.substr(label.size()) : std::string_view();
}

}  // namespace vesparo
