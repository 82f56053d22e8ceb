#include "app/switches.h"

#include "common/text.h"
#include "platform/shell.h"

// Every switch is a substring test, case-sensitive, on every argument; one
// argument may carry several, and flags are only ever set. The folder is
// decided by whichever of "--path=" and "--system-level" comes first; the
// log by the first "--log=".
DWORD ReadSwitches(int count, LPWSTR *arguments, InstallOptions *options, struct RunChoices *run) {
  for (int i = 1; i < count; i++) {
    WCHAR *argument = arguments[i];
    const WCHAR *logFile = FindText(argument, "--log=");
    if (ContainsText(argument, "--silent")) run->Unattended = 1;
    if (ContainsText(argument, "--path=") && lstrlenW(argument) > 7 && options->TargetFolder == NULL) {
      options->TargetFolder = argument + 7;
    }
    if (ContainsText(argument, "--system-level")) {
      PerUserInstall = 0;
      if (options->TargetFolder == NULL) {
        run->DefaultFolder = MakeDefaultFolder();
        if (run->DefaultFolder == NULL) return 0;
        options->TargetFolder = run->DefaultFolder;
      }
    }
    if (ContainsText(argument, "--install_emoji")) options->InstallEmoji = 1;
    if (ContainsText(argument, "--shortcuts")) options->Shortcuts = 1;
    if (ContainsText(argument, "--no_registry_writes")) options->NoRegistryWrites = 1;
    if (ContainsText(argument, "--ungoogled")) options->Ungoogled = 1;
    if (ContainsText(argument, "--classic_theme")) options->ClassicTheme = 1;
    if (logFile != NULL && run->LogFile == NULL) run->LogFile = logFile;
    if (ContainsText(argument, "--no_message_boxes")) run->NoMessageBoxes = 1;
  }
  return 1;
}
