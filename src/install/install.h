// The install procedure and its steps.
#pragma once

#include "platform/types.h"

// The choices of one installation, in the order RunInstall takes them.
struct InstallOptions {
  WCHAR *TargetFolder;  // owned by whoever filled the record
  DWORD InstallEmoji;
  DWORD Shortcuts;
  DWORD NoRegistryWrites;
  DWORD Ungoogled;
  DWORD ClassicTheme;
};

// 1: install for the current user (the start value, which the entry point
// sets first of all); 0: for all users.
extern DWORD PerUserInstall;
// The setup window's progress bar; null when no window exists.
extern HWND ProgressBar;

// Program Files followed by "\Kestrova", in a new zero-filled heap buffer of
// 260 characters; null when memory is exhausted.
WCHAR *MakeDefaultFolder();

// Runs a whole installation; 1 when it reached its end, 0 when the target
// could not be prepared or the payload not copied (the user has been told).
DWORD RunInstall(HWND owner, const WCHAR *TargetFolder, DWORD InstallEmoji, DWORD Shortcuts, DWORD NoRegistryWrites,
                 DWORD Ungoogled, DWORD ClassicTheme);
void ReportProgress(int position);

// Target preparation and payload transfer, in this order (install/target.cpp,
// install/guard.cpp): each shows its own message and gives 0 on failure.
struct TargetPaths;
DWORD LocatePayload(HWND owner, struct TargetPaths *paths);
DWORD CheckTarget(HWND owner, const WCHAR *TargetFolder, struct TargetPaths *paths);
DWORD RecoverEarlierRun(HWND owner, struct TargetPaths *paths);
DWORD ExamineTarget(HWND owner, struct TargetPaths *paths, DWORD *exists);
DWORD TransferPayload(HWND owner, struct TargetPaths *paths);
DWORD ReplaceTarget(HWND owner, struct TargetPaths *paths, DWORD targetExists);
void ShowWin32Error(HWND owner, DWORD code);

// Every message of an installation is shown through here.
int ShowMessage(HWND owner, const WCHAR *text, const WCHAR *caption, UINT type);
// One of the program's own fixed messages, in ASCII, under its caption
// "Kestrova Setup".
int ShowSetupMessage(HWND owner, const char *text, UINT type);

// The optional steps.
void AddEmojiFont();
void WriteShortcuts(const WCHAR *TargetFolder, DWORD Ungoogled, DWORD ClassicTheme);
