// Control of the host backend for the host program and its tests: where the
// sandbox lives, how the simulated Windows looks (version, administrator
// rights), fault injection, and what the windows and message boxes show and
// answer. The core never includes this header. Each section names the module
// that implements it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace host {

// --- Sandbox (sandbox.cpp) --------------------------------------------------
// The sandbox root holds drive_c/ (C:), registry.reg and fonts.txt. It comes
// from KESTROVA_SETUP_ROOT, else $XDG_DATA_HOME/kestrova-setup, else
// ~/.local/share/kestrova-setup. Opening a root forgets all in-memory state
// (registry, handles, faults, boxes) of an earlier one.
void OpenSandbox(const std::string &root);
const std::string &SandboxRoot();
std::string DefaultSandboxRoot();

// Windows version the sandbox reports (default 10.0.19045, or
// KESTROVA_SETUP_WINVER=major.minor.build).
void SetWindowsVersion(DWORD major, DWORD minor, DWORD build);
// Whether the user may change machine-wide keys (default yes, or
// KESTROVA_SETUP_ADMIN=0).
void SetAdministrator(bool administrator);
bool IsAdministrator();
// The display's DPI, as the screen's device context reports it to a program
// aware of it (default 96, or KESTROVA_SETUP_DPI=N): 120 at 125%, 144 at
// 150%, 192 at 200%.
void SetDisplayDpi(int dpi);
// Whether a symbolic link to a file acts as Wine 8 shows a Unix one (default
// no, or KESTROVA_SETUP_UNIX_LINKS=1): not as a link but as the file it
// leads to, whose attributes, size, time, identity and name it gives, and
// which a delete, a move or a change of attributes through it acts on,
// leaving the link behind, leading nowhere and listed no more. A link to a
// folder stays a reparse point either way, as under Wine.
void SetUnixFileLinks(bool unix);

// --- Paths (paths.cpp) ------------------------------------------------------
// Maps a Windows path onto the host (C: -> <root>/drive_c, Z: -> /), resolving
// existing names without regard to case. Returns false with a Win32 error for
// a path that maps nowhere.
bool MapPath(const std::wstring &windowsPath, std::string *hostPath, DWORD *error = nullptr);
// The Windows path under which a host path is seen (Z:\... outside drive_c).
std::wstring WindowsPathOf(const std::string &hostPath);
// Gives a folder of the sandbox a second drive letter (D: to Y:), as subst
// does on Windows; false when the folder is none of the sandbox's or the
// letter is taken.
bool MapDriveLetter(wchar_t letter, const std::wstring &folder);
// The process's working directory as a Windows path; SetCurrentDirectory for tests.
bool SetCurrentDirectoryTo(const std::wstring &windowsPath);

// Where the simulated Windows lives (default C:\Windows); its Fonts folder is made.
void SetWindowsFolder(const std::wstring &folder);
// Where Program Files is (default C:\Program Files), as SHGetFolderPathW
// reports it; the folder is made.
void SetProgramFilesFolder(const std::wstring &folder);

// --- Process (kernel.cpp) ---------------------------------------------------
// The process command line that GetCommandLineW reports, built from argv with
// the quoting CommandLineToArgvW undoes.
void SetCommandLine(const std::wstring &commandLine);
std::wstring CommandLineFromArguments(const std::vector<std::wstring> &arguments);
// A test's clock for GetTickCount: from 0, each call this many milliseconds
// later than the one before; 0 (the start) gives the real time again.
void SetTickStep(DWORD milliseconds);

// --- Fault injection (faults.cpp) -------------------------------------------
// Every emulated function that can fail on Windows passes one gate, so any
// of them can be made to fail (internal.h lists those that cannot, and the
// few of them that are only counted): the occurrence-th call of the named
// function (1-based; 0 = every call) fails with the given error, in that
// function's own failure form (error result, FALSE/0/null with the last
// error set, or a failed HRESULT).
void FailCall(const char *function, int occurrence, DWORD error);
// The occurrence-th call of the named function reports success without doing
// its work, as a shell copy under some Windows does, or a write that a
// failing disk or network share took into its cache and then lost
// (CopyFileW, CopyFileExW and WriteFile, which counts every byte as written).
void LieCall(const char *function, int occurrence);
// The occurrence-th call of the named function does only half of its work
// and reports success: CopyFileW writes the first half of the file, as a
// failing disk or network share may leave a copy.
void ShortenCall(const char *function, int occurrence);
// Runs `act` as the occurrence-th call of the named function (1-based; 0 =
// every call) passes the gate, before the call does anything: what another
// program does at that very moment.
void WhenCalled(const char *function, int occurrence, std::function<void()> act);
// The n-th emulated call of any kind (1-based, counted since the last
// ClearFaults) fails with that function's realistic error.
void FailNthCall(long n);
// The process is killed as it makes its n-th emulated call (1-based), before
// the call does anything: how a run cut short by a crash or a power cut ends.
void KillAtCall(long n);
void ClearFaults();
long CallsMade();
// The names of the calls made, in order, while logging is on (off by default).
void LogCalls(bool on);
const std::vector<std::string> &CallLog();
int CallCount(const char *function);
// A realistic error for a function when none is given.
DWORD RealisticError(const char *function);

// --- COM (com.cpp, shell_link.cpp) ------------------------------------------
// CoInitialize calls on this thread not yet balanced by CoUninitialize, and
// COM objects made and not yet released.
int ComInitializations();
int LiveComObjects();

// --- Registry (registry.cpp) -----------------------------------------------
// The registry is read on first use from <root>/registry.reg and the journal
// beside it. Each change is appended to the journal before the call returns;
// the journal is merged into registry.reg, written whole and atomically, by
// SaveRegistry (the host program calls it at its end), when it outgrows the
// file, and by OpenSandbox before it forgets the registry, as a program's end
// would. A symbolic link registry.reg is written through: its final target is
// replaced, beside it, and the link stays.
//
// Only a missing registry.reg starts a fresh registry. A file that cannot be
// read or written, a read-only one, a folder, a pipe, a dangling link, or a
// file that does not parse is never written over: RegistryLoad fails with
// `error` naming the file and the reason, and every registry call then fails
// with RegistryLoadStatus() (ERROR_REGISTRY_CORRUPT for text that does not
// parse, ERROR_REGISTRY_IO_FAILED for the rest).
std::string RegistryJournalPath();
bool RegistryLoad(std::string *error);
LSTATUS RegistryLoadStatus();
// Merges the journal into registry.reg now; false with the reason when the
// file cannot be written (the journal then keeps the changes).
bool SaveRegistry(std::string *error = nullptr);
// The journal size from which a change merges it at once (0: the default);
// the merge happens no sooner than the journal outgrows the file.
void SetRegistryJournalLimit(size_t bytes);
// The registry as .reg text, and parsing such text into a fresh registry (for
// the fuzzer and tests). ParseRegistryText leaves the live registry untouched;
// `saved` receives the parsed registry as it would be written back.
// ApplyRegistryChanges also applies journal fragments to it.
std::string RegistryText();
bool ParseRegistryText(const std::string &text, std::string *error, std::string *saved = nullptr);
bool ApplyRegistryChanges(const std::string &text, const std::string &changes, std::string *error,
                          std::string *saved = nullptr);
// Stored bytes of a value, exactly as Windows keeps them (UTF-16LE for text).
bool RegistryRawValue(const std::wstring &keyPath, const std::wstring &valueName, DWORD *type,
                      std::vector<uint8_t> *bytes);

// A key and everything below it as the tests compare it: one entry for every
// key (relative path below keyPath, "" for the key itself; value name empty
// and isKey set) and one for every value in it (its name, type and stored
// bytes), in enumeration order. False when the key is missing.
struct RegistryEntry {
  std::wstring key;
  bool isKey;
  std::wstring value;
  DWORD type;
  std::vector<uint8_t> data;
};
bool RegistryTree(const std::wstring &keyPath, std::vector<RegistryEntry> *entries);
// Key handles opened and not yet closed.
size_t OpenRegistryHandles();

// --- Text (text.cpp) -------------------------------------------------------
std::string ToUtf8(const std::wstring &text);
std::wstring FromUtf8(const std::string &text);
std::vector<uint8_t> ToUtf16Le(const std::wstring &text);
std::wstring FromUtf16Le(const uint8_t *bytes, size_t count);

// --- Windows, message boxes and fonts (window.cpp) --------------------------
// The window layer is headless: windows and controls are records that tests
// read back and act on as a user would.
struct WindowInfo {
  std::wstring className;
  std::wstring text;
  DWORD style;
  int x, y, width, height;
  int id;
  HWND parent;
  bool enabled;
  int check;     // buttons: BST_CHECKED or BST_UNCHECKED
  int position;  // progress bars
  HFONT font;
  HICON classIcon;  // its class's, as GetClassLongPtrW(GCLP_HICON) gives it
};
bool DescribeWindow(HWND window, WindowInfo *info);
std::vector<HWND> ChildWindows(HWND parent);  // in the order of creation
HWND FindTopLevelWindow(const std::wstring &className);
// A click as the user makes it: nothing when the control is disabled.
void ClickButton(HWND button);
// Replaces the text of an edit field as typing would.
void TypeText(HWND edit, const std::wstring &text);
// A key pressed and let go (with Shift held around it), as the user types
// it: the key messages go to the queue for the focus, or the active window
// when nothing has it, and the keys held change as the program takes them.
void PressKey(WORD key, bool shift = false);
// Holds a key down or lets it go at once, as a program may set the keys held.
void HoldKey(WORD key, bool down);
HWND ActiveWindow();
// Every position a progress bar was set to, in order.
std::vector<int> ProgressHistory(HWND progressBar);
int LiveFonts();
// What a font was made with; false for none made, or one deleted.
struct FontInfo {
  int height;
  std::wstring face;
};
bool DescribeFont(HFONT font, FontInfo *info);
// The screen's device contexts taken (GetDC) and not yet released.
int ScreenDcsTaken();
// The module and number an icon was loaded from (no module: the system's).
bool DescribeIcon(HICON icon, HINSTANCE *instance, int *number);
// Whether the program asked for its message loop to end (PostQuitMessage) and
// the loop has not yet taken the quit message; *exitCode receives its code.
bool QuitPosted(int *exitCode = nullptr);
// Called by GetMessageW when the queue is empty, to act as the user; it
// returns false when it has nothing more to do. Without a driver the host
// has no screen: GetMessageW ends the loop as if the window had been closed,
// and LoopEndedWithoutScreen tells so from then on.
void SetUserDriver(std::function<bool()> driver);
bool LoopEndedWithoutScreen();

// Message boxes: what each showed, in order.
struct ShownBox {
  HWND owner;
  std::wstring caption;
  std::wstring text;
  UINT type;
};
const std::vector<ShownBox> &ShownBoxes();
void ClearShownBoxes();
// Answers for the next boxes, in order; when they run out a box answers with
// its default button. Boxes are printed to stderr unless quiet.
void ScriptAnswers(const std::vector<int> &answers);
void SetBoxesQuiet(bool quiet);
// Called as each box is shown, before it is answered: what the user does
// meanwhile, on the box's owner among others (disabled while the box is open).
void SetBoxWatcher(std::function<void(const ShownBox &)> watcher);

// Fonts offered to programs in the current session of the simulated Windows.
std::vector<std::wstring> SessionFonts();
void RestartWindows();

}  // namespace host
