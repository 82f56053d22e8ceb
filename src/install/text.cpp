/*
 * Bounded wide-string helpers: copying and appending within a capacity counted in characters,
 * turning a Win32 error code into heap-allocated text, and a plain substring test.
 */
#include "install/text.h"

#include "platform/shell.h"

// Cuts the text to capacity - 1 characters and always terminates; a capacity of 0 writes nothing.
void CopyToPath(WCHAR *buffer, DWORD capacity, const WCHAR *text) {
  DWORD i = 0;
  if (capacity == 0) return;
  while (i + 1 < capacity && text[i] != 0) {
    buffer[i] = text[i];
    i++;
  }
  buffer[i] = 0;
}

HRESULT AppendToPath(WCHAR *buffer, DWORD capacity, const WCHAR *text) {
  DWORD end = 0;
  while (end < capacity && buffer[end] != 0) end++;
  // No terminator within capacity means the buffer is not a string, so nothing is appended.
  if (end == capacity) return STRSAFE_E_INVALID_PARAMETER;
  while (end + 1 < capacity && *text != 0) buffer[end++] = *text++;
  buffer[end] = 0;
  // A cut-off append is still terminated but reports an insufficient buffer.
  return *text == 0 ? STRSAFE_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

// The caller owns the result and frees it from the process heap; null when allocation fails.
WCHAR *FormatWin32Error(DWORD code) {
  static const WCHAR prefix[] = L"Error. Win32 error code is ";
  WCHAR digits[11];
  int count = 0;
  WCHAR *text = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof prefix + sizeof digits);
  if (text == NULL) return NULL;
  // Digits come out lowest first and are written back reversed; do-while makes code 0 give "0".
  do {
    digits[count++] = (WCHAR)(L'0' + code % 10);
    code /= 10;
  } while (code != 0);
  CopyToPath(text, sizeof prefix / sizeof prefix[0] + 10, prefix);
  WCHAR *end = text + lstrlenW(text);
  while (count > 0) *end++ = digits[--count];
  *end = 0;
  return text;
}

int ContainsText(const WCHAR *text, const WCHAR *part) {
  for (; *text != 0; text++) {
    const WCHAR *a = text;
    const WCHAR *b = part;
    while (*b != 0 && *a == *b) {
      a++;
      b++;
    }
    if (*b == 0) return 1;
  }
  // An empty part is found in any text, including an empty one.
  return *part == 0;
}
