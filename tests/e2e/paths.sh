#!/usr/bin/env bash
# Folders as users name them, with the Windows program under Wine: blanks,
# letters beyond ASCII and the BMP, and the 260-character limit.
source "$(dirname "$0")/lib.sh"

for work in "work dir with blanks" "Arbeit ä 漢字 😀"; do
  make_sample "$WORK/$work"
done

step "blanks and letters beyond ASCII and the BMP, in the target and the working folder"
n=0
for target in 'C:\Program Files\Kestrova Browser' 'C:\Äpfel und Öl\Kestrova' 'C:\漢字\Kestrova' 'C:\😀 emoji\Kestrova'; do
  for work in "work dir with blanks" "Arbeit ä 漢字 😀"; do
    n=$((n + 1))
    start_setup "$WORK/$work" --silent "--path=$target" --no_registry_writes
    code=$(setup_exit)
    unix=${target#C:\\}
    unix=$DRIVE_C/${unix//\\//}
    check "$work -> $target: exit code 1" test "$code" = 1
    check "$work -> $target: the payload is there" diff -r -x kestrova-setup.record "$WORK/$work/Kestrova" "$unix"
  done
done

# The new installation is staged beside the target under a name 13
step "the 260-character limit"
# characters longer, and every file of it must stay below 260 characters
# where it ends up. 246 characters pass the guard, and then the copy finds
# the payload's files too long for that place and says so (Win32 error 206)
# before anything changes; 247 are refused as too long. The messages go to
# the log: no box to answer.
parent="C:\\$(printf 'p%.0s' $(seq 100))"
t246="$parent\\$(printf 't%.0s' $(seq 142))"
check "the long target has 246 characters" test ${#t246} = 246
mkdir -p "$DRIVE_C/$(printf 'p%.0s' $(seq 100))"
log=$DRIVE_C/paths.log
start_setup "$WORK/work dir with blanks" --silent "--path=$t246" --no_registry_writes --no_message_boxes '--log=C:\paths.log'
check "246 characters: the copy fails, exit code 1603" test "$(setup_exit)" = 67
check "246 characters: Win32 error 206" grep -q 'message (not shown): Error. Win32 error code is 206' "$log"
check "246 characters: nothing is left" test -z "$(ls -A "$DRIVE_C/$(printf 'p%.0s' $(seq 100))")"
rm -f "$log"
start_setup "$WORK/work dir with blanks" --silent "--path=${t246}t" --no_registry_writes --no_message_boxes '--log=C:\paths.log'
check "247 characters: exit code 1603" test "$(setup_exit)" = 67
check "247 characters: refused as too long" grep -q 'is too long' "$log"

finish
