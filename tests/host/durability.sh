#!/usr/bin/env bash
# Kills a program in the middle of registry saves, many times over: the file
# must always load and hold a state that a whole save left (the two values
# written one after the other differ by at most one).
set -euo pipefail
helper=$1
rounds=${2:-200}
export KESTROVA_SETUP_ROOT=$(mktemp -d)
trap 'rm -rf "$KESTROVA_SETUP_ROOT"' EXIT
last=0
for ((i = 1; i <= rounds; i++)); do
  "$helper" write &
  pid=$!
  sleep "0.0$((RANDOM % 30 + 5))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if ! state=$("$helper" check); then
    echo "round $i: the registry file does not load"
    exit 1
  fi
  read -r counter check <<< "$state"
  if [ "$counter" -ne "$check" ] && [ "$counter" -ne $((check + 1)) ]; then
    echo "round $i: a state no save left: Counter=$counter Check=$check"
    exit 1
  fi
  if [ "$counter" -lt "$last" ]; then
    echo "round $i: an older state came back ($counter after $last)"
    exit 1
  fi
  last=$counter
done
left=$(find "$KESTROVA_SETUP_ROOT" -name 'registry.reg.tmp.*' | wc -l)
echo "$rounds interrupted save loops; every file loaded; last counter $last; temporary files left: $left"
