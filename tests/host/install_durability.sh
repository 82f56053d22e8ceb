#!/usr/bin/env bash
# Cuts an install over an earlier installation short at each of its calls in
# turn, as a crash or a power cut would: the target must then hold one whole
# installation, the earlier or the new one (or, cut between the two renames
# of the swap, the earlier one set aside beside it), and the next run must
# complete and leave none of its own folders behind. Three earlier
# installations: one the program made, with its record and registration; one
# made before there were records, holding a version folder the new payload
# lacks, which the program proves by the payload's rules and records before
# it deletes it; and one the program made that has since gained entries not
# Kestrova's (a log, a user's file in locales, a crash-report folder, a file
# written over), which the update keeps: after the next run each of them is
# present exactly once with its bytes, in the new installation or beside it.
#   install_durability.sh SOURCE_DIR PROGRAM
set -euo pipefail
SOURCE=$1
PROGRAM=$2
work=$(mktemp -d /tmp/kestrova-durability.XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

# Every entry below a folder, with its kind, a file's size and content.
fingerprint() {
  [ -d "$1" ] || { echo "no folder"; return; }
  (cd "$1" && find . \( -type d -printf '%p %y\n' \) -o -printf '%p %y %s\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}
# The lines of a fingerprint but those of the record and the paths kept in
# the new installation ($kept_here).
without_kept() {
  local line path keep
  while IFS= read -r line; do
    if [[ $line == .* ]]; then path=${line%% *}; else path=${line#*  }; fi
    [ "$path" = ./kestrova-setup.record ] && continue
    for keep in "${kept_here[@]}"; do [[ $path == "./$keep" || $path == "./$keep/"* ]] && continue 2; done
    echo "$line"
  done
}
# The new installation: the payload's files, and its record beside them, and
# (when `whole`) nothing else but what is kept there.
holds_newer() {
  [ -f "$1/kestrova-setup.record" ] || return 1
  [ "$(fingerprint "$1" | without_kept)" = "$newer" ] || return 1
  [ "${2:-}" != whole ] || [ "$(fingerprint "$1" | grep -vF './kestrova-setup.record')" = "$expected" ]
}
# Each file kept, its content found exactly once in the installation and the
# folders beside it, at the place it belongs.
kept_once() {
  local entry path place sum found
  for entry in "${kept_files[@]}"; do
    path=${entry%%|*} place=${entry#*|} place=${place%|*} sum=${entry##*|}
    found=$(cd "$1/drive_c" && find K K.kestrova-* -type f -print0 2> /dev/null | xargs -0r sha256sum | grep -c "^$sum ")
    if [ "$found" != 1 ] || [ "$(sha256sum < "$1/drive_c/$place" 2> /dev/null | cut -d' ' -f1)" != "$sum" ]; then
      echo "the kept $path is there $found times, and not (or not only) at $place"
      return 1
    fi
  done
}

failures=0
kills=0
# kill_each VARIANT SWITCHES...: the machine in $work/template-VARIANT, cut
# short at each call of an install with these switches. The variants run
# side by side, each in a shell of its own that leaves its counts in
# $work/VARIANT.counts.
kill_each() {
  local variant=$1 template=$work/template-$1 run=$work/run-$1 code n why
  shift
  earlier=$(fingerprint "$template/drive_c/K")
  newer=$(fingerprint "$template/drive_c/work/Kestrova")
  export KESTROVA_SETUP_ROOT=$run
  for ((n = 1; ; n++)); do
    rm -rf "$run"
    # The earlier installation by second names of its files, which keep the
    # identities its record knows them by (a copy would be other files); the
    # program renames and deletes them, and writes into none.
    cp -a "$template" "$run"
    rm -rf "$run/drive_c/K"
    cp -al "$template/drive_c/K" "$run/drive_c/K"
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
    if [ "$code" != 1 ] || ! holds_newer "$run/drive_c/K" whole; then
      echo "$variant, killed at call $n: the next run did not complete (exit code $code)"
      failures=$((failures + 1))
    fi
    if [ -e "$run/drive_c/K.kestrova-new" ] || [ -e "$run/drive_c/K.kestrova-old" ]; then
      echo "$variant, killed at call $n: the next run left its own folders behind"
      failures=$((failures + 1))
    fi
    if [ "${#kept_files[@]}" != 0 ] && ! why=$(kept_once "$run"); then
      echo "$variant, killed at call $n: $why"
      failures=$((failures + 1))
    fi
    if [ -e "$run/drive_c/K.kestrova-kept" ] && [[ " ${kept_files[*]} " != *'|K.kestrova-kept/'* ]]; then
      echo "$variant, killed at call $n: something was kept beside the installation"
      failures=$((failures + 1))
    fi
  done
  [ "$code" = 1 ] || { echo "$variant: the uninterrupted run ended with exit code $code"; exit 1; }
  echo "$kills $failures" > "$work/$variant.counts"
}
variants=()
# in_background VARIANT SWITCHES...: kill_each with the settings made so far.
in_background() {
  (kill_each "$@") &
  variants+=("$1:$!")
}

# A newer payload than the one installed: another library, and a version folder.
newer_payload() {
  echo "a newer library" > "$1/drive_c/work/Kestrova/chrome.dll"
  mkdir "$1/drive_c/work/Kestrova/127.0.1.0"
  echo "new in this version" > "$1/drive_c/work/Kestrova/127.0.1.0/new.bin"
}

# 1. The earlier installation made by the program, with shortcuts and its registration.
kept_here=()
kept_files=()
template=$work/template-recorded
export KESTROVA_SETUP_ROOT=$template
mkdir -p "$template/drive_c/work"
"$SOURCE/tools/make-payload" "$template/drive_c/work" --size-mb 1 --files 16 > /dev/null
# (An installation that completed exits with 1.)
(cd "$template/drive_c/work" && "$PROGRAM" --silent '--path=C:\K' --shortcuts > /dev/null 2>&1) || [ $? = 1 ]
newer_payload "$template"
expected=$(fingerprint "$template/drive_c/work/Kestrova")
in_background recorded --shortcuts --install_emoji

# 2. An earlier installation without a record, a version folder of its own
# beside the payload's files, and no registration.
template=$work/template-unrecorded
mkdir -p "$template/drive_c/work"
"$SOURCE/tools/make-payload" "$template/drive_c/work" --size-mb 1 --files 10 > /dev/null
cp -r "$template/drive_c/work/Kestrova" "$template/drive_c/K"
mkdir "$template/drive_c/K/125.0.6422.141"
echo "an older version's file" > "$template/drive_c/K/125.0.6422.141/new.bin"
newer_payload "$template"
expected=$(fingerprint "$template/drive_c/work/Kestrova")
in_background unrecorded --no_registry_writes

# 3. The installation the program made, and since then a log beside the
# browser, a user's file in locales, a crash-report folder and a file of it
# written over by the user, kept through the update: the first three at their
# places in the new installation, the last beside it.
template=$work/template-kept
export KESTROVA_SETUP_ROOT=$template
mkdir -p "$template/drive_c/work"
"$SOURCE/tools/make-payload" "$template/drive_c/work" --size-mb 1 --files 8 > /dev/null
(cd "$template/drive_c/work" && "$PROGRAM" --silent '--path=C:\K' --no_registry_writes > /dev/null 2>&1) || [ $? = 1 ]
K=$template/drive_c/K
echo "the browser's own log" > "$K/debug.log"
echo "the user's notes" > "$K/locales/notes.txt"
mkdir -p "$K/Crashpad/reports"
echo "a crash report" > "$K/Crashpad/reports/f00d.dmp"
echo "the user's own version text, longer than the payload's" > "$K/VERSION"
kept_here=(debug.log locales/notes.txt Crashpad)
kept_files=()
for entry in debug.log:K/debug.log locales/notes.txt:K/locales/notes.txt \
  Crashpad/reports/f00d.dmp:K/Crashpad/reports/f00d.dmp VERSION:K.kestrova-kept/VERSION; do
  kept_files+=("${entry%%:*}|${entry#*:}|$(sha256sum < "$K/${entry%%:*}" | cut -d' ' -f1)")
done
newer_payload "$template"
mkdir -p "$work/expected"
cp -r "$template/drive_c/work/Kestrova" "$work/expected/K"
(cd "$K" && cp -r --parents debug.log locales/notes.txt Crashpad "$work/expected/K/")
expected=$(fingerprint "$work/expected/K")
in_background kept --no_registry_writes

for entry in "${variants[@]}"; do
  wait "${entry#*:}" || { echo "${entry%%:*}: did not run to its end"; failures=$((failures + 1)); continue; }
  read -r k f < "$work/${entry%%:*}.counts"
  kills=$((kills + k)) failures=$((failures + f))
done
echo "$kills runs killed, one at each call; $failures failed checks"
[ "$failures" = 0 ]
