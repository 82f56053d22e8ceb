// The emoji font: moved into the Windows fonts folder and offered to programs.
#pragma once

// Shows nothing and stops nothing; the log says how it went.
void AddEmojiFont();
