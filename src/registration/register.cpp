// Registration: the keys that make Windows know the browser just copied into
// the target folder. The step only writes and fails silently: whatever a
// registry call returns, the installation goes on and reports success, and
// the log names what was not written.
#include "registration/registration.h"

#include "common/log.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/registry.h"
#include "platform/shell.h"

// Windows 8 is build 9200: from there on a browser may register for the
// current user alone; older Windows only read machine-wide clients.
#define FIRST_PER_USER_BUILD 9200

void ChooseRegistryRoots(DWORD perUser, HKEY *registrationRoot, HKEY *scopeRoot) {
  OSVERSIONINFOW version = {0};
  DWORD build = FIRST_PER_USER_BUILD;

  version.dwOSVersionInfoSize = sizeof version;
  // A failed query is taken as today's Windows: a per-user install then stays
  // under HKEY_CURRENT_USER instead of needing administrator rights it may lack.
  if (GetVersionExW(&version)) build = version.dwBuildNumber;

  *scopeRoot = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  *registrationRoot = build < FIRST_PER_USER_BUILD ? HKEY_LOCAL_MACHINE : *scopeRoot;
}

// The texts composed from the folder, each within its capacity (characters,
// the terminator included). The commands stay within 258 characters so that
// the open command, read back by the lookup of an earlier installation, fits
// its 260-character buffer; the file paths of the uninstall entry keep to
// 130. A text that does not fit is not written at all: a path cut short can
// name another file, which Windows would then start.
#define COMMAND_CAPACITY 258
#define FILE_CAPACITY 130
#define COMPOSED_BUFFER (2 * COMMAND_CAPACITY)

// The texts of the values: those composed from the folder, in the order of
// Compositions, then the folder itself, then the fixed ones in the order of
// FixedTexts.
enum ValueText {
  ICON_LOCATION,
  OPEN_COMMAND,
  HIDE_ICONS_COMMAND,
  SHOW_ICONS_COMMAND,
  REINSTALL_COMMAND,
  EXECUTABLE_PATH,
  UNINSTALLER_PATH,
  TARGET_FOLDER,  // the folder as given, not cut
  DOCUMENT_NAME,
  PRODUCT_NAME,
  DESCRIPTION,
  PROGRAM_IDENTIFIER_NAME,
  CLIENT_NAME,
  VERSION,
  CAPABILITIES_PATH,
  TEXT_COUNT,
  NO_TEXT = 0,  // a key row
};

// The registration's own texts are ASCII, kept as such at half the size and
// widened as they are written.
struct Composition {
  const char *First;  // before the folder
  const char *Last;   // after it
  DWORD Capacity;
};

static const Composition Compositions[] = {
    {"", "\\chrome.exe,0", COMMAND_CAPACITY},
    {"\"", "\\chrome.exe\" --single-argument %1", COMMAND_CAPACITY},
    {"\"", "\\chrome.exe\" --hide-icons", COMMAND_CAPACITY},
    {"\"", "\\chrome.exe\" --show-icons", COMMAND_CAPACITY},
    {"\"", "\\chrome.exe\" --make-default-browser", COMMAND_CAPACITY},
    {"", "\\chrome.exe", FILE_CAPACITY},
    // Quoted: Windows starts the uninstaller through this command line, and
    // an unquoted "C:\Signed Place\..." would start C:\Signed.exe.
    {"\"", "\\uninstall.exe\"", FILE_CAPACITY},
};
#define COMPOSED_COUNT (COUNT_OF(Compositions))

// The client key is named "Kestova", everything else "Kestrova". The
// registered application's path spells "Software" where the client key is
// created as "SOFTWARE": key names compare without regard to case.
static const char *const FixedTexts[] = {
    "Kestrova HTML Document",
    "Kestrova",
    "Kestrova is a web browser targetting legacy versions of Windows and has various other important features.",
    "KestrovaHTM",
    "Kestova",
    KESTROVA_DISPLAY_VERSION,
    "Software\\Clients\\StartMenuInternet\\Kestova\\Capabilities",
};
static_assert(COMPOSED_COUNT == TARGET_FOLDER && COUNT_OF(FixedTexts) == TEXT_COUNT - DOCUMENT_NAME,
              "every value text has its place");

// The numbers of the values, in the order of Numbers.
enum ValueNumber { ONE, ESTIMATED_SIZE };
static const DWORD Numbers[] = {1, 250000};  // Windows reads EstimatedSize as kilobytes

// What a row does. A key row creates or opens a key below a root; a value row
// writes under the key of an earlier key row and is passed over when that key
// could not be had.
enum RowCall {
  CREATE_KEY,         // RegCreateKeyW
  CREATE_KEY_OR_END,  // RegCreateKeyW; without this key the rows after it have no point
  OPEN_KEY,           // RegOpenKeyW: the key is joined where it exists, never created
  SET_DEFAULT,        // RegSetValueW: the unnamed value of the key, or of a subkey made on the way
  SET_TEXT,           // RegSetValueExW, REG_SZ
  SET_NUMBER,         // RegSetValueExW, REG_DWORD
};

enum RowRoot { CLASSES_ROOT, REGISTRATION_ROOT, SCOPE_ROOT };

// The key rows, by their number: the position in Rows counted from 1.
enum KeyRow {
  NO_ROW = 0,
  PROGRAM_IDENTIFIER = 1,
  CLASS_COPY = 5,
  CLIENT = 9,
  CAPABILITIES = 13,
  FILE_ASSOCIATIONS = 14,
  START_MENU = 15,
  URL_ASSOCIATIONS = 16,
  INSTALL_INFO = 42,
  UNINSTALL_ENTRY = 47,
  REGISTERED_APPLICATIONS = 56,
};

struct RegistrationRow {
  BYTE Call;
  BYTE Under;        // a key row: its root; a value row: its key row
  BYTE From;         // a key row: the key row whose path its own goes on from
  BYTE Value;        // a value row: its text, or its number for SET_NUMBER
  const char *Name;  // a key row: its path; else the subkey (SET_DEFAULT) or the value's name
};

// Strictly in this order: a failed key costs only the rows under it.
static constexpr RegistrationRow Rows[] = {
    // 1-8: the program identifier, through the merged classes view and below
    // the registration root. A standard user cannot create it in the merged
    // view when it is new (Windows puts new classes machine-wide), but the
    // copy below the registration root must still be written.
    {CREATE_KEY, CLASSES_ROOT, NO_ROW, NO_TEXT, "KestrovaHTM"},
    {SET_DEFAULT, PROGRAM_IDENTIFIER, NO_ROW, DOCUMENT_NAME, NULL},
    {SET_DEFAULT, PROGRAM_IDENTIFIER, NO_ROW, ICON_LOCATION, "DefaultIcon"},
    {SET_DEFAULT, PROGRAM_IDENTIFIER, NO_ROW, OPEN_COMMAND, "shell\\open\\command"},
    {CREATE_KEY, REGISTRATION_ROOT, NO_ROW, NO_TEXT, "Software\\Classes\\KestrovaHTM"},
    {SET_DEFAULT, CLASS_COPY, NO_ROW, DOCUMENT_NAME, NULL},
    {SET_DEFAULT, CLASS_COPY, NO_ROW, ICON_LOCATION, "DefaultIcon"},
    {SET_DEFAULT, CLASS_COPY, NO_ROW, OPEN_COMMAND, "shell\\open\\command"},

    // 9-16: the client and its capabilities. Without the client key nothing
    // below it can be written, nor is there a point in an uninstall entry or
    // a registered application for it.
    {CREATE_KEY_OR_END, REGISTRATION_ROOT, NO_ROW, NO_TEXT, "SOFTWARE\\Clients\\StartMenuInternet\\Kestova"},
    {SET_DEFAULT, CLIENT, NO_ROW, PRODUCT_NAME, NULL},
    {SET_DEFAULT, CLIENT, NO_ROW, OPEN_COMMAND, "shell\\open\\command"},
    {SET_DEFAULT, CLIENT, NO_ROW, ICON_LOCATION, "DefaultIcon"},
    {CREATE_KEY, REGISTRATION_ROOT, CLIENT, NO_TEXT, "\\Capabilities"},
    {CREATE_KEY, REGISTRATION_ROOT, CAPABILITIES, NO_TEXT, "\\FileAssociations"},
    {CREATE_KEY, REGISTRATION_ROOT, CAPABILITIES, NO_TEXT, "\\StartMenu"},
    {CREATE_KEY, REGISTRATION_ROOT, CAPABILITIES, NO_TEXT, "\\URLAssociations"},

    // 17-41
    {SET_TEXT, CAPABILITIES, NO_ROW, DESCRIPTION, "ApplicationDescription"},
    {SET_TEXT, CAPABILITIES, NO_ROW, ICON_LOCATION, "ApplicationIcon"},
    {SET_TEXT, CAPABILITIES, NO_ROW, PRODUCT_NAME, "ApplicationName"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".htm"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".html"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".pdf"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".shtml"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".svg"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".webp"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".xht"},
    {SET_TEXT, FILE_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, ".xhtml"},
    {SET_TEXT, START_MENU, NO_ROW, CLIENT_NAME, "StartMenuInternet"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "http"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "https"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "irc"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "mailto"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "mms"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "news"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "nntp"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "sms"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "smsto"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "snews"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "tel"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "urn"},
    {SET_TEXT, URL_ASSOCIATIONS, NO_ROW, PROGRAM_IDENTIFIER_NAME, "webcal"},

    // 42-46
    {CREATE_KEY, REGISTRATION_ROOT, CLIENT, NO_TEXT, "\\InstallInfo"},
    {SET_TEXT, INSTALL_INFO, NO_ROW, HIDE_ICONS_COMMAND, "HideIconsCommand"},
    {SET_TEXT, INSTALL_INFO, NO_ROW, SHOW_ICONS_COMMAND, "ShowIconsCommand"},
    {SET_TEXT, INSTALL_INFO, NO_ROW, REINSTALL_COMMAND, "ReinstallCommand"},
    {SET_NUMBER, INSTALL_INFO, NO_ROW, ONE, "IconsVisible"},

    // 47-55: the uninstall entry
    {CREATE_KEY, REGISTRATION_ROOT, NO_ROW, NO_TEXT, UNINSTALL_KEY},
    {SET_TEXT, UNINSTALL_ENTRY, NO_ROW, EXECUTABLE_PATH, "DisplayIcon"},
    {SET_TEXT, UNINSTALL_ENTRY, NO_ROW, PRODUCT_NAME, "DisplayName"},
    {SET_TEXT, UNINSTALL_ENTRY, NO_ROW, TARGET_FOLDER, "InstallLocation"},
    {SET_NUMBER, UNINSTALL_ENTRY, NO_ROW, ONE, "NoModify"},
    {SET_NUMBER, UNINSTALL_ENTRY, NO_ROW, ONE, "NoRepair"},
    {SET_NUMBER, UNINSTALL_ENTRY, NO_ROW, ESTIMATED_SIZE, "EstimatedSize"},
    {SET_TEXT, UNINSTALL_ENTRY, NO_ROW, VERSION, "DisplayVersion"},
    {SET_TEXT, UNINSTALL_ENTRY, NO_ROW, UNINSTALLER_PATH, "UninstallString"},

    // 56-57: where this key is missing, Windows of that scope has no
    // registered applications to join.
    {OPEN_KEY, SCOPE_ROOT, NO_ROW, NO_TEXT, "SOFTWARE\\RegisteredApplications"},
    {SET_TEXT, REGISTERED_APPLICATIONS, NO_ROW, CAPABILITIES_PATH, "Kestova"},
};
#define ROW_COUNT (COUNT_OF(Rows))

static_assert(Rows[PROGRAM_IDENTIFIER - 1].Call == CREATE_KEY && Rows[CLASS_COPY - 1].Call == CREATE_KEY &&
                  Rows[CLIENT - 1].Call == CREATE_KEY_OR_END && Rows[CAPABILITIES - 1].Call == CREATE_KEY &&
                  Rows[FILE_ASSOCIATIONS - 1].Call == CREATE_KEY && Rows[START_MENU - 1].Call == CREATE_KEY &&
                  Rows[URL_ASSOCIATIONS - 1].Call == CREATE_KEY && Rows[INSTALL_INFO - 1].Call == CREATE_KEY &&
                  Rows[UNINSTALL_ENTRY - 1].Call == CREATE_KEY && Rows[REGISTERED_APPLICATIONS - 1].Call == OPEN_KEY,
              "the key rows stand at their numbers");

// A key row's path: the path of the row it goes on from, then its own.
static void ComposeKeyPath(WCHAR *path, DWORD row) {
  if (Rows[row - 1].From == NO_ROW)
    path[0] = 0;
  else
    ComposeKeyPath(path, Rows[row - 1].From);
  /* result not examined: the fixed paths always fit */
  AppendAscii(path, MAX_PATH, Rows[row - 1].Name);
}

// A row not written, named in the log by its root, its key and its value
// (for a default value, the subkey), after why: the Win32 error code of its
// call, or 0 for a text the folder makes too long. A key's line also counts
// the rows that needed it and were therefore not tried.
static void LogUnwritten(const HKEY *roots, DWORD i, DWORD code, DWORD notTried) {
  WCHAR line[MAX_PATH + 128] = {0};
  DWORD keyRow = Rows[i - 1].Call <= OPEN_KEY ? i : Rows[i - 1].Under;
  HKEY root = roots[Rows[keyRow - 1].Under];
  /* results not examined: the fixed paths and names fit */
  AppendAscii(line, COUNT_OF(line),
              code == 0 ? "not written, as the folder makes it too long" : "not written, Win32 error code ");
  if (code != 0) AppendDecimal(line, COUNT_OF(line), code);
  if (notTried != 0) {
    AppendAscii(line, COUNT_OF(line), ", nor the ");
    AppendDecimal(line, COUNT_OF(line), notTried);
    AppendAscii(line, COUNT_OF(line), " rows that need it");
  }
  AppendAscii(line, COUNT_OF(line),
              root == HKEY_CLASSES_ROOT   ? ": HKCR\\"
              : root == HKEY_CURRENT_USER ? ": HKCU\\"
                                          : ": HKLM\\");
  ComposeKeyPath(line + lstrlenW(line), keyRow);
  if (keyRow != i && Rows[i - 1].Name != NULL) {
    AppendAscii(line, COUNT_OF(line), "\\");
    AppendAscii(line, COUNT_OF(line), Rows[i - 1].Name);
  }
  LogText("registration", line);
}

// The rows that go with a key row that fails: the values written under its
// key, or, for the client key, every row after it.
static DWORD RowsNeeding(DWORD keyRow) {
  DWORD count = 0;
  for (DWORD j = keyRow + 1; j <= ROW_COUNT; j++)
    count += Rows[keyRow - 1].Call == CREATE_KEY_OR_END || (Rows[j - 1].Call > OPEN_KEY && Rows[j - 1].Under == keyRow);
  return count;
}

// Why rows were not needed, in one word each: the program identifier that
// Windows would have put machine-wide for a new key, refused for the user's
// rights (its copy below the registration root shows it in the merged
// view), and a key that is opened, never created, where it is absent.
enum NotNeeded { MACHINE_WIDE, ABSENT };
static const char *const NotNeededWords[] = {"machine-wide", "absent"};

// What became of the rows: each is written, not needed, or failed.
struct Tally {
  DWORD Written;
  DWORD NotNeeded[2];  // by NotNeeded
  DWORD Failed;
  DWORD Complete;
};

// "55 written, 2 not needed (absent), 0 failed"; with both reasons
// "(machine-wide, absent)".
static void LogCounts(const struct Tally *tally) {
  WCHAR line[96] = {0};
  const char *mark = " (";
  /* results not examined: the line fits */
  AppendDecimal(line, COUNT_OF(line), tally->Written);
  AppendAscii(line, COUNT_OF(line), " written, ");
  AppendDecimal(line, COUNT_OF(line), tally->NotNeeded[MACHINE_WIDE] + tally->NotNeeded[ABSENT]);
  AppendAscii(line, COUNT_OF(line), " not needed");
  for (DWORD reason = MACHINE_WIDE; reason <= ABSENT; reason++) {
    if (tally->NotNeeded[reason] == 0) continue;
    AppendAscii(line, COUNT_OF(line), mark);
    AppendAscii(line, COUNT_OF(line), NotNeededWords[reason]);
    mark = ", ";
  }
  AppendAscii(line, COUNT_OF(line), mark[0] == ',' ? "), " : ", ");
  AppendDecimal(line, COUNT_OF(line), tally->Failed);
  AppendAscii(line, COUNT_OF(line), " failed");
  LogText("registration", line);
}

// A value that is not written goes, so that no earlier installation's path
// stays in its place: the uninstall entry and the classes are written over,
// not removed, before the registration.
static void DeleteStaleValue(HKEY key, BYTE call, const WCHAR *name) {
  HKEY holder = key;
  if (call == SET_DEFAULT && name != NULL && RegOpenKeyW(key, name, &holder) != ERROR_SUCCESS) return;
  /* result not examined: mostly there is no such value */
  RegDeleteValueW(holder, call == SET_DEFAULT ? NULL : name);
  /* result not examined: the key was only opened to delete a value */
  if (holder != key) RegCloseKey(holder);
}

// A row whose call failed, with the rows that need it (none for a value):
// not needed, or failed, named in the log and the registration incomplete,
// but for the rows of the merged classes view (below).
static void Unwritten(const HKEY *roots, DWORD i, LSTATUS status, struct Tally *tally) {
  DWORD notTried = Rows[i - 1].Call <= OPEN_KEY ? RowsNeeding(i) : 0;
  if (Rows[i - 1].Call == OPEN_KEY && status == ERROR_FILE_NOT_FOUND) {
    tally->NotNeeded[ABSENT] += 1 + notTried;
    return;
  }
  if (i < CLASS_COPY && status == ERROR_ACCESS_DENIED) {
    tally->NotNeeded[MACHINE_WIDE] += 1 + notTried;
    return;
  }
  LogUnwritten(roots, i, (DWORD)status, notTried);
  tally->Failed += 1 + notTried;
  if (i >= CLASS_COPY) tally->Complete = 0;
}

// A row that fails is not written, and the rows under a key that fails are
// not tried; neither makes the registration incomplete where nothing is lost:
// the program identifier through the merged classes view, which its copy
// below the registration root shows in any case (a standard user cannot
// create it there), and an open key that does not exist, as nothing is there
// to join.
DWORD RegisterBrowser(const WCHAR *targetFolder, DWORD perUser) {
  WCHAR composed[COMPOSED_COUNT][COMPOSED_BUFFER] = {{0}};
  DWORD whole[COMPOSED_COUNT];        // whether the composed text fitted its capacity
  const WCHAR *texts[DOCUMENT_NAME];  // the composed ones and the folder
  HKEY roots[] = {HKEY_CLASSES_ROOT, NULL, NULL};
  HKEY keys[ROW_COUNT + 1] = {0};  // by row number; null where the row failed or is not a key row
  WCHAR path[MAX_PATH];            // a key's path, or the name of a value or subkey
  WCHAR fixed[COMPOSED_BUFFER];    // a fixed text, widened
  DWORD length;
  struct Tally tally = {0, {0, 0}, 0, 1};
  DWORD i;

  ChooseRegistryRoots(perUser, &roots[1], &roots[2]);
  for (i = 0; i < COMPOSED_COUNT; i++) {
    const Composition *part = &Compositions[i];
    whole[i] = AppendAscii(composed[i], part->Capacity, part->First) == STRSAFE_OK &&
               AppendToPath(composed[i], part->Capacity, targetFolder) == STRSAFE_OK &&
               AppendAscii(composed[i], part->Capacity, part->Last) == STRSAFE_OK;
    texts[i] = composed[i];
  }
  texts[TARGET_FOLDER] = targetFolder;

  for (i = 1; i <= ROW_COUNT; i++) {
    const RegistrationRow *row = &Rows[i - 1];
    const WCHAR *text = fixed;
    const WCHAR *name = NULL;
    HKEY key;
    LSTATUS status;

    if (row->Call == CREATE_KEY || row->Call == CREATE_KEY_OR_END || row->Call == OPEN_KEY) {
      LSTATUS(WINAPI * reach)(HKEY, LPCWSTR, PHKEY) = row->Call == OPEN_KEY ? RegOpenKeyW : RegCreateKeyW;
      ComposeKeyPath(path, i);
      status = reach(roots[row->Under], path, &keys[i]);
      if (status != ERROR_SUCCESS) {
        keys[i] = NULL;
        Unwritten(roots, i, status, &tally);
        if (row->Call == CREATE_KEY_OR_END) break;
        continue;
      }
      tally.Written++;
      continue;
    }

    // Counted with the key that failed.
    key = keys[row->Under];
    if (key == NULL) continue;
    if (row->Name != NULL) {
      path[0] = 0;
      AppendAscii(path, COUNT_OF(path), row->Name);
      name = path;
    }
    if (row->Call != SET_NUMBER && row->Value < TARGET_FOLDER && !whole[row->Value]) {
      LogUnwritten(roots, i, 0, 0);
      tally.Failed++;
      tally.Complete = 0;
      DeleteStaleValue(key, row->Call, name);
      continue;
    }
    // A value that cannot be written is passed over; the log names it.
    if (row->Call == SET_NUMBER) {
      status = RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&Numbers[row->Value], sizeof Numbers[0]);
    } else {
      if (row->Value < DOCUMENT_NAME) {
        text = texts[row->Value];
      } else {
        fixed[0] = 0;
        AppendAscii(fixed, COUNT_OF(fixed), FixedTexts[row->Value - DOCUMENT_NAME]);
      }
      length = (DWORD)lstrlenW(text) * sizeof(WCHAR);
      // REG_SZ data is the text with its terminator counted in the length.
      status = row->Call == SET_DEFAULT
                   ? RegSetValueW(key, name, REG_SZ, text, length)
                   : RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)text, length + sizeof(WCHAR));
    }
    if (status == ERROR_SUCCESS) {
      tally.Written++;
    } else {
      Unwritten(roots, i, status, &tally);
    }
  }
  LogCounts(&tally);

  /* results not examined: what was written stays written */
  for (i = 1; i <= ROW_COUNT; i++)
    if (keys[i] != NULL) RegCloseKey(keys[i]);
  return tally.Complete;
}
