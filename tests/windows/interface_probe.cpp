// Prints what the Windows data sources report, one fact a line, for a Linux-side test to
// compare with the kernel:
//   row <index> <in octets> <out octets> <hardware address or -> <description>
//   address <dotted IPv4 address>
//   open <outcome> <reason>            (only when the table cannot be bound)
// With "--by-name" it loads IPHLPAPI.DLL the unsafe way instead, by name through the usual
// search order, and prints the indexes of that copy's rows ("by-name <index>"): the tests'
// control for a planted copy.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "netquery/interface_table.h"
#include "netquery/local_addresses.h"

int main(int argc, char** argv)
{
    using namespace vesparo;
    if (argc > 1 && std::strcmp(argv[1], "--by-name") == 0) {
        const HMODULE loaded = ::LoadLibraryW(L"IPHLPAPI.DLL");
        const FARPROC found = loaded == nullptr ? nullptr : ::GetProcAddress(loaded, "GetIfTable2");
        if (found == nullptr)
            return 1;
        MIB_IF_TABLE2* table = nullptr;
        if (reinterpret_cast<decltype(&::GetIfTable2)>(reinterpret_cast<void (*)()>(found))(&table) != NO_ERROR)
            return 1;
        for (ULONG i = 0; i < table->NumEntries; ++i)
            std::printf("by-name %lu\n", table->Table[i].InterfaceIndex);
        // Left to the process's end: this copy's FreeMibTable is its own business.
        return 0;
    }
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
