#pragma once
// The folder of the running Windows test program, which holds the build's other programs and
// its fixtures.

#include <windows.h>

#include <filesystem>
#include <string>

namespace vesparo::testing {

// Empty when the system cannot tell.
inline std::filesystem::path ProgramFolder()
{
    // Paths may be longer than MAX_PATH; the call says so by filling the whole buffer.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return std::filesystem::path(path).parent_path();
        }
        if (path.size() >= 32'768)   // the longest path Windows has
            return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace vesparo::testing
