#pragma once
// Whether a library file may be loaded into this program: the question the dynamic loader and
// sudo ask of what they trust, so that no other user can put code into a process of root or of
// the user running it.

#include <string>

namespace vesparo {

// Empty when the file at `path` (absolute) and every folder on the way to it, symbolic links
// resolved, belong to root or to the user the program runs as, and none of them can be written
// by anyone else (a folder with the sticky bit, such as /tmp, lets others add names but not
// replace ours, so it passes). Otherwise which file or folder fails, and why, in a few words.
// A file that cannot be found is left to the loader to report.
std::string WhyLibraryIsUntrusted(const std::string& path);

}  // namespace vesparo
