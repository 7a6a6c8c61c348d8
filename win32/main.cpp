// Vesparo: a live view of the machine's network interfaces.

#include <windows.h>

#include <cstdio>

#include "monitor/folder_claim.h"
#include "text/windows/utf16.h"
#include "win32/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // A second program in this folder would fight the first over its status file: it says so
    // and ends.
    const vesparo::FolderClaim claim = vesparo::ClaimWorkingFolder();
    if (claim.end == vesparo::FolderClaimEnd::HeldByAnother) {
        std::fprintf(stderr, "vesparo: %s\n", claim.message.c_str());
        std::fflush(stderr);
        MessageBoxW(nullptr, vesparo::Utf16FromUtf8(claim.message).c_str(), L"Vesparo", MB_OK | MB_ICONERROR);
        return 1;
    }
    auto Form1 = vesparo::TForm1::Create(instance);
    if (Form1 == nullptr) {
        std::fprintf(stderr, "vesparo: cannot create the window (error %lu)\n", GetLastError());
        return 1;
    }
    Form1->Show(showCommand);

    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
            break;
        if (got == -1)
            return 1;
        if (!Form1->TranslateDialogKeys(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
