#!/usr/bin/env bash
# Folders as users name them, with the Windows program under Wine: blanks,
# letters beyond ASCII and the BMP, and the 260-character limit.
source "$(dirname "$0")/lib.sh"

for work in "work dir with blanks" "Arbeit ä 漢字 😀"; do
  make_sample "$WORK/$work"
done

n=0
for target in 'C:\Program Files\Kestrova Browser' 'C:\Äpfel und Öl\Kestrova' 'C:\漢字\Kestrova' 'C:\😀 emoji\Kestrova'; do
  for work in "work dir with blanks" "Arbeit ä 漢字 😀"; do
    n=$((n + 1))
    start_setup "$WORK/$work" --silent "--path=$target" --no_registry_writes
    code=$(setup_exit)
    unix=${target#C:\\}
    unix=$DRIVE_C/${unix//\\//}
    check "$work -> $target: exit code 1" test "$code" = 1
    check "$work -> $target: the payload is there" diff -r "$WORK/$work/Kestrova" "$unix"
  done
done

# 259 characters pass the guard (no box: the run ends by itself). What the copy
# then does with payload files beyond 260 characters is the shell's: Windows
# without long paths fails it, Wine creates the folder and reports success
# without copying, so only the guard is checked here. 260 are refused.
parent="C:\\$(printf 'p%.0s' $(seq 100))"
t259="$parent\\$(printf 't%.0s' $(seq 155))"
check "the long target has 259 characters" test ${#t259} = 259
start_setup "$WORK/work dir with blanks" --silent "--path=$t259" --no_registry_writes
check "259 characters: passes the guard, exit code 1" test "$(setup_exit)" = 1
mkdir -p "$DRIVE_C/$(printf 'p%.0s' $(seq 100))"
start_setup "$WORK/work dir with blanks" --silent "--path=${t259}t" --no_registry_writes
text=$(driver press "Kestrova Setup" OK)
check "260 characters: refused as too long" grep -q "is too long" <<< "$text"
check "260 characters: exit code 1" test "$(setup_exit)" = 1

finish
