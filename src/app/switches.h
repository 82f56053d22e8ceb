// The command-line switches of the installer.
#pragma once

#include "install/install.h"

// What the command line decides: the installation's choices and how the
// program runs.
struct CommandLine {
  struct InstallOptions Options;
  DWORD Unattended;      // "--silent"
  DWORD NoMessageBoxes;  // "--no_message_boxes"
  const WCHAR *LogFile;  // the text after the first "--log=", or null
  WCHAR *DefaultFolder;  // the heap buffer "--system-level" made the folder, or null
};

// What a switch sets in the command line's record.
enum SwitchKind {
  SWITCH_FLAG,   // a flag, to 1
  SWITCH_SCOPE,  // all users, and the default folder when none is given yet
  SWITCH_PATH,   // the folder: the argument from its eighth character on
  SWITCH_LOG,    // the log file: the text after the switch
};

struct Switch {
  const char *Name;
  BYTE Kind;
  BYTE Field;  // SWITCH_FLAG: the flag's offset in struct CommandLine
};

// Every switch the program knows, in the order the README lists them.
extern const struct Switch Switches[];
extern const DWORD SwitchCount;

// Reads the switches of arguments 1 to count - 1 into `line`, which starts as
// a run for the current user with nothing chosen. When "--system-level"
// decides the folder, line->DefaultFolder receives the heap buffer it points
// to (the caller frees it). Returns 0 when memory for that folder ran out.
DWORD ReadSwitches(int count, LPWSTR *arguments, struct CommandLine *line);

// The flags as the log shows them: ", install_emoji 1, shortcuts 0, ...",
// appended to `text`.
void AppendFlags(WCHAR *text, DWORD capacity, const struct CommandLine *line);
