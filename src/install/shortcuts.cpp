// The shortcuts: one shell link object that starts the installed browser,
// saved as Kestrova.lnk on the desktop and directly in the Start menu's
// Programs folder, both of the install's scope. The step shows nothing and
// returns nothing: whatever fails here, the installation has succeeded.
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

static void LogLink(const WCHAR *path, HRESULT saved) {
  WCHAR text[MAX_PATH + 32] = {0};
  CopyToPath(text, MAX_PATH + 32, path);
  if (SUCCEEDED(saved)) {
    AppendAscii(text, MAX_PATH + 32, ": saved");
  } else {
    AppendAscii(text, MAX_PATH + 32, ": failed, error ");
    AppendDecimal(text, MAX_PATH + 32, (DWORD)saved);
  }
  LogText("shortcut", text);
}

void WriteShortcuts(const WCHAR *TargetFolder, DWORD Ungoogled, DWORD ClassicTheme) {
  WCHAR TargetPath[MAX_PATH];
  WCHAR DesktopLink[MAX_PATH];
  WCHAR ProgramsLink[MAX_PATH];
  IShellLinkW *link = NULL;
  IPersistFile *file = NULL;

  // S_FALSE (COM already set up on this thread) is success too, and the
  // CoUninitialize below balances it as it balances S_OK.
  if (FAILED(CoInitialize(NULL))) {
    LogNote("shortcuts", "failed: COM could not be set up");
    return;
  }
  if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link))) {
    LogNote("shortcuts", "failed: no shell link object");
    CoUninitialize();
    return;
  }

  // Unquoted: the shell quotes the target itself when it starts the link.
  CopyToPath(TargetPath, SHORT_PATH_CAPACITY, TargetFolder);
  /* result not examined: a cut target is accepted */
  AppendToPath(TargetPath, SHORT_PATH_CAPACITY, L"\\chrome.exe");

  /* results not examined: a link missing a part still starts something or nothing, and nothing is reported */
  link->SetPath(TargetPath);
  link->SetDescription(L"Kestrova Web Browser");
  if (Ungoogled || ClassicTheme) {
    WCHAR arguments[MAX_PATH] = {0};
    if (Ungoogled) AppendAscii(arguments, MAX_PATH, UNGOOGLED_SWITCH);
    if (Ungoogled && ClassicTheme) AppendAscii(arguments, MAX_PATH, " ");
    if (ClassicTheme) AppendAscii(arguments, MAX_PATH, CLASSIC_SWITCHES);
    link->SetArguments(arguments);
  }

  if (FAILED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
    LogNote("shortcuts", "failed: the link cannot be saved");
    link->Release();
    CoUninitialize();
    return;
  }

  // A folder that could not be looked up leaves its buffer unset: that link
  // is skipped rather than saved to a path made of whatever the buffer held.
  HRESULT DesktopFound = SHGetFolderPathW(NULL, PerUserInstall ? CSIDL_DESKTOPDIRECTORY : CSIDL_COMMON_DESKTOPDIRECTORY,
                                          NULL, SHGFP_TYPE_CURRENT, DesktopLink);
  HRESULT ProgramsFound = SHGetFolderPathW(NULL, PerUserInstall ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS, NULL,
                                           SHGFP_TYPE_CURRENT, ProgramsLink);
  /* results not examined: a cut link name is accepted */
  if (SUCCEEDED(DesktopFound)) AppendToPath(DesktopLink, SHORT_PATH_CAPACITY, L"\\Kestrova.lnk");
  if (SUCCEEDED(ProgramsFound)) AppendToPath(ProgramsLink, SHORT_PATH_CAPACITY, L"\\Kestrova.lnk");

  // The second link is saved whatever became of the first.
  if (SUCCEEDED(DesktopFound)) LogLink(DesktopLink, file->Save(DesktopLink, TRUE));
  if (SUCCEEDED(ProgramsFound)) LogLink(ProgramsLink, file->Save(ProgramsLink, TRUE));
  if (FAILED(DesktopFound) || FAILED(ProgramsFound)) LogNote("shortcuts", "a folder for a link is unknown");

  file->Release();
  link->Release();
  CoUninitialize();
}
