#pragma once
// The words of a failed status file write, the same on every system, so that a user reading
// the error box learns what failed, why, and in which folder.

#include <string>
#include <string_view>

namespace vesparo {

// `Cannot write "Status.lx": <step>: <why> (folder "<folder>")`. The folder is a path from the
// system and may hold any byte: characters that would hide text or break the line (C0 and C1
// controls, DEL, the line and paragraph separators, and bytes 0x80-0x9F outside UTF-8, which
// an 8-bit locale reads as C1 controls) are written as \ooo, one escape per byte, so the
// message stays one visible line.
std::string StatusFileFailure(std::string_view step, std::string_view why, std::string_view folder);

// The folder's name as StatusFileFailure writes it, escaped to stay one visible line.
std::string OneLineFolderName(std::string_view folder);

}  // namespace vesparo
