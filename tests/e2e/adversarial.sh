#!/usr/bin/env bash
# The adversarial table (tests/adversarial_cases.sh) against the Windows
# program under Wine: each case in a folder of its own on the prefix's drive
# C:, with a canary that links lead to outside drive C: (and no Windows path
# reaches). It stays inside the prefix, which tools/wine-run insists on; D:
# is the prefix's own drive C: under a second letter. Then what only Windows
# shows: a leftover whose file another program holds open stays for a later
# run, and the install goes on beside it.
source "$(dirname "$0")/lib.sh"
# shellcheck source=../adversarial_cases.sh
source "$SOURCE/tests/adversarial_cases.sh"

C=$DRIVE_C
WC=C:
OUTSIDE=$PREFIX/outside-canary
mkdir -p "$OUTSIDE" "$C/logs"
PAYLOAD=$WORK/payload
make_sample "$PAYLOAD"
check_version
WPROFILE=$(wine cmd /c echo '%USERPROFILE%' | tr -d '\r')
PROFILE=$C/${WPROFILE#C:\\}
PROFILE=${PROFILE//\\//}
check "the profile ($WPROFILE) is a folder of drive C:" test -d "$PROFILE"

# Runs of the program see D: as well.
wine_d() { "$SOURCE/tools/wine-run" --arch "$ARCH" --prefix "$PREFIX_BASE" ${VERSION:+--version "$VERSION"} --drive-d-is-c "$@"; }
run_setup() {  # run_setup TARGET LOG [SWITCH...]
  local target=$1 log=$2
  shift 2
  wine_d "$SETUP" --silent "--path=$target" --no_registry_writes --no_message_boxes "--log=$log" "$@" > /dev/null 2>&1
}
# regedit reads a .reg file in UTF-16 with a byte-order mark.
import_reg() {  # import_reg UTF8_FILE
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$1"; } > "$C/logs/registration.reg"
  wine regedit /s 'C:\logs\registration.reg' > /dev/null 2>&1
}
register() {  # register ROOT CLIENT FOLDER
  registration_text "$@" > "$WORK/registration.txt"
  import_reg "$WORK/registration.txt"
}
forget_registrations() {
  printf 'Windows Registry Editor Version 5.00\n\n%s' "$REGISTERED_CLIENTS" > "$WORK/registration.txt"
  import_reg "$WORK/registration.txt"
  REGISTERED_CLIENTS=
}
step "the adversarial cases"
run_cases

# A file of a leftover set aside that another program holds open: that
# leftover stays, the install completes beside it, and the next run, the file
# let go, deletes it.
held=$C/held
mkdir -p "$held/work"
cp -r "$PAYLOAD/Kestrova" "$held/work/Kestrova"
(cd "$held/work" && run_setup 'C:\held\Target' 'C:\logs\held-1.log') || true
cp -r "$held/Target" "$held/Target.kestrova-old"
# (Not through driver: its output would wait in a pipe until the end.)
wine "$DRIVER" hold 'C:\held\Target.kestrova-old\chrome.exe' 15 > "$WORK/hold.out" 2>&1 &
holder=$!
for _ in $(seq 100); do grep -q held "$WORK/hold.out" 2>/dev/null && break; sleep 0.1; done
code=0
(cd "$held/work" && run_setup 'C:\held\Target' 'C:\logs\held-2.log') || code=$?
check "a program holds the leftover's chrome.exe open" grep -q held "$WORK/hold.out"
check "with a leftover in use the install completes (exit code $code)" test "$code" = 1
check "the leftover in use stays" test -f "$held/Target.kestrova-old/chrome.exe"
check "the log says its delete failed" grep -q 'recovery: the earlier installation set aside is deleted: failed' \
  "$C/logs/held-2.log"
check "no other leftover stays" test ! -e "$held/Target.kestrova-old1"
# The program holding it ends.
wait "$holder" || true
code=0
(cd "$held/work" && run_setup 'C:\held\Target' 'C:\logs\held-3.log') || code=$?
check "let go, the next run deletes it (exit code $code)" test "$code" = 1 -a ! -e "$held/Target.kestrova-old"

finish
