#!/usr/bin/env bash
# Cuts an install over an earlier installation short at each of its calls in
# turn, as a crash or a power cut would: the target must then hold one whole
# installation, the earlier or the new one (or, cut between the two renames
# of the swap, the earlier one set aside beside it), and the next run must
# complete and leave none of its own folders behind.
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

# The machine before each run: the earlier installation, and a newer payload.
template=$work/template
export KESTROVA_SETUP_ROOT=$template
mkdir -p "$template/drive_c/work"
"$SOURCE/tools/make-payload" "$template/drive_c/work" --size-mb 1 --files 30 > /dev/null
# (An installation that completed exits with 1.)
(cd "$template/drive_c/work" && "$PROGRAM" --silent '--path=C:\K' --shortcuts > /dev/null 2>&1) || [ $? = 1 ]
earlier=$(fingerprint "$template/drive_c/K")
echo "a newer library" > "$template/drive_c/work/Kestrova/chrome.dll"
mkdir "$template/drive_c/work/Kestrova/127.0.1.0"
echo "new in this version" > "$template/drive_c/work/Kestrova/127.0.1.0/new.bin"
newer=$(fingerprint "$template/drive_c/work/Kestrova")

run=$work/run
export KESTROVA_SETUP_ROOT=$run
failures=0
kills=0
for ((n = 1; ; n++)); do
  rm -rf "$run"
  cp -a "$template" "$run"
  code=0
  # (The shell's own word on the killed run is not wanted.)
  { (cd "$run/drive_c/work" && KESTROVA_SETUP_KILL_AT_CALL=$n "$PROGRAM" --silent '--path=C:\K' --shortcuts \
    --install_emoji > /dev/null 2>&1) || code=$?; } 2>/dev/null
  # A run that was not killed has made all its calls.
  [ "$code" = 137 ] || break
  kills=$((kills + 1))
  target=$(fingerprint "$run/drive_c/K")
  if [ "$target" != "$earlier" ] && [ "$target" != "$newer" ] &&
    ! { [ ! -e "$run/drive_c/K" ] && [ "$(fingerprint "$run/drive_c/K.kestrova-old")" = "$earlier" ]; }; then
    echo "killed at call $n: no whole installation at the target"
    failures=$((failures + 1))
  fi
  code=0
  (cd "$run/drive_c/work" && "$PROGRAM" --silent '--path=C:\K' --no_message_boxes > /dev/null 2>&1) || code=$?
  if [ "$code" != 1 ] || [ "$(fingerprint "$run/drive_c/K")" != "$newer" ]; then
    echo "killed at call $n: the next run did not complete (exit code $code)"
    failures=$((failures + 1))
  fi
  if [ -e "$run/drive_c/K.kestrova-new" ] || [ -e "$run/drive_c/K.kestrova-old" ]; then
    echo "killed at call $n: the next run left its own folders behind"
    failures=$((failures + 1))
  fi
done
[ "$code" = 1 ] || { echo "the uninterrupted run ended with exit code $code"; exit 1; }
echo "$kills runs killed, one at each call; $failures failed checks"
[ "$failures" = 0 ]
