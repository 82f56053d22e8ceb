// The install procedure: one installation, its choices, and how whoever
// started it watches it.
#pragma once

#include "platform/types.h"

// The choices of one installation.
struct InstallOptions {
  const WCHAR *TargetFolder;  // owned by whoever filled the record
  DWORD PerUser;              // 1: for the current user; 0: for all users
  DWORD InstallEmoji;
  DWORD Shortcuts;
  DWORD NoRegistryWrites;
  DWORD Ungoogled;
  DWORD ClassicTheme;
};

// The later steps of an installation that did not complete, which the log
// names in detail: the installation has succeeded all the same.
#define UNFINISHED_REGISTRATION 1
#define UNFINISHED_FONT 2
#define UNFINISHED_SHORTCUTS 4
// The setup window's own step before any installation, which the same line
// of its success box names.
#define UNFINISHED_TEMP_MOVE 8

// A folder beside the installation, "<folder>.kestrova-kept" with a number
// after it, as users read it.
#define KEPT_FOLDER_LENGTH (MAX_PATH + 16)

// What a completed installation has to tell whoever watched it.
struct InstallOutcome {
  DWORD Unfinished;  // UNFINISHED_ bits
  // What the update kept of the earlier installation that is not Kestrova's:
  // how many entries, how many of them beside the installation folder, and
  // the first folder beside it they went to (empty: none).
  DWORD Kept;
  DWORD KeptBeside;
  WCHAR KeptFolder[KEPT_FOLDER_LENGTH];
};

// How whoever started an installation watches it. The setup window shows its
// progress, answers its own messages during the long steps and lets the user
// cancel them; an unattended run watches nothing and passes no watch at all.
// The install itself holds no window and handles no message.
struct InstallWatch {
  void *Context;
  // The bar's position, 0 to 100.
  void (*Progress)(void *context, int position);
  // Called during a long step that may still be cancelled, at most every
  // 30 ms: whatever waits for the window is answered. Nonzero once the user
  // has chosen to cancel.
  DWORD (*Answer)(void *context);
  // From here on the installation runs to its end: it can no longer be cancelled.
  void (*Committed)(void *context);
  // The installation has completed.
  void (*Completed)(void *context, const struct InstallOutcome *outcome);
};

// Program Files followed by "\Kestrova", in a new zero-filled heap buffer of
// 260 characters; null when memory is exhausted. Empty, and said in the log,
// when Program Files leaves no room for the whole name.
WCHAR *MakeDefaultFolder();

// The folders Kestrova is proposed in, each into a buffer of MAX_PATH; 0
// when the folder is unknown or the path does not fit, and the buffer is
// then empty. Program Files followed by "\Kestrova", for all users (on
// 64-bit Windows the x86 one, as for every 32-bit program); and the user's
// own, the local application-data folder followed by "\Kestrova", where a
// user without administrator rights may install.
DWORD GetProgramFilesFolder(WCHAR *folder);
DWORD GetOwnFolder(WCHAR *folder);

// What RunInstall came to.
#define INSTALL_FAILED 0     // the target could not be prepared or the payload not copied (the user has been told)
#define INSTALL_DONE 1       // the installation reached its end
#define INSTALL_BUSY 2       // an unattended run waited in vain for another installation to end (told)
#define INSTALL_CANCELLED 3  // the user cancelled it; nothing has changed
DWORD RunInstall(HWND owner, const struct InstallOptions *options, const struct InstallWatch *watch);
