// The emoji font: moved from beside the payload into the Windows fonts folder
// and offered to programs. The step shows nothing; the install goes on
// whatever happens here.
#include "common/log.h"
#include "common/text.h"
#include "install/font.h"
#include "platform/shell.h"
#include "platform/fonts.h"

DWORD AddEmojiFont() {
  WCHAR fontPath[MAX_PATH] = {0};
  UINT length = GetWindowsDirectoryW(fontPath, COUNT_OF(fontPath));

  // Without the Windows folder the destination would be a bare name in the
  // working directory: neither move nor add.
  if (length == 0 || length >= MAX_PATH) {
    LogStep("font: the Windows folder", 0, GetLastError());
    return 0;
  }
  // A destination cut short would be another file: neither move nor add.
  if (!AppendWhole(fontPath, COUNT_OF(fontPath), L"\\Fonts\\NotoEmoji.ttf")) {
    LogTooLong("font", fontPath);
    return 0;
  }

  // No replace flag: a font already there stays, and is the one added below.
  // The font may already have been moved by an earlier run; only the log says so.
  DWORD moved = MoveFileExW(L"NotoEmoji.ttf", fontPath, MOVEFILE_COPY_ALLOWED);
  LogStep("font: moved into the fonts folder", moved, moved ? 0 : GetLastError());
  DWORD added = AddFontResourceW(fontPath) != 0;
  LogStep("font: offered to programs", added, added ? 0 : GetLastError());
  if (!added) LogText("font: not completed", fontPath);
  return added;
}
