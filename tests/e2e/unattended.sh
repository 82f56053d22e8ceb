#!/usr/bin/env bash
# The unattended install of the real Windows build under Wine: copy, reinstall,
# exit codes, a refused folder, a missing payload, an earlier installation in
# use, two installs at once, and the log and silence deployment tools ask for.
source "$(dirname "$0")/lib.sh"

# Wine hands a Windows exit code to Linux modulo 256: 1603 arrives as 67. The
# log says the code in full.
FAILED=67

sample=$WORK/sample
make_sample "$sample"
check_version

# --silent without a folder: the message, exit 0, nothing installed.
step "--silent without a folder"
start_setup "$sample" --silent
text=$(driver press "Kestrova Setup" OK)
check "no folder: the unattended-mode message" grep -q "Failed to specify a valid path for unattended mode" <<< "$text"
check "no folder: exit code 0" test "$(setup_exit)" = 0
check "no folder: nothing installed" test ! -e "$DRIVE_C/Kestrova"

# A fresh install copies the payload's content, and its record beside it.
echo "a library of this version" > "$sample/Kestrova/old-version.dll"
step "a fresh install"
start_setup "$sample" --silent '--path=C:\Kestrova'
check "install: exit code 1" test "$(setup_exit)" = 1
check "install: the target holds the payload" diff -r -x kestrova-setup.record "$sample/Kestrova" "$DRIVE_C/Kestrova"
# Each file with its size, the time it was last written and its identity.
check "install: the record lists the files" \
  grep -qE '^f [0-9]+ [0-9]+:[0-9]+ [0-9]+:[0-9]+:[0-9]+ locales\\de.pak' "$DRIVE_C/Kestrova/kestrova-setup.record"
check "install: the payload stays" test -f "$sample/Kestrova/chrome.exe"

# A reinstall of a payload that dropped a file replaces the earlier
# installation completely, the dropped file with it, and leaves none of its
# own folders beside it.
rm "$sample/Kestrova/old-version.dll"
step "a reinstall"
start_setup "$sample" --silent '--path=C:\Kestrova'
check "reinstall: exit code 1" test "$(setup_exit)" = 1
check "reinstall: the dropped file is gone" test ! -e "$DRIVE_C/Kestrova/old-version.dll"
check "reinstall: the target holds the payload" diff -r -x kestrova-setup.record "$sample/Kestrova" "$DRIVE_C/Kestrova"
check "reinstall: nothing staged or set aside is left" test -z "$(find "$DRIVE_C" -maxdepth 1 -name '*.kestrova-*')"

# A file of the earlier installation held open by a running program: the
# clearing message, and the earlier installation stays whole.
step "an earlier installation in use"
cp -r "$DRIVE_C/Kestrova" "$WORK/earlier"
# (Not through driver: its output would wait in a pipe until the end.)
wine "$DRIVER" hold 'C:\Kestrova\chrome.exe' 15 > "$WORK/hold.out" &
holder=$!
for _ in $(seq 100); do grep -q held "$WORK/hold.out" 2>/dev/null && break; sleep 0.1; done
check "in use: a program holds chrome.exe open" grep -q held "$WORK/hold.out"
start_setup "$sample" --silent '--path=C:\Kestrova'
text=$(driver press "Kestrova Setup" OK)
check "in use: the clearing message" grep -q "Clearing of target directory failed" <<< "$text"
check "in use: exit code 1603" test "$(setup_exit)" = "$FAILED"
check "in use: the earlier installation is whole" diff -r "$WORK/earlier" "$DRIVE_C/Kestrova"
check "in use: nothing staged is left" test ! -e "$DRIVE_C/Kestrova.kestrova-new"
# The program holding it ends.
wait "$holder"

# A folder of the user's own is refused: nothing deleted, nothing copied.
step "a folder of the user's own"
mkdir -p "$DRIVE_C/Documents"
echo "my notes" > "$DRIVE_C/Documents/notes.txt"
start_setup "$sample" --silent '--path=C:\Documents'
text=$(driver press "Kestrova Setup" OK)
check "refusal: the message names the folder" grep -q 'C:\\Documents" holds files that are not part of Kestrova' <<< "$text"
check "refusal: exit code 1603" test "$(setup_exit)" = "$FAILED"
check "refusal: the user's file stays" grep -q "my notes" "$DRIVE_C/Documents/notes.txt"
check "refusal: nothing copied" test ! -e "$DRIVE_C/Documents/chrome.exe"

# Without the payload nothing is deleted: the earlier installation stays.
step "no payload"
mkdir -p "$WORK/empty"
start_setup "$WORK/empty" --silent '--path=C:\Kestrova'
text=$(driver press "Error" OK)
# Windows writes the line break between the two lines as CR LF.
check "missing payload: the Win32 error 3" grep -qx "Error. Win32 error code is 3" <<< "${text//$'\r'/}"
check "missing payload: exit code 1603" test "$(setup_exit)" = "$FAILED"
check "missing payload: the earlier installation stays" diff -r "$WORK/earlier" "$DRIVE_C/Kestrova"

# For deployment tools: a failing run asked for no boxes ends by itself with
# 1603, shows no window at all, and says in its log why.
step "a failing run without boxes"
driver watch 12 > "$WORK/watch.out" &
watcher=$!
start_setup "$sample" --silent '--path=C:\Documents' --no_message_boxes '--log=C:\setup.log'
code=$(setup_exit)
wait "$watcher"
log=$DRIVE_C/setup.log
check "no boxes: ends by itself with 1603" test "$code" = "$FAILED"
check "no boxes: no window appeared" test ! -s "$WORK/watch.out"
check "no boxes: the log has the refusal" grep -q 'message (not shown): The folder "C:\\Documents" holds files' "$log"
check "no boxes: the log ends with the exit code" grep -q 'exit code: 1603' <(tail -n 1 "$log")

# A successful run exits 1 and its log lists every step.
step "a successful run and its log"
rm -f "$log"
start_setup "$sample" --silent '--path=C:\Kestrova' --shortcuts --install_emoji --no_message_boxes '--log=C:\setup.log'
check "logged install: exit code 1" test "$(setup_exit)" = 1
for line in 'start: Kestrova Setup 126.0.6478.256 R5 on Windows' 'switches: unattended, for the current user' \
  'folder: C:\\Kestrova' 'payload: C:\\e2e\\sample\\Kestrova' 'target guard: an earlier installation of Kestrova' \
  'copy: ok' 'swap: ok' 'the earlier installation is deleted: ok' 'removal of earlier registrations: [0-9]+ keys deleted' \
  'registration: [0-9]+ written, [0-9]+ not needed( \([a-z, -]+\))?, 0 failed' 'font: moved into the fonts folder: ok' 'shortcut: .*Kestrova.lnk: saved' \
  'exit code: 1'; do
  check "logged install: the log has '$line'" grep -qE "^[0-9-]+ [0-9:]+ $line" "$log"
done
# The manifest names the Windows versions the program knows: Windows 10
# reports itself as 10.0 to it, not as 6.2.
case "$VERSION" in
  winxp) logged='5\.[12]\.' ;;
  win10) logged='10\.0\.' ;;
  *) logged=. ;;
esac
check "logged install: Windows reports its own version to the program" grep -qE "start: .* on Windows $logged" "$log"

# Two installs started together into the same folder: one waits for the
# other, both succeed, and the folder holds the payload.
step "two installs at once"
for n in 1 2; do
  (cd "$sample" && rc=0 && { wine "$SETUP" --silent '--path=C:\Kestrova' > /dev/null 2>&1 || rc=$?; } && echo "$rc" > "$WORK/exit$n") &
done
wait
check "two at once: both exit 1" test "$(cat "$WORK/exit1")$(cat "$WORK/exit2")" = 11
check "two at once: the target holds the payload" diff -r -x kestrova-setup.record "$sample/Kestrova" "$DRIVE_C/Kestrova"
check "two at once: nothing staged or set aside is left" test -z "$(find "$DRIVE_C" -maxdepth 1 -name '*.kestrova-*')"

finish
