#pragma once

#include <memory>
#include <string>

#include "netquery/interface_table.h"

namespace vesparo {

// The interface table of the DLL `library` in the system folder, read with its GetIfTable2
// and FreeMibTable. SystemInterfaceTable() is the one of IPHLPAPI.DLL; tests name others to
// see the outcomes of a missing DLL or function.
std::unique_ptr<InterfaceTable> SystemFolderInterfaceTable(std::wstring library);

}  // namespace vesparo
