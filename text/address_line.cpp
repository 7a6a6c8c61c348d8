#include "text/address_line.h"

namespace vesparo {

std::string FormatAddressLine(const std::vector<std::string>& addresses)
{
    std::string line;
    for (const std::string& address : addresses) {
        line.append("IP = ");
        line.append(address == "127.0.0.1" ? std::string_view("\"localhost\"")
                                           : std::string_view(address));
        line.append(kAddressSeparator);
    }
    return line;
}

}  // namespace vesparo
