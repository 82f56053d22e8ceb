#include "common/log.h"

#include "common/text.h"
#include "platform/shell.h"

// The process's one log: null while none is open.
static HANDLE g_Log = NULL;
static const WCHAR *g_LogName = NULL;

const WCHAR *LogFileName() { return g_LogName; }

void OpenLog(const WCHAR *file) {
  if (g_Log != NULL || file == NULL || file[0] == 0) return;
  g_LogName = file;
  // Appending, with others free to read it meanwhile: a deployment tool may
  // show the log while the installation runs.
  g_Log = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, NULL);
  if (g_Log == INVALID_HANDLE_VALUE) g_Log = NULL;
}

void CloseLog() {
  g_LogName = NULL;
  if (g_Log == NULL) return;
  /* result not examined: the log is done either way */
  CloseHandle(g_Log);
  g_Log = NULL;
}

// A number of exactly `width` digits.
static DWORD AppendNumber(char *out, DWORD used, DWORD number, DWORD width) {
  for (DWORD i = width; i > 0; i--, number /= 10) out[used + i - 1] = (char)('0' + number % 10);
  return used + width;
}

static DWORD AppendAsciiText(char *out, DWORD used, DWORD capacity, const char *text) {
  while (*text != 0 && used + 1 < capacity) out[used++] = *text++;
  return used;
}

#define LINE_LENGTH 6144

// A line: the local time, the label, and the note and the text, those
// given. Line breaks inside the text become blanks, so every line of the log
// is one event.
static void LogLine(const char *label, const char *note, const WCHAR *text) {
  char line[LINE_LENGTH];
  SYSTEMTIME now;
  DWORD used = 0;
  DWORD written;

  if (g_Log == NULL) return;
  GetLocalTime(&now);
  // "2026-12-12 21:55:03 ": each field with its width and the mark after it.
  const WORD fields[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  for (int i = 0; i < 6; i++) {
    used = AppendNumber(line, used, fields[i], i == 0 ? 4 : 2);
    line[used++] = "-- :: "[i];
  }
  used = AppendAsciiText(line, used, LINE_LENGTH, label);
  if (note != NULL) {
    used = AppendAsciiText(line, used, LINE_LENGTH, ": ");
    used = AppendAsciiText(line, used, LINE_LENGTH, note);
  }
  if (text != NULL) {
    used = AppendAsciiText(line, used, LINE_LENGTH, ": ");
    DWORD start = used;
    // The longest message fits; a text that did not would be left out.
    int converted = WideCharToMultiByte(CP_UTF8, 0, text, -1, line + used, (int)(LINE_LENGTH - 3 - used), NULL, NULL);
    DWORD end = start + (converted > 0 ? (DWORD)converted - 1 : 0);
    // A line break, CR LF or either alone, becomes one blank.
    for (DWORD i = start; i < end; i++) {
      if (line[i] == '\r' && line[i + 1] == '\n') continue;
      line[used++] = line[i] == '\n' || line[i] == '\r' ? ' ' : line[i];
    }
  }
  line[used++] = '\r';
  line[used++] = '\n';
  /* result not examined: a log that cannot be written changes nothing */
  WriteFile(g_Log, line, used, &written, NULL);
}

void LogText(const char *label, const WCHAR *text) { LogLine(label, NULL, text); }

void LogNote(const char *label, const char *note) { LogLine(label, note, NULL); }

void LogStep(const char *step, DWORD succeeded, DWORD code) {
  WCHAR text[48] = {0};
  if (succeeded) {
    LogNote(step, "ok");
    return;
  }
  AppendAscii(text, COUNT_OF(text), "failed, Win32 error code ");
  AppendDecimal(text, COUNT_OF(text), code);
  LogText(step, text);
}

void LogTooLong(const char *step, const WCHAR *folder) {
  LogLine(step, "not done, as the folder makes the path too long", folder);
}
