// The emoji font: moved from beside the payload into the Windows fonts folder
// and offered to programs. The step reports nothing; the install goes on
// whatever happens here.
#include "install/install.h"
#include "install/text.h"
#include "platform/shell.h"

void AddEmojiFont() {
  WCHAR fontPath[MAX_PATH] = {0};
  UINT length = GetWindowsDirectoryW(fontPath, MAX_PATH);

  // Without the Windows folder the destination would be a bare name in the
  // working directory: neither move nor add.
  if (length == 0 || length >= MAX_PATH) return;
  /* result not examined: a cut destination is accepted */
  AppendToPath(fontPath, 130, L"\\Fonts\\NotoEmoji.ttf");

  // No replace flag: a font already there stays, and is the one added below.
  /* result not examined: the font may already have been moved by an earlier run */
  MoveFileExW(L"NotoEmoji.ttf", fontPath, MOVEFILE_COPY_ALLOWED);
  /* result not examined: nothing is reported */
  AddFontResourceW(fontPath);
}
