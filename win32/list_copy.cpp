#include "win32/list_copy.h"

#include <windowsx.h>

#include <cstring>
#include <string_view>

#include "monitor/interface_block.h"
#include "text/windows/utf16.h"

namespace vesparo {

namespace {

enum MenuCommand : UINT { kCopyRow = 1, kCopyHardwareAddress = 2 };

// The selected row, or the row with the focus mark when none is; -1 when the list is empty.
int MarkedRow(HWND control)
{
    const LRESULT selected = SendMessageW(control, LB_GETCURSEL, 0, 0);
    if (selected != LB_ERR)
        return static_cast<int>(selected);
    const LRESULT count = SendMessageW(control, LB_GETCOUNT, 0, 0);
    const LRESULT caret = SendMessageW(control, LB_GETCARETINDEX, 0, 0);
    return count > 0 && caret >= 0 && caret < count ? static_cast<int>(caret) : -1;
}

}  // namespace

std::wstring ListRowText(HWND control, int row)
{
    const LRESULT length = SendMessageW(control, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (row < 0 || length == LB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(control, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

bool CopyToClipboard(HWND owner, const std::wstring& text)
{
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr)
        return false;
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return false;
    }
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory);
    // Another program (a clipboard manager, a reader of what was copied) may have the clipboard
    // open for a moment: it is tried again a few times, a user's click waiting 100 ms at most.
    bool open = OpenClipboard(owner) != FALSE;
    for (int attempt = 1; !open && attempt < 6; ++attempt) {
        Sleep(20);
        open = OpenClipboard(owner) != FALSE;
    }
    if (!open) {
        GlobalFree(memory);
        return false;
    }
    // Once the clipboard has taken the memory, it is the clipboard's to free.
    const bool placed = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!placed)
        GlobalFree(memory);
    return placed;
}

void CopySelectedRow(HWND owner, HWND control)
{
    const int row = MarkedRow(control);
    if (row >= 0)
        CopyToClipboard(owner, ListRowText(control, row));
}

void ShowCopyMenu(HWND owner, HWND control, const DisplayList& lines, LPARAM where)
{
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    int row = -1;
    if (at.x == -1 && at.y == -1) {
        row = MarkedRow(control);
        RECT item{};
        if (row < 0 || SendMessageW(control, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
            return;
        at = {item.left + (item.bottom - item.top), item.bottom};
        ClientToScreen(control, &at);
    } else {
        POINT client = at;
        ScreenToClient(control, &client);
        const LRESULT hit = SendMessageW(control, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        if (HIWORD(hit) != 0)   // below the last row
            return;
        row = LOWORD(hit);
    }

    const std::wstring text = ListRowText(control, row);
    // Only the address line is split into rows, and it comes last: an interface's rows are its lines.
    const std::wstring address = Utf16FromUtf8(HardwareAddressOfLine(lines, static_cast<std::size_t>(row)));
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return;
    AppendMenuW(menu, MF_STRING, kCopyRow, L"Copy");
    if (!address.empty())
        AppendMenuW(menu, MF_STRING, kCopyHardwareAddress, L"Copy hardware address");
    const auto chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, owner, nullptr));
    DestroyMenu(menu);
    if (chosen == kCopyRow)
        CopyToClipboard(owner, text);
    else if (chosen == kCopyHardwareAddress)
        CopyToClipboard(owner, address);
}

}  // namespace vesparo
