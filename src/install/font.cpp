#include "install/install.h"

void AddEmojiFont() {}
