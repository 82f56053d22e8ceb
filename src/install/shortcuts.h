// The two shortcuts Kestrova.lnk, on the desktop and in the Start menu.
#pragma once

#include "install/install.h"

// The links start the browser in the options' folder, with the modes they
// choose, and go where their scope puts them. Shows nothing and stops
// nothing; the log says how each link went. 1 when both were saved.
DWORD WriteShortcuts(const struct InstallOptions *options);
