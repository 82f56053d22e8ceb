#include "app/switches.h"

#include "install/text.h"
#include "platform/shell.h"

WCHAR *MakeDefaultFolder() {
  WCHAR *folder = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, MAX_PATH * sizeof(WCHAR));
  if (folder == NULL) return NULL;
  /* result not examined: on failure the folder is "\Kestrova" alone */
  SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, folder);
  /* result not examined: a cut suffix is accepted */
  AppendToPath(folder, 130, L"\\Kestrova");
  return folder;
}

// Every switch is a substring test, case-sensitive, on every argument; one
// argument may carry several, and flags are only ever set. The folder is
// decided by whichever of "--path=" and "--system-level" comes first.
DWORD ReadSwitches(int count, LPWSTR *arguments, InstallOptions *options, DWORD *unattended,
                   WCHAR **defaultFolder) {
  for (int i = 1; i < count; i++) {
    WCHAR *argument = arguments[i];
    if (ContainsText(argument, L"--silent")) *unattended = 1;
    if (ContainsText(argument, L"--path=") && lstrlenW(argument) > 7 && options->TargetFolder == NULL) {
      options->TargetFolder = argument + 7;
    }
    if (ContainsText(argument, L"--system-level")) {
      PerUserInstall = 0;
      if (options->TargetFolder == NULL) {
        *defaultFolder = MakeDefaultFolder();
        if (*defaultFolder == NULL) return 0;
        options->TargetFolder = *defaultFolder;
      }
    }
    if (ContainsText(argument, L"--install_emoji")) options->InstallEmoji = 1;
    if (ContainsText(argument, L"--shortcuts")) options->Shortcuts = 1;
    if (ContainsText(argument, L"--no_registry_writes")) options->NoRegistryWrites = 1;
    if (ContainsText(argument, L"--ungoogled")) options->Ungoogled = 1;
    if (ContainsText(argument, L"--classic_theme")) options->ClassicTheme = 1;
  }
  return 1;
}
