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

failures=0
n=0
for name in "${ADVERSARIAL_CASES[@]}"; do
  n=$((n + 1))
  prepare_case "$n" "$name"
  whole=$(fingerprint "$CASE")
  kept=$(fingerprint "$CASE/canary" "$CASE/work")
  outside=$(fingerprint "$OUT")
  code=0
  (cd "$CASE/work" && "$PROGRAM" --silent "--path=$TARGET" --no_registry_writes --no_message_boxes \
    "--log=C:\\logs\\case$n.log" > "$C/logs/case$n.out" 2>&1) || code=$?
  if verdict=$(judge_case "$code" "$C/logs/case$n.log" "$whole" "$kept" "$outside"); then
    echo "ok: $name"
  else
    echo "FAILED: $name: ${verdict//$'\n'/; }"
    sed 's/^/    /' "$C/logs/case$n.log"
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all ${#ADVERSARIAL_CASES[@]} cases passed"
