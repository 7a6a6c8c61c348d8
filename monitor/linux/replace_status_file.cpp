// Linux has no sharing modes: no other program can keep the status file from being replaced, so
// a replacement is never held.

#include "monitor/status_file.h"

namespace vesparo {

StatusFileResult ReplaceStatusFile(const DisplayList& list, std::size_t interfaces)
{
    return WriteStatusFile(list, interfaces);
}

}  // namespace vesparo
