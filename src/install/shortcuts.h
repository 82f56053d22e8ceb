// The two shortcuts Kestrova.lnk, on the desktop and in the Start menu.
#pragma once

#include "platform/types.h"

// Shows nothing and stops nothing; the log says how each link went. 1 when
// both were saved.
DWORD WriteShortcuts(const WCHAR *targetFolder, DWORD ungoogled, DWORD classicTheme);
