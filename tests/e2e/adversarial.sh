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

n=0
for name in "${ADVERSARIAL_CASES[@]}"; do
  n=$((n + 1))
  prepare_case "$n" "$name"
  whole=$(fingerprint "$CASE")
  kept=$(fingerprint "$CASE/canary" "$CASE/work")
  outside=$(fingerprint "$OUT")
  code=0
  (cd "$CASE/work" && wine "$SETUP" --silent "--path=$TARGET" --no_registry_writes --no_message_boxes \
    "--log=C:\\logs\\case$n.log" > /dev/null 2>&1) || code=$?
  if verdict=$(judge_case "$code" "$C/logs/case$n.log" "$whole" "$kept" "$outside"); then
    echo "ok: $name"
  else
    echo "FAILED: $name: ${verdict//$'\n'/; }"
    sed 's/^/    /' "$C/logs/case$n.log" || true
    failures=$((failures + 1))
  fi
done
finish
