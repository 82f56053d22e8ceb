// The headless window layer (platform/window.h): USER's windows, messages
// and message boxes, and GDI's fonts made for controls.
//
// Data model: window classes by name; windows as records (class, text, style,
// rectangle, id, parent, enabled, check state, progress position, font); one
// posted-message queue and a quit flag; the active window, the keyboard focus
// and the keys held. Windows of a registered class run their window
// procedure; the system classes "STATIC", "EDIT", "BUTTON" and, once the
// common controls are initialised, "msctls_progress32" are answered here.
// Nothing is drawn: tests read the records back and act through ClickButton,
// TypeText and PressKey. The dialog keys (IsDialogMessageW) follow Windows'
// dialog manager for a window that is not a dialog. A message box is a
// record too, answered from the test's script or by its default button; like
// Windows' it disables its owner and takes the activation while it is open.
// The screen has no pixels, only its DPI (the sandbox's setting), read
// through its device context; icons are handles that name the module and
// number they were loaded from.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>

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
  bool pressed = false;  // a button held down by the space bar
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
  bool noScreen = false;                // a loop ended for want of a driver
  std::map<uintptr_t, FontInfo> fonts;  // created and not yet deleted
  uintptr_t nextFont = 0x50000;
  int screenDcs = 0;                                  // the screen's device contexts taken and not yet released
  std::map<std::pair<HINSTANCE, WORD>, HICON> icons;  // loaded, by module and number
  uintptr_t nextIcon = 0x60000;
  std::vector<ShownBox> boxes;
  std::vector<int> answers;  // the test's, for the next boxes in turn
  std::function<void(const ShownBox &)> boxWatcher;
  bool quiet = false;
  HWND active = nullptr;
  HWND focus = nullptr;
  bool progressClass = false;    // registered by InitCommonControlsEx
  unsigned char keys[256] = {};  // 0x80: held, as of the last key message taken from the queue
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

HDC ScreenDc() { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDC00)); }

const wchar_t *const kSystemClasses[] = {L"STATIC", L"EDIT", L"BUTTON", L"msctls_progress32"};
const wchar_t kProgressClass[] = L"msctls_progress32";

bool IsChildOf(HWND parent, HWND window) {
  for (Window *w = Find(window); w && w->parent; w = Find(w->parent))
    if (w->parent == parent) return true;
  return false;
}

HWND TopLevelOf(HWND window) {
  Window *w = Find(window);
  while (w && w->parent && Find(w->parent)) {
    window = w->parent;
    w = Find(window);
  }
  return w ? window : nullptr;
}

DWORD ButtonType(const Window &w) { return w.style & BS_TYPEMASK; }
bool IsRadio(const Window &w) { return ButtonType(w) == BS_RADIOBUTTON || ButtonType(w) == BS_AUTORADIOBUTTON; }

void Notify(HWND handle, const Window &w, WORD code) {
  if (w.parent) SendMessageW(w.parent, WM_COMMAND, MAKEWPARAM(w.id, code), reinterpret_cast<LPARAM>(handle));
}

void ChangeFocus(HWND to);

// A window becomes the active one: the one before hears first, and the
// default answer of the new one gives it the focus.
void Activate(HWND top) {
  WindowState &s = State();
  HWND previous = s.active;
  if (previous == top) return;
  s.active = top;
  if (previous && Find(previous)) SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
  if (top && Find(top)) SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
}

// The focus moves: the window losing it hears first. A window of another
// top-level window than the active one activates that first.
void ChangeFocus(HWND to) {
  WindowState &s = State();
  if (to && TopLevelOf(to) != s.active) Activate(TopLevelOf(to));
  HWND from = s.focus;
  if (from == to) return;
  s.focus = to;
  if (from && Find(from)) SendMessageW(from, WM_KILLFOCUS, reinterpret_cast<WPARAM>(to), 0);
  if (to && Find(to)) SendMessageW(to, WM_SETFOCUS, reinterpret_cast<WPARAM>(from), 0);
}

// A click's effect on the button itself: an automatic radio button is
// checked, and the others of its group unchecked; then the parent hears.
void Click(HWND handle, Window &w);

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

// What a control asks of the dialog keys.
LRESULT DialogCode(const Window &w) {
  if (SameName(w.className, L"EDIT")) return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (SameName(w.className, L"STATIC")) return DLGC_STATIC;
  if (!SameName(w.className, L"BUTTON")) return 0;
  if (ButtonType(w) == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (ButtonType(w) == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  return IsRadio(w) ? DLGC_BUTTON | DLGC_RADIOBUTTON : DLGC_BUTTON;
}

// What the system's own controls answer.
LRESULT SystemControl(HWND handle, Window &w, UINT message, WPARAM wParam, LPARAM lParam) {
  bool edit = SameName(w.className, L"EDIT");
  switch (message) {
    case BM_GETCHECK: return w.check;
    case BM_SETCHECK:
      w.check = static_cast<int>(wParam);
      // The tab key reaches a radio button while it is checked.
      if (IsRadio(w)) w.style = wParam ? w.style | WS_TABSTOP : w.style & ~static_cast<DWORD>(WS_TABSTOP);
      return 0;
    case BM_SETSTYLE:
      w.style = (w.style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      return 0;
    case BM_CLICK:
      if (w.enabled) Click(handle, w);
      return 0;
    case WM_GETDLGCODE: return DialogCode(w);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (edit) Notify(handle, w, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    // The space bar presses a button, and letting go clicks it.
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && SameName(w.className, L"BUTTON")) w.pressed = true;
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && w.pressed) {
        w.pressed = false;
        Click(handle, w);
      }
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

// The controls of a window's group (WS_GROUP starts one; the first control
// starts the first), in order.
std::vector<HWND> GroupOf(HWND control) {
  Window *w = Find(control);
  std::vector<HWND> group;
  if (!w || !w->parent) return group;
  for (HWND sibling : State().order) {
    Window *c = Find(sibling);
    if (!c || c->parent != w->parent) continue;
    if (c->style & WS_GROUP) {
      if (std::find(group.begin(), group.end(), control) != group.end()) break;
      group.clear();
    }
    group.push_back(sibling);
  }
  return group;
}

void Click(HWND handle, Window &w) {
  if (ButtonType(w) == BS_AUTORADIOBUTTON) {
    for (HWND sibling : GroupOf(handle)) {
      Window *c = Find(sibling);
      if (c && ButtonType(*c) == BS_AUTORADIOBUTTON) SendMessageW(sibling, BM_SETCHECK, sibling == handle, 0);
    }
  }
  if (Window *again = Find(handle)) Notify(handle, *again, BN_CLICKED);
}

void DestroyTree(HWND handle) {
  Window *w = Find(handle);
  if (!w) return;
  if (w->procedure) w->procedure(handle, WM_DESTROY, 0, 0);
  for (HWND child : State().order) {
    Window *c = Find(child);
    if (c && c->parent == handle) DestroyTree(child);
  }
  WindowState &s = State();
  if (s.focus == handle || IsChildOf(handle, s.focus)) s.focus = nullptr;
  if (s.active == handle) s.active = nullptr;
  if (Window *again = Find(handle)) again->destroyed = true;
}

bool Usable(const Window &w) { return (w.style & WS_VISIBLE) && w.enabled; }

// The next control with WS_TABSTOP, visible and enabled, after `from` (or
// before it), round the window's controls; from none, the first (or last).
HWND NextTabItem(HWND dialog, HWND from, bool previous) {
  std::vector<HWND> controls = ChildWindows(dialog);
  if (previous) std::reverse(controls.begin(), controls.end());
  size_t start = 0, n = controls.size();
  for (size_t i = 0; i < n && from; i++)
    if (controls[i] == from) start = i + 1;
  for (size_t k = 0; k < n; k++) {
    HWND candidate = controls[(start + k) % n];
    Window *c = Find(candidate);
    if (c && Usable(*c) && (c->style & WS_TABSTOP)) return candidate;
  }
  return nullptr;
}

// The next (or previous) visible and enabled control of the same group,
// round the group; the control itself when it is alone.
HWND NextGroupItem(HWND control, bool previous) {
  std::vector<HWND> group = GroupOf(control);
  if (previous) std::reverse(group.begin(), group.end());
  size_t at = std::find(group.begin(), group.end(), control) - group.begin();
  for (size_t k = 1; k < group.size(); k++) {
    HWND candidate = group[(at + k) % group.size()];
    if (Window *c = Find(candidate); c && Usable(*c)) return candidate;
  }
  return control;
}

HWND ChildById(HWND dialog, int id) {
  for (HWND child : ChildWindows(dialog))
    if (Find(child)->id == id) return child;
  return nullptr;
}

// As the focus moves by the tab key, the push button it lands on becomes
// the default one and no other stays so; landing on the default button
// itself, the window says which is the default (DM_GETDEFID).
void MoveDefaultButton(HWND dialog, HWND next) {
  LRESULT nextCode = SendMessageW(next, WM_GETDLGCODE, 0, 0);
  for (HWND child : ChildWindows(dialog))
    if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
      SendMessageW(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (nextCode & DLGC_DEFPUSHBUTTON) {
    LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    HWND button = HIWORD(answer) == DC_HASDEFID ? ChildById(dialog, LOWORD(answer)) : nullptr;
    if (button && (SendMessageW(button, WM_GETDLGCODE, 0, 0) & (DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON)) ==
                      (DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON))
      SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  } else if ((nextCode & (DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON)) == (DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON)) {
    SendMessageW(next, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
}

// A message leaves the queue: a key message changes the keys held.
void Took(const MSG &message) {
  if (message.message == WM_KEYDOWN || message.message == WM_KEYUP)
    State().keys[message.wParam & 0xFF] = message.message == WM_KEYDOWN ? 0x80 : 0;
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
  s.screenDcs = 0;
  s.icons.clear();
  s.boxes.clear();
  s.answers.clear();
  s.boxWatcher = nullptr;
  s.active = nullptr;
  s.focus = nullptr;
  s.progressClass = false;
  std::fill(std::begin(s.keys), std::end(s.keys), 0);
}

bool DescribeWindow(HWND window, WindowInfo *info) {
  Window *w = Find(window);
  if (!w) return false;
  *info = {w->className, w->text,   w->style,   w->x,     w->y,        w->width, w->height,
           w->id,        w->parent, w->enabled, w->check, w->position, w->font,  nullptr};
  auto registered = State().classes.find(Folded(w->className));
  if (registered != State().classes.end()) info->classIcon = registered->second.hIcon;
  return true;
}

bool DescribeFont(HFONT font, FontInfo *info) {
  auto it = State().fonts.find(reinterpret_cast<uintptr_t>(font));
  if (it == State().fonts.end()) return false;
  *info = it->second;
  return true;
}

int ScreenDcsTaken() { return State().screenDcs; }

bool DescribeIcon(HICON icon, HINSTANCE *instance, int *number) {
  for (const auto &[key, handle] : State().icons) {
    if (handle != icon) continue;
    *instance = key.first;
    *number = key.second;
    return true;
  }
  return false;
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

void PressKey(WORD key, bool shift) {
  WindowState &s = State();
  HWND to = s.focus ? s.focus : s.active;
  if (shift) s.queue.push_back({to, WM_KEYDOWN, VK_SHIFT, 1});
  s.queue.push_back({to, WM_KEYDOWN, key, 1});
  s.queue.push_back({to, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u)});
  if (shift) s.queue.push_back({to, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u)});
}

void HoldKey(WORD key, bool down) { State().keys[key & 0xFF] = down ? 0x80 : 0; }

HWND ActiveWindow() { return State().active; }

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
void SetBoxWatcher(std::function<void(const ShownBox &)> watcher) { State().boxWatcher = std::move(watcher); }

namespace {

// Records a box and answers it as the user would. While it is open its
// owner is disabled and the box is the active window, with the focus; then
// the owner is enabled and active again.
int ShowBox(HWND owner, const std::wstring &text, const std::wstring &caption, UINT type) {
  WindowState &s = State();
  HWND top = TopLevelOf(owner);
  if (top) {
    EnableWindow(top, FALSE);
    Activate(nullptr);
    ChangeFocus(nullptr);
  }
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
  if (s.boxWatcher) {
    // The watcher may show boxes of its own: it sees this one as it was.
    ShownBox shown = s.boxes.back();
    s.boxWatcher(shown);
  }
  if (top && Find(top)) {
    EnableWindow(top, TRUE);
    Activate(top);
  }
  return answer;
}

}  // namespace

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
    // The progress bar's class is the common controls', registered by InitCommonControlsEx.
    if (host::SameName(className, host::kProgressClass) && !s.progressClass) system = false;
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
  // A top-level window made visible is shown, and becomes the active one.
  if (!(style & WS_CHILD) && (style & WS_VISIBLE)) host::Activate(handle);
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
  // An activated window takes the focus itself.
  if (message == WM_ACTIVATE) {
    if (LOWORD(wParam) != WA_INACTIVE) host::ChangeFocus(window);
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
      host::Took(*message);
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

// A user driver acts once for each look into an empty queue: what the user
// does while the program is busy, it sees on its next look.
BOOL PeekMessageW(LPMSG message, HWND, UINT, UINT, UINT remove) {
  host::CountCall("PeekMessageW");
  auto &s = host::State();
  for (int look = 0; look < 2; look++) {
    if (!s.queue.empty()) {
      *message = s.queue.front();
      if (remove & PM_REMOVE) {
        s.queue.pop_front();
        host::Took(*message);
      }
      return TRUE;
    }
    if (s.quit) {
      if (remove & PM_REMOVE) s.quit = false;
      *message = {nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0};
      return TRUE;
    }
    if (look == 0 && !(s.driver && s.driver())) break;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG *) { return FALSE; }

BOOL IsDialogMessageW(HWND dialog, LPMSG message) {
  auto &s = host::State();
  if (!message || !Find(dialog) || (message->hwnd != dialog && !host::IsChildOf(dialog, message->hwnd))) return FALSE;
  if (message->message == WM_KEYDOWN) {
    LRESULT code = SendMessageW(message->hwnd, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
    HWND focus = s.focus;
    switch (code & DLGC_WANTMESSAGE ? 0 : message->wParam) {
      case VK_TAB:
        if (code & DLGC_WANTTAB) break;
        if (HWND next = host::NextTabItem(dialog, focus == dialog ? nullptr : focus, s.keys[VK_SHIFT] & 0x80)) {
          if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessageW(next, EM_SETSEL, 0, GetWindowTextLengthW(next));
          host::ChangeFocus(next);
          host::MoveDefaultButton(dialog, next);
        }
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        HWND next = host::NextGroupItem(message->hwnd, message->wParam == VK_LEFT || message->wParam == VK_UP);
        if (next && SendMessageW(next, WM_GETDLGCODE, 0, 0) == (DLGC_BUTTON | DLGC_RADIOBUTTON)) {
          host::ChangeFocus(next);
          host::Window *radio = Find(next);
          if (radio && host::ButtonType(*radio) == BS_AUTORADIOBUTTON && radio->check != BST_CHECKED)
            SendMessageW(next, BM_CLICK, 0, 0);
        } else {
          SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), 1);
        }
        return TRUE;
      }
      case VK_ESCAPE:
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(host::ChildById(dialog, IDCANCEL)));
        return TRUE;
      case VK_RETURN: {
        if (focus && host::IsChildOf(dialog, focus) &&
            (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(Find(focus)->id, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
          return TRUE;
        }
        LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(answer) == DC_HASDEFID) {
          HWND button = host::ChildById(dialog, LOWORD(answer));
          if (!button || IsWindowEnabled(button))
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(answer), BN_CLICKED), reinterpret_cast<LPARAM>(button));
        } else {
          SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(host::ChildById(dialog, IDOK)));
        }
        return TRUE;
      }
      default: break;
    }
  }
  TranslateMessage(message);
  DispatchMessageW(message);
  return TRUE;
}

HWND SetFocus(HWND window) {
  FAULT_GATE("SetFocus", FailWith(fault_error, nullptr));
  if (window && !Find(window)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  HWND previous = host::State().focus;
  host::ChangeFocus(window);
  return previous;
}

HWND GetFocus() { return host::State().focus; }

BOOL IsChild(HWND parent, HWND window) { return Find(parent) && host::IsChildOf(parent, window); }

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
    // A disabled window cannot keep the focus.
    if (host::State().focus == window) host::ChangeFocus(nullptr);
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

// The system's icons (no module) and a module's by number. The host program
// carries no resources: every number is taken to be there, so a test sees
// which icon was asked for. As on Windows, an icon loaded again is the same
// handle.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  FAULT_GATE("LoadIconW", FailWith(fault_error, nullptr));
  auto number = reinterpret_cast<uintptr_t>(name);
  if (number > 0xFFFF) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  auto &s = host::State();
  HICON &icon = s.icons[{instance, static_cast<WORD>(number)}];
  if (!icon) {
    s.nextIcon += 4;
    icon = reinterpret_cast<HICON>(s.nextIcon);
  }
  return icon;
}

HFONT CreateFontW(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCWSTR faceName) {
  FAULT_GATE("CreateFontW", nullptr);
  auto &s = host::State();
  s.nextFont += 4;
  s.fonts[s.nextFont] = {height, faceName ? faceName : L""};
  return reinterpret_cast<HFONT>(s.nextFont);
}

// The screen's device context: one handle, taken and released in pairs.
// GDI gives no reason for a failure.
HDC GetDC(HWND window) {
  FAULT_GATE("GetDC", nullptr);
  if (window) return nullptr;  // a window's own context: nothing here draws
  host::State().screenDcs++;
  return host::ScreenDc();
}

int ReleaseDC(HWND window, HDC dc) {
  auto &s = host::State();
  if (window || dc != host::ScreenDc() || s.screenDcs == 0) return 0;
  s.screenDcs--;
  return 1;
}

int GetDeviceCaps(HDC dc, int index) {
  if (dc != host::ScreenDc() || host::State().screenDcs == 0) return 0;
  return index == LOGPIXELSX || index == LOGPIXELSY ? host::Settings().dpi : 0;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *controls) {
  FAULT_GATE("InitCommonControlsEx", FailWith(fault_error, FALSE));
  if (!controls || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  if (controls->dwICC & ICC_PROGRESS_CLASS) host::State().progressClass = true;
  return TRUE;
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
