/*
 * Keeps each refusal message as three fixed pieces around two slots, a path and an other value, in
 * an array indexed by the Refused enumerator. Refusal joins the pieces with the slots filled.
 * IsRefusal matches a text to a kind by its fixed start and end, with the middle piece found after
 * the start, so a test need not know the paths.
 */
#include "support/refusals.h"

namespace test {
namespace {

// The text before the path, between the path and the other one, and after.
struct RefusalText {
  const wchar_t *before;
  const wchar_t *middle;
  const wchar_t *after;
};

// FOLDER and EXAMPLE join neighbouring literals into one string at compile time.
#define FOLDER L"The installation folder \""
#define EXAMPLE L", for example C:\\Program Files\\Kestrova, and try again."
// Expands to two initializers, the middle and the after piece, so each entry that uses it writes
// only its own before piece.
#define FOREIGN                                                \
  L"\" holds files that are not part of Kestrova, such as \"", \
      L"\". Kestrova Setup empties the folder before "         \
      L"copying and will not delete them. Please choose a "    \
      L"new or empty folder, or an earlier Kestrova "          \
      L"installation, and try again."

// In the order of Refused.
const RefusalText kTexts[] = {
    {L"No installation folder was given. Please enter a full path" EXAMPLE, L"", L""},
    {FOLDER, L"\" is written in a form Kestrova Setup does not accept. Please enter a plain path" EXAMPLE, L""},
    {FOLDER, L"\" is too long: Windows paths stay below 260 characters. Please choose a shorter one and try again.",
     L""},
    {FOLDER, L"\" is not a full path. Please enter one that starts with a drive letter" EXAMPLE, L""},
    {FOLDER,
     L"\" contains a character Windows does not allow in names (* ? < > : \" or |). Please choose another name and "
     L"try again.",
     L""},
    {FOLDER,
     L"\" has a name that ends in a dot or a blank, or is \".\" or \"..\", which Windows would change. Please choose "
     L"another name and try again.",
     L""},
    {FOLDER,
     L"\" uses a name Windows keeps for a device (such as CON, NUL, COM1 or LPT1). Please choose another name and "
     L"try again.",
     L""},
    {FOLDER, L"\" is the root of a drive or share. Please choose a folder of Kestrova's own" EXAMPLE, L""},
    {FOLDER, L"\" overlaps \"",
     L"\", the folder Kestrova Setup was started from, which holds the files to install. Please choose another folder "
     L"and try again."},
    {FOLDER, L"\" overlaps \"",
     L"\", which Windows and other programs use. Please choose another folder and try again."},
    {L"The log file \"", L"\" is in \"",
     L"\", which Kestrova Setup uses. Please choose another log file and try again."},
    {L"\"",
     L"\" is a file, not a folder. Kestrova Setup will not delete it. Please choose a folder for Kestrova and try "
     L"again.",
     L""},
    {L"The folder \"", FOREIGN},
    {L"The folder registered for Kestrova no longer looks like a Kestrova installation. The folder \"", FOREIGN},
    {L"Kestrova Setup will not clear the folder: \"",
     L"\" is a link to another place (a junction or a symbolic link). Please remove the link or choose another "
     L"folder, and try again.",
     L""},
    {L"Kestrova Setup will not clear the folder: \"",
     L"\" has a name that ends in a dot or a blank, which Windows would read as another name. Please rename or remove "
     L"it, or choose another folder, and try again.",
     L""},
    {L"Kestrova Setup could not examine \"", L"\" (Win32 error code ",
     L") and deletes nothing it has not examined. Please check that it can be read, or choose another folder, and try "
     L"again."},
};

}  // namespace

// kTexts must hold one entry per Refused enumerator in the same order, because the enumerator's
// value is the index. Example: kLogPlace with path p and other o gives "The log file \"" + p + "\"
// is in \"" + o + "\", which Kestrova Setup uses. ..." and kinds with one slot take other as
// empty.
std::wstring Refusal(Refused kind, const std::wstring &path, const std::wstring &other) {
  const RefusalText &text = kTexts[static_cast<int>(kind)];
  return text.before + path + text.middle + other + text.after;
}

bool IsRefusal(const std::wstring &text, Refused kind) {
  const RefusalText &t = kTexts[static_cast<int>(kind)];
  const std::wstring before = t.before, middle = t.middle, after = t.after;
  // Checked first, so the subtraction on the next lines cannot wrap and every compare stays inside
  // the text.
  if (text.size() < before.size() + middle.size() + after.size()) return false;
  if (text.compare(0, before.size(), before) != 0) return false;
  if (text.compare(text.size() - after.size(), after.size(), after) != 0) return false;
  // The middle is searched only after the fixed start; where it falls against the fixed end is not
  // checked, and an empty middle is always found.
  return text.find(middle, before.size()) != std::wstring::npos;
}

}  // namespace test
