// The install record, written while the new installation is copied and read
// back by the next install before it deletes anything (see record.h).
#include "install/record.h"

#include "common/text.h"

// (Literals, kept once by the compiler: an array would be padded out.)
#define RecordHeader "Kestrova install record 2 "
#define FirstHeader "Kestrova install record 1\r\n"
#define FIRST_HEADER_LENGTH (sizeof FirstHeader - 1)

// The longest line: a path of RECORD_PATH_LENGTH characters, three bytes
// each in UTF-8, and the kind, size, time and identity before it.
#define LINE_BYTES (3 * RECORD_PATH_LENGTH + 96)
#define LINE_LENGTH (RECORD_PATH_LENGTH + 96)
// The record's own path: an installation's raw path and its name.
#define RECORD_FILE_PATH (MAX_PATH + 48)
// The record is the installation's own: whoever else opens it may delete it.
#define SHARE_ALL (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)

static DWORD IsSameBytes(const char *a, const char *b, DWORD length) {
  while (length > 0 && a[length - 1] == b[length - 1]) length--;
  return length == 0;
}

static void RecordPath(WCHAR *path, const WCHAR *folder) {
  CopyToPath(path, RECORD_FILE_PATH, folder);
  AppendAscii(path, RECORD_FILE_PATH, "\\");
  AppendToPath(path, RECORD_FILE_PATH, RECORD_NAME);
}

// Numbers with colons between them and a blank after, as "30:123 ".
static void AppendNumbers(WCHAR *text, const DWORD *numbers, DWORD count) {
  for (DWORD i = 0; i < count; i++) {
    AppendDecimal(text, LINE_LENGTH, numbers[i]);
    AppendAscii(text, LINE_LENGTH, i + 1 < count ? ":" : " ");
  }
}

// A file's time and identity, as a line holds them.
static void AppendFacts(WCHAR *text, const FileFacts *facts) {
  const DWORD time[] = {facts->ftLastWriteTime.dwHighDateTime, facts->ftLastWriteTime.dwLowDateTime};
  const DWORD identity[] = {facts->dwVolumeSerialNumber, facts->nFileIndexHigh, facts->nFileIndexLow};
  AppendNumbers(text, time, 2);
  AppendNumbers(text, identity, 3);
}

// The text of a line in UTF-8 at `out` (LINE_BYTES), with its end: its
// length, 0 when it does not fit.
static DWORD Encode(char *out, WCHAR *text) {
  // A path cut short leaves no room for the line's end either.
  if (AppendAscii(text, LINE_LENGTH, "\r\n") != STRSAFE_OK) return 0;
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, LINE_BYTES, NULL, NULL);
  return length > 0 ? (DWORD)length - 1 : 0;
}

// An entry's line; a file's facts when the record keeps them (`facts`).
static DWORD EncodeLine(char *out, WCHAR kind, DWORD high, DWORD low, const FileFacts *facts, const WCHAR *relative) {
  WCHAR text[LINE_LENGTH];
  text[0] = kind;
  text[1] = L' ';
  text[2] = 0;
  if (high != 0) {
    AppendDecimal(text, COUNT_OF(text), high);
    AppendAscii(text, COUNT_OF(text), ":");
  }
  AppendDecimal(text, COUNT_OF(text), low);
  AppendAscii(text, COUNT_OF(text), " ");
  if (facts != NULL) AppendFacts(text, facts);
  AppendToPath(text, COUNT_OF(text), relative);
  return Encode(out, text);
}

static DWORD EncodeEntry(char *out, const WCHAR *relative, const WIN32_FIND_DATAW *entry, const FileFacts *facts) {
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EncodeLine(out, L'd', 0, 0, NULL, relative);
  if (facts != NULL) return EncodeLine(out, L'f', facts->nFileSizeHigh, facts->nFileSizeLow, facts, relative);
  return EncodeLine(out, L'f', entry->nFileSizeHigh, entry->nFileSizeLow, NULL, relative);
}

// The header, with the record's own identity.
static DWORD EncodeHeader(char *out, const FileFacts *facts) {
  WCHAR text[LINE_LENGTH] = {0};
  const DWORD identity[] = {facts->dwVolumeSerialNumber, facts->nFileIndexHigh, facts->nFileIndexLow};
  AppendAscii(text, COUNT_OF(text), RecordHeader);
  AppendNumbers(text, identity, 3);
  return Encode(out, text);
}

// Every line written counts towards the end line, which counts too but is the last.
static DWORD WriteLine(struct RecordWriter *writer, const char *line, DWORD length) {
  DWORD written = 0;
  if (length == 0) return ERROR_FILENAME_EXCED_RANGE;
  if (!WriteFile(writer->File, line, length, &written, NULL)) return GetLastError();
  if (written != length) return ERROR_WRITE_FAULT;
  for (DWORD i = 0; i < length; i++) {
    writer->Sum = writer->Sum * 31 + (BYTE)line[i];
    writer->Lines += line[i] == '\n';
  }
  return 0;
}

DWORD StartRecord(struct RecordWriter *writer, const WCHAR *folder) {
  WCHAR path[RECORD_FILE_PATH];
  char line[LINE_BYTES];
  struct Record earlier;
  FileFacts facts;
  DWORD code;
  RecordPath(path, folder);
  // Only a record of ours that a run left cut short goes; anything else at
  // the name stays, and the new record then cannot be made.
  /* result not examined: a record still there fails the start below */
  if (ReadRecord(&earlier, folder) == RECORD_CUT_SHORT) DeleteFileW(path);
  FreeRecord(&earlier);
  writer->File = CreateFileW(path, GENERIC_WRITE, SHARE_ALL, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (writer->File == INVALID_HANDLE_VALUE) return GetLastError();
  writer->RootLength = (DWORD)lstrlenW(folder);
  writer->Lines = writer->Sum = 0;
  code = GetFileInformationByHandle(writer->File, &facts) ? 0 : GetLastError();
  if (code == 0) code = WriteLine(writer, line, EncodeHeader(line, &facts));
  /* result not examined: the record is not written either way */
  if (code != 0) CloseHandle(writer->File);
  return code;
}

DWORD RecordEntry(struct RecordWriter *writer, const WCHAR *path, const WIN32_FIND_DATAW *entry,
                  const FileFacts *facts) {
  char line[LINE_BYTES];
  return WriteLine(writer, line, EncodeEntry(line, path + writer->RootLength + 1, entry, facts));
}

DWORD FinishRecord(struct RecordWriter *writer, const WCHAR *folder, DWORD code, struct Record *written) {
  char line[LINE_BYTES];
  written->Data = NULL;
  if (code == 0) code = WriteLine(writer, line, EncodeLine(line, L'e', writer->Lines, writer->Sum, NULL, L""));
  /* result not examined: reading it back tells whether all of it is there */
  CloseHandle(writer->File);
  // A record that reports success is not taken at its word either. One that
  // did not come out whole is the file this run has just made, which no
  // later run could tell from a user's: it goes now.
  if (code == 0 && ReadRecord(written, folder) != RECORD_WHOLE) {
    WCHAR path[RECORD_FILE_PATH];
    FreeRecord(written);
    RecordPath(path, folder);
    /* result not examined: a file left over is refused by the next run, as a user's */
    DeleteFileW(path);
    code = ERROR_WRITE_FAULT;
  }
  return code;
}

DWORD NameOfOpen(HANDLE file, WCHAR *name, DWORD capacity) {
  union {
    FILE_NAME_INFORMATION information;
    WCHAR room[OPEN_NAME_LENGTH];
  } buffer;
  IO_STATUS_BLOCK status;
  DWORD length;
  if (NtQueryInformationFile(file, &status, &buffer, sizeof buffer, FileNameInformation) != STATUS_SUCCESS) return 0;
  length = buffer.information.FileNameLength / sizeof(WCHAR);
  if (length >= capacity) return 0;
  // The name runs on past the one character the record declares, within the union.
  const WCHAR *given = buffer.information.FileName;
  for (DWORD i = 0; i < length; i++) name[i] = given[i];
  name[length] = 0;
  return 1;
}

DWORD IsOwnName(HANDLE file, const WCHAR *folderName, const WCHAR *path, DWORD length, DWORD *own) {
  WCHAR name[OPEN_NAME_LENGTH];
  WCHAR expected[OPEN_NAME_LENGTH] = {0};
  if (!NameOfOpen(file, name, OPEN_NAME_LENGTH)) return ERROR_INVALID_DATA;
  CopyToPath(expected, COUNT_OF(expected), folderName);
  // A name that does not fit is not known to be its own.
  *own = AppendToPath(expected, COUNT_OF(expected), path + length) == STRSAFE_OK && lstrcmpiW(name, expected) == 0;
  return 0;
}

DWORD FolderName(const WCHAR *folder, WCHAR *name) {
  DWORD code = 0;
  HANDLE opened = CreateFileW(folder, 0, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (opened == INVALID_HANDLE_VALUE) return GetLastError();
  if (!NameOfOpen(opened, name, OPEN_NAME_LENGTH)) code = ERROR_INVALID_DATA;
  /* result not examined: the folder was only asked its name */
  CloseHandle(opened);
  return code;
}

// What a record that cannot be read is: unknown, for the error that stopped it.
static DWORD Unknown(struct Record *record, DWORD code) {
  FreeRecord(record);
  record->Code = code != 0 ? code : ERROR_INVALID_DATA;
  return RECORD_UNKNOWN;
}

DWORD ReadRecord(struct Record *record, const WCHAR *folder) {
  WCHAR path[RECORD_FILE_PATH];
  WCHAR folderName[OPEN_NAME_LENGTH];
  char line[LINE_BYTES];
  char header[LINE_BYTES];
  WIN32_FILE_ATTRIBUTE_DATA data;
  FileFacts facts;
  HANDLE file;
  DWORD size = 0;
  DWORD end;
  DWORD lines = 0;
  DWORD sum = 0;
  DWORD start = 0;
  DWORD headerLength;
  DWORD own = 0;
  DWORD code;

  record->Data = NULL;
  record->RootLength = (DWORD)lstrlenW(folder);
  RecordPath(path, folder);
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? RECORD_NONE : Unknown(record, code);
  }
  // A record of more than 64 MB would list a million files: it is none of ours.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeHigh != 0 || data.nFileSizeLow > (64u << 20))
    return RECORD_FOREIGN;
  code = FolderName(folder, folderName);
  if (code != 0) return Unknown(record, code);
  file = CreateFileW(path, GENERIC_READ, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (file == INVALID_HANDLE_VALUE) return Unknown(record, GetLastError());
  record->Data = (char *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, data.nFileSizeLow + 1);
  if (record->Data == NULL) code = ERROR_NOT_ENOUGH_MEMORY;
  if (code == 0 && !ReadFile(file, record->Data, data.nFileSizeLow, &size, NULL)) code = GetLastError();
  if (code == 0 && size != data.nFileSizeLow) code = ERROR_INVALID_DATA;
  if (code == 0 && !GetFileInformationByHandle(file, &facts)) code = GetLastError();
  if (code == 0) code = IsOwnName(file, folderName, path, record->RootLength, &own);
  // Of its own: reached by its own name, and of the first form, or of the
  // second with its own identity in its header.
  headerLength = code == 0 && own ? EncodeHeader(header, &facts) : 0;
  if (code == 0 && own && headerLength == 0) code = ERROR_INVALID_DATA;
  /* result not examined: the record was only read */
  CloseHandle(file);
  if (code != 0) return Unknown(record, code);
  record->Version = 2;
  if (headerLength == 0) {
    // None of ours.
  } else if (size >= FIRST_HEADER_LENGTH && IsSameBytes(record->Data, FirstHeader, FIRST_HEADER_LENGTH)) {
    start = FIRST_HEADER_LENGTH;
    record->Version = 1;
  } else if (size >= headerLength && IsSameBytes(record->Data, header, headerLength)) {
    start = headerLength;
  } else if (IsSameBytes(record->Data, header, size)) {
    // Its header cut short, even before its first byte.
    FreeRecord(record);
    return RECORD_CUT_SHORT;
  }
  // Whole: last the end line that counts and sums every line before it.
  end = size;
  while (end > 0 && (end == size || record->Data[end - 1] != '\n')) end--;
  for (DWORD i = 0; i < end; i++) {
    sum = sum * 31 + (BYTE)record->Data[i];
    lines += record->Data[i] == '\n';
  }
  if (start == 0 || end < start || size - end != EncodeLine(line, L'e', lines, sum, NULL, L"") ||
      !IsSameBytes(record->Data + end, line, size - end)) {
    FreeRecord(record);
    return start != 0 && record->Version == 2 ? RECORD_CUT_SHORT : RECORD_FOREIGN;
  }
  record->Start = record->Cursor = start;
  record->End = end;
  return RECORD_WHOLE;
}

void FreeRecord(struct Record *record) {
  if (record->Data != NULL) HeapFree(GetProcessHeap(), 0, record->Data);
  record->Data = NULL;
}

DWORD IsListedAtTop(const struct Record *record, const char *name) {
  for (DWORD at = record->Start; at < record->End;) {
    const char *line = record->Data + at;
    // Past the kind and the size, and the time and identity where they are kept.
    DWORD blanks = record->Version == 2 ? 4 : 2;
    DWORD i = 0;
    while (blanks > 0 && line[i] != '\n') blanks -= line[i++] == ' ';
    DWORD j = 0;
    while (name[j] != 0 && (line[i + j] | 0x20) == (name[j] | 0x20)) j++;
    if (line[0] == 'f' && blanks == 0 && name[j] == 0 && line[i + j] == '\r') return 1;
    while (at < record->End && record->Data[at++] != '\n') continue;
  }
  return 0;
}

// From where the last entry was found on, round to it again.
DWORD IsInRecord(struct Record *record, const WCHAR *path, const WIN32_FIND_DATAW *entry, const FileFacts *facts) {
  char line[LINE_BYTES];
  DWORD file = !(entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  DWORD length;
  DWORD first = record->Cursor < record->End ? record->Cursor : record->Start;
  DWORD at = first;

  record->Code = 0;
  if (file && record->Version == 2 && facts == NULL) return 0;
  length = EncodeEntry(line, path + record->RootLength + 1, entry, record->Version == 2 ? facts : NULL);
  // Every path a walk meets fits a line: one that could not be made is unknown.
  if (length == 0) record->Code = ERROR_INVALID_DATA;
  if (length == 0 || first == record->End) return 0;
  do {
    if (record->End - at >= length && IsSameBytes(record->Data + at, line, length)) {
      record->Cursor = at + length;
      return 1;
    }
    while (at < record->End && record->Data[at++] != '\n') continue;
    if (at >= record->End) at = record->Start;
  } while (at != first);
  return 0;
}
