// Target preparation and payload transfer, shared by the guard, the tree
// operations and the stage-and-swap of the install procedure.
#pragma once

#include "platform/types.h"

// A path below 260 characters in its raw form: "\\?\" or "\\?\UNC\" before it.
#define RAW_PATH_LENGTH (MAX_PATH + 8)
// Paths met while walking a tree; deeper ones are refused, never cut.
#define TREE_PATH_LENGTH 1024

// The folders of one installation, each in the raw form, so that Windows
// changes no name in them: the target, the new installation staged beside it
// and the earlier one set aside during the swap, and the payload.
struct TargetPaths {
  WCHAR Full[MAX_PATH];  // the target as Windows reads it, for messages and lengths
  DWORD FullLength;
  WCHAR Target[RAW_PATH_LENGTH];
  WCHAR Staged[RAW_PATH_LENGTH];
  WCHAR Aside[RAW_PATH_LENGTH];
  WCHAR Payload[RAW_PATH_LENGTH];
  WCHAR WorkingFolder[MAX_PATH];  // where the program was started, as Windows reads it
};

// What a walk of a tree found first that forbids deleting it.
enum TreeProblem { TREE_FINE, TREE_LINK, TREE_ODD_NAME, TREE_UNREADABLE };
struct TreeReport {
  enum TreeProblem Problem;
  DWORD Code;                     // the Win32 error of an unreadable tree
  WCHAR Where[TREE_PATH_LENGTH];  // the entry it concerns
  DWORD InUse;                    // a file of it is open without leave to delete it
};

// Tree operations over raw paths (install/tree.cpp). Each takes a path
// buffer of TREE_PATH_LENGTH holding `length` characters and gives it back as
// it was; each returns 0 or the Win32 error that stopped it.
DWORD ExamineTree(WCHAR *path, DWORD length, struct TreeReport *report);
DWORD DeleteTree(WCHAR *path, DWORD length);
DWORD CopyTree(WCHAR *source, DWORD sourceLength, WCHAR *destination, DWORD destinationLength, DWORD finalLength);
DWORD MakeParentFolders(const WCHAR *path);
// Whether the tree holds only entries that the payload has at the same place.
DWORD TreeWithinPayload(WCHAR *path, DWORD length, WCHAR *payload, DWORD payloadLength, WCHAR *foreign);
// Whether a folder's top level is that of a Kestrova installation: chrome.exe
// and uninstall.exe, and otherwise only names the payload has there, or
// version folders.
DWORD TopLevelIsKestrova(const WCHAR *folder, const WCHAR *payload);

// The proof that what stands at a path is Kestrova's own (install/guard.cpp).
DWORD ProveKestrova(HWND owner, const WCHAR *folder, const struct TargetPaths *paths, DWORD *inUse);
// 1 when something stands at the path, 0 when nothing does; any other answer
// refuses with a message and gives -1.
int Presence(HWND owner, const WCHAR *path, DWORD *attributes);

// Messages of the target steps (install/target.cpp).
DWORD ClearingFailed(HWND owner);
// A link (junction or symbolic link) where the folder or one of its entries
// should be: it could lead the delete elsewhere.
DWORD RefuseLink(HWND owner, const WCHAR *shown);
DWORD RefuseFolder(HWND owner, const char *before, const WCHAR *path, const char *middle, const WCHAR *other,
                   const char *after);
// A raw path as users write it ("C:\..." or "\\server\..."), inside its buffer.
const WCHAR *ShownPath(WCHAR *raw);
