// The install record, written while the new installation is copied and read
// back by the next install before it deletes anything (see record.h).
#include "install/record.h"

#include "common/text.h"

// (A literal, kept once by the compiler: an array would be padded out.)
#define RecordHeader "Kestrova install record 1\r\n"
#define HEADER_LENGTH (sizeof RecordHeader - 1)

// The longest line: a path of RECORD_PATH_LENGTH characters, three bytes
// each in UTF-8, and the kind and size before it.
#define LINE_BYTES (3 * RECORD_PATH_LENGTH + 64)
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

// A line in UTF-8 at `out` (LINE_BYTES): its length, 0 when it does not fit.
static DWORD EncodeLine(char *out, WCHAR kind, DWORD high, DWORD low, const WCHAR *relative) {
  WCHAR text[RECORD_PATH_LENGTH + 32];
  text[0] = kind;
  text[1] = L' ';
  text[2] = 0;
  if (high != 0) {
    AppendDecimal(text, RECORD_PATH_LENGTH + 32, high);
    AppendAscii(text, RECORD_PATH_LENGTH + 32, ":");
  }
  AppendDecimal(text, RECORD_PATH_LENGTH + 32, low);
  AppendAscii(text, RECORD_PATH_LENGTH + 32, " ");
  AppendToPath(text, RECORD_PATH_LENGTH + 32, relative);
  // A path cut short leaves no room for the line's end either.
  if (AppendAscii(text, RECORD_PATH_LENGTH + 32, "\r\n") != STRSAFE_OK) return 0;
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, LINE_BYTES, NULL, NULL);
  return length > 0 ? (DWORD)length - 1 : 0;
}

static DWORD EncodeEntry(char *out, const WCHAR *relative, const WIN32_FIND_DATAW *entry) {
  WCHAR kind = (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L'd' : L'f';
  return EncodeLine(out, kind, entry->nFileSizeHigh, entry->nFileSizeLow, relative);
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
  DWORD code;
  RecordPath(path, folder);
  // Only the name goes: were it a second name of another file, that file
  // keeps its bytes.
  /* result not examined: mostly there is nothing to delete */
  DeleteFileW(path);
  writer->File = CreateFileW(path, GENERIC_WRITE, SHARE_ALL, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (writer->File == INVALID_HANDLE_VALUE) return GetLastError();
  writer->RootLength = (DWORD)lstrlenW(folder);
  writer->Lines = writer->Sum = 0;
  code = WriteLine(writer, RecordHeader, HEADER_LENGTH);
  /* result not examined: the record is not written either way */
  if (code != 0) CloseHandle(writer->File);
  return code;
}

DWORD RecordEntry(struct RecordWriter *writer, const WCHAR *path, const WIN32_FIND_DATAW *entry) {
  char line[LINE_BYTES];
  return WriteLine(writer, line, EncodeEntry(line, path + writer->RootLength + 1, entry));
}

DWORD FinishRecord(struct RecordWriter *writer, const WCHAR *folder, DWORD code, struct Record *written) {
  char line[LINE_BYTES];
  written->Data = NULL;
  if (code == 0) code = WriteLine(writer, line, EncodeLine(line, L'e', writer->Lines, writer->Sum, L""));
  /* result not examined: reading it back tells whether all of it is there */
  CloseHandle(writer->File);
  // A record that reports success is not taken at its word either.
  if (code == 0 && !ReadRecord(written, folder)) code = ERROR_WRITE_FAULT;
  return code;
}

DWORD ReadRecord(struct Record *record, const WCHAR *folder) {
  WCHAR path[RECORD_FILE_PATH];
  char line[LINE_BYTES];
  WIN32_FILE_ATTRIBUTE_DATA data;
  HANDLE file;
  DWORD size = 0;
  DWORD end;
  DWORD lines = 0;
  DWORD sum = 0;

  record->Data = NULL;
  record->RootLength = (DWORD)lstrlenW(folder);
  RecordPath(path, folder);
  // A record of more than 64 MB would list a million files: it is none of ours.
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || data.nFileSizeHigh != 0 ||
      data.nFileSizeLow > (64u << 20) || data.nFileSizeLow < HEADER_LENGTH)
    return 0;
  file = CreateFileW(path, GENERIC_READ, SHARE_ALL, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  record->Data = (char *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, data.nFileSizeLow);
  if (record->Data != NULL && !ReadFile(file, record->Data, data.nFileSizeLow, &size, NULL)) size = 0;
  /* result not examined: the record was only read */
  CloseHandle(file);
  // Whole: the header first, and last the end line that counts and sums
  // every line before it.
  end = size;
  while (end > 0 && (end == size || record->Data[end - 1] != '\n')) end--;
  for (DWORD i = 0; i < end; i++) {
    sum = sum * 31 + (BYTE)record->Data[i];
    lines += record->Data[i] == '\n';
  }
  if (size != data.nFileSizeLow || end < HEADER_LENGTH || !IsSameBytes(record->Data, RecordHeader, HEADER_LENGTH) ||
      size - end != EncodeLine(line, L'e', lines, sum, L"") || !IsSameBytes(record->Data + end, line, size - end)) {
    FreeRecord(record);
    return 0;
  }
  record->Start = record->Cursor = HEADER_LENGTH;
  record->End = end;
  return 1;
}

void FreeRecord(struct Record *record) {
  if (record->Data != NULL) HeapFree(GetProcessHeap(), 0, record->Data);
  record->Data = NULL;
}

// From where the last entry was found on, round to it again.
DWORD IsInRecord(struct Record *record, const WCHAR *path, const WIN32_FIND_DATAW *entry) {
  char line[LINE_BYTES];
  DWORD length = EncodeEntry(line, path + record->RootLength + 1, entry);
  DWORD first = record->Cursor < record->End ? record->Cursor : record->Start;
  DWORD at = first;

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
