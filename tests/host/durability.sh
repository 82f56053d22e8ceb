#!/usr/bin/env bash
# Kills programs in the middle of registry changes and merges, many times
# over: the registry must always load, a merge must keep what it holds, and
# each writer's two values, written one after the other, differ by at most
# one and never go back. Every other round two writers share the registry
# and are killed at different moments.
set -euo pipefail
helper=$1
rounds=${2:-200}
KESTROVA_SETUP_ROOT=$(mktemp -d)
export KESTROVA_SETUP_ROOT
trap 'rm -rf "$KESTROVA_SETUP_ROOT"' EXIT
declare -A last=([solo]=0 [a]=0 [b]=0)
verify() {  # writer round
  local state counter check
  if ! state=$("$helper" check "$1"); then
    echo "round $2: the registry does not load, or its merge changed it ($1)"
    exit 1
  fi
  read -r counter check <<< "$state"
  if [ "$counter" -ne "$check" ] && [ "$counter" -ne $((check + 1)) ]; then
    echo "round $2: a state no change left for $1: Counter=$counter Check=$check"
    exit 1
  fi
  if [ "$counter" -lt "${last[$1]}" ]; then
    echo "round $2: an older state of $1 came back ($counter after ${last[$1]})"
    exit 1
  fi
  last[$1]=$counter
}
for ((i = 1; i <= rounds; i++)); do
  if [ $((i % 2)) = 1 ]; then
    "$helper" write solo &
    pid=$!
    sleep "0.0$((RANDOM % 30 + 5))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    verify solo "$i"
  else
    "$helper" write a &
    a=$!
    "$helper" write b &
    b=$!
    sleep "0.0$((RANDOM % 30 + 5))"
    # The shell's own word on the killed writers is not wanted either.
    {
      kill -9 "$a" || true
      sleep "0.00$((RANDOM % 9 + 1))"
      kill -9 "$b" || true
      wait "$a" || true
      wait "$b" || true
    } 2>/dev/null
    verify a "$i"
    verify b "$i"
  fi
done
left=$(find "$KESTROVA_SETUP_ROOT" -name 'registry.reg.tmp.*' | wc -l)
echo "$rounds interrupted rounds; every registry loaded and merged whole; last counters:" \
  "${last[solo]} ${last[a]} ${last[b]}; temporary files left: $left"
