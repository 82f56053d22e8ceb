#!/usr/bin/env bash
# The setup window of the Windows build under Wine during long steps, polled
# from outside as Windows polls a window to tell whether it hangs: an install
# of 20,000 small files (80 MB) and one of 150 MB (150 files), each started
# with Enter, must answer WM_NULL within 200 ms in at least 95% of the polls,
# never count as hung, and move the bar through several positions between 20
# and 50. The 150 MB are read from the disk, not from memory, as on a machine
# whose cache does not hold them (from memory they copy in a tenth of a
# second): their pages are dropped from the page cache first (dd
# iflag=nocache, for those files alone). Then, over the 20,000 files: Cancel
# during the proof of the earlier installation and Cancel during the copy of
# a reinstall each keep the earlier installation byte for byte, leave nothing
# staged, and end the program with 0; and a whole reinstall, polled every
# 100 ms, answers in 95% of the polls and moves the bar through several
# positions in each of its long steps: the proof (10 to 20), the copy (20 to
# 50) and the deletion of the earlier installation (50 to 60). A canary folder
# beside the installations stays byte for byte. The payloads are made once,
# inside the prefix's drive C:; the whole script takes about four minutes
# here (more while other work loads the machine), most of it making the
# 20,000 files and walking them under Wine.
source "$(dirname "$0")/lib.sh"

DONE='Kestrova setup has successfully completed.'
ASK='Would you like to cancel Kestrova Setup?'
started=$(date +%s)

act() { driver "$@" > /dev/null || echo "    (wine-driver $1 failed)"; }
same() {  # same GOT WANTED: says what differs
  [ "$1" = "$2" ] && return 0
  printf '    got:    %s\n    wanted: %s\n' "$1" "$2"
  return 1
}
field() { sed -n "s/.*\b$2=\([^ ]*\).*/\1/p" <<< "$1"; }
# The poll's verdict: enough polls, 95% of them answered, none hung.
answered() {  # answered POLL-LINE
  local polls answered hung
  polls=$(field "$1" polls) answered=$(field "$1" answered) hung=$(field "$1" hung)
  echo "    $1"
  [ "${polls:-0}" -ge 10 ] && [ $((answered * 100)) -ge $((polls * 95)) ] && [ "${hung:-1}" = 0 ]
}
# Several positions strictly between 20 and 50, rising.
moved() {  # moved POLL-LINE
  local between
  between=$(field "$1" positions | tr ',' '\n' | awk '$1 > 20 && $1 < 50' | wc -l)
  [ "$between" -ge 3 ] && field "$1" positions | tr ',' '\n' | sort -n -c 2>/dev/null
}
# A step's polls, by the bar's position after each ("poll POLLS ANSWERED HUNG
# POSITION" lines): enough of them, 95% answered, none hung, and at least
# three positions of the step's range; says what it counted.
step_answered() {  # step_answered POLLS-FILE LOW HIGH
  awk -v low="$2" -v high="$3" '
    $1 == "poll" && $5 >= low && $5 < high {
      polls += $2; answered += $3; hung += $4
      if (!($5 in seen)) { seen[$5] = 1; positions++ }
    }
    END {
      printf "    polls=%d answered=%d hung=%d positions=%d\n", polls, answered, hung, positions
      exit !(polls >= 5 && answered * 100 >= polls * 95 && hung == 0 && positions >= 3)
    }' "$1"
}
# The payload's pages leave the page cache: the copy reads from the disk.
uncached() { sync && find "$1" -type f -exec dd if={} iflag=nocache count=0 status=none \;; }
# Every file of a folder with its checksum, for a byte-for-byte comparison.
fingerprint() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
# The canary's files by their bytes, and every entry's kind, mode and size.
canary_state() { fingerprint "$canary" && find "$canary" -printf '%P %M %s\n' | LC_ALL=C sort; }

many=$WORK/many
big=$WORK/big
canary=$DRIVE_C/Canary
inside_drive_c "$many"
inside_drive_c "$big"
mkdir -p "$canary/sub folder"
printf 'beside the installations\n' > "$canary/canary file.txt"
printf 'deeper\n' > "$canary/sub folder/kept.txt"
chmod a-w "$canary/canary file.txt"
canary_before=$(canary_state)
"$SOURCE/tools/make-payload" "$many" --files 20000 --file-kb 4 --nested --chrome "$BUILD/chrome.exe" > /dev/null
"$SOURCE/tools/make-payload" "$big" --size-mb 150 --files 150 --chrome "$BUILD/chrome.exe" > /dev/null
check_version
echo "    payloads made in $(($(date +%s) - started)) s"

# A fresh install from the window, polled from before Enter until its
# message shows: a copy from the page cache may take less than a second.
install_polled() {  # install_polled LABEL PAYLOAD FOLDER
  local label=$1 payload=$2 folder=$3 t0 poll text poller
  start_setup "$payload"
  act window MyWindowClass
  act type MyWindowClass 1001 "$folder"
  driver poll MyWindowClass 600 > "$WORK/poll.out" &
  poller=$!
  for _ in $(seq 100); do grep -q polling "$WORK/poll.out" 2>/dev/null && break; sleep 0.1; done
  t0=$(date +%s)
  act key MyWindowClass enter
  wait "$poller"
  poll=$(grep 'polls=' "$WORK/poll.out")
  text=$(driver press "Kestrova Setup" OK 600 || true)
  check "$label: installed" same "$text" "$DONE"
  check "$label: exit code 0" same "$(setup_exit)" 0
  check "$label: the window answered WM_NULL within 200 ms in 95% of the polls, never hung" answered "$poll"
  check "$label: the bar took several positions between 10 and 50" moved "$poll"
  check "$label: the folder holds the payload" diff -r -x kestrova-setup.record "$payload/Kestrova" "$DRIVE_C/${folder#C:\\}"
  echo "    $label: $(($(date +%s) - t0)) s"
}

install_polled "20,000 files" "$many" 'C:\Many'
uncached "$big"
install_polled "150 MB" "$big" 'C:\Big'

# Cancel during a reinstall's proof of the earlier installation (the bar
# between 10 and 20), then during its copy (between 20 and 50): the earlier
# installation stays whole.
before=$(fingerprint "$DRIVE_C/Many")
for during in "proof 10 20" "copy 20 50"; do
  read -r label low high <<< "$during"
  t0=$(date +%s)
  start_setup "$many"
  act window MyWindowClass
  act type MyWindowClass 1001 'C:\Many'
  act key MyWindowClass enter
  check "cancel during the $label: it is under way" driver moving MyWindowClass 300 "$low" "$high"
  act push MyWindowClass 1007
  text=$(driver press "Kestrova Setup" Yes 60 || true)
  check "cancel during the $label: the question" same "$text" "$ASK"
  check "cancel during the $label: exit code 0" same "$(setup_exit)" 0
  check "cancel during the $label: no other message" fails driver wait "Kestrova Setup" 2
  check "cancel during the $label: the earlier installation byte for byte" \
    same "$(fingerprint "$DRIVE_C/Many")" "$before"
  check "cancel during the $label: nothing staged stays" test ! -e "$DRIVE_C/Many.kestrova-new"
  echo "    cancel during the $label: $(($(date +%s) - t0)) s"
done

# A whole reinstall over the 20,000 files, polled every 100 ms from before
# Enter until its message shows: the window answers through the proof, the
# copy and the deletion, and the bar moves within each.
t0=$(date +%s)
start_setup "$many"
act window MyWindowClass
act type MyWindowClass 1001 'C:\Many'
driver poll MyWindowClass 900 100 > "$WORK/reinstall.out" &
poller=$!
for _ in $(seq 100); do grep -q polling "$WORK/reinstall.out" 2>/dev/null && break; sleep 0.1; done
act key MyWindowClass enter
wait "$poller"
text=$(driver press "Kestrova Setup" OK 600 || true)
check "reinstall: installed" same "$text" "$DONE"
check "reinstall: exit code 0" same "$(setup_exit)" 0
grep 'polls=' "$WORK/reinstall.out" | sed 's/^/    /'
check "reinstall: the window answered through the proof, the bar between 10 and 20" \
  step_answered "$WORK/reinstall.out" 10 20
check "reinstall: the window answered through the copy, the bar between 20 and 50" \
  step_answered "$WORK/reinstall.out" 20 50
check "reinstall: the window answered through the deletion, the bar between 50 and 60" \
  step_answered "$WORK/reinstall.out" 50 61
check "reinstall: the folder holds the payload" diff -r -x kestrova-setup.record "$many/Kestrova" "$DRIVE_C/Many"
check "reinstall: the earlier installation is gone" test ! -e "$DRIVE_C/Many.kestrova-old"
echo "    reinstall: $(($(date +%s) - t0)) s"

check "the canary beside the installations byte for byte" \
  same "$(canary_state)" "$canary_before"

echo "    the whole script: $(($(date +%s) - started)) s"
finish
