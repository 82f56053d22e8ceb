// The fonts offered to programs: the GDI call that adds a font file to those
// of the session. On Windows it is gdi32's own; on the host the session's
// fonts are a list in the sandbox (platform/host/fonts.cpp).
#pragma once

#include "platform/types.h"

#ifndef _WIN32
// Offers the font in a file to every program of the session.
int AddFontResourceW(LPCWSTR fileName);
#endif
