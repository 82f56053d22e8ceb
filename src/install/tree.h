// Walking, deleting and copying folder trees over raw paths ("\\?\"), so
// that Windows changes no name on the way and no walk enters a link.
#pragma once

#include "install/install.h"
#include "install/progress.h"
#include "install/record.h"

// A path below 260 characters in its raw form: "\\?\" or "\\?\UNC\" before it.
#define RAW_PATH_LENGTH (MAX_PATH + 8)
// Paths met while walking a tree; deeper ones are refused, never cut.
#define TREE_PATH_LENGTH RECORD_PATH_LENGTH

// What a walk of a tree found first that forbids deleting it.
enum TreeProblem { TREE_FINE, TREE_LINK, TREE_ODD_NAME, TREE_UNREADABLE, TREE_FOREIGN };
struct TreeReport {
  enum TreeProblem Problem;
  DWORD Code;                     // the Win32 error of an unreadable tree
  WCHAR Where[TREE_PATH_LENGTH];  // the entry it concerns
  DWORD InUse;                    // a file of it is open without leave to delete it
};

// Where a delete keeps what is not Kestrova's, and what it kept there.
struct Keeping {
  const WCHAR *Target;               // the new installation's raw path: a kept entry goes to the same place in it
  DWORD Entries;                     // counted up for each entry kept
  DWORD Beside;                      // of them, those kept beside it, in <target>.kestrova-kept (or with a number)
  WCHAR Folder[KEPT_FOLDER_LENGTH];  // the first such folder, as users read it; empty until then
};

// Each takes a path buffer of TREE_PATH_LENGTH holding `length` characters
// and gives it back as it was; `payload` is the payload folder's raw path.

// 1 when the folder is an installation of Kestrova's: nothing in its tree
// forbids deleting it (no link, no name Windows reads as another, nothing
// unreadable), and either it is an earlier installation, whose entries not
// its own an update keeps, or every entry of it is its own. An earlier
// installation (never `staged`, a copy of the run's own) has a whole record
// listing chrome.exe and uninstall.exe at its top, or, without one, those two
// at its top naming in their version resources the product the payload's
// chrome.exe names. Every entry is its own when its record lists it (the
// record's own name aside), or, without a whole record, when either every
// entry lies in the payload at the same place or in a version folder
// ("126.0.6478.256") at a place the payload's own version folder has, with
// chrome.exe and uninstall.exe at its top, or it holds some of the payload's
// own files with their sizes (in `staged`, one may be shorter: a copy cut
// short). Otherwise 0, with the first problem in the report (TREE_FOREIGN:
// what is not Kestrova's). Either way the report says whether a file of it
// is in use. Each entry examined is one unit of `meter`'s step (null: none
// is measured); when the user cancels, the proof stops there and gives 0.
DWORD ExamineTree(WCHAR *path, DWORD length, const WCHAR *payload, DWORD staged, struct Meter *meter,
                  struct TreeReport *report);
// These return 0 or the Win32 error that stopped them.
// Deletes an installation examined so, bottom-up: exactly the entries of its
// record, which is written first when there is none (of the entries the
// payload's rules accept), and the record last, so a delete cut short
// leaves a folder the next run proves by it. A file goes only when it is
// the very file the record lists (its size, time and identity, where the
// record keeps them) reached by its own name, never through a link. Without
// `keeping` anything else stays, and so does the folder then. With it, what
// else the folder holds is kept (see Keeping): moved into the new
// installation at its place, or where that has an entry of its path, into
// <target>.kestrova-kept at its place (the first of them, with a number
// after it, where that is taken); what cannot be moved without acting on
// another file (a file a link stands for) stays, and the folder with it, and
// what is left of it is kept whole as such a folder. A delete cut short
// anywhere is finished by doing it again. Each entry walked is one unit of
// `meter`'s step (null: none is measured), twice over where the record is
// written first; a cancel does not stop it: a delete once begun runs to its
// end, and a delete cut short is only for the next run to finish.
DWORD DeleteTree(WCHAR *path, DWORD length, const WCHAR *payload, struct Keeping *keeping, struct Meter *meter);
// Copies the payload's entries into the destination, each in the record.
// The copy measures its bytes as it goes, and stops with
// ERROR_REQUEST_ABORTED when the user cancels it. A copy that fails leaves
// in `destination` the path of the entry it stopped at.
DWORD CopyTree(WCHAR *source, DWORD sourceLength, WCHAR *destination, DWORD destinationLength, DWORD finalLength,
               struct RecordWriter *record, struct Meter *meter);
// The bytes of the files in a tree and its entries, walked as the copy walks
// it; the window answers meanwhile on `meter` (null: nobody watches), whose
// bar stays where it is.
struct TreeSize {
  ULONGLONG Bytes;
  ULONGLONG Entries;
};
DWORD MeasureTree(WCHAR *path, DWORD length, struct TreeSize *size, struct Meter *meter);
DWORD MakeParentFolders(const WCHAR *path);

// A raw path as users write it ("C:\..." or "\\server\..."), inside its buffer.
const WCHAR *ShownPath(WCHAR *raw);
