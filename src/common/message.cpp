#include "common/message.h"

#include "common/log.h"
#include "common/text.h"
#include "common/turn.h"
#include "platform/shell.h"
#include "platform/window.h"

// A run asked for no boxes answers each as its default button would.
int ShowMessage(HWND owner, const WCHAR *text, const WCHAR *caption, UINT type) {
  LogText(NoMessageBoxes ? "message (not shown)" : "message", text);
  if (NoMessageBoxes) return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  return MessageBoxW(owner, text, caption, type);
}

int ShowSetupMessage(HWND owner, const char *text, UINT type) {
  WCHAR wide[256] = {0};
  /* result not examined: the fixed messages fit */
  AppendAscii(wide, 256, text);
  return ShowMessage(owner, wide, L"Kestrova Setup", type);
}

void ShowFailure(HWND owner, const WCHAR *text, const WCHAR *caption, UINT type) {
  EndTurn();
  ShowMessage(owner, text, caption, type);
}

void ShowSetupFailure(HWND owner, const char *text, UINT type) {
  EndTurn();
  ShowSetupMessage(owner, text, type);
}

void ShowWin32Error(HWND owner, DWORD code) {
  WCHAR *text = FormatWin32Error(code);
  if (text == NULL) {
    ShowSetupFailure(owner, "Failed to allocate memory.", MB_ICONERROR);
    return;
  }
  ShowFailure(owner, text, L"Error", MB_ICONERROR);
  HeapFree(GetProcessHeap(), 0, text);
}
