#!/usr/bin/env bash
# The adversarial table (tests/adversarial_cases.sh) against the Windows
# program under Wine: each case in a folder of its own on the prefix's drive
# C:, with a canary that links lead to outside drive C: (and no Windows path
# reaches). It stays inside the prefix, which tools/wine-run insists on.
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

run_setup() {  # run_setup TARGET LOG
  wine "$SETUP" --silent "--path=$1" --no_registry_writes --no_message_boxes "--log=$2" > /dev/null 2>&1
}
step "the adversarial cases"
run_cases

finish
