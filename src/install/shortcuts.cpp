#include "install/install.h"

void WriteShortcuts(const WCHAR *, DWORD, DWORD) {}
