#include "common/message.h"

#include "common/log.h"
#include "common/text.h"
#include "common/turn.h"
#include "platform/shell.h"
#include "platform/window.h"

DWORD g_NoMessageBoxes;

// A run asked for no boxes answers each as its default button would.
int ShowMessage(HWND owner, const WCHAR *text, const WCHAR *caption, UINT type) {
  LogText(g_NoMessageBoxes ? "message (not shown)" : "message", text);
  if (g_NoMessageBoxes) return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  return MessageBoxW(owner, text, caption, type);
}

int ShowSetupMessage(HWND owner, const char *text, UINT type) {
  WCHAR wide[256] = {0};
  /* result not examined: the fixed messages fit */
  AppendAscii(wide, 256, text);
  return ShowMessage(owner, wide, SETUP_CAPTION, type);
}

void ShowFailure(HWND owner, const WCHAR *text, const WCHAR *caption, UINT type) {
  EndTurn();
  ShowMessage(owner, text, caption, type);
}

void ShowSetupFailure(HWND owner, const char *text, UINT type) {
  EndTurn();
  ShowSetupMessage(owner, text, type);
}

// A path in a message: at most 260 characters of it, and "..." for the rest.
static void AppendShownPath(WCHAR *text, DWORD capacity, const WCHAR *path) {
  DWORD length = (DWORD)lstrlenW(text);
  if (path == NULL || length + MAX_PATH + 4 > capacity) return;
  CopyToPath(text + length, MAX_PATH + 1, path);
  if (lstrlenW(path) > MAX_PATH) AppendToPath(text, capacity, L"...");
}

#define MESSAGE_LENGTH (2 * MAX_PATH + 1024)

void ShowComposedFailure(HWND owner, const WCHAR *first, const char *before, const WCHAR *path, const char *middle,
                         const WCHAR *other, const char *after) {
  WCHAR text[MESSAGE_LENGTH] = {0};
  if (first != NULL) {
    /* results not examined: the first line fits */
    AppendToPath(text, MESSAGE_LENGTH, first);
    AppendAscii(text, MESSAGE_LENGTH, "\n");
  }
  /* results not examined: the fixed parts fit, and the paths are cut to fit */
  if (before != NULL) AppendAscii(text, MESSAGE_LENGTH, before);
  AppendShownPath(text, MESSAGE_LENGTH, path);
  if (middle != NULL) AppendAscii(text, MESSAGE_LENGTH, middle);
  AppendShownPath(text, MESSAGE_LENGTH, other);
  if (after != NULL) AppendAscii(text, MESSAGE_LENGTH, after);
  ShowFailure(owner, text, first != NULL ? L"Error" : SETUP_CAPTION, MB_OK | MB_ICONERROR);
}

void ShowWin32Error(HWND owner, DWORD code, const char *before, const WCHAR *path, const char *middle,
                    const WCHAR *other, const char *after) {
  WCHAR *first = FormatWin32Error(code);
  if (first == NULL) {
    ShowSetupFailure(owner, "Failed to allocate memory.", MB_ICONERROR);
    return;
  }
  ShowComposedFailure(owner, first, before, path, middle, other, after);
  HeapFree(GetProcessHeap(), 0, first);
}
