#include "app/switches.h"

#include "common/text.h"
#include "platform/shell.h"

// The text after a switch's first occurrence in an argument.
static WCHAR *After(WCHAR *argument, const WCHAR *name) {
  int length = lstrlenW(name);
  for (WCHAR *p = argument; *p != 0; p++) {
    int i = 0;
    while (i < length && p[i] == name[i]) i++;
    if (i == length) return p + length;
  }
  return NULL;
}

// Every switch is a substring test, case-sensitive, on every argument; one
// argument may carry several, and flags are only ever set. The folder is
// decided by whichever of "--path=" and "--system-level" comes first; the
// log by the first "--log=".
DWORD ReadSwitches(int count, LPWSTR *arguments, InstallOptions *options, struct RunChoices *run) {
  for (int i = 1; i < count; i++) {
    WCHAR *argument = arguments[i];
    WCHAR *logFile = After(argument, L"--log=");
    if (ContainsText(argument, L"--silent")) run->Unattended = 1;
    if (ContainsText(argument, L"--path=") && lstrlenW(argument) > 7 && options->TargetFolder == NULL) {
      options->TargetFolder = argument + 7;
    }
    if (ContainsText(argument, L"--system-level")) {
      PerUserInstall = 0;
      if (options->TargetFolder == NULL) {
        run->DefaultFolder = MakeDefaultFolder();
        if (run->DefaultFolder == NULL) return 0;
        options->TargetFolder = run->DefaultFolder;
      }
    }
    if (ContainsText(argument, L"--install_emoji")) options->InstallEmoji = 1;
    if (ContainsText(argument, L"--shortcuts")) options->Shortcuts = 1;
    if (ContainsText(argument, L"--no_registry_writes")) options->NoRegistryWrites = 1;
    if (ContainsText(argument, L"--ungoogled")) options->Ungoogled = 1;
    if (ContainsText(argument, L"--classic_theme")) options->ClassicTheme = 1;
    if (logFile != NULL && run->LogFile == NULL) run->LogFile = logFile;
    if (ContainsText(argument, L"--no_message_boxes")) run->NoMessageBoxes = 1;
  }
  return 1;
}
