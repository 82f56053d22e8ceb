/* Measures a window from inside its own process, for wine-driver's
   `measure` and `icon`: a control's font (WM_GETFONT) and the class's icons
   are objects of the process that made them, which no other process can
   select or read (and Wine passes neither WM_GETFONT nor GetClassLongPtr's
   icons to another process). wine-driver hooks the window's thread with
   MeasureHook and sends the window the message "KestrovaWineMeasure";
   Windows loads this DLL into that process to run the hook, which writes
   into the shared memory "KestrovaWineMeasure".

   With wParam 0, one line per control:

     id|class|font height|font face|text width|text height|ideal width|ideal height|room width|room height

   The text is measured with the control's own font (the system font when it
   has none: height 0, face -); the ideal size is what a button itself says
   it needs for its box and text (BCM_GETIDEALSIZE, common controls 6), -1
   for other controls; the room is the control's client area.

   With wParam 1, the class's icons, as the title bar and the taskbar take
   them: "class WxH small WxH" ("none" for an icon not there). */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#define MEASURE_NAME L"KestrovaWineMeasure"
#define MEASURE_BYTES 65536

struct Output {
  HWND parent;
  char *text;
  size_t used;
};

static BOOL CALLBACK MeasureControl(HWND child, LPARAM parameter) {
  struct Output *out = (struct Output *)parameter;
  WCHAR className[64], text[1024], face[LF_FACESIZE] = L"-";
  char line[512], faceUtf8[LF_FACESIZE * 3], classUtf8[64 * 3];
  SIZE extent = {0, 0}, ideal = {-1, -1};
  LOGFONTW logical;
  RECT room;
  LONG height = 0;
  int length;
  HFONT font;
  HDC dc;
  HGDIOBJ before;

  if (GetParent(child) != out->parent) return TRUE;
  font = (HFONT)SendMessageW(child, WM_GETFONT, 0, 0);
  dc = GetDC(child);
  before = font != NULL ? SelectObject(dc, font) : NULL;
  GetClassNameW(child, className, 64);
  length = GetWindowTextW(child, text, 1024);
  GetTextExtentPoint32W(dc, text, length, &extent);
  if (before != NULL) SelectObject(dc, before);
  ReleaseDC(child, dc);
  if (font != NULL && GetObjectW(font, sizeof logical, &logical) == sizeof logical) {
    height = logical.lfHeight;
    lstrcpynW(face, logical.lfFaceName, LF_FACESIZE);
  }
  if (lstrcmpiW(className, L"Button") == 0) {
    ideal.cx = ideal.cy = 0;
    if (!SendMessageW(child, BCM_GETIDEALSIZE, 0, (LPARAM)&ideal)) ideal.cx = ideal.cy = -1;
  }
  GetClientRect(child, &room);
  WideCharToMultiByte(CP_UTF8, 0, face, -1, faceUtf8, sizeof faceUtf8, NULL, NULL);
  WideCharToMultiByte(CP_UTF8, 0, className, -1, classUtf8, sizeof classUtf8, NULL, NULL);
  length = snprintf(line, sizeof line, "%d|%s|%ld|%s|%ld|%ld|%ld|%ld|%ld|%ld\n", GetDlgCtrlID(child), classUtf8,
                    (long)height, faceUtf8, (long)extent.cx, (long)extent.cy, (long)ideal.cx, (long)ideal.cy,
                    (long)room.right, (long)room.bottom);
  if (length > 0 && out->used + (size_t)length < MEASURE_BYTES) {
    memcpy(out->text + out->used, line, (size_t)length);
    out->used += (size_t)length;
  }
  return TRUE;
}

static void AppendIcon(struct Output *out, const char *name, HICON icon) {
  ICONINFO info;
  BITMAP colour = {0};
  int length;
  if (icon != NULL && GetIconInfo(icon, &info)) {
    GetObjectW(info.hbmColor != NULL ? info.hbmColor : info.hbmMask, sizeof colour, &colour);
    if (info.hbmColor != NULL) DeleteObject(info.hbmColor);
    if (info.hbmMask != NULL) DeleteObject(info.hbmMask);
    /* A mask alone holds the image above its mask. */
    if (info.hbmColor == NULL) colour.bmHeight /= 2;
    length = snprintf(out->text + out->used, MEASURE_BYTES - out->used, "%s%s %ldx%ld", out->used ? " " : "", name,
                      (long)colour.bmWidth, (long)colour.bmHeight);
  } else {
    length = snprintf(out->text + out->used, MEASURE_BYTES - out->used, "%s%s none", out->used ? " " : "", name);
  }
  if (length > 0) out->used += (size_t)length;
}

__declspec(dllexport) LRESULT CALLBACK MeasureHook(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT *sent = (const CWPSTRUCT *)lParam;
  if (code == HC_ACTION && sent->message == RegisterWindowMessageW(MEASURE_NAME)) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, MEASURE_NAME);
    char *shared = mapping != NULL ? (char *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, MEASURE_BYTES) : NULL;
    if (shared != NULL) {
      struct Output out = {sent->hwnd, shared, 0};
      if (sent->wParam == 1) {
        AppendIcon(&out, "class", (HICON)GetClassLongPtrW(sent->hwnd, GCLP_HICON));
        AppendIcon(&out, "small", (HICON)GetClassLongPtrW(sent->hwnd, GCLP_HICONSM));
        out.text[out.used++] = '\n';
      } else {
        EnumChildWindows(sent->hwnd, MeasureControl, (LPARAM)&out);
      }
      shared[out.used] = 0;
      UnmapViewOfFile(shared);
    }
    if (mapping != NULL) CloseHandle(mapping);
  }
  return CallNextHookEx(NULL, code, wParam, lParam);
}
