// The install record: what one installation of Kestrova put in its folder,
// kept at the folder's top under a name no payload has. The next install
// deletes exactly the entries it lists and nothing a user added or changed
// there.
//
// It is UTF-8 text, a line for each entry ended by CR LF: the header line
// with the record's own identity ("Kestrova install record 2 V:H:L": the
// volume and the file index), then "f 4096 30:123 V:H:L locales\de.pak" for
// a file with its size ("1:5" past 4 GB: the high and low 32 bits), the time
// it was last written and its identity, or "d 0 locales" for a folder, each
// path relative to the installation, and last "e N:S ": N the lines before
// it, S a sum of their bytes. A record cut short or altered has no such end,
// and is no record; nor is a record copied elsewhere, or reached through a
// link, whose identity or name is not its own. A record of the first form
// ("Kestrova install record 1", sizes only) is read too; a reader of that
// form finds no record in this one.
#pragma once

#include "platform/shell.h"

#define RECORD_NAME L"kestrova-setup.record"
// The longest relative path a record holds, as a tree walk meets them.
#define RECORD_PATH_LENGTH 1024

// A record being written, a line at a time.
struct RecordWriter {
  HANDLE File;
  DWORD RootLength;  // the installation's path length: entries are written relative to it
  DWORD Lines;
  DWORD Sum;
};

// A record read whole, from the process heap.
struct Record {
  char *Data;
  DWORD RootLength;
  DWORD Version;     // 1: sizes only; 2: times and identities too
  DWORD Start, End;  // the entries' lines
  DWORD Cursor;      // where the next entry is looked for first: walks meet them in the record's order
  DWORD Code;        // why a record could not be read, or an entry looked up
};

// What a file's facts are, to tell the very file a record lists from any
// other put at its path: its size, time and identity as the system gives
// them for the open file.
typedef BY_HANDLE_FILE_INFORMATION FileFacts;

// These return 0 or the Win32 error that stopped them. A record is started
// in a folder of `folder`'s raw path (where nothing, or a record of ours cut
// short, stands at its name), and finished whatever `code` says: with its
// end only when `code` is 0, then closed and read back whole into
// `written`, as every copied file is checked (FreeRecord lets go of it).
DWORD StartRecord(struct RecordWriter *writer, const WCHAR *folder);
// A folder's line, or a file's with its facts.
DWORD RecordEntry(struct RecordWriter *writer, const WCHAR *path, const WIN32_FIND_DATAW *entry,
                  const FileFacts *facts);
DWORD FinishRecord(struct RecordWriter *writer, const WCHAR *folder, DWORD code, struct Record *written);

// What stands at a folder's record name.
#define RECORD_NONE 0       // nothing
#define RECORD_WHOLE 1      // a whole record of its own, read
#define RECORD_CUT_SHORT 2  // a record of its own that a run ended in the middle of writing
#define RECORD_FOREIGN 3    // anything else, which is not Kestrova's: a user's file
#define RECORD_UNKNOWN 4    // what could not be read, which might be anything (Code: the Win32 error)
// Reads what stands at the folder's record name into `record` when it is
// whole; otherwise nothing is held. FreeRecord lets go of it either way.
DWORD ReadRecord(struct Record *record, const WCHAR *folder);
void FreeRecord(struct Record *record);
// 1 when the record lists the entry at `path` (a path inside the folder
// read) with its kind, and a file with its size and (in the second form)
// its facts, which a file needs there. 0 otherwise, with Code set when that
// is unknown (its line could not be made).
DWORD IsInRecord(struct Record *record, const WCHAR *path, const WIN32_FIND_DATAW *entry, const FileFacts *facts);

// Whether the record lists a file of this name (in ASCII, compared without
// regard to case) at the installation's top.
DWORD IsListedAtTop(const struct Record *record, const char *name);

// A name from the root of a volume: a folder's, and a path within it.
#define OPEN_NAME_LENGTH (MAX_PATH + RECORD_PATH_LENGTH + 48)
// The name the system gives an open file or folder, from the root of its
// volume, into `name` (`capacity` characters); 1 when it was had whole.
DWORD NameOfOpen(HANDLE file, WCHAR *name, DWORD capacity);
// The name of the folder at a raw path, so (OPEN_NAME_LENGTH characters);
// 0 or the Win32 error that kept it unknown.
DWORD FolderName(const WCHAR *folder, WCHAR *name);
// Whether the open file is the one at `path`, not one a link there leads to
// (*own): its name is `folderName`, the name of the folder of `length`
// characters that `path` lies in, followed by the rest of `path`. Windows
// names a file by the path it was opened by; Wine names the file a link
// leads to, which is elsewhere. 0, or the Win32 error that kept it unknown.
DWORD IsOwnName(HANDLE file, const WCHAR *folderName, const WCHAR *path, DWORD length, DWORD *own);
