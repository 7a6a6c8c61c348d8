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

// Up to the first zero byte, or the whole field when it has none.
std::string_view Description(const MIB_IFROW& row)
{
    const auto* text = reinterpret_cast<const char*>(row.bDescr);
    return {text, strnlen(text, sizeof(row.bDescr))};
}

}  // namespace

void AddInterfaceBlock(DisplayList& list, const MIB_IFROW& row, BaselineState& baseline,
                       const NumberSeparators& separators, BlockTexts& texts)
{
    list.Add(Join(kDescriptionLabel, Description(row)));
    list.Add(Join(kHardwareAddressLabel, FormatHardwareAddress(row.bPhysAddr, row.dwPhysAddrLen)));
    const std::uint64_t received = row.InOctets;
    const std::uint64_t sent = row.OutOctets;
    FormatByteCount(received, separators, texts.in);
    FormatByteCount(sent, separators, texts.out);
    ApplyBaseline(baseline, row.dwIndex, received, texts.in, texts.out, separators);
    list.Add(Join(kInLabel, texts.in));
    list.Add(Join(kOutLabel, texts.out));
    list.Add(kBlockSeparator);
}

}  // namespace vesparo
