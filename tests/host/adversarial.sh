#!/usr/bin/env bash
# The adversarial table (tests/adversarial_cases.sh) against the host program,
# each case in a sandbox folder of its own, with a canary outside the sandbox.
#   adversarial.sh SOURCE_DIR PROGRAM
set -euo pipefail
SOURCE=$1
PROGRAM=$2
# shellcheck source=../adversarial_cases.sh
source "$SOURCE/tests/adversarial_cases.sh"

ROOT=$(mktemp -d /tmp/kestrova-adversarial.XXXXXX)
OUTSIDE=$(mktemp -d /tmp/kestrova-adversarial-outside.XXXXXX)
trap 'chmod -R u+w "$ROOT" "$OUTSIDE" 2>/dev/null; rm -rf "$ROOT" "$OUTSIDE"' EXIT
export KESTROVA_SETUP_ROOT=$ROOT
export USER=kestrova
C=$ROOT/drive_c
WC=C:
PROFILE=$C/Users/kestrova
WPROFILE='C:\Users\kestrova'
mkdir -p "$C/logs"
# D: is drive C: under a second letter.
ln -s drive_c "$ROOT/drive_d"
PAYLOAD=$ROOT/payload
"$SOURCE/tools/make-payload" "$PAYLOAD" --size-mb 1 --files 20 > /dev/null

run_setup() {  # run_setup TARGET LOG [SWITCH...]
  local target=$1 log=$2
  shift 2
  KESTROVA_SETUP_UNIX_LINKS=${UNIX_LINKS:-0} \
    "$PROGRAM" --silent "--path=$target" --no_registry_writes --no_message_boxes "--log=$log" "$@" > /dev/null 2>&1
}
# The sandbox's registry is a .reg file: a case's registration is all it holds.
register() {  # register ROOT CLIENT FOLDER
  registration_text "$@" > "$ROOT/registry.reg"
}
forget_registrations() {
  rm -f "$ROOT/registry.reg" "$ROOT/registry.reg.journal"
  REGISTERED_CLIENTS=
}
failures=0
run_cases
[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all ${#ADVERSARIAL_CASES[@]} cases passed"
