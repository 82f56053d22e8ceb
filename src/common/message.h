// The messages of the program: every box it shows goes through here, and
// into the log; a run asked for no boxes shows none.
#pragma once

#include "platform/types.h"

// The program's name as every one of its windows and boxes shows it.
#define SETUP_CAPTION L"Kestrova Setup"

// Set for an unattended run with "--no_message_boxes": every message goes to
// the log instead of a box, so a run nobody watches ends by itself.
extern DWORD g_NoMessageBoxes;

int ShowMessage(HWND owner, const WCHAR *text, const WCHAR *caption, UINT type);
// One of the program's own fixed messages, in ASCII, under its caption
// "Kestrova Setup".
int ShowSetupMessage(HWND owner, const char *text, UINT type);
// A box that ends an attempt to install. The turn goes first, so the box,
// however long it stays open, holds up no other installation.
void ShowFailure(HWND owner, const WCHAR *text, const WCHAR *caption, UINT type);
void ShowSetupFailure(HWND owner, const char *text, UINT type);
// A failure told in parts: the program's own ASCII texts with two texts of
// the system between them (paths, each shown up to 260 characters and "..."
// for the rest), any of them null. After the line `first` when it is given,
// under the caption "Error"; under "Kestrova Setup" otherwise.
void ShowComposedFailure(HWND owner, const WCHAR *first, const char *before, const WCHAR *path, const char *middle,
                         const WCHAR *other, const char *after);
// "Error. Win32 error code is N" under the caption "Error", as a failure,
// and on the next line what it concerns and what to do, in parts as above.
void ShowWin32Error(HWND owner, DWORD code, const char *before, const WCHAR *path, const char *middle,
                    const WCHAR *other, const char *after);
