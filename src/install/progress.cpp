#include "install/progress.h"

#include "platform/kernel.h"
#include "platform/window.h"

HWND ProgressBar = NULL;
HWND CancelButton = NULL;
DWORD Copying;
DWORD CopyCancelled;

static HWND CopyWindow;
static ULONGLONG CopyTotal;
static ULONGLONG CopiedFiles;
static DWORD LastAnswer;

void ReportProgress(int position) {
  if (ProgressBar != NULL) SendMessageW(ProgressBar, PBM_SETPOS, (WPARAM)position, 0);
}

void BeginCopy(HWND window, ULONGLONG total) {
  CopyWindow = window;
  Copying = window != NULL;
  CopyCancelled = 0;
  CopyTotal = total;
  CopiedFiles = 0;
  LastAnswer = GetTickCount();
}

// What waits for the window: input, painting, and the messages other
// programs send to see whether it still answers. Keys go through the dialog
// keys as in the message loop.
static void AnswerMessages() {
  MSG message;
  while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
    // The quit message is the message loop's: it goes back for the loop.
    if (message.message == WM_QUIT) {
      PostQuitMessage((int)message.wParam);
      return;
    }
    if (!IsDialogMessageW(CopyWindow, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

DWORD ReportCopied(ULONGLONG bytes, DWORD fileDone) {
  ULONGLONG copied = CopiedFiles + bytes;
  if (fileDone) CopiedFiles = copied;
  // Every 30 ms: well within the 5 s after which Windows calls a window
  // hung, and rarely enough that the copy does not slow down (under Wine each
  // look at the messages is a round trip to the wine server).
  if (!Copying || GetTickCount() - LastAnswer < 30) return CopyCancelled;
  // Kilobytes, in 32 bits: the fortieth of the total first, so nothing overflows.
  DWORD step = (DWORD)(copied >> 10) / ((DWORD)(CopyTotal >> 10) / 40 + 1);
  ReportProgress(10 + (int)(step < 40 ? step : 40));
  AnswerMessages();
  // A question the user took time over does not count against the copy.
  LastAnswer = GetTickCount();
  return CopyCancelled;
}

void EndCopy() {
  Copying = 0;
  CopyWindow = NULL;
  if (CancelButton != NULL) EnableWindow(CancelButton, FALSE);
}
