// Prints what the Windows data sources report, one fact a line, for a Linux-side test to
// compare with the kernel:
//   row <index> <in octets> <out octets> <hardware address or -> <description>
//   address <dotted IPv4 address>
//   open <outcome> <reason>            (only when the table cannot be bound)

#include <cstdio>
#include <string>

#include "netquery/interface_table.h"
#include "netquery/local_addresses.h"

int main()
{
    using namespace vesparo;
    const auto table = SystemInterfaceTable();
    const OpenResult opened = table->Open();
    if (opened.outcome != OpenOutcome::Bound) {
        std::printf("open %d %s\n", static_cast<int>(opened.outcome), opened.reason.c_str());
        return 1;
    }
    for (const InterfaceRow& row : table->Read()) {
        std::string address;
        for (std::uint32_t i = 0; i < row.physicalAddressLength; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof(byte), i == 0 ? "%02x" : ":%02x", row.physicalAddress[i]);
            address += byte;
        }
        std::printf("row %u %llu %llu %s %.*s\n", row.index, static_cast<unsigned long long>(row.inOctets),
                    static_cast<unsigned long long>(row.outOctets), address.empty() ? "-" : address.c_str(),
                    static_cast<int>(row.description.size()), row.description.data());
    }
    table->Close();
    for (const std::string& address : QueryLocalAddresses())
        std::printf("address %s\n", address.c_str());
    return 0;
}
