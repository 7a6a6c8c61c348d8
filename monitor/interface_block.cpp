#include "monitor/interface_block.h"

#include <cstring>
#include <string_view>

#include "text/byte_count.h"
#include "text/hardware_address.h"

namespace vesparo {

namespace {

std::string Join(const char* label, std::string_view text)
{
    std::string line;
    line.reserve(std::strlen(label) + text.size());
    line.append(label).append(text);
    return line;
}

}  // namespace

void AddInterfaceBlock(DisplayList& list, const InterfaceRow& row, BaselineState& baseline,
                       const NumberSeparators& separators, BlockTexts& texts)
{
    list.Add(Join(kDescriptionLabel, row.description));
    list.Add(Join(kHardwareAddressLabel, FormatHardwareAddress(row.physicalAddress, row.physicalAddressLength)));
    FormatByteCount(row.inOctets, separators, texts.in);
    FormatByteCount(row.outOctets, separators, texts.out);
    ApplyBaseline(baseline, row.index, row.inOctets, texts.in, texts.out, separators);
    list.Add(Join(kInLabel, texts.in));
    list.Add(Join(kOutLabel, texts.out));
    list.Add(kBlockSeparator);
}

}  // namespace vesparo
