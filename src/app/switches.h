// The command-line switches of the installer.
#pragma once

#include "install/install.h"

// Program Files followed by "\Kestrova", in a new zero-filled heap buffer of
// 260 characters; null when memory is exhausted.
WCHAR *MakeDefaultFolder();

// Reads the switches of arguments 1 to count - 1 into options, unattended and
// PerUserInstall. When "--system-level" decides the folder, *defaultFolder
// receives the heap buffer it points to (the caller frees it). Returns 0 when
// memory for that folder ran out.
DWORD ReadSwitches(int count, LPWSTR *arguments, InstallOptions *options, DWORD *unattended,
                   WCHAR **defaultFolder);
