#include "common/message.h"

#include "common/log.h"
#include "common/text.h"
#include "common/turn.h"
#include "platform/kernel.h"
#include "platform/window.h"

DWORD g_NoMessageBoxes;

// How a message is shown: its caption, its buttons and icon, and whether it
// ends an attempt to install.
enum MessageBox {
  TOLD,         // "Kestrova Setup", OK
  ASKED,        // "Kestrova Setup", Yes and No
  REFUSED,      // "Kestrova Setup", OK and the error icon; ends the attempt
  STOPPED,      // "Kestrova Setup", OK; ends the attempt
  WIN32_ERROR,  // "Error", OK and the error icon; ends the attempt
};

// The table is one text: each message the digit of its box, its text in
// ASCII (widened when shown) and the zero that ends it, found by counting
// the zeros before it. A table of pointers would cost each message 8 bytes
// and a relocation.
#define MESSAGE(box, text) BOX_##box text "\0"
#define BOX_TOLD "0"
#define BOX_ASKED "1"
#define BOX_REFUSED "2"
#define BOX_STOPPED "3"
#define BOX_WIN32_ERROR "4"

// clang-format off
static const char Messages[] =
  MESSAGE(REFUSED, "Failed to allocate memory.")
  MESSAGE(REFUSED, "Failed to specify a valid path for unattended mode. Please provide a valid path and try again.")
  MESSAGE(REFUSED, "Failed to create the setup window.")
  MESSAGE(ASKED, "Would you like to cancel Kestrova Setup?")
  MESSAGE(TOLD, "Kestrova setup has successfully completed.")
  MESSAGE(TOLD, "Kestrova setup has successfully completed.\nDid not complete: %1.")
  MESSAGE(TOLD, "Kestrova setup has successfully completed.\nEntries kept that are not part of Kestrova: %2 in the installation folder.")
  MESSAGE(TOLD, "Kestrova setup has successfully completed.\nDid not complete: %1.\nEntries kept that are not part of Kestrova: %2 in the installation folder.")
  MESSAGE(TOLD, "Kestrova setup has successfully completed.\nEntries kept that are not part of Kestrova: %2 in the installation folder, %3 in \"%4\".")
  MESSAGE(TOLD, "Kestrova setup has successfully completed.\nDid not complete: %1.\nEntries kept that are not part of Kestrova: %2 in the installation folder, %3 in \"%4\".")
  MESSAGE(TOLD, "Kestrova Setup is already installing Kestrova. Please wait until it has finished and try again.")

  MESSAGE(REFUSED, "No installation folder was given. Please enter a full path, for example C:\\Program Files\\Kestrova, and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" is written in a form Kestrova Setup does not accept. Please enter a plain path, for example C:\\Program Files\\Kestrova, and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" is too long: Windows paths stay below 260 characters. Please choose a shorter one and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" is not a full path. Please enter one that starts with a drive letter, for example C:\\Program Files\\Kestrova, and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" contains a character Windows does not allow in names (* ? < > : \" or |). Please choose another name and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" has a name that ends in a dot or a blank, or is \".\" or \"..\", which Windows would change. Please choose another name and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" uses a name Windows keeps for a device (such as CON, NUL, COM1 or LPT1). Please choose another name and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" is the root of a drive or share. Please choose a folder of Kestrova's own, for example C:\\Program Files\\Kestrova, and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" overlaps \"%2\", the folder Kestrova Setup was started from, which holds the files to install. Please choose another folder and try again.")
  MESSAGE(REFUSED, "The installation folder \"%1\" overlaps \"%2\", which Windows and other programs use. Please choose another folder and try again.")
  MESSAGE(REFUSED, "The log file \"%1\" is in \"%2\", which Kestrova Setup uses. Please choose another log file and try again.")

  MESSAGE(REFUSED, "Kestrova Setup could not examine \"%1\" (Win32 error code %2) and deletes nothing it has not examined. Please check that it can be read, or choose another folder, and try again.")
  MESSAGE(REFUSED, "Kestrova Setup will not clear the folder: \"%1\" is a link to another place (a junction or a symbolic link). Please remove the link or choose another folder, and try again.")
  MESSAGE(REFUSED, "Kestrova Setup will not clear the folder: \"%1\" has a name that ends in a dot or a blank, which Windows would read as another name. Please rename or remove it, or choose another folder, and try again.")
  MESSAGE(REFUSED, "\"%1\" is a file, not a folder. Kestrova Setup will not delete it. Please choose a folder for Kestrova and try again.")
  MESSAGE(REFUSED, "The folder \"%1\" holds files that are not part of Kestrova, such as \"%2\". Kestrova Setup empties the folder before copying and will not delete them. Please choose a new or empty folder, or an earlier Kestrova installation, and try again.")
  MESSAGE(REFUSED, "The folder registered for Kestrova no longer looks like a Kestrova installation. The folder \"%1\" holds files that are not part of Kestrova, such as \"%2\". Kestrova Setup empties the folder before copying and will not delete them. Please choose a new or empty folder, or an earlier Kestrova installation, and try again.")
  MESSAGE(STOPPED, "Clearing of target directory failed. Kestrova is likely running or a file permission issue is occurring.\nCheck Task Manager's Processes tab for instances of chrome.exe, close them and try again.")

  MESSAGE(REFUSED, "Kestrova Setup has no right to write to \"%1\". Please start Kestrova Setup as administrator, or install for the current user into a folder of your own, for example %2, and try again.")
  MESSAGE(REFUSED, "Installing Kestrova for all users needs administrator rights. Please start Kestrova Setup as administrator, or install for the current user into a folder of your own, for example %1, and try again.")

  MESSAGE(WIN32_ERROR, "Error. Win32 error code is %1\nKestrova Setup found no folder Kestrova to install in \"%2\". Please start Kestrova Setup in the folder where Kestrova was unpacked.")
  MESSAGE(WIN32_ERROR, "Error. Win32 error code is %1\nPlease start Kestrova Setup in the folder where Kestrova was unpacked.")
  MESSAGE(WIN32_ERROR, "Error. Win32 error code is %1\nThere is not enough free space for \"%2\": Kestrova needs %3 MB. Please free some space or choose another drive, and try again.")
  MESSAGE(WIN32_ERROR, "Error. Win32 error code is %1\nKestrova Setup could not copy \"%2\".")
;
// clang-format on

// An insert is shown up to twice the length of a path: a file deep in a
// folder of the longest name still shows whole. The longest of the
// program's own texts is some 330 characters.
#define INSERT_SHOWN (2 * MAX_PATH)
#define INSERT_LENGTH (INSERT_SHOWN + 4)
#define FORMAT_LENGTH 512
#define MESSAGE_LENGTH (FORMAT_LENGTH + MESSAGE_INSERTS * INSERT_LENGTH)

// An insert as shown: at most INSERT_SHOWN characters of it, and "..." for the rest.
static void ShownInsert(WCHAR *shown, const WCHAR *insert) {
  CopyToPath(shown, INSERT_SHOWN + 1, insert != NULL ? insert : L"");
  /* result not examined: the mark fits behind the cut */
  if (insert != NULL && lstrlenW(insert) > INSERT_SHOWN) AppendAscii(shown, INSERT_LENGTH, "...");
}

int ShowMessageInserts(HWND owner, enum MessageId id, const WCHAR *const given[MESSAGE_INSERTS]) {
  const char *message = Messages;
  WCHAR format[FORMAT_LENGTH] = {0};
  WCHAR text[MESSAGE_LENGTH] = {0};
  WCHAR inserts[MESSAGE_INSERTS][INSERT_LENGTH];
  const WCHAR *arguments[MESSAGE_INSERTS];
  for (int skipped = IDS_NONE + 1; skipped < id; skipped++) {
    while (*message++ != 0) {
    }
  }
  int box = *message++ - '0';
  UINT type = box == ASKED ? MB_YESNO : box == TOLD || box == STOPPED ? MB_OK : MB_OK | MB_ICONERROR;

  for (DWORD i = 0; i < MESSAGE_INSERTS; i++) {
    ShownInsert(inserts[i], given[i]);
    arguments[i] = inserts[i];
  }
  /* result not examined: the texts fit */
  AppendAscii(format, COUNT_OF(format), message);
  // A text that cannot be formatted is shown as it stands, inserts unfilled.
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format, 0, 0, text, COUNT_OF(text),
                      (va_list *)arguments))
    CopyToPath(text, COUNT_OF(text), format);
  if (box >= REFUSED) EndTurn();
  LogText(g_NoMessageBoxes ? "message (not shown)" : "message", text);
  // A run asked for no boxes answers each as its default button would.
  if (g_NoMessageBoxes) return type == MB_YESNO ? IDYES : IDOK;
  return MessageBoxW(owner, text, box == WIN32_ERROR ? L"Error" : SETUP_CAPTION, type);
}

int ShowMessageText(HWND owner, enum MessageId id, const WCHAR *first, const WCHAR *second, const WCHAR *third) {
  const WCHAR *given[MESSAGE_INSERTS] = {first, second, third, NULL};
  return ShowMessageInserts(owner, id, given);
}
