// The folder of an earlier installation, found through its registered browser client.
#pragma once

#include "platform/types.h"

// The open command of the first Kestrova client that has one (the current
// user's before the machine's), cut at its last backslash, in a heap buffer of
// 260 characters the caller frees with HeapFree; null when there is none. It
// only reads.
WCHAR *FindExistingInstallation();
