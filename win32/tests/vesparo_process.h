#pragma once
// The real vesparo.exe as a process of its own, started by a test in a fresh working folder, and
// what a test reads of it through the Win32 API from outside.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_folder.h"

namespace vesparo::testing {

class VesparoProcess {
public:
    // `prepare` runs on the working folder before the program starts. Given `folder` (another
    // program's, say), the program works there instead of in a fresh folder of its own.
    explicit VesparoProcess(const std::function<void(const std::filesystem::path&)>& prepare = {},
                            const std::filesystem::path& folder = {});
    // Ends the program if it still runs and removes the folder, unless it was given one.
    ~VesparoProcess();
    VesparoProcess(const VesparoProcess&) = delete;
    VesparoProcess& operator=(const VesparoProcess&) = delete;

    bool started() const { return process_ != nullptr; }
    const std::string& whyNot() const { return whyNot_; }
    const std::filesystem::path& folder() const { return folder_; }
    DWORD processId() const { return processId_; }

    // The program's TForm1 window captioned "Vesparo", once it is visible; null on time-out.
    HWND WaitForWindow(DWORD timeoutMs = 30000) const;
    // The program's visible message boxes captioned "Vesparo".
    std::vector<HWND> MessageBoxes() const;
    // Status.lx as it is now, if there is one to read.
    std::optional<std::string> Status() const;
    bool WaitForStatus(const std::function<bool(const std::string&)>& done, DWORD timeoutMs = 15000) const;
    // Ends the program at once, as a crash would, and waits for it; the folder stays.
    void Terminate() const;
    // Waits for the process to end; its exit status, or nothing on time-out.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs = 15000) const;

private:
    std::filesystem::path folder_;
    bool ownFolder_ = true;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    std::string whyNot_;
};

// The visible top-level windows of class `className` captioned "Vesparo" that `processId` owns.
std::vector<HWND> VesparoWindows(DWORD processId, const wchar_t* className);

// Calls `check` every 50 ms until it is true or `timeoutMs` has passed; its last result.
bool Eventually(const std::function<bool()>& check, DWORD timeoutMs = 10000);

// Keys and clicks as the user makes them, through the system's input queue.
void PressKey(WORD virtualKey);
// `key` pressed while `modifier` (VK_CONTROL, say) is held down.
void PressChord(WORD modifier, WORD key);
void ClickAt(POINT screenPoint, bool right = false);
// The clipboard's Unicode text, empty when it holds none; ClearClipboard empties it.
std::wstring ClipboardText();
void ClearClipboard();

std::wstring ClassName(HWND window);
std::wstring WindowText(HWND window);
// The children of `parent` in Z order, which is their tab order.
std::vector<HWND> Children(HWND parent);
// `window`'s rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);
// The control that has the keyboard focus in `window`'s thread.
HWND FocusOf(HWND window);
std::vector<std::string> Lines(const std::string& text);

}  // namespace vesparo::testing
