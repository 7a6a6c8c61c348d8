// Claims on Windows: a file in the user's own local application data folder (which other users
// may not write), one per working folder, open without sharing. A second open of it fails with
// a sharing violation while the first program runs; the system deletes the file when the handle
// closes, at exit or when the program is killed, so nothing is left to keep a later start out.

#include "monitor/folder_claim.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>

#include "monitor/windows/working_folder.h"

namespace vesparo {

namespace {

std::wstring ClaimFolder()
{
    wchar_t base[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK)
        return {};
    std::wstring folder = std::wstring(base) + L"\\Vesparo";
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return {};
    return folder;
}

// The working folder's identity on its volume, whatever path or drive letter led to it.
std::wstring WorkingFolderIdentity()
{
    const HANDLE folder = ::CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = ::GetFileInformationByHandle(folder, &info);
    ::CloseHandle(folder);
    if (!known)
        return {};
    wchar_t name[40];
    std::swprintf(name, sizeof name / sizeof name[0], L"%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
                  info.nFileIndexHigh, info.nFileIndexLow);
    return name;
}

}  // namespace

FolderClaim ClaimWorkingFolder()
{
    FolderClaim claim;
    const std::wstring folder = ClaimFolder();
    const std::wstring identity = WorkingFolderIdentity();
    if (folder.empty() || identity.empty())
        return claim;
    const std::wstring path = folder + L"\\" + identity + L".claim";
    // A file being deleted as its holder ends refuses opens for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            claim.end = FolderClaimEnd::Claimed;
            claim.hold = std::shared_ptr<void>(file, [](void* handle) { ::CloseHandle(handle); });
            return claim;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            claim.end = FolderClaimEnd::HeldByAnother;
            claim.message = FolderHeldMessage(WorkingFolder());
            return claim;
        }
        if (error != ERROR_ACCESS_DENIED)
            return claim;
        ::Sleep(10);
    }
    return claim;
}

}  // namespace vesparo
