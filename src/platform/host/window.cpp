// The headless window layer (platform/window.h): USER's windows, messages
// and message boxes, and GDI's fonts, those made for controls and those
// offered to programs.
//
// Data model: window classes by name; windows as records (class, text, style,
// rectangle, id, parent, enabled, check state, progress position, font); one
// posted-message queue and a quit flag. Windows of a registered class run
// their window procedure; the system classes "STATIC", "EDIT", "BUTTON" and
// "msctls_progress32" are answered here. Nothing is drawn: tests read the
// records back and act through ClickButton and TypeText. A message box is a
// record too, answered from the test's script or by its default button. The
// fonts offered to programs are the session's, so they are kept in the
// sandbox (fonts.txt) for every program until Windows restarts.
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "platform/host/internal.h"
#include "platform/kernel.h"
#include "platform/window.h"

namespace host {
namespace {

struct Window {
  std::wstring className;
  std::wstring text;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int id = 0;
  HWND parent = nullptr;
  WNDPROC procedure = nullptr;  // null for the system classes
  bool enabled = true;
  int check = BST_UNCHECKED;
  int position = 0;
  std::vector<int> positions;
  HFONT font = nullptr;
  bool destroyed = false;
};

struct WindowState {
  std::map<std::wstring, WNDCLASSW> classes;  // by folded name
  std::map<uintptr_t, Window> windows;
  std::vector<HWND> order;  // creation order
  uintptr_t nextHandle = 0x10000;
  std::deque<MSG> queue;
  bool quit = false;
  int quitCode = 0;
  std::function<bool()> driver;
  bool noScreen = false;      // a loop ended for want of a driver
  std::set<uintptr_t> fonts;  // created and not yet deleted
  uintptr_t nextFont = 0x50000;
  std::vector<ShownBox> boxes;
  std::vector<int> answers;  // the test's, for the next boxes in turn
  bool quiet = false;
};

WindowState &State() {
  static WindowState state;
  return state;
}

Window *Find(HWND handle) {
  auto it = State().windows.find(reinterpret_cast<uintptr_t>(handle));
  if (it == State().windows.end() || it->second.destroyed) return nullptr;
  return &it->second;
}

const wchar_t *const kSystemClasses[] = {L"STATIC", L"EDIT", L"BUTTON", L"msctls_progress32"};

LRESULT TextMessage(Window &w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: w.text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L""; return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w.text.size());
    case WM_GETTEXT: {
      auto *buffer = reinterpret_cast<LPWSTR>(lParam);
      size_t room = static_cast<size_t>(wParam);
      if (!buffer || room == 0) return 0;
      size_t n = std::min(room - 1, w.text.size());
      std::wmemcpy(buffer, w.text.c_str(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_SETFONT: w.font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w.font);
    default: return 0;
  }
}

// What the system's own controls answer.
LRESULT SystemControl(HWND handle, Window &w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return w.check;
    case BM_SETCHECK: w.check = static_cast<int>(wParam); return 0;
    case BM_CLICK:
      if (w.enabled && w.parent)
        SendMessageW(w.parent, WM_COMMAND, MAKEWPARAM(w.id, BN_CLICKED), reinterpret_cast<LPARAM>(handle));
      return 0;
    case PBM_SETPOS: {
      int previous = w.position;
      w.position = std::max(0, std::min(100, static_cast<int>(wParam)));
      w.positions.push_back(static_cast<int>(wParam));
      return previous;
    }
    case PBM_GETPOS: return w.position;
    default: return TextMessage(w, message, wParam, lParam);
  }
}

void DestroyTree(HWND handle) {
  Window *w = Find(handle);
  if (!w) return;
  if (w->procedure) w->procedure(handle, WM_DESTROY, 0, 0);
  for (HWND child : State().order) {
    Window *c = Find(child);
    if (c && c->parent == handle) DestroyTree(child);
  }
  if (Window *again = Find(handle)) again->destroyed = true;
}

}  // namespace

void ForgetWindows() {
  WindowState &s = State();
  s.classes.clear();
  s.windows.clear();
  s.order.clear();
  s.queue.clear();
  s.quit = false;
  s.quitCode = 0;
  s.driver = nullptr;
  s.noScreen = false;
  s.fonts.clear();
  s.boxes.clear();
  s.answers.clear();
}

bool DescribeWindow(HWND window, WindowInfo *info) {
  Window *w = Find(window);
  if (!w) return false;
  *info = {w->className, w->text,   w->style,   w->x,     w->y,        w->width, w->height,
           w->id,        w->parent, w->enabled, w->check, w->position, w->font};
  return true;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> out;
  for (HWND handle : State().order)
    if (Window *w = Find(handle); w && w->parent == parent) out.push_back(handle);
  return out;
}

HWND FindTopLevelWindow(const std::wstring &className) {
  for (HWND handle : State().order)
    if (Window *w = Find(handle); w && !w->parent && SameName(w->className, className)) return handle;
  return nullptr;
}

void ClickButton(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void TypeText(HWND edit, const std::wstring &text) {
  if (Window *w = Find(edit); w && w->enabled) w->text = text;
}

std::vector<int> ProgressHistory(HWND progressBar) {
  Window *w = Find(progressBar);
  return w ? w->positions : std::vector<int>();
}

bool QuitPosted(int *exitCode) {
  if (exitCode) *exitCode = State().quitCode;
  return State().quit;
}

int LiveFonts() { return static_cast<int>(State().fonts.size()); }

void SetUserDriver(std::function<bool()> driver) { State().driver = std::move(driver); }
bool LoopEndedWithoutScreen() { return State().noScreen; }

// --- Message boxes --------------------------------------------------------------

const std::vector<ShownBox> &ShownBoxes() { return State().boxes; }
void ClearShownBoxes() { State().boxes.clear(); }
void ScriptAnswers(const std::vector<int> &answers) { State().answers = answers; }
void SetBoxesQuiet(bool quiet) { State().quiet = quiet; }

namespace {

// Records a box and answers it as the user would.
int ShowBox(HWND owner, const std::wstring &text, const std::wstring &caption, UINT type) {
  WindowState &s = State();
  int answer;
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.erase(s.answers.begin());
  } else {
    // Nobody to ask: the box takes its default button.
    bool second = (type & 0xF00) == MB_DEFBUTTON2;
    switch (type & 0xF) {
      case MB_YESNO: answer = second ? IDNO : IDYES; break;
      case MB_OKCANCEL: answer = second ? IDCANCEL : IDOK; break;
      default: answer = IDOK; break;
    }
  }
  s.boxes.push_back({owner, caption, text, type});
  if (!s.quiet) std::fprintf(stderr, "[%s] %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
  return answer;
}

}  // namespace

// --- Fonts offered to programs ---------------------------------------------------------

namespace {
std::string FontsFile() { return SandboxRoot() + "/fonts.txt"; }
}  // namespace

std::vector<std::wstring> SessionFonts() {
  std::vector<std::wstring> fonts;
  std::ifstream in(FontsFile());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) fonts.push_back(FromUtf8(line));
  return fonts;
}

void RestartWindows() { std::remove(FontsFile().c_str()); }

}  // namespace host

using host::FailWith;
using host::Find;

ATOM RegisterClassW(const WNDCLASSW *windowClass) {
  FAULT_GATE("RegisterClassW", FailWith(fault_error, 0));
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
    return FailWith(ERROR_INVALID_PARAMETER, 0);
  std::wstring key = host::Folded(windowClass->lpszClassName);
  if (host::State().classes.count(key)) return FailWith(ERROR_CLASS_ALREADY_EXISTS, 0);
  host::State().classes[key] = *windowClass;
  return static_cast<ATOM>(0xC000 + host::State().classes.size());
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, LPVOID) {
  FAULT_GATE("CreateWindowExW", FailWith(fault_error, nullptr));
  auto &s = host::State();
  host::Window w;
  if (!className) return FailWith(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
  w.className = className;
  auto registered = s.classes.find(host::Folded(className));
  if (registered != s.classes.end()) {
    w.procedure = registered->second.lpfnWndProc;
    w.className = registered->second.lpszClassName;
  } else {
    bool system = false;
    for (const wchar_t *name : host::kSystemClasses) system = system || host::SameName(name, className);
    if (!system) return FailWith(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
  }
  if ((style & WS_CHILD) && !Find(parent)) return FailWith(ERROR_TLW_WITH_WSCHILD, nullptr);
  w.text = windowName ? windowName : L"";
  w.style = style;
  w.exStyle = exStyle;
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  w.parent = parent;
  w.id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<uintptr_t>(menu)) : 0;
  w.enabled = !(style & WS_DISABLED);
  auto handle = reinterpret_cast<HWND>(s.nextHandle);
  s.nextHandle += 4;
  s.windows[reinterpret_cast<uintptr_t>(handle)] = w;
  s.order.push_back(handle);
  if (w.procedure && w.procedure(handle, WM_CREATE, 0, 0) == -1) {
    host::DestroyTree(handle);
    return nullptr;
  }
  return handle;
}

BOOL DestroyWindow(HWND window) {
  FAULT_GATE("DestroyWindow", FailWith(fault_error, FALSE));
  if (!Find(window)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  host::DestroyTree(window);
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  host::Window *w = Find(window);
  if (!w) return 0;
  if (message == WM_CLOSE) {
    host::DestroyTree(window);
    return 0;
  }
  return host::TextMessage(*w, message, wParam, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  host::Window *w = Find(window);
  if (!w) return 0;
  if (w->procedure) return w->procedure(window, message, wParam, lParam);
  return host::SystemControl(window, *w, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FAULT_GATE("PostMessageW", FailWith(fault_error, FALSE));
  if (window && !Find(window)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  host::State().queue.push_back({window, message, wParam, lParam});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  host::State().quit = true;
  host::State().quitCode = exitCode;
}

BOOL GetMessageW(LPMSG message, HWND, UINT, UINT) {
  FAULT_GATE("GetMessageW", FailWith(fault_error, -1));
  auto &s = host::State();
  while (true) {
    if (!s.queue.empty()) {
      *message = s.queue.front();
      s.queue.pop_front();
      return TRUE;
    }
    if (s.quit) {
      s.quit = false;
      *message = {nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0};
      return FALSE;
    }
    if (s.driver && s.driver()) continue;
    // Nobody will ever act on the window: end the loop rather than wait for
    // ever, as if the window had been closed.
    if (!s.driver) s.noScreen = true;
    *message = {nullptr, WM_QUIT, 0, 0};
    return FALSE;
  }
}

BOOL TranslateMessage(const MSG *) { return FALSE; }

LRESULT DispatchMessageW(const MSG *message) {
  if (!message || !message->hwnd) return 0;
  return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

HWND GetDlgItem(HWND dialog, int id) {
  FAULT_GATE("GetDlgItem", FailWith(fault_error, nullptr));
  if (!Find(dialog)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  for (HWND child : host::ChildWindows(dialog))
    if (Find(child)->id == id) return child;
  return FailWith(ERROR_CONTROL_ID_NOT_FOUND, nullptr);
}

BOOL EnableWindow(HWND window, BOOL enable) {
  host::Window *w = Find(window);
  if (!w) return FALSE;
  bool wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  if (w->enabled) {
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
  } else {
    w->style |= WS_DISABLED;
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  host::Window *w = Find(window);
  return w && w->enabled;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  FAULT_GATE("SetWindowTextW", FailWith(fault_error, FALSE));
  if (!Find(window)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  // The text is emptied first, so a failure leaves no stale text behind.
  if (text && maxCount > 0) text[0] = 0;
  FAULT_GATE("GetWindowTextW", FailWith(fault_error, 0));
  if (!Find(window)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, 0);
  return static_cast<int>(
      SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
  FAULT_GATE("GetWindowTextLengthW", FailWith(fault_error, 0));
  if (!Find(window)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, 0);
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

// The system's cursors and colours need no resource of the program.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  FAULT_GATE("LoadCursorW", FailWith(fault_error, nullptr));
  return reinterpret_cast<HCURSOR>(const_cast<wchar_t *>(name));
}

// GDI gives no reason for a failure: the caller just gets no object.
HBRUSH GetSysColorBrush(int index) {
  FAULT_GATE("GetSysColorBrush", nullptr);
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x100 + index));
}

HFONT CreateFontW(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCWSTR) {
  FAULT_GATE("CreateFontW", nullptr);
  auto &s = host::State();
  s.nextFont += 4;
  s.fonts.insert(s.nextFont);
  return reinterpret_cast<HFONT>(s.nextFont);
}

BOOL DeleteObject(HGDIOBJ object) {
  FAULT_GATE("DeleteObject", FALSE);
  // Deleting a font twice, or one that never was, fails as on Windows.
  return host::State().fonts.erase(reinterpret_cast<uintptr_t>(object)) == 1;
}

// --- Message boxes ---------------------------------------------------------------------

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  FAULT_GATE("MessageBoxW", FailWith(fault_error, 0));
  return host::ShowBox(owner, text ? text : L"", caption ? caption : L"Error", type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  FAULT_GATE("MessageBoxA", FailWith(fault_error, 0));
  return host::ShowBox(owner, host::FromUtf8(text ? text : ""), host::FromUtf8(caption ? caption : "Error"), type);
}

// --- Fonts offered to programs ---------------------------------------------------------

int AddFontResourceW(LPCWSTR fileName) {
  FAULT_GATE("AddFontResourceW", FailWith(fault_error, 0));
  std::string hostPath;
  if (!fileName || !host::MapPath(fileName, &hostPath)) return 0;
  // Only a TrueType/OpenType file or collection is a font.
  unsigned char magic[4] = {0, 0, 0, 0};
  FILE *f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return 0;
  size_t got = std::fread(magic, 1, 4, f);
  std::fclose(f);
  static const unsigned char kMagics[][4] = {
      {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
  bool font = false;
  for (const auto &m : kMagics) font = font || (got == 4 && std::memcmp(magic, m, 4) == 0);
  if (!font) return 0;
  std::wstring full = host::WindowsPathOf(hostPath);
  std::vector<std::wstring> fonts = host::SessionFonts();
  bool known = false;
  for (const auto &existing : fonts) known = known || host::SameName(existing, full);
  if (!known) {
    std::string content;
    for (const auto &existing : fonts) content += host::ToUtf8(existing) + "\n";
    content += host::ToUtf8(full) + "\n";
    if (!host::WriteFileAtomically(host::FontsFile(), content)) return 0;
  }
  return 1;
}
