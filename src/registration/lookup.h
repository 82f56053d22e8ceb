// The folder of an earlier installation, found through its registered browser client.
#pragma once

#include "platform/types.h"

// The folder of the program in the open command of the first Kestrova
// client that has one (the current user's before the machine's), in a heap
// buffer of 260 characters the caller frees with HeapFree; null when there is
// none or the command names no folder. It only reads. It picks the folder
// the setup window proposes; it proves nothing about what the folder holds.
WCHAR *FindExistingInstallation();
