// A stand-in IPHLPAPI.DLL for the test that plants it beside the program and in the working
// directory: its one row, index 4242, shows whenever it is the copy that got loaded.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdlib>

extern "C" __declspec(dllexport) NETIO_STATUS WINAPI GetIfTable2(PMIB_IF_TABLE2* table)
{
    auto* made = static_cast<MIB_IF_TABLE2*>(std::calloc(1, sizeof(MIB_IF_TABLE2)));
    if (made == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    made->NumEntries = 1;
    made->Table[0].InterfaceIndex = 4242;
    *table = made;
    return NO_ERROR;
}

extern "C" __declspec(dllexport) VOID WINAPI FreeMibTable(PVOID memory) { std::free(memory); }
