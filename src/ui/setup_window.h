// The setup window: the interactive face of the installer.
#pragma once

#include "platform/window.h"

LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
