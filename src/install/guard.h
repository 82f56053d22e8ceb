// The guard: the checks that prove a folder may be cleared, and the
// refusals that name what stood in the way and say what to do.
#pragma once

#include "common/message.h"
#include "install/tree.h"

// The forms of the target's path, each the target's with an ending: 0 the
// target itself, 1 the new installation staged beside it, and from
// FIRST_ASIDE on the names an earlier installation is set aside under during
// the swap (".kestrova-old", then with 1 to 9 after it, for when one before
// is left over and cannot be deleted yet).
#define STAGED_FORM 1
#define STAGED_ENDING_LENGTH 13  // ".kestrova-new"
#define FIRST_ASIDE 2
#define FORMS 12
// A path below MAX_PATH with a form's ending.
#define FORM_PATH_LENGTH (MAX_PATH + 16)
void AppendForm(WCHAR *path, DWORD capacity, int form);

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
  DWORD Present;                  // a bit for each form that something stands at
  struct Keeping Kept;            // what the delete of an earlier installation kept
  struct TreeSize PayloadSize;    // measured only where a window shows how far the steps are
  ULONGLONG Examined;             // the entries the proof met at the target
};

// Each check gives 1 when it passes; otherwise it has shown its refusal and
// gives 0.

// The target as typed: a full path of names Windows keeps as they are, away
// from the folder the installer was started from and from every folder
// Windows and the shell keep. Fills the target's paths.
DWORD CheckTarget(HWND owner, const WCHAR *targetFolder, struct TargetPaths *paths);
// The log (`log`, when there is one) is no file the installation reads or
// replaces: not in the payload, not the font, and (when `target` is given)
// not in any form of the target's path.
DWORD CheckLogPlace(HWND owner, const WCHAR *log, const WCHAR *target);
// What stands at a path of the installation is a folder of Kestrova's own
// (`staged`: a copy of a run's own, which may hold one file cut short);
// *inUse tells whether a file of it is open. Each entry is measured; a
// cancel gives 0 with nothing said.
DWORD ProveKestrova(HWND owner, const WCHAR *folder, DWORD staged, const struct TargetPaths *paths, struct Meter *meter,
                    DWORD *inUse);
// 1 when something stands at the path, 0 when nothing does; any other answer
// refuses with a message and gives -1.
int Presence(HWND owner, const WCHAR *path, DWORD *attributes);

// Whether `inner` is `outer` or lies inside it, by their full texts.
DWORD IsWithin(const WCHAR *inner, const WCHAR *outer);

// The refusals: each shows its message, with the path it names (and the
// other it concerns, or null), and gives 0.
DWORD RefuseFolder(HWND owner, enum MessageId id, const WCHAR *path, const WCHAR *other);
// Whether a Win32 error says the user lacks the rights for what was asked.
DWORD IsDenied(DWORD code);
// Windows refused a write into the installation folder (`folder`, as
// Windows reads it) for the user's rights.
DWORD RefuseWrite(HWND owner, const WCHAR *folder);
// An installation for all users writes below HKEY_LOCAL_MACHINE, which only
// an administrator may change (from Vista on, an elevated one): the right to
// add an uninstall entry there is asked for before anything changes.
DWORD CheckScope(HWND owner, DWORD perUser);
// Whether this process may install for all users: an administrator on XP,
// an elevated run from Vista on. Program Files is theirs too.
DWORD MayInstallForAllUsers();
// A link (junction or symbolic link) where the folder or one of its entries
// should be: it could lead the delete elsewhere.
DWORD RefuseLink(HWND owner, const WCHAR *shown);
