// A library under the interface-table library's name whose GetIfTable always fails.

#include "iftable/iftable.h"

namespace vesparo::iftable {

extern "C" __attribute__((visibility("default"))) std::uint32_t GetIfTable(MIB_IFTABLE*, std::uint32_t*, std::int32_t)
{
    return ERROR_GEN_FAILURE;
}

}  // namespace vesparo::iftable
