/*
 * Turns one interface row into the lines of its block, added in the order that kInLine and
 * kOutLine index, so that StatusFileContent finds the right ones.
 */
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

}  // namespace vesparo
