// Starts a program as the Start menu does from its shortcut: the shortcut's target in the
// shortcut's working folder. Then waits for Status.lx there and closes the program's window.
//
//   shortcut_start.exe SHORTCUT.lnk
//
// Prints the target and the folder; exit status 0 when the program wrote Status.lx in that
// folder and ended with status 0 once its window was closed. tools/check-windows-package.sh
// runs it on the installed package's shortcut.

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Expanded(const wchar_t* text)
{
    std::wstring out(32'768, L'\0');
    const DWORD length = ExpandEnvironmentStringsW(text, out.data(), static_cast<DWORD>(out.size()));
    out.resize(length > 0 ? length - 1 : 0);
    return out;
}

int Fail(const char* what, unsigned long code)
{
    std::fprintf(stderr, "shortcut_start: %s (%lu)\n", what, code);
    return 1;
}

BOOL CALLBACK CloseWindowsOf(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shortcut_start SHORTCUT.lnk\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr)))
        return Fail("COM", 0);
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result))
        return Fail("no shell link object", static_cast<unsigned long>(result));
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result))
        result = file->Load(argv[1], STGM_READ);
    if (FAILED(result))
        return Fail("cannot read the shortcut", static_cast<unsigned long>(result));
    wchar_t target[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    // The shell expands variables in both, as a shortcut's "Start in" may hold %LOCALAPPDATA%.
    const std::wstring program = Expanded(target);
    std::wstring directory = Expanded(folder);
    std::printf("target: %ls\nfolder: %ls\n", program.c_str(), directory.c_str());
    std::fflush(stdout);
    if (program.empty() || directory.empty())
        return Fail("the shortcut lacks its target or its working folder", 0);

    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                        &startup, &started))
        return Fail("cannot start the target in the folder", GetLastError());
    CloseHandle(started.hThread);

    if (directory.back() != L'\\')
        directory += L'\\';
    const std::wstring status = directory + L"Status.lx";
    bool written = false;
    for (int i = 0; i < 600 && !written; ++i) {   // up to a minute; a fresh prefix is slow
        written = GetFileAttributesW(status.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!written && WaitForSingleObject(started.hProcess, 100) == WAIT_OBJECT_0)
            break;
    }
    if (!written) {
        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(started.hProcess, &exitCode);
        if (exitCode != STILL_ACTIVE)
            return Fail("the program ended before it wrote Status.lx in the working folder, with status", exitCode);
        TerminateProcess(started.hProcess, 1);
        return Fail("no Status.lx in the working folder within a minute", 0);
    }
    std::printf("written: %ls\n", status.c_str());
    EnumWindows(&CloseWindowsOf, static_cast<LPARAM>(started.dwProcessId));
    DWORD exitCode = 1;
    if (WaitForSingleObject(started.hProcess, 30'000) != WAIT_OBJECT_0) {
        TerminateProcess(started.hProcess, 1);
        return Fail("the program did not end when its window was closed", 0);
    }
    GetExitCodeProcess(started.hProcess, &exitCode);
    CloseHandle(started.hProcess);
    file->Release();
    link->Release();
    CoUninitialize();
    if (exitCode != 0)
        return Fail("the program ended with a status other than 0", exitCode);
    return 0;
}
