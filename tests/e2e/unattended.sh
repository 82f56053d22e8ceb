#!/usr/bin/env bash
# The unattended install of the real Windows build under Wine: copy, reinstall,
# exit codes, a refused folder and a missing payload.
source "$(dirname "$0")/lib.sh"

sample=$WORK/sample
make_sample "$sample"
check_version

# --silent without a folder: the message, exit 0, nothing installed.
start_setup "$sample" --silent
text=$(driver press "Kestrova Setup" OK)
check "no folder: the unattended-mode message" grep -q "Failed to specify a valid path for unattended mode" <<< "$text"
check "no folder: exit code 0" test "$(setup_exit)" = 0
check "no folder: nothing installed" test ! -e "$DRIVE_C/Kestrova"

# A fresh install copies the payload's content.
start_setup "$sample" --silent '--path=C:\Kestrova'
check "install: exit code 1" test "$(setup_exit)" = 1
check "install: the target holds the payload" diff -r "$sample/Kestrova" "$DRIVE_C/Kestrova"
check "install: the payload stays" test -f "$sample/Kestrova/chrome.exe"

# A reinstall replaces the earlier installation completely.
echo "left by an earlier version" > "$DRIVE_C/Kestrova/old-version.dll"
start_setup "$sample" --silent '--path=C:\Kestrova'
check "reinstall: exit code 1" test "$(setup_exit)" = 1
check "reinstall: earlier files are gone" test ! -e "$DRIVE_C/Kestrova/old-version.dll"
check "reinstall: the target holds the payload" diff -r "$sample/Kestrova" "$DRIVE_C/Kestrova"

# A folder of the user's own is refused: nothing deleted, nothing copied.
mkdir -p "$DRIVE_C/Documents"
echo "my notes" > "$DRIVE_C/Documents/notes.txt"
start_setup "$sample" --silent '--path=C:\Documents'
text=$(driver press "Kestrova Setup" OK)
check "refusal: the message names the folder" grep -q 'C:\\Documents" holds files that are not part of Kestrova' <<< "$text"
check "refusal: exit code 1" test "$(setup_exit)" = 1
check "refusal: the user's file stays" grep -q "my notes" "$DRIVE_C/Documents/notes.txt"
check "refusal: nothing copied" test ! -e "$DRIVE_C/Documents/chrome.exe"

# Without the payload nothing is deleted: the earlier installation stays.
mkdir -p "$WORK/empty"
start_setup "$WORK/empty" --silent '--path=C:\Kestrova'
text=$(driver press "Error" OK)
check "missing payload: the Win32 error 3" grep -qx "Error. Win32 error code is 3" <<< "$text"
check "missing payload: exit code 1" test "$(setup_exit)" = 1
check "missing payload: the earlier installation stays" diff -r "$sample/Kestrova" "$DRIVE_C/Kestrova"

finish
