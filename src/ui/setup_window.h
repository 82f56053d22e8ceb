// The setup window: the interactive face of the installer.
#pragma once

#include "platform/window.h"

// Control ids. The label shares its id with the folder field; nothing looks
// either of them up by id.
#define IDC_FOLDER_LABEL 1001
#define IDC_FOLDER_EDIT 1001
#define IDC_EMOJI 1002
#define IDC_SHORTCUTS 1003
#define IDC_NO_REGISTRY 1004
#define IDC_UNGOOGLED 1005
#define IDC_OK 1006
#define IDC_CANCEL 1007
#define IDC_PROGRESS 1008
#define IDC_CLASSIC 1009
#define IDC_CURRENT_USER 1010
#define IDC_ALL_USERS 1011

// The window's font and controls, set when the window is created.
extern HFONT ControlFont;
extern HWND FolderEdit;
extern HWND EmojiCheckBox;
extern HWND ShortcutsCheckBox;
extern HWND NoRegistryCheckBox;
extern HWND UngoogledCheckBox;
extern HWND ClassicCheckBox;
extern HWND CurrentUserRadio;
extern HWND AllUsersRadio;
extern HWND ProgressBar;
extern HWND CancelButton;

// The screen's DPI: 96 at a display scale of 100%, 144 at 150%, 192 at 200%.
int ScreenDpi();
// A length of the window's layout, given at 96 DPI, in pixels at `dpi`.
int ScaleToDpi(int length, int dpi);

// Registers the window's class and creates the window, whose buttons show
// the scope given (1: the current user, 0: all users); null when it cannot
// be created. The window ends the message loop (PostQuitMessage(0)) when it
// is done.
HWND OpenSetupWindow(HINSTANCE instance, DWORD perUser);

LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
