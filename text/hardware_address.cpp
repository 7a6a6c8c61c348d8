#include "text/hardware_address.h"

#include <algorithm>

namespace vesparo {

std::string FormatHardwareAddress(std::span<const std::uint8_t, kMaxHardwareAddressLength> address,
                                  std::uint32_t length)
{
    if (length == 0)
        return "00-00-00-00-00-00";

    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint32_t valid = std::min(length, kMaxHardwareAddressLength);
    std::string text;
    text.reserve(valid * 3);
    for (std::uint32_t i = 0; i < valid; ++i) {
        if (i != 0)
            text.push_back('-');
        text.push_back(kHex[address[i] >> 4]);
        text.push_back(kHex[address[i] & 0x0F]);
    }
    return text;
}

}  // namespace vesparo
