// The guard's refusals, each text written here once. A test asserts a
// refusal whole with Refusal(), or by its kind alone with IsRefusal(), so a
// changed text is changed in one place.
#pragma once

#include <string>

namespace test {

enum class Refused {
  kNoFolder,          // the folder field left empty
  kRawForm,           // "\\?\..." or "\\.\..."
  kTooLong,           // the folder, or the copy staged beside it, reaches 260 characters
  kNotFull,           // no drive letter or share
  kBadCharacter,      // * ? < > : " | or a control character
  kDotOrBlank,        // a name ending in a dot or a blank, "." or ".."
  kDevice,            // CON, NUL, COM1, LPT1 and the like
  kDriveRoot,         // "C:\" or "\\server\share"
  kOverlapsStart,     // other: the folder the installer was started from
  kSystemFolder,      // other: the folder of Windows' or the shell's
  kLogPlace,          // path: the log as given; other: the folder of ours it lies in
  kFile,              // a file where the folder should be
  kForeign,           // other: the first entry that is not Kestrova's
  kNoLongerKestrova,  // the same, of the registered folder
  kLink,              // a junction or symbolic link where a folder or entry should be
  kOddName,           // an entry whose name ends in a dot or a blank
  kUnreadable,        // other: the Win32 error code, in decimal
};

// The whole message, with the path (as the program shows it) and the other
// path or number the kind names.
std::wstring Refusal(Refused kind, const std::wstring &path, const std::wstring &other = L"");

// Whether the text is a refusal of that kind, whatever paths it names.
bool IsRefusal(const std::wstring &text, Refused kind);

}  // namespace test
