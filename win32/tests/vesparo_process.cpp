/*
 * Starts vesparo.exe in a working folder and gives tests the means to watch and drive it from
 * outside. The constructor launches the process and keeps its handle and id: the handle serves
 * waiting, ending and the exit status, while the id picks its windows out of the whole desktop's.
 * Waiting is done by polling through Eventually, over either the window list or the content of
 * Status.lx. The free functions send keyboard and mouse input and read windows and the clipboard,
 * all of which belong to the desktop session rather than to one process object.
 */
#include "win32/tests/vesparo_process.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "tests/support/file_content.h"

namespace vesparo::testing {

namespace fs = std::filesystem;

namespace {

// Carries the criteria into the EnumWindows callback and the matches back out, since the callback
// gets just one LPARAM.
struct Search {
    DWORD processId;
    const wchar_t* className;
    std::vector<HWND> found;
};

// A window matches when it belongs to the process, is visible, and has both the class and the
// exact title "Vesparo"; hidden windows are passed over.
BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window) && ClassName(window) == search.className &&
        WindowText(window) == L"Vesparo")
        search.found.push_back(window);
    // FALSE would end the enumeration at this window and miss a second message box.
    return TRUE;
}

}  // namespace

std::vector<HWND> VesparoWindows(DWORD processId, const wchar_t* className)
{
    Search search{processId, className, {}};
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// An empty folder argument means a temporary folder owned, and later deleted, by this object. The
// process id and serial keep names apart between test processes and between objects in one
// process.
VesparoProcess::VesparoProcess(const std::function<void(const fs::path&)>& prepare, const fs::path& folder)
{
    static unsigned serial = 0;
    ownFolder_ = folder.empty();
    folder_ = ownFolder_ ? fs::temp_directory_path() / ("vesparo-window-test-" + std::to_string(GetCurrentProcessId()) +
                                                        "-" + std::to_string(++serial))
                         : folder;
    std::error_code error;
    if (ownFolder_) {
        fs::remove_all(folder_, error);
        fs::create_directories(folder_);
    }
    // Runs before the launch, so files it puts in the folder are there when the program starts.
    if (prepare)
        prepare(folder_);

    const fs::path program = ProgramFolder() / "vesparo.exe";
    // CreateProcessW may write to its command line, hence a mutable string; the quotes keep a path
    // with spaces as one argument.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder_.c_str(), &startup, &created)) {
        whyNot_ = "cannot start " + program.string() + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    CloseHandle(created.hThread);
    process_ = created.hProcess;
    processId_ = created.dwProcessId;
}

// The process has to end first: Windows does not remove a folder that is a running process's
// working directory. A folder the caller gave is left in place.
VesparoProcess::~VesparoProcess()
{
    if (process_ != nullptr) {
        Terminate();
        CloseHandle(process_);
    }
    std::error_code error;
    if (ownFolder_)
        fs::remove_all(folder_, error);
}

HWND VesparoProcess::WaitForWindow(DWORD timeoutMs) const
{
    HWND window = nullptr;
    Eventually(
        [&] {
            const auto found = VesparoWindows(processId_, L"TForm1");
            window = found.empty() ? nullptr : found.front();
            return window != nullptr;
        },
        timeoutMs);
    return window;
}

std::vector<HWND> VesparoProcess::MessageBoxes() const { return VesparoWindows(processId_, L"#32770"); }

std::optional<std::string> VesparoProcess::Status() const
{
    return FileContent(folder_ / "Status.lx");
}

// The file is read anew at each poll, and one that yields no content counts as not done yet.
bool VesparoProcess::WaitForStatus(const std::function<bool(const std::string&)>& done, DWORD timeoutMs) const
{
    return Eventually(
        [&] {
            const auto status = Status();
            return status && done(*status);
        },
        timeoutMs);
}

void VesparoProcess::Terminate() const
{
    // A wait of 0 ms merely asks whether the process still runs, so one that already exited keeps
    // its own exit status instead of 99.
    if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        // TerminateProcess returns before the process is gone, so this waits up to 10 s for its
        // end.
        WaitForSingleObject(process_, 10000);
    }
}

std::optional<DWORD> VesparoProcess::WaitForExit(DWORD timeoutMs) const
{
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    return status;
}

bool Eventually(const std::function<bool()>& check, DWORD timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (check())
            return true;
        // One last check after the deadline catches a condition that came true during the final
        // sleep. The check therefore runs at least once, even with a timeout of 0.
        if (std::chrono::steady_clock::now() >= end)
            return check();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

namespace {

INPUT Key(WORD virtualKey, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    return input;
}

}  // namespace

void PressKey(WORD virtualKey)
{
    INPUT input[2] = {Key(virtualKey, 0), Key(virtualKey, KEYEVENTF_KEYUP)};
    SendInput(2, input, sizeof(INPUT));
}

void PressChord(WORD modifier, WORD key)
{
    // The modifier goes down first and up last, so the key falls inside it. Sending all four
    // events in one call keeps other input from slipping in between.
    INPUT input[4] = {Key(modifier, 0), Key(key, 0), Key(key, KEYEVENTF_KEYUP), Key(modifier, KEYEVENTF_KEYUP)};
    SendInput(4, input, sizeof(INPUT));
}

std::wstring ClipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied while locked, because the memory belongs to the clipboard and the pointer
            // ends with the unlock.
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void ClearClipboard()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

void ClickAt(POINT screenPoint, bool right)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3]{};
    input[0].type = INPUT_MOUSE;
    // Absolute moves use a 0 to 65535 scale across the primary screen. The added 1 makes up for
    // rounding down: x = 1 at width 1920 gives 34, which scales back to 0.996, while 35 gives 1.03
    // and so lands in pixel 1.
    input[0].mi.dx = MulDiv(screenPoint.x, 65536, width) + 1;
    input[0].mi.dy = MulDiv(screenPoint.y, 65536, height) + 1;
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].type = INPUT_MOUSE;
    input[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    input[2].type = INPUT_MOUSE;
    input[2].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(3, input, sizeof(INPUT));
}

std::wstring ClassName(HWND window)
{
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return {name, static_cast<std::size_t>(length > 0 ? length : 0)};
}

std::wstring WindowText(HWND window)
{
    // One extra character leaves room for the terminator: "Vesparo" needs 8. The resize then cuts
    // the string to the count really copied, as the reported length can be too large.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

RECT RectInParent(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    // Treats the RECT as two points, its top left and bottom right corners.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// GetFocus sees just the calling thread's own windows, so the focus is asked of the thread that
// owns the window.
HWND FocusOf(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

// Text after the last CR LF is dropped: "a\r\nb" gives just "a", and "a\r\n\r\n" gives "a" and an
// empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace vesparo::testing
