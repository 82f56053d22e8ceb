#!/usr/bin/env bash
# The setup window of the Windows build under Wine during long copies, polled
# from outside as Windows polls a window to tell whether it hangs: an install
# of 20,000 small files (80 MB) and one of 150 MB (150 files), each started
# with Enter, must answer WM_NULL within 200 ms in at least 95% of the polls,
# never count as hung, and move the bar through several positions between 10
# and 50. The 150 MB are read from the disk, not from memory, as on a machine
# whose cache does not hold them (from memory they copy in a tenth of a
# second): their pages are dropped from the page cache first (dd
# iflag=nocache, for those files alone). Then
# Cancel during the copy of a reinstall over the 20,000 files: the earlier
# installation stays byte for byte, nothing staged stays, and the program
# ends with 0. The payloads are made once, inside the prefix's drive C:; the
# whole script takes about two minutes here (more while other work loads the
# machine), most of it making the 20,000 files and copying them under Wine.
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
# Several positions strictly between 10 and 50, rising.
moved() {  # moved POLL-LINE
  local between
  between=$(field "$1" positions | tr ',' '\n' | awk '$1 > 10 && $1 < 50' | wc -l)
  [ "$between" -ge 3 ] && field "$1" positions | tr ',' '\n' | sort -n -c 2>/dev/null
}
# The payload's pages leave the page cache: the copy reads from the disk.
uncached() { sync && find "$1" -type f -exec dd if={} iflag=nocache count=0 status=none \;; }
# Every file of a folder with its checksum, for a byte-for-byte comparison.
fingerprint() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }

many=$WORK/many
big=$WORK/big
inside_drive_c "$many"
inside_drive_c "$big"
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

# Cancel during the copy of a reinstall: the earlier installation stays whole.
before=$(fingerprint "$DRIVE_C/Many")
start_setup "$many"
act window MyWindowClass
act type MyWindowClass 1001 'C:\Many'
act key MyWindowClass enter
check "cancel: the copy is under way" driver moving MyWindowClass 300
act push MyWindowClass 1007
text=$(driver press "Kestrova Setup" Yes 60 || true)
check "cancel: the question" same "$text" "$ASK"
check "cancel: exit code 0" same "$(setup_exit)" 0
check "cancel: no other message" fails driver wait "Kestrova Setup" 2
check "cancel: the earlier installation byte for byte" same "$(fingerprint "$DRIVE_C/Many")" "$before"
check "cancel: nothing staged stays" test ! -e "$DRIVE_C/Many.kestrova-new"

echo "    the whole script: $(($(date +%s) - started)) s"
finish
