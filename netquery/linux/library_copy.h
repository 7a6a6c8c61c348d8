#pragma once
// Loading a library from a sealed in-memory copy of its file, taken again whenever the file
// changes. A mapping of the file itself would change under the program when the file is copied
// over in place, and unloading it would then run code from the changed pages.

#include <string>

namespace vesparo {

struct LoadedCopy {
    void* handle = nullptr;   // the caller's own reference, for dlsym and one dlclose
    std::string name;         // what the loader calls the copy
    std::string reason;       // the loader's words, naming the file, when handle is null
};

// A handle of the library at `path` (absolute) as the file is now: the resident copy while the
// file is unchanged (which costs one stat), a fresh copy once it was replaced or written to and
// then found the same by two calls in a row. Until then, and while a changed file cannot be
// loaded (caught half copied over, say), the last copy that could be serves; a file that is
// gone can no longer be loaded.
// Copies are shared by everyone in the process who loads the same path.
LoadedCopy LoadCurrentCopy(const std::string& path);

// Whether `held`, a handle LoadCurrentCopy gave for `path`, is what it would give now, so that
// the caller may go on with it instead of loading again; counts as one look at the file. When
// not, the caller releases it and calls LoadCurrentCopy.
bool StillCurrent(const std::string& path, const LoadedCopy& held);

// dlerror()'s message about `copy`, naming the file at `path` instead.
std::string LoaderMessage(const LoadedCopy& copy, const std::string& path);

// Gives up every resident copy, as if no path had been loaded yet (a copy someone still holds
// stays mapped until they let go). For tests, which share one process, to start from none.
void ReleaseResidentCopies();

}  // namespace vesparo
