#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vesparo {

inline constexpr std::uint32_t kMaxHardwareAddressLength = 8;

// "00-1A-2B-3C-4D-5E" for the first `length` bytes; "00-00-00-00-00-00" when there are none.
// A length above 8 is taken as 8, so a bogus length never reads past the address.
std::string FormatHardwareAddress(std::span<const std::uint8_t, kMaxHardwareAddressLength> address,
                                  std::uint32_t length);
// The same into `destination`, which keeps its storage.
void FormatHardwareAddress(std::span<const std::uint8_t, kMaxHardwareAddressLength> address, std::uint32_t length,
                           std::string& destination);

}  // namespace vesparo
