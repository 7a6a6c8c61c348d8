/*
 * Asks Windows for the current directory, enlarging the buffer until the path fits.
 */
#include "monitor/windows/working_folder.h"

#include <windows.h>

#include "text/windows/utf16.h"

namespace vesparo {

std::string WorkingFolder()
{
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0)
            return "?";
        if (length < folder.size()) {
            folder.resize(length);
            return Utf8FromUtf16(folder);
        }
        // Here length counts the terminating null too, so the retry fits unless the directory
        // changed.
        folder.resize(length);
    }
}

}  // namespace vesparo
