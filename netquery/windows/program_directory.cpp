#include "netquery/program_directory.h"

#include <windows.h>

#include "text/windows/utf16.h"

namespace vesparo {

std::string ProgramDirectory()
{
    // Paths may be longer than MAX_PATH; the call says so by filling the whole buffer.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32'768)   // the longest path Windows has
            return {};
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return {};
    // A program at a drive's root keeps the separator: "C:" alone would mean the drive's
    // current folder.
    path.resize(separator > 0 && path[separator - 1] == L':' ? separator + 1 : separator);
    return Utf8FromUtf16(path);
}

}  // namespace vesparo
