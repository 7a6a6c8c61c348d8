#pragma once

#include <cstdint>
#include <string>

#include "text/number_separators.h"

namespace vesparo {

// Writes `count` as "#,##0.00 U", where U is the largest of B, KB, MB, GB, TB, PB, EB whose
// power of 1024 does not exceed the count, rounded half away from zero. `destination` is
// overwritten and keeps its capacity, so a text reused from row to row needs no new storage
// once it is large enough.
void FormatByteCount(std::uint64_t count, const NumberSeparators& separators,
                     std::string& destination);

}  // namespace vesparo
