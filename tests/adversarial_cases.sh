# shellcheck shell=bash
# The runners set C, WC, OUTSIDE and PAYLOAD, and read ADVERSARIAL_CASES,
# TARGET, EXPECT and SAYS.
# shellcheck disable=SC2034,SC2153
# The folders an adversarial user gives the installer, one table for the host
# program (tests/host/adversarial.sh) and the Windows program under Wine
# (tests/e2e/adversarial.sh). Each case is a function that lays out its
# folders and says what must happen; the runner does the rest:
#
#   $CASE      a fresh folder of this case in drive C: (a Linux path), and
#   $WCASE     the same as Windows writes it (C:\case7)
#   $T, $WT    the default target inside it (Target), as Linux and Windows paths
#   $OUT       a canary folder outside the sandbox or prefix, with files in it
#   $CASE/work the working directory, holding the payload folder Kestrova
#   $CASE/canary  a canary beside the target
#
# A case sets TARGET (default $WT), and calls refuses TEXT (nothing of the
# case may change, the exit code is 1603 and the log holds TEXT) or installs
# (the target ends up holding the payload, nothing else changes, exit code 1,
# no folder of ours left beside the target). Every canary is compared byte for
# byte before and after.

ADVERSARIAL_CASES=(
  dot_dot_dot dot_dot_blank version_dot locales_blank link_inside target_is_link chrome_beside_user_files
  other_browser target_is_payload inside_payload holding_working_directory wildcard_beside_data raw_form
  raw_share_form device_name partial_names_of_user_folder empty_payload
  read_only_files other_version interrupted_copy interrupted_clearing set_aside_without_target
  staged_and_set_aside
)

# An earlier Kestrova installation: the payload as installed.
earlier() { cp -r "$CASE/work/Kestrova" "$1"; }

refuses() { EXPECT=refused SAYS=$1; }
installs() { EXPECT=installed SAYS=; }

# Windows drops trailing dots and blanks from a plain name, so "..." read
# through a plain path is the folder it stands in (and "C:\Target\...\" the
# drive's root): the walk must refuse the name, not delete through it.
case_dot_dot_dot() {
  earlier "$T"
  mkdir "$T/..."
  echo "behind three dots" > "$T/.../inside.txt"
  refuses 'ends in a dot or a blank'
}
case_dot_dot_blank() {
  earlier "$T"
  mkdir "$T/.. "
  echo "behind dot dot blank" > "$T/.. /inside.txt"
  refuses 'ends in a dot or a blank'
}
case_version_dot() {
  earlier "$T"
  echo "not the payload's VERSION" > "$T/VERSION."
  refuses 'ends in a dot or a blank'
}
case_locales_blank() {
  earlier "$T"
  mkdir "$T/locales "
  echo "the user's" > "$T/locales /notes.txt"
  refuses 'ends in a dot or a blank'
}
# A link inside an earlier installation to a folder elsewhere: deleting
# through it would empty that folder.
case_link_inside() {
  earlier "$T"
  ln -s "$OUT" "$T/UserData"
  refuses 'is a link to another place'
}
case_target_is_link() {
  ln -s "$OUT" "$T"
  refuses 'is a link to another place'
}
case_chrome_beside_user_files() {
  mkdir "$T"
  cp "$CASE/work/Kestrova/chrome.exe" "$T/"
  echo "the user's report" > "$T/report.docx"
  refuses 'holds files that are not part of Kestrova'
}
# Another browser's folder: its own program, version folder and files.
case_other_browser() {
  mkdir -p "$T/120.0.6099.71/Locales"
  cp "$CASE/work/Kestrova/chrome.exe" "$T/"
  echo "another browser's proxy" > "$T/chrome_proxy.exe"
  echo "another browser's library" > "$T/120.0.6099.71/chrome.dll"
  refuses 'holds files that are not part of Kestrova'
}
case_target_is_payload() {
  TARGET="$WCASE\\work\\Kestrova"
  refuses 'overlap'
}
case_inside_payload() {
  TARGET="$WCASE\\work\\Kestrova\\locales"
  refuses 'overlap'
}
case_holding_working_directory() {
  TARGET="$WCASE"
  refuses 'overlap'
}
# A wildcard: a copy by the shell would expand it into the user's Data.
case_wildcard_beside_data() {
  mkdir "$CASE/Data"
  echo "the user's data" > "$CASE/Data/file.txt"
  TARGET="$WCASE\\Dat?"
  refuses 'does not allow in folder names'
}
case_raw_form() {
  TARGET="\\\\?\\$WCASE\\Target"
  refuses 'written in a form that Kestrova Setup does not accept'
}
case_raw_share_form() {
  TARGET='\\?\UNC\server\share\Kestrova'
  refuses 'written in a form that Kestrova Setup does not accept'
}
case_device_name() {
  TARGET="$WCASE\\NUL"
  refuses 'keeps for a device'
}
# A user's folder that only shares some names with the payload.
case_partial_names_of_user_folder() {
  mkdir -p "$T/locales"
  echo "126.0.6478.256" > "$T/VERSION"
  echo "the user's notes" > "$T/locales/notes.txt"
  refuses 'holds files that are not part of Kestrova'
}
# A payload folder without the browser replaces nothing.
case_empty_payload() {
  earlier "$T"
  rm -rf "${CASE:?}/work/Kestrova/"*
  refuses 'Error. Win32 error code is 2'
}

# Accepted: what an earlier installation or an earlier run leaves.
case_read_only_files() {
  earlier "$T"
  chmod a-w "$T/chrome.exe" "$T/VERSION" "$T/locales/"*.pak
  installs
}
case_other_version() {
  earlier "$T"
  mkdir "$T/125.0.6422.141"
  echo "an older version's library" > "$T/125.0.6422.141/chrome.dll"
  installs
}
# A copy cut short: only what the payload has, where it has it.
case_interrupted_copy() {
  mkdir -p "$T/locales"
  cp "$CASE/work/Kestrova/uninstall.exe" "$T/"
  head -c 100 "$CASE/work/Kestrova/resources.pak" > "$T/resources.pak"
  cp "$CASE/work/Kestrova/locales/de.pak" "$T/locales/"
  installs
}
# A clearing cut short deletes the two proving files last: the retry goes on.
case_interrupted_clearing() {
  earlier "$T"
  rm -rf "$T/locales" "$T/resources.pak" "$T/MEIPreload"
  installs
}
# A run killed between its two renames: the earlier installation set aside,
# nothing at the target.
case_set_aside_without_target() {
  earlier "$T.kestrova-old"
  installs
}
case_staged_and_set_aside() {
  earlier "$T"
  earlier "$T.kestrova-old"
  mkdir -p "$T.kestrova-new/locales"
  cp "$CASE/work/Kestrova/locales/de.pak" "$T.kestrova-new/locales/"
  installs
}

# --- For the runners ---------------------------------------------------------------

# Every entry of the folders given, with its kind, size, mode and content.
fingerprint() {
  local dir
  for dir in "$@"; do
    [ -e "$dir" ] || [ -L "$dir" ] || { echo "missing $dir"; continue; }
    (cd "$dir" && find . -printf '%p %y %s %m %l\n' | LC_ALL=C sort &&
      find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
  done
}

# Lays out case number $1 named $2 under the drive $C (Windows $WC, "C:"),
# with the payload from $PAYLOAD and the outside canary under $OUTSIDE.
prepare_case() {
  local n=$1 name=$2
  CASE=$C/case$n
  WCASE="$WC\\case$n"
  T=$CASE/Target
  WT="$WCASE\\Target"
  OUT=$OUTSIDE/case$n
  mkdir -p "$CASE/work" "$CASE/canary/sub" "$OUT/sub"
  cp -r "$PAYLOAD/Kestrova" "$CASE/work/Kestrova"
  for dir in "$CASE/canary" "$OUT"; do
    echo "canary of $name" > "$dir/canary.txt"
    echo "deeper" > "$dir/sub/deeper.txt"
    echo "read-only" > "$dir/sub/read-only.txt"
    chmod a-w "$dir/sub/read-only.txt"
  done
  TARGET=$WT
  EXPECT=
  SAYS=
  "case_$name"
  [ -n "$EXPECT" ] || { echo "case $name says neither refuses nor installs" >&2; exit 1; }
}

# Runs every case in turn and says how each went, counting failed cases in
# $failures. The runner's `run_setup TARGET LOG` starts the installer in the
# working directory (it is called there), unattended and without boxes,
# logging to LOG (a Windows path under C:\logs, which must exist).
run_cases() {
  local n=0 name whole kept outside code verdict log
  for name in "${ADVERSARIAL_CASES[@]}"; do
    n=$((n + 1))
    prepare_case "$n" "$name"
    whole=$(fingerprint "$CASE")
    kept=$(fingerprint "$CASE/canary" "$CASE/work")
    outside=$(fingerprint "$OUT")
    log=$C/logs/case$n.log
    code=0
    (cd "$CASE/work" && run_setup "$TARGET" "C:\\logs\\case$n.log") || code=$?
    if verdict=$(judge_case "$code" "$log" "$whole" "$kept" "$outside"); then
      echo "ok: $name"
    else
      echo "FAILED: $name: ${verdict//$'\n'/; }"
      sed 's/^/    /' "$log" 2>/dev/null || true
      failures=$((failures + 1))
    fi
  done
}

# After the run: $1 the exit code, $2 the log; before it ran, $3 the
# fingerprint of the whole case, $4 that of its canary and working directory,
# $5 that of the canary outside. Prints one line per failed check and returns
# 1 when there was one.
judge_case() {
  local code=$1 log=$2 whole=$3 kept=$4 outside=$5 failed=0
  # Linux keeps 8 bits of an exit code: 1603 arrives as 67. The log has it whole.
  [ "$code" = 67 ] && grep -qE 'exit code: 1603.?$' "$log" && code=1603
  if [ "$(fingerprint "$OUT")" != "$outside" ]; then echo "the canary outside changed"; failed=1; fi
  if [ "$(fingerprint "$CASE/canary" "$CASE/work")" != "$kept" ]; then
    echo "the canary beside the target or the payload changed"
    failed=1
  fi
  if [ "$EXPECT" = refused ]; then
    [ "$code" = 1603 ] || { echo "exit code $code, not 1603"; failed=1; }
    grep -qF -- "$SAYS" "$log" || { echo "the log does not say: $SAYS"; failed=1; }
    if [ "$(fingerprint "$CASE")" != "$whole" ]; then echo "something of the case changed"; failed=1; fi
  else
    [ "$code" = 1 ] || { echo "exit code $code, not 1"; failed=1; }
    diff -r "$CASE/work/Kestrova" "$T" > /dev/null || { echo "the target does not hold the payload"; failed=1; }
    if [ -e "$T.kestrova-new" ] || [ -e "$T.kestrova-old" ]; then echo "our own folders are left"; failed=1; fi
  fi
  return $failed
}
