// The emoji font: moved into the Windows fonts folder and offered to programs.
#pragma once

#include "platform/types.h"

// Shows nothing and stops nothing; the log says how it went. 1 when the font
// is in the fonts folder and offered to programs.
DWORD AddEmojiFont();
