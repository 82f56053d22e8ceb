#!/usr/bin/env bash
# Cuts an install over an earlier installation short at each of its calls in
# turn, as a crash or a power cut would: the target must then hold one whole
# installation, the earlier or the new one (or, cut between the two renames
# of the swap, the earlier one set aside beside it), and the next run must
# complete and leave none of its own folders behind. Two earlier
# installations: one the program made, with its record and registration, and
# one made before there were records, holding a version folder the new
# payload lacks, which the program proves by the payload's rules and records
# before it deletes it.
#   install_durability.sh SOURCE_DIR PROGRAM
set -euo pipefail
SOURCE=$1
PROGRAM=$2
work=$(mktemp -d /tmp/kestrova-durability.XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

fingerprint() {
  [ -d "$1" ] || { echo "no folder"; return; }
  (cd "$1" && find . -printf '%p %y %s\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}
# The new installation: the payload's files, and its record beside them.
holds_newer() {
  [ -f "$1/kestrova-setup.record" ] && [ "$(fingerprint "$1" | grep -vF './kestrova-setup.record')" = "$newer" ]
}

failures=0
kills=0
# kill_each VARIANT SWITCHES...: the machine in $work/template-VARIANT, cut
# short at each call of an install with these switches.
kill_each() {
  local variant=$1 template=$work/template-$1 run=$work/run code n
  shift
  earlier=$(fingerprint "$template/drive_c/K")
  newer=$(fingerprint "$template/drive_c/work/Kestrova")
  export KESTROVA_SETUP_ROOT=$run
  for ((n = 1; ; n++)); do
    rm -rf "$run"
    cp -a "$template" "$run"
    code=0
    # (The shell's own word on the killed run is not wanted.)
    { (cd "$run/drive_c/work" && KESTROVA_SETUP_KILL_AT_CALL=$n "$PROGRAM" --silent '--path=C:\K' "$@" \
      > /dev/null 2>&1) || code=$?; } 2>/dev/null
    # A run that was not killed has made all its calls.
    [ "$code" = 137 ] || break
    kills=$((kills + 1))
    if [ "$(fingerprint "$run/drive_c/K")" != "$earlier" ] && ! holds_newer "$run/drive_c/K" &&
      ! { [ ! -e "$run/drive_c/K" ] && [ "$(fingerprint "$run/drive_c/K.kestrova-old")" = "$earlier" ]; }; then
      echo "$variant, killed at call $n: no whole installation at the target"
      failures=$((failures + 1))
    fi
    code=0
    (cd "$run/drive_c/work" && "$PROGRAM" --silent '--path=C:\K' --no_message_boxes > /dev/null 2>&1) || code=$?
    if [ "$code" != 1 ] || ! holds_newer "$run/drive_c/K"; then
      echo "$variant, killed at call $n: the next run did not complete (exit code $code)"
      failures=$((failures + 1))
    fi
    if [ -e "$run/drive_c/K.kestrova-new" ] || [ -e "$run/drive_c/K.kestrova-old" ]; then
      echo "$variant, killed at call $n: the next run left its own folders behind"
      failures=$((failures + 1))
    fi
  done
  [ "$code" = 1 ] || { echo "$variant: the uninterrupted run ended with exit code $code"; exit 1; }
}

# A newer payload than the one installed: another library, and a version folder.
newer_payload() {
  echo "a newer library" > "$1/drive_c/work/Kestrova/chrome.dll"
  mkdir "$1/drive_c/work/Kestrova/127.0.1.0"
  echo "new in this version" > "$1/drive_c/work/Kestrova/127.0.1.0/new.bin"
}

# 1. The earlier installation made by the program, with shortcuts and its registration.
template=$work/template-recorded
export KESTROVA_SETUP_ROOT=$template
mkdir -p "$template/drive_c/work"
"$SOURCE/tools/make-payload" "$template/drive_c/work" --size-mb 1 --files 16 > /dev/null
# (An installation that completed exits with 1.)
(cd "$template/drive_c/work" && "$PROGRAM" --silent '--path=C:\K' --shortcuts > /dev/null 2>&1) || [ $? = 1 ]
newer_payload "$template"
kill_each recorded --shortcuts --install_emoji

# 2. An earlier installation without a record, a version folder of its own
# beside the payload's files, and no registration.
template=$work/template-unrecorded
mkdir -p "$template/drive_c/work"
"$SOURCE/tools/make-payload" "$template/drive_c/work" --size-mb 1 --files 10 > /dev/null
cp -r "$template/drive_c/work/Kestrova" "$template/drive_c/K"
mkdir "$template/drive_c/K/125.0.6422.141"
echo "an older version's file" > "$template/drive_c/K/125.0.6422.141/new.bin"
newer_payload "$template"
kill_each unrecorded --no_registry_writes

echo "$kills runs killed, one at each call; $failures failed checks"
[ "$failures" = 0 ]
