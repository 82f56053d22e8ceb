// The command-line switches of the installer.
#pragma once

#include "install/install.h"

// What the command line decides besides the installation's own choices.
struct RunChoices {
  DWORD Unattended;      // "--silent"
  WCHAR *DefaultFolder;  // the heap buffer "--system-level" made the folder, or null
  const WCHAR *LogFile;  // the text after the first "--log=", or null
  DWORD NoMessageBoxes;  // "--no_message_boxes"
};

// Reads the switches of arguments 1 to count - 1 into options, run and
// PerUserInstall. When "--system-level" decides the folder, run->DefaultFolder
// receives the heap buffer it points to (the caller frees it). Returns 0 when
// memory for that folder ran out.
DWORD ReadSwitches(int count, LPWSTR *arguments, InstallOptions *options, struct RunChoices *run);
