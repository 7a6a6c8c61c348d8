// Replacing Status.lx on Windows: a new file in the working directory moved over the old one,
// in the ANSI code page that other Windows programs read 8-bit text in.

#include "monitor/status_file.h"

#include <windows.h>

#include <algorithm>
#include <random>

#include "text/windows/utf16.h"

namespace vesparo {

namespace {

// A reader that holds Status.lx open without sharing it for deletion (the C runtime's fopen
// opens files so) makes the move fail with one of these until it lets go. A few tries 10 ms
// apart wait out a quick read; past them the file is rewritten in place, as such a reader
// allows, rather than the window waiting on it in every refresh or refreshing stopping for it.
constexpr int kMoveTries = 5;
constexpr DWORD kMoveRetryMilliseconds = 10;

std::string Failure(const char* step, DWORD error)
{
    return std::string("Cannot write \"") + kStatusFileName + "\": " + step + ": " + SystemErrorText(error);
}

// Creates a new file beside the status file, under a name nobody else holds.
HANDLE CreateTemporary(std::wstring& name)
{
    static std::mt19937_64 random{std::random_device{}()};
    constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = L"." + Utf16FromUtf8(kStatusFileName) + L".";
        for (int i = 0; i < 8; ++i)
            name.push_back(kLetters[random() % (std::size(kLetters) - 1)]);
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, content.data() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

bool HeldOpen(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// On failure GetLastError says why.
bool MoveOver(const std::wstring& temporary, const std::wstring& target)
{
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return true;
        if (!HeldOpen(::GetLastError()) || attempt == kMoveTries)
            return false;
        ::Sleep(kMoveRetryMilliseconds);
    }
}

// Status.lx emptied and written again under its readers, who may then find it partly written.
bool RewriteInPlace(const std::wstring& target, const std::string& content)
{
    const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = WriteAll(file, content);
    return ::CloseHandle(file) && written;
}

}  // namespace

std::optional<std::string> WriteStatusFile(const DisplayList& list, std::size_t interfaces)
{
    const std::string content = AnsiFromUtf8(StatusFileContent(list, interfaces));
    std::wstring temporary;
    const HANDLE file = CreateTemporary(temporary);
    if (file == INVALID_HANDLE_VALUE)
        return Failure("create", ::GetLastError());

    const char* failed = nullptr;
    DWORD error = 0;
    if (!WriteAll(file, content)) {
        failed = "write";
        error = ::GetLastError();
    }
    if (!::CloseHandle(file) && failed == nullptr) {
        failed = "close";
        error = ::GetLastError();
    }
    const std::wstring target = Utf16FromUtf8(kStatusFileName);
    bool moved = false;
    if (failed == nullptr) {
        moved = MoveOver(temporary, target);
        if (!moved) {
            error = ::GetLastError();
            // A folder in the way, or a reader that does not let the file be written either,
            // fails here too.
            if (!HeldOpen(error) || !RewriteInPlace(target, content))
                failed = "replace";
        }
    }
    if (!moved)
        ::DeleteFileW(temporary.c_str());
    if (failed != nullptr)
        return Failure(failed, error);
    return std::nullopt;
}

}  // namespace vesparo
