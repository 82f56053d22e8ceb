// An installation's progress as the setup window shows it, and the window's
// answers while the payload is copied: the program has one thread, so the
// copy itself lets the window handle its messages as it goes.
#pragma once

#include "platform/types.h"

// The setup window's progress bar and Cancel button; null when no window
// exists.
extern HWND ProgressBar;
extern HWND CancelButton;
// 1 while the payload is copied for a window: Cancel may still stop the
// installation then, and only then.
extern DWORD Copying;
// Set by the setup window when the user confirms Cancel during the copy: the
// copy stops, and what it staged is deleted.
extern DWORD CopyCancelled;

void ReportProgress(int position);

// The copy of `total` bytes starts; `window` answers its messages during it
// (null: no window, and nothing is answered or shown).
void BeginCopy(HWND window, ULONGLONG total);
// `bytes` more of the current file are copied; `fileDone`: the file is
// complete. The bar moves from 10 to 50 with the bytes copied and the window
// answers what waits for it, at most every 30 milliseconds. Nonzero
// once the user has chosen to cancel.
DWORD ReportCopied(ULONGLONG bytes, DWORD fileDone);
// The copy is over, whatever its end: Cancel can no longer stop the
// installation, which runs to its end.
void EndCopy();
