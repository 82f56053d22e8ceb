// The shortcuts: one shell link object that starts the installed browser,
// saved as Kestrova.lnk on the desktop and directly in the Start menu's
// Programs folder, both of the install's scope. The step shows nothing and
// only tells whether both were saved: whatever fails here, the installation
// has succeeded.
#include "common/log.h"
#include "common/text.h"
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

// 1 when the link was saved. A COM error is written as Windows writes an
// HRESULT, 0x80070005, which says at a glance that it carries Win32 error 5.
static DWORD LogLink(const WCHAR *path, HRESULT saved) {
  WCHAR text[MAX_PATH + 48] = {0};
  /* results not examined: the path is below MAX_PATH, and the result fits behind it */
  CopyToPath(text, COUNT_OF(text), path);
  AppendAscii(text, COUNT_OF(text),
              saved == S_FALSE   ? ": not done"
              : SUCCEEDED(saved) ? ": saved"
                                 : ": failed, error ");
  if (FAILED(saved)) AppendHex(text, COUNT_OF(text), (DWORD)saved);
  LogText("shortcut", text);
  return saved == S_OK;
}

// A step of COM that failed: no link can be made.
static DWORD LogComFailure(const char *what, HRESULT result) {
  WCHAR code[12] = {0};
  AppendHex(code, COUNT_OF(code), (DWORD)result);
  LogText(what, code);
  return 0;
}

// A link's path: its folder, for the install's scope, and the name. 0 when
// the folder is unknown (the buffer would hold whatever it held) or leaves
// no room for the whole name; the link is then not made.
static DWORD ComposeLink(WCHAR *link, int folder) {
  if (FAILED(SHGetFolderPathW(NULL, folder, NULL, SHGFP_TYPE_CURRENT, link))) {
    LogNote("shortcuts", "a folder for a link is unknown");
    return 0;
  }
  if (AppendWhole(link, MAX_PATH, L"\\Kestrova.lnk")) return 1;
  LogTooLong("shortcut", link);
  return 0;
}

// A save writes into the file at its name, and so through a second name of
// it (a hard link) into another file. So the link is saved beside its name,
// under the first temporary name where nothing stands (what stands at one is
// someone's, and stays), and renamed over it, and only over a shell link: a
// user's own file, or a folder, stays as it is (S_FALSE).
static HRESULT SaveLink(IPersistFile *file, const WCHAR *path) {
  WCHAR saved[MAX_PATH + 16] = {0};  // the name, ".kestrova-new" and a digit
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
  CopyToPath(saved, COUNT_OF(saved), path);
  AppendAscii(saved, COUNT_OF(saved), ".kestrova-new");
  length = (DWORD)lstrlenW(saved);
  // Windows opens no name of 260 characters, a number after it included.
  if (length + 1 >= MAX_PATH) return (HRESULT)(0x80070000 | ERROR_FILENAME_EXCED_RANGE);
  for (DWORD number = 1; GetFileAttributesW(saved) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND;
       number++) {
    if (number > 9) return S_FALSE;
    saved[length] = 0;
    AppendDecimal(saved, COUNT_OF(saved), number);
  }
  result = file->Save(saved, TRUE);
  // A failed rename reads as a failure whatever its code.
  if (SUCCEEDED(result) && !MoveFileExW(saved, path, MOVEFILE_REPLACE_EXISTING))
    result = (HRESULT)(0x80070000 | (GetLastError() & 0xFFFF));
  /* result not examined: a name left over goes on the next run */
  if (FAILED(result)) DeleteFileW(saved);
  return result;
}

DWORD WriteShortcuts(const struct InstallOptions *options) {
  WCHAR targetPath[MAX_PATH] = {0};
  WCHAR desktopLink[MAX_PATH];
  WCHAR programsLink[MAX_PATH];
  IShellLinkW *link = NULL;
  IPersistFile *file = NULL;
  HRESULT result;

  // Unquoted: the shell quotes the target itself when it starts the link. A
  // target cut short would start another file, or none: no link at all then.
  if (!AppendWhole(targetPath, COUNT_OF(targetPath), options->TargetFolder) ||
      !AppendWhole(targetPath, COUNT_OF(targetPath), L"\\chrome.exe")) {
    LogTooLong("shortcuts", options->TargetFolder);
    return 0;
  }

  // S_FALSE (COM already set up on this thread) is success too, and the
  // CoUninitialize below balances it as it balances S_OK.
  result = CoInitialize(NULL);
  if (FAILED(result)) return LogComFailure("shortcuts: failed: COM could not be set up", result);
  result = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link);
  if (FAILED(result)) {
    CoUninitialize();
    return LogComFailure("shortcuts: failed: no shell link object", result);
  }

  /* results not examined: a link missing a part still starts something or nothing, and nothing is reported */
  link->SetPath(targetPath);
  link->SetDescription(L"Kestrova Web Browser");
  if (options->Ungoogled || options->ClassicTheme) {
    WCHAR arguments[MAX_PATH] = {0};
    if (options->Ungoogled) AppendAscii(arguments, COUNT_OF(arguments), UNGOOGLED_SWITCH);
    if (options->Ungoogled && options->ClassicTheme) AppendAscii(arguments, COUNT_OF(arguments), " ");
    if (options->ClassicTheme) AppendAscii(arguments, COUNT_OF(arguments), CLASSIC_SWITCHES);
    link->SetArguments(arguments);
  }

  result = link->QueryInterface(IID_IPersistFile, (void **)&file);
  if (FAILED(result)) {
    link->Release();
    CoUninitialize();
    return LogComFailure("shortcuts: failed: the link cannot be saved", result);
  }

  // Each link is made only at its whole path; the second is saved whatever
  // became of the first.
  DWORD desktopComposed =
      ComposeLink(desktopLink, options->PerUser ? CSIDL_DESKTOPDIRECTORY : CSIDL_COMMON_DESKTOPDIRECTORY);
  DWORD programsComposed = ComposeLink(programsLink, options->PerUser ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS);
  DWORD saved = desktopComposed && LogLink(desktopLink, SaveLink(file, desktopLink));
  saved &= programsComposed && LogLink(programsLink, SaveLink(file, programsLink));

  file->Release();
  link->Release();
  CoUninitialize();
  return saved;
}
