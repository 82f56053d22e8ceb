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
C=$ROOT/drive_c
WC=C:
mkdir -p "$C/logs"
PAYLOAD=$ROOT/payload
"$SOURCE/tools/make-payload" "$PAYLOAD" --size-mb 1 --files 20 > /dev/null

run_setup() {  # run_setup TARGET LOG
  "$PROGRAM" --silent "--path=$1" --no_registry_writes --no_message_boxes "--log=$2" > /dev/null 2>&1
}
failures=0
run_cases
[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all ${#ADVERSARIAL_CASES[@]} cases passed"
