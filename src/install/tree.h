// Walking, deleting and copying folder trees over raw paths ("\\?\"), so that
// Windows changes no name on the way and no walk enters a link.
#pragma once

#include "platform/types.h"

// A path below 260 characters in its raw form: "\\?\" or "\\?\UNC\" before it.
#define RAW_PATH_LENGTH (MAX_PATH + 8)
// Paths met while walking a tree; deeper ones are refused, never cut.
#define TREE_PATH_LENGTH 1024

// What a walk of a tree found first that forbids deleting it.
enum TreeProblem { TREE_FINE, TREE_LINK, TREE_ODD_NAME, TREE_UNREADABLE };
struct TreeReport {
  enum TreeProblem Problem;
  DWORD Code;                     // the Win32 error of an unreadable tree
  WCHAR Where[TREE_PATH_LENGTH];  // the entry it concerns
  DWORD InUse;                    // a file of it is open without leave to delete it
};

// Each takes a path buffer of TREE_PATH_LENGTH holding `length` characters
// and gives it back as it was.

// 1 when nothing in the tree forbids deleting it; otherwise 0, with the
// first problem in the report. Either way the report says whether a file of
// it is in use.
DWORD ExamineTree(WCHAR *path, DWORD length, struct TreeReport *report);
// These return 0 or the Win32 error that stopped them.
DWORD DeleteTree(WCHAR *path, DWORD length);
// The copy reports its progress (ReportCopied) as it goes, and stops with
// ERROR_REQUEST_ABORTED when the user cancels it.
DWORD CopyTree(WCHAR *source, DWORD sourceLength, WCHAR *destination, DWORD destinationLength, DWORD finalLength);
// The bytes of the files in a tree, walked as the copy walks it.
DWORD TreeBytes(WCHAR *path, DWORD length, ULONGLONG *bytes);
DWORD MakeParentFolders(const WCHAR *path);
// 1 when the tree holds only entries that the payload has at the same place;
// otherwise 0, with the first entry it lacks in `foreign`.
DWORD TreeWithinPayload(WCHAR *path, DWORD length, WCHAR *payload, DWORD payloadLength, WCHAR *foreign);
// 1 when a folder's top level is that of a Kestrova installation: chrome.exe
// and uninstall.exe, and otherwise only names the payload has there, or
// version folders.
DWORD TopLevelIsKestrova(const WCHAR *folder, const WCHAR *payload);

// A raw path as users write it ("C:\..." or "\\server\..."), inside its buffer.
const WCHAR *ShownPath(WCHAR *raw);
