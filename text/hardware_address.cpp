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
    // Written into a buffer and handed over at once, not a push_back per character: a thousand
    // links are formatted in every refresh.
    char text[3 * kMaxHardwareAddressLength];
    char* end = text;
    for (std::uint32_t i = 0; i < valid; ++i) {
        *end++ = kHex[address[i] >> 4];
        *end++ = kHex[address[i] & 0x0F];
        *end++ = '-';
    }
    destination.assign(text, static_cast<std::size_t>(end - text) - 1);
}

std::string FormatHardwareAddress(std::span<const std::uint8_t, kMaxHardwareAddressLength> address,
                                  std::uint32_t length)
{
    std::string text;
    FormatHardwareAddress(address, length, text);
    return text;
}

}  // namespace vesparo
