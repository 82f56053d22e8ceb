// The install procedure: one installation, its choices and its progress.
#pragma once

#include "install/progress.h"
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

// The later steps of the last installation that did not complete, which
// the log names in detail: the installation has succeeded all the same.
#define UNFINISHED_REGISTRATION 1
#define UNFINISHED_FONT 2
#define UNFINISHED_SHORTCUTS 4
extern DWORD UnfinishedSteps;

// What the last installation kept of the earlier one there that is not
// Kestrova's: how many entries, how many of them beside the installation
// folder, and the first folder beside it they went to (empty: none).
extern DWORD KeptEntries;
extern DWORD KeptBeside;
extern WCHAR KeptFolder[MAX_PATH + 16];

// Program Files followed by "\Kestrova", in a new zero-filled heap buffer of
// 260 characters; null when memory is exhausted.
WCHAR *MakeDefaultFolder();

// Runs a whole installation; 1 when it reached its end, 0 when the target
// could not be prepared or the payload not copied, INSTALL_BUSY when an
// unattended run waited in vain for another installation to end (the user
// has been told).
#define INSTALL_BUSY 2
DWORD RunInstall(HWND owner, const WCHAR *targetFolder, DWORD installEmoji, DWORD shortcuts, DWORD noRegistryWrites,
                 DWORD ungoogled, DWORD classicTheme);
