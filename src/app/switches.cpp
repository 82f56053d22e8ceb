#include "app/switches.h"

#include <stddef.h>

#include "common/text.h"
#include "platform/shell.h"

#define FLAG(field) SWITCH_FLAG, offsetof(struct CommandLine, field)

const struct Switch Switches[] = {
    {"--silent", FLAG(Unattended)},
    {"--path=", SWITCH_PATH, 0},
    {"--system-level", SWITCH_SCOPE, 0},
    {"--install_emoji", FLAG(Options.InstallEmoji)},
    {"--shortcuts", FLAG(Options.Shortcuts)},
    {"--no_registry_writes", FLAG(Options.NoRegistryWrites)},
    {"--ungoogled", FLAG(Options.Ungoogled)},
    {"--classic_theme", FLAG(Options.ClassicTheme)},
    {"--log=", SWITCH_LOG, 0},
    {"--no_message_boxes", FLAG(NoMessageBoxes)},
};
const DWORD SwitchCount = COUNT_OF(Switches);

static DWORD *FlagOf(struct CommandLine *line, const struct Switch *entry) {
  return (DWORD *)((BYTE *)line + entry->Field);
}

static DWORD IsSet(const struct CommandLine *line, const struct Switch *entry) {
  return *(const DWORD *)((const BYTE *)line + entry->Field);
}

// Every switch is a substring test, case-sensitive, on every argument; one
// argument may carry several, and flags are only ever set. The folder is
// decided by whichever of "--path=" and "--system-level" comes first; the
// log by the first "--log=".
static DWORD ReadArgument(WCHAR *argument, const struct Switch *entry, struct CommandLine *line) {
  const WCHAR *after = FindText(argument, entry->Name);
  if (after == NULL) return 1;
  switch (entry->Kind) {
    case SWITCH_FLAG: *FlagOf(line, entry) = 1; break;
    case SWITCH_PATH:
      // "--path=" is seven characters: a longer argument names a folder.
      if (lstrlenW(argument) > 7 && line->Options.TargetFolder == NULL) line->Options.TargetFolder = argument + 7;
      break;
    case SWITCH_SCOPE:
      line->Options.PerUser = 0;
      if (line->Options.TargetFolder == NULL) {
        line->DefaultFolder = MakeDefaultFolder();
        if (line->DefaultFolder == NULL) return 0;
        line->Options.TargetFolder = line->DefaultFolder;
      }
      break;
    default:
      if (line->LogFile == NULL) line->LogFile = after;
      break;
  }
  return 1;
}

DWORD ReadSwitches(int count, LPWSTR *arguments, struct CommandLine *line) {
  line->Options.PerUser = 1;
  for (int i = 1; i < count; i++)
    for (DWORD s = 0; s < SwitchCount; s++)
      if (!ReadArgument(arguments[i], &Switches[s], line)) return 0;
  return 1;
}

void AppendFlags(WCHAR *text, DWORD capacity, const struct CommandLine *line) {
  // "--silent" is told apart: the run is "unattended" or "setup window".
  for (DWORD s = 1; s < SwitchCount; s++) {
    if (Switches[s].Kind != SWITCH_FLAG) continue;
    /* results not examined: the flags fit the log's line */
    AppendAscii(text, capacity, ", ");
    AppendAscii(text, capacity, Switches[s].Name + 2);
    AppendAscii(text, capacity, IsSet(line, &Switches[s]) ? " 1" : " 0");
  }
}
