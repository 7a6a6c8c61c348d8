#pragma once
// The interface table of libvesparo-iftable.so, as the refresh cycle sees it: the library's own
// layout stays inside the loader (iftable_loader.h).

#include <memory>
#include <string>

#include "netquery/interface_table.h"

namespace vesparo {

inline constexpr const char* kInterfaceTableLibrary = "libvesparo-iftable.so";

// The library beside the executable: the only place the program ever loads it from. Empty when
// the program's own folder is unknown.
std::string InterfaceTableLibraryPath();

// The table of the library at `path` (absolute, or it is never loaded); the system's table is
// this one with InterfaceTableLibraryPath(). Tests hand it their fixture libraries.
std::unique_ptr<InterfaceTable> LibraryInterfaceTable(std::string path);

}  // namespace vesparo
