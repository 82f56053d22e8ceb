// The install record: what one installation of Kestrova put in its folder,
// kept at the folder's top under a name no payload has. The next install
// deletes exactly the entries it lists and nothing a user added there.
//
// It is UTF-8 text, a line for each entry ended by CR LF: the header line,
// then "f 4096 locales\de.pak" for a file with its size ("f 1:5 ..." past
// 4 GB: the high and low 32 bits) or "d 0 locales" for a folder, each path
// relative to the installation, and last "e N:S ": N the lines before it, S
// a sum of their bytes. A record cut short or altered has no such end, and
// is no record.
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
  DWORD Start, End;  // the entries' lines
  DWORD Cursor;      // where the next entry is looked for first: walks meet them in the record's order
};

// These return 0 or the Win32 error that stopped them. A record is started
// in a folder of `folder`'s raw path (an earlier one there goes first), and
// finished whatever `code` says: with its end only when `code` is 0, then
// closed and read back whole into `written`, as every copied file is
// checked (FreeRecord lets go of it).
DWORD StartRecord(struct RecordWriter *writer, const WCHAR *folder);
DWORD RecordEntry(struct RecordWriter *writer, const WCHAR *path, const WIN32_FIND_DATAW *entry);
DWORD FinishRecord(struct RecordWriter *writer, const WCHAR *folder, DWORD code, struct Record *written);

// 1 when the folder holds a whole record, read into `record`; 0 otherwise,
// with nothing held. FreeRecord lets go of it either way.
DWORD ReadRecord(struct Record *record, const WCHAR *folder);
void FreeRecord(struct Record *record);
// 1 when the record lists the entry at `path` (a path inside the folder read)
// with its kind and size.
DWORD IsInRecord(struct Record *record, const WCHAR *path, const WIN32_FIND_DATAW *entry);
