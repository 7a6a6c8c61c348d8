#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesparo {

// Ends every entry of the address line. Line feed before carriage return is the line's own
// convention, which readers of it may rely on.
inline constexpr std::string_view kAddressSeparator = ", \n\r";

// One "IP = <address>, " LF CR entry per address, in order; the loopback address is shown as
// "localhost" in double quotes. An empty list gives an empty line.
std::string FormatAddressLine(const std::vector<std::string>& addresses);

// The address line as a window shows it, one row per address: the pieces between its LF CR
// pairs. A trailing empty piece is dropped unless it is the only one, so an empty line is one
// empty row.
std::vector<std::string_view> AddressLineRows(std::string_view line);

}  // namespace vesparo
