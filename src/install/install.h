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

// 1: install for the current user (the start value); 0: for all users.
extern DWORD PerUserInstall;
// The setup window's progress bar; null when no window exists.
extern HWND ProgressBar;

// Runs a whole installation; 1 when it reached its end, 0 when the target
// could not be prepared or the payload not copied (the user has been told).
DWORD RunInstall(HWND owner, const WCHAR *TargetFolder, DWORD InstallEmoji, DWORD Shortcuts,
                 DWORD NoRegistryWrites, DWORD Ungoogled, DWORD ClassicTheme);
void ReportProgress(int position);

// Target preparation and payload transfer. Path lists hold one path and a
// second terminator, so they take 261 characters.
#define PATH_LIST_LENGTH 261
DWORD LocatePayload(HWND owner, WCHAR *SourceList);
DWORD CheckTarget(HWND owner, const WCHAR *TargetFolder, const WCHAR *PayloadFolder);
DWORD ClearTarget(HWND owner, const WCHAR *TargetFolder, WCHAR *TargetList);
DWORD TransferPayload(HWND owner, WCHAR *TargetList, WCHAR *SourceList);
void ShowWin32Error(HWND owner, DWORD code);

// The optional steps.
void AddEmojiFont();
void WriteShortcuts(const WCHAR *TargetFolder, DWORD Ungoogled, DWORD ClassicTheme);
