// Bounded texts: every path and command is composed in a fixed buffer,
// always terminated. A composition that does not fit is cut; whoever composes
// a path tells by the result, and makes nothing of a path cut short, which
// can name another file.
#pragma once

#include "platform/types.h"

// The number of elements of an array: a whole buffer's capacity, taken from
// the buffer itself. Given a pointer it does not compile, as the Windows
// headers' own count does, where a division would give 2 or 4.
template <typename Element, unsigned long Count>
char (&CountOfArray(Element (&)[Count]))[Count];
#define COUNT_OF(array) (sizeof(CountOfArray(array)))

#define STRSAFE_OK ((HRESULT)0)
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)

// Copies at most capacity - 1 characters of text and terminates them.
void CopyToPath(WCHAR *buffer, DWORD capacity, const WCHAR *text);

// Appends as much of text as fits in capacity - 1 characters. Returns
// STRSAFE_OK when all of it went in, STRSAFE_E_INSUFFICIENT_BUFFER when it was
// cut, and STRSAFE_E_INVALID_PARAMETER (changing nothing) when the buffer
// holds no terminator within capacity.
HRESULT AppendToPath(WCHAR *buffer, DWORD capacity, const WCHAR *text);

// Appends all of text, or nothing at all: 1 when it went in, 0 when it did
// not fit and the buffer holds what it held before.
DWORD AppendWhole(WCHAR *buffer, DWORD capacity, const WCHAR *text);

// Appends a text of ASCII characters (the program's own fixed texts are kept
// so, at half the size), as AppendToPath appends text.
HRESULT AppendAscii(WCHAR *buffer, DWORD capacity, const char *text);

// Appends a number in unsigned decimal, as AppendToPath appends text.
HRESULT AppendDecimal(WCHAR *buffer, DWORD capacity, DWORD number);

// Appends a number as Windows writes an HRESULT: "0x" and eight hexadecimal
// digits, as AppendToPath appends text.
HRESULT AppendHex(WCHAR *buffer, DWORD capacity, DWORD number);

// Case-sensitive search for one of the program's own ASCII names inside a
// text: where its first occurrence ends, or null where it does not occur.
const WCHAR *FindText(const WCHAR *text, const char *part);

// Whether the name occurs in the text, letter for letter.
int ContainsText(const WCHAR *text, const char *part);
