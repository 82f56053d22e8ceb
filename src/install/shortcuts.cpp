// The shortcuts: one shell link object that starts the installed browser,
// saved as Kestrova.lnk on the desktop and directly in the Start menu's
// Programs folder, both of the install's scope. The step shows nothing and
// only tells whether both were saved: whatever fails here, the installation
// has succeeded.
#include "common/log.h"
#include "common/text.h"
#include "install/install.h"
#include "install/shortcuts.h"
#include "platform/com.h"
#include "platform/shell.h"

// The browser's switches for the two modes, in ASCII, widened into the link's
// arguments.
#define UNGOOGLED_SWITCH "--ungoogled-kestrova"
#define CLASSIC_SWITCHES                                                     \
  "--classic-omnibox --classic-omnibox-border --compact-ui "                 \
  "--disable-features=DownloadBubble,TabHoverCards,PowerBookmarksSidePanel " \
  "--enable-features=KestrovaCustomTabs"

// 1 when the link was saved.
static DWORD LogLink(const WCHAR *path, HRESULT saved) {
  WCHAR text[MAX_PATH + 48] = {0};
  CopyToPath(text, MAX_PATH + 48, path);
  AppendAscii(text, MAX_PATH + 48, saved == S_FALSE ? ": not done" : SUCCEEDED(saved) ? ": saved" : ": failed, error ");
  if (FAILED(saved)) AppendDecimal(text, MAX_PATH + 48, (DWORD)saved);
  LogText("shortcut", text);
  return saved == S_OK;
}

// A save writes into the file at its name, and so through a second name of
// it (a hard link) into another file. So the link is saved beside its name,
// under the first temporary name where nothing stands (what stands at one is
// someone's, and stays), and renamed over it, and only over a shell link: a
// user's own file, or a folder, stays as it is (S_FALSE).
static HRESULT SaveLink(IPersistFile *file, const WCHAR *path) {
  WCHAR saved[MAX_PATH + 16] = {0};
  DWORD header[2] = {0};
  DWORD read = 0;
  DWORD length;
  HRESULT result;
  HANDLE existing = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);

  if (existing != INVALID_HANDLE_VALUE) {
    /* results not examined: what was read is all that counts */
    ReadFile(existing, header, sizeof header, &read, NULL);
    CloseHandle(existing);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return S_FALSE;
  }
  // A shell link file begins with its header's size, 0x4C, and the shell
  // link class {00021401-0000-0000-C000-000000000046}.
  if (existing != INVALID_HANDLE_VALUE && (header[0] != 0x4C || header[1] != 0x00021401)) return S_FALSE;
  CopyToPath(saved, MAX_PATH + 16, path);
  AppendAscii(saved, MAX_PATH + 16, ".kestrova-new");
  length = (DWORD)lstrlenW(saved);
  for (DWORD number = 1; GetFileAttributesW(saved) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND;
       number++) {
    if (number > 9) return S_FALSE;
    saved[length] = 0;
    AppendDecimal(saved, MAX_PATH + 16, number);
  }
  result = file->Save(saved, TRUE);
  // A failed rename reads as a failure whatever its code.
  if (SUCCEEDED(result) && !MoveFileExW(saved, path, MOVEFILE_REPLACE_EXISTING))
    result = (HRESULT)(0x80070000 | (GetLastError() & 0xFFFF));
  /* result not examined: a name left over goes on the next run */
  if (FAILED(result)) DeleteFileW(saved);
  return result;
}

DWORD WriteShortcuts(const WCHAR *targetFolder, DWORD ungoogled, DWORD classicTheme) {
  WCHAR targetPath[MAX_PATH];
  WCHAR desktopLink[MAX_PATH];
  WCHAR programsLink[MAX_PATH];
  IShellLinkW *link = NULL;
  IPersistFile *file = NULL;

  // S_FALSE (COM already set up on this thread) is success too, and the
  // CoUninitialize below balances it as it balances S_OK.
  if (FAILED(CoInitialize(NULL))) {
    LogNote("shortcuts", "failed: COM could not be set up");
    return 0;
  }
  if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link))) {
    LogNote("shortcuts", "failed: no shell link object");
    CoUninitialize();
    return 0;
  }

  // Unquoted: the shell quotes the target itself when it starts the link.
  CopyToPath(targetPath, SHORT_PATH_CAPACITY, targetFolder);
  /* result not examined: a cut target is accepted */
  AppendToPath(targetPath, SHORT_PATH_CAPACITY, L"\\chrome.exe");

  /* results not examined: a link missing a part still starts something or nothing, and nothing is reported */
  link->SetPath(targetPath);
  link->SetDescription(L"Kestrova Web Browser");
  if (ungoogled || classicTheme) {
    WCHAR arguments[MAX_PATH] = {0};
    if (ungoogled) AppendAscii(arguments, MAX_PATH, UNGOOGLED_SWITCH);
    if (ungoogled && classicTheme) AppendAscii(arguments, MAX_PATH, " ");
    if (classicTheme) AppendAscii(arguments, MAX_PATH, CLASSIC_SWITCHES);
    link->SetArguments(arguments);
  }

  if (FAILED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
    LogNote("shortcuts", "failed: the link cannot be saved");
    link->Release();
    CoUninitialize();
    return 0;
  }

  // A folder that could not be looked up leaves its buffer unset: that link
  // is skipped rather than saved to a path made of whatever the buffer held.
  HRESULT DesktopFound = SHGetFolderPathW(NULL, PerUserInstall ? CSIDL_DESKTOPDIRECTORY : CSIDL_COMMON_DESKTOPDIRECTORY,
                                          NULL, SHGFP_TYPE_CURRENT, desktopLink);
  HRESULT ProgramsFound = SHGetFolderPathW(NULL, PerUserInstall ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS, NULL,
                                           SHGFP_TYPE_CURRENT, programsLink);
  /* results not examined: a cut link name is accepted */
  if (SUCCEEDED(DesktopFound)) AppendToPath(desktopLink, SHORT_PATH_CAPACITY, L"\\Kestrova.lnk");
  if (SUCCEEDED(ProgramsFound)) AppendToPath(programsLink, SHORT_PATH_CAPACITY, L"\\Kestrova.lnk");

  // The second link is saved whatever became of the first.
  DWORD saved = SUCCEEDED(DesktopFound) && LogLink(desktopLink, SaveLink(file, desktopLink));
  saved &= SUCCEEDED(ProgramsFound) && LogLink(programsLink, SaveLink(file, programsLink));
  if (FAILED(DesktopFound) || FAILED(ProgramsFound)) LogNote("shortcuts", "a folder for a link is unknown");

  file->Release();
  link->Release();
  CoUninitialize();
  return saved;
}
