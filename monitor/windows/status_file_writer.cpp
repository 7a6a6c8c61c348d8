// Replacing Status.lx on Windows: a new file in the working directory moved over the old one,
// in the ANSI code page that other Windows programs read 8-bit text in.
//
// Windows refuses the move while another program has the old file open without sharing it for
// deletion (.NET's File.ReadAllText and the C runtime's fopen open files so), and Wine while
// any program has it open at all. Such a reader lets go a moment later, so the old file is kept
// whole and the next refresh tries again; the file is never rewritten in place, where a reader
// would find it empty or partly written.

#include "monitor/status_file.h"
#include "monitor/status_file_failure.h"
#include "monitor/windows/working_folder.h"

#include <windows.h>

#include <algorithm>
#include <random>

#include "text/windows/system_error_text.h"
#include "text/windows/utf16.h"

namespace vesparo {

namespace {

// Moves tried one straight after the other: a reader that opens and closes the file in a loop
// leaves it free for moments that a single try mostly misses. Nothing sleeps in between, since
// the window would wait on it; under Wine a refused move costs 0.1 to 0.7 ms, so six of them
// add a few ms to a refresh at most.
constexpr int kMoveTries = 6;

std::string Reason(const char* step, const std::string& why) { return StatusFileFailure(step, why, WorkingFolder()); }

StatusFileResult Failed(const char* step, DWORD error)
{
    return {StatusFileEnd::Failed, Reason(step, SystemErrorText(error))};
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

// A folder at the name, or a file the user made read-only, stays in the way until the user
// mends it. Wine would move a new file over a read-only one, so this is asked before moving.
std::optional<StatusFileResult> LastingObstacle(const std::wstring& target)
{
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return StatusFileResult{StatusFileEnd::Failed, Reason("replace", denied + ": a folder has that name")};
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return StatusFileResult{StatusFileEnd::Failed, Reason("replace", denied + ": the file is read-only")};
    return std::nullopt;
}

// Whether another program has the file open to read or write it. The question is asked by
// opening it without sharing reading, which fails at once with a sharing violation when
// someone has it open so; when it succeeds, nobody did, and it is closed straight away.
bool OpenElsewhere(const std::wstring& target)
{
    const HANDLE probe = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(probe);
    return false;
}

bool HeldOpen(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

StatusFileResult MoveOver(const std::wstring& temporary, const std::wstring& target)
{
    DWORD error = 0;
    for (int attempt = 0; attempt < kMoveTries; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return {};
        error = ::GetLastError();
        if (!HeldOpen(error))
            return Failed("replace", error);
    }
    // Under Wine the move says "access denied" whatever holds the file; a reader seen holding it
    // is the cause. A refusal with nobody seen holding it (a right to delete the file denied to
    // this user, say) is kept as a hold too, rather than stopping for a reader that got away:
    // it is told, with the move's own reason, once it has lasted.
    const DWORD why = OpenElsewhere(target) ? ERROR_SHARING_VIOLATION : error;
    return {StatusFileEnd::Held, Reason("replace", SystemErrorText(why))};
}

}  // namespace

StatusFileResult ReplaceStatusFile(const DisplayList& list, std::size_t interfaces)
{
    const std::wstring target = Utf16FromUtf8(kStatusFileName);
    if (auto obstacle = LastingObstacle(target))
        return std::move(*obstacle);

    const std::string content = AnsiFromUtf8(StatusFileContent(list, interfaces));
    std::wstring temporary;
    const HANDLE file = CreateTemporary(temporary);
    if (file == INVALID_HANDLE_VALUE)
        return Failed("create", ::GetLastError());

    StatusFileResult result;
    if (!WriteAll(file, content))
        result = Failed("write", ::GetLastError());
    if (!::CloseHandle(file) && result.end == StatusFileEnd::Replaced)
        result = Failed("close", ::GetLastError());
    if (result.end == StatusFileEnd::Replaced)
        result = MoveOver(temporary, target);
    if (result.end != StatusFileEnd::Replaced)
        ::DeleteFileW(temporary.c_str());
    return result;
}

std::optional<std::string> WriteStatusFile(const DisplayList& list, std::size_t interfaces)
{
    StatusFileResult result = ReplaceStatusFile(list, interfaces);
    if (result.end == StatusFileEnd::Replaced)
        return std::nullopt;
    return std::move(result.reason);
}

}  // namespace vesparo
