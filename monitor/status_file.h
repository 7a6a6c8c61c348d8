#pragma once
// "Status.lx": the In and Out lines of every interface block, for other programs to read.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "monitor/display_list.h"

namespace vesparo {

inline constexpr const char* kStatusFileName = "Status.lx";

class StatusFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes for the first `interfaces` blocks of `list`: each In line, then its Out
// line, each ending in CR LF.
std::string StatusFileContent(const DisplayList& list, std::size_t interfaces);

// Replaces "Status.lx" in the directory `directoryFd` (AT_FDCWD: the working directory) with
// the content, through a new file renamed over it, so a reader sees the whole old or the whole
// new file and a link at that name is replaced, never followed. Throws StatusFileError naming
// the file and the system's reason; the old file then stays as it was and nothing is left behind.
void WriteStatusFileAt(int directoryFd, const DisplayList& list, std::size_t interfaces);

void WriteStatusFile(const DisplayList& list, std::size_t interfaces);

}  // namespace vesparo
