#!/usr/bin/env bash
# The emoji font under Wine: the real font file moves into C:\windows\Fonts and
# Windows takes it as a font.
source "$(dirname "$0")/lib.sh"

sample=$WORK/sample
make_sample "$sample"
cp "$sample/NotoEmoji.ttf" "$WORK/font.orig"

step "the first install with the font"
start_setup "$sample" --silent '--path=C:\Kestrova' --install_emoji --no_registry_writes
check "exit code 1" test "$(setup_exit)" = 1
fonts=$(find "$DRIVE_C" -maxdepth 2 -ipath '*/windows/fonts' -type d | head -1)
check "the font is in the fonts folder" cmp "$WORK/font.orig" "$fonts/NotoEmoji.ttf"
check "the font left the working directory" test ! -e "$sample/NotoEmoji.ttf"
added=$(driver addfont 'C:\windows\Fonts\NotoEmoji.ttf' || true)
check "Windows takes it as a font ($added)" test "${added:-0}" -gt 0

# A second run finds the font already there: nothing is replaced, all goes on.
step "a second run with the font already there"
cp "$WORK/font.orig" "$sample/NotoEmoji.ttf"
start_setup "$sample" --silent '--path=C:\Kestrova' --install_emoji --no_registry_writes
check "second run: exit code 1" test "$(setup_exit)" = 1
check "second run: the copy beside the payload stays" test -f "$sample/NotoEmoji.ttf"

finish
