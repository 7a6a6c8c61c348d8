#include "text/hardware_address.h"

#include <algorithm>

namespace vesparo {

void FormatHardwareAddress(std::span<const std::uint8_t, kMaxHardwareAddressLength> address, std::uint32_t length,
                           std::string& destination)
{
    if (length == 0) {
        destination.assign("00-00-00-00-00-00");
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint32_t valid = std::min(length, kMaxHardwareAddressLength);
    destination.clear();
    for (std::uint32_t i = 0; i < valid; ++i) {
        if (i != 0)
            destination.push_back('-');
        destination.push_back(kHex[address[i] >> 4]);
        destination.push_back(kHex[address[i] & 0x0F]);
    }
}

std::string FormatHardwareAddress(std::span<const std::uint8_t, kMaxHardwareAddressLength> address,
                                  std::uint32_t length)
{
    std::string text;
    FormatHardwareAddress(address, length, text);
    return text;
}

}  // namespace vesparo
