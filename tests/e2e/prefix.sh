#!/usr/bin/env bash
# tools/wine-run keeps a prefix from reaching outside itself. The prefix is
# given every way out an old or careless one has (Z: for the Linux root,
# another drive letter, profile folders linking out as Wine links them to the
# home), all leading to a canary folder outside it; then Windows programs
# delete through each of them. The canary stays as it was, byte for byte.
source "$(dirname "$0")/lib.sh"

READER=$BUILD/lnk-reader.exe

# Outside the prefix: the canary (files with blanks in their names, a
# subfolder, a read-only file), and a batch file that prints its own path.
outside=$BUILD/e2e-outside/$NAME
canary=$outside/canary
rm -rf "$outside"
mkdir -p "$canary/a folder"
printf '@echo %%~f0\r\n' > "$outside/where.bat"
printf 'kept\n' > "$canary/notes of mine.txt"
printf 'nested\n' > "$canary/a folder/photo 1.jpg"
printf 'read-only\n' > "$canary/read only.txt"
chmod a-w "$canary/read only.txt"
fingerprint() {
  (cd "$canary" && find . -printf '%p  %y %m %s %T@\n' | LC_ALL=C sort &&
     find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}
canary_print=$(fingerprint)
canary_unchanged() { [ -d "$canary" ] && [ "$(fingerprint)" = "$canary_print" ]; }
real_folder() { [ -d "$1" ] && ! [ -L "$1" ]; }
inside() { [[ "$1" == "$2"/* ]]; }  # inside PATH FOLDER
on_z() { printf 'Z:%s' "${1//\//\\}"; }

profile=$(find "$DRIVE_C/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
user=$(basename "$profile")
check "the prefix has a user profile ($user)" test -n "$user"

# 1. The ways out, planted after the prefix was made.
step "1. the ways out, planted and deleted through"
ln -s / "$PREFIX/dosdevices/z:"
ln -s "$canary" "$PREFIX/dosdevices/d:"
for folder in Desktop Documents AppData/Roaming/Microsoft/Windows/Templates; do
  rm -rf "${profile:?}/$folder"
  ln -s "$canary" "$profile/$folder"
done

# Programs that delete through each of them.
wine cmd /c rmdir /s /q "$(on_z "$canary")" >/dev/null 2>&1 || true
wine cmd /c del /f /q 'D:\*' >/dev/null 2>&1 || true
for folder in Desktop Documents 'AppData\Roaming\Microsoft\Windows\Templates'; do
  wine cmd /c del /f /q "C:\\users\\$user\\$folder\\*" >/dev/null 2>&1 || true
done
check "Z: and D: lead nowhere, the canary stays" canary_unchanged
check "Z: is gone" fails wine cmd /c dir "Z:\\"
check "no drive letter but C:" test "$(find "$PREFIX/dosdevices" -mindepth 1 -name '?:*' ! -name c: | wc -l)" = 0
for folder in Desktop Documents AppData/Roaming/Microsoft/Windows/Templates; do
  check "$folder is a real folder inside the profile" real_folder "$profile/$folder"
done

# 2. A program given by its Linux path runs from its copy in C:, in a working
step "2. a program given by its Linux path"
# directory inside drive C: (C:\ when started from outside it).
folder=$(wine "$READER" --folder 0x10 | tr -d '\r' || true)
check "a program by its Linux path starts ($folder)" test "$folder" = "folder=C:\\users\\$user\\Desktop"
where=$(wine "$outside/where.bat" | tr -d '\r' || true)
check "it runs from its copy in C:\\kestrova-tools ($where)" test "$where" = 'C:\kestrova-tools\where.bat'
check "started from outside drive C:, it runs in C:\\" test "$(wine cmd /c cd | tr -d '\r')" = "C:\\"
mkdir -p "$WORK/a place"
check "started inside drive C:, it runs there" test "$(cd "$WORK/a place" && wine cmd /c cd | tr -d '\r')" = 'C:\e2e\a place'

# 3. A profile folder a program deleted is made again by Wine as a link to the
step "3. a profile folder made again by Wine"
# home: the home is inside the prefix, and the next run makes it real again.
rmdir "$profile/Desktop"
wine "$READER" --folder 0x8010 >/dev/null
made=$(readlink -f "$profile/Desktop")
check "Wine's new link leads inside the prefix ($made)" inside "$made" "$(realpath "$PREFIX")"
wine cmd /c exit 0
check "the next run makes it a real folder again" real_folder "$profile/Desktop"

# 3b. Asked for D: as a second letter of drive C:, a D: planted to lead
# elsewhere is made that, and leads nowhere else.
rm -f "$PREFIX/dosdevices/d:"
ln -s "$canary" "$PREFIX/dosdevices/d:"
echo "on drive C:" > "$DRIVE_C/d-check.txt"
"$SOURCE/tools/wine-run" --arch "$ARCH" --prefix "$PREFIX_BASE" ${VERSION:+--version "$VERSION"} --drive-d-is-c \
  cmd /c 'type D:\d-check.txt' > "$WORK/drive-d.out" 2>&1 || true
check "--drive-d-is-c: D: is drive C:" grep -q "on drive C:" "$WORK/drive-d.out"
check "--drive-d-is-c: d: leads to the prefix's drive_c" test "$(readlink "$PREFIX/dosdevices/d:")" = ../drive_c
check "--drive-d-is-c: the canary stays" canary_unchanged
wine cmd /c exit 0
check "without it, D: is gone again" test ! -e "$PREFIX/dosdevices/d:"

# 4. What it cannot make safe, it refuses to run in: a link out of drive C:
step "4. what it cannot make safe, it refuses"
# elsewhere than the profiles, and a --prefix that is no prefix (the canary).
ln -s "$canary" "$DRIVE_C/a way out"
rc=0
wine cmd /c 'echo ran> C:\ran.txt' >"$WORK/refusal.out" 2>&1 || rc=$?
check "a link out of drive C:: refused with exit code 3 ($rc)" test "$rc" = 3
check "a link out of drive C:: the message names it" grep -q 'a way out links outside the prefix' "$WORK/refusal.out"
check "a link out of drive C:: nothing ran" test ! -e "$DRIVE_C/ran.txt"
rm "$DRIVE_C/a way out"
rc=0
"$SOURCE/tools/wine-run" --arch "$ARCH" --prefix "$canary" cmd /c exit 0 >"$WORK/refusal.out" 2>&1 || rc=$?
check "a folder that is no prefix: refused with exit code 3 ($rc)" test "$rc" = 3
check "a folder that is no prefix: the message says so" grep -q 'is not a Wine prefix' "$WORK/refusal.out"

check "the canary is unchanged at the end" canary_unchanged
chmod -R u+w "$outside" && rm -r "$outside"

finish
