/*
 * Composes wide texts in fixed buffers: copying, appending text, ASCII, and decimal or hexadecimal
 * numbers, and finding ASCII names. Each append first finds the terminator with EndOfText, then
 * writes at most up to capacity - 1 and terminates, so a cut result stays terminated.
 */
#include "common/text.h"

#include "platform/shell.h"

void CopyToPath(WCHAR *buffer, DWORD capacity, const WCHAR *text) {
  DWORD i = 0;
  // A zero capacity has no room even for the terminator, so nothing is written.
  if (capacity == 0) return;
  while (i + 1 < capacity && text[i] != 0) {
    buffer[i] = text[i];
    i++;
  }
  buffer[i] = 0;
}

// Where the text in a buffer ends; the capacity when no terminator is within it.
static DWORD EndOfText(const WCHAR *buffer, DWORD capacity) {
  DWORD end = 0;
  while (end < capacity && buffer[end] != 0) end++;
  return end;
}

HRESULT AppendToPath(WCHAR *buffer, DWORD capacity, const WCHAR *text) {
  DWORD end = EndOfText(buffer, capacity);
  if (end == capacity) return STRSAFE_E_INVALID_PARAMETER;
  while (end + 1 < capacity && *text != 0) buffer[end++] = *text++;
  buffer[end] = 0;
  return *text == 0 ? STRSAFE_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

DWORD AppendWhole(WCHAR *buffer, DWORD capacity, const WCHAR *text) {
  // Measured first: a text that does not fit writes nothing at all.
  if (EndOfText(buffer, capacity) + (DWORD)lstrlenW(text) >= capacity) return 0;
  return AppendToPath(buffer, capacity, text) == STRSAFE_OK;
}

HRESULT AppendAscii(WCHAR *buffer, DWORD capacity, const char *text) {
  DWORD end = EndOfText(buffer, capacity);
  if (end == capacity) return STRSAFE_E_INVALID_PARAMETER;
  while (end + 1 < capacity && *text != 0) buffer[end++] = (WCHAR)(unsigned char)*text++;
  buffer[end] = 0;
  return *text == 0 ? STRSAFE_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT AppendDecimal(WCHAR *buffer, DWORD capacity, DWORD number) {
  WCHAR digits[11] = {0};
  // Ten places hold the largest DWORD, 4294967295; digits[10] stays the terminator.
  int count = 10;
  do {
    digits[--count] = (WCHAR)(L'0' + number % 10);
    number /= 10;
  } while (number != 0);
  return AppendToPath(buffer, capacity, digits + count);
}

HRESULT AppendHex(WCHAR *buffer, DWORD capacity, DWORD number) {
  WCHAR digits[11] = {L'0', L'x'};
  // Fills places 9 down to 2 from the lowest nibble, so 0x1F gives "0x0000001F".
  for (int i = 9; i > 1; i--, number >>= 4) digits[i] = (WCHAR) "0123456789ABCDEF"[number & 15];
  return AppendToPath(buffer, capacity, digits);
}

const WCHAR *FindText(const WCHAR *text, const char *part) {
  for (;; text++) {
    const WCHAR *a = text;
    const char *b = part;
    while (*b != 0 && *a == (WCHAR)(unsigned char)*b) {
      a++;
      b++;
    }
    if (*b == 0) return a;
    // The terminator has just been tried as a start, so the whole text has been searched.
    if (*text == 0) return NULL;
  }
}

int ContainsText(const WCHAR *text, const char *part) { return FindText(text, part) != NULL; }
