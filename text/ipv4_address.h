#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vesparo {

// "192.0.2.7" for the four bytes of an IPv4 address in network order.
std::string FormatIPv4Address(const std::array<std::uint8_t, 4>& address);

}  // namespace vesparo
