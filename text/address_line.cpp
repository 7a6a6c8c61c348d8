/*
 * Builds the address line from a list of addresses and splits such a line into rows again, by the
 * line break that ends each entry.
 */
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

std::vector<std::string_view> AddressLineRows(std::string_view line)
{
    // Only the end of the separator, so a row keeps its comma and space. The rows are views into
    // `line`, whose text must outlive them.
    constexpr std::string_view kBreak = "\n\r";
    std::vector<std::string_view> rows;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(kBreak, start);
        if (end == std::string_view::npos) {
            if (start < line.size() || rows.empty())
                rows.push_back(line.substr(start));
            return rows;
        }
        rows.push_back(line.substr(start, end - start));
        start = end + kBreak.size();
    }
}

}  // namespace vesparo
