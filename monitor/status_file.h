#pragma once
// "Status.lx": the In and Out lines of every interface block, for other programs to read.

#include <cstddef>
#include <optional>
#include <string>

#include "monitor/display_list.h"

namespace vesparo {

inline constexpr const char* kStatusFileName = "Status.lx";

// The file's bytes for the first `interfaces` blocks of `list`: each In line, then its Out
// line, each ending in CR LF.
std::string StatusFileContent(const DisplayList& list, std::size_t interfaces);

// Replaces "Status.lx" in the working directory with the content, so that a reader sees the
// whole old or the whole new file. When that fails, the old file stays as it was, nothing is
// left behind, and the result is the reason:
// "Cannot write "Status.lx": <step>: <why> (folder "<working directory>")".
[[nodiscard]] std::optional<std::string> WriteStatusFile(const DisplayList& list, std::size_t interfaces);

}  // namespace vesparo
