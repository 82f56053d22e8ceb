# shellcheck shell=bash
# The runners set C, WC, OUTSIDE, PAYLOAD, PROFILE and WPROFILE, define
# run_setup, register and forget_registrations, and read ADVERSARIAL_CASES.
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
#   $PROFILE, $WPROFILE  the user's profile folder, as Linux and Windows paths
#   D:         another letter for drive C:, as subst gives one on Windows
#
# A case sets TARGET (default $WT), WORKDIR (where the installer starts,
# default $CASE/work), LOG (default C:\logs\caseN.log; with
# LOGFILE empty when none is to be written), SWITCHES (more switches) and
# KEEP (more folders that must not change), and calls refuses TEXT (nothing
# of the case may change, the exit code is 1603 and the log holds TEXT) or
# installs [TEXT] (the target ends up holding the payload and its record,
# nothing else changes, exit code 1, no folder of ours left beside the
# target, and the log holds TEXT). Every canary is compared byte for byte
# before and after. A case may register a browser client with
# `register ROOT CLIENT FOLDER` (ROOT HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE)
# and install at $WT before the case with `install_before`. An update keeps
# what is not Kestrova's: `keeps PATH [beside]` names a file of the target
# (relative to it) that must end up with its bytes at the same place in the
# new installation, or with `beside` in $T.kestrova-kept, the one folder of
# ours then left beside the target. UNIX_LINKS=1 has the host program play a
# link to a file as Wine shows a Unix one (Wine itself always does).

ADVERSARIAL_CASES=(
  dot_dot_dot dot_dot_blank version_dot locales_blank link_inside target_is_link chrome_beside_user_files
  other_browser target_is_payload inside_payload holding_working_directory wildcard_beside_data raw_form
  raw_share_form device_name partial_names_of_user_folder empty_payload
  user_file_in_locales user_folder_in_resources backup_in_version_folder digit_folders digits_in_a_name
  other_version_without_uninstaller case_twin deep_user_file working_folder_in_set_aside payload_in_other_case
  user_file_in_recorded recorded_file_resized only_payload_folders shorter_file_at_target
  user_file_in_earlier implausible_version_folder implausible_version_folder_kept record_name_is_a_user_file
  recorded_file_edited_in_place recorded_record_is_a_link recorded_record_links_another_record recorded_file_is_a_link
  shortcut_temporary_name_taken
  refused_target_beside_leftovers user_folder_named_as_set_aside set_aside_with_user_folders
  staged_with_user_file
  empty_desktop empty_documents windows_temp profile program_files_itself
  stale_registration reused_registration registered_folder_above other_product_client machine_wide_user_folder
  registered_in_other_case
  payload_through_drive_d target_through_drive_d log_into_payload log_into_target log_into_set_aside
  desktop_link_is_a_user_file desktop_link_is_a_second_name
  read_only_files other_version interrupted_copy interrupted_clearing set_aside_without_target
  staged_and_set_aside staged_only recorded_reinstall upgrade_drops_a_file empty_target
  interrupted_recorded_delete
)

# An earlier Kestrova installation without a record: the payload as copied
# by hand, or by a version before records.
earlier() { cp -r "$CASE/work/Kestrova" "$1"; }
# The same, by a version whose programs carry no version resource: nothing
# tells it an earlier installation of Kestrova but the payload's own rules.
earlier_unversioned() {
  earlier "$1"
  "$SOURCE/tools/make-versioned-exe" "$1/chrome.exe" --no-version --filler 'an older browser'
  "$SOURCE/tools/make-versioned-exe" "$1/uninstall.exe" --no-version --filler 'an older uninstaller'
}
# The browser's two programs alone, as a user may have copied them anywhere.
programs_unversioned() {
  "$SOURCE/tools/make-versioned-exe" "$1/chrome.exe" --no-version --filler 'a browser'
  "$SOURCE/tools/make-versioned-exe" "$1/uninstall.exe" --no-version --filler 'an uninstaller'
}
# An earlier installation the installer made, with its record.
install_before() {
  (cd "$CASE/work" && run_setup "$WT" "C:\\logs\\case$CASE_NUMBER-before.log") || [ $? = 1 ]
  [ -f "$T/kestrova-setup.record" ] || { echo "the installation before case $CASE_NUMBER failed" >&2; exit 1; }
}
# The payload's own version folder, as a browser's installation has one.
version_folder() {
  mkdir -p "$CASE/work/Kestrova/126.0.6478.256/Locales"
  echo "the library" > "$CASE/work/Kestrova/126.0.6478.256/chrome.dll"
  echo "a locale" > "$CASE/work/Kestrova/126.0.6478.256/Locales/de.pak"
}

refuses() { EXPECT=refused SAYS=$1; }
installs() { EXPECT=installed SAYS=${1:-}; }
keeps() { KEPT+=("$1:${2:-}"); }
NOT_KESTROVA='holds files that are not part of Kestrova'
REGISTERED='The folder registered for Kestrova no longer looks like a Kestrova installation.'
SYSTEM='which Windows and other programs use'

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
# Unpacked inside a leftover of an earlier run: recovering it would delete
# the payload.
case_working_folder_in_set_aside() {
  earlier "$T"
  mkdir -p "$T.kestrova-old"
  mv "$CASE/work" "$T.kestrova-old/work"
  WORKDIR=$T.kestrova-old/work
  refuses 'overlap'
}
# The payload's own folder, written in other letter case.
case_payload_in_other_case() {
  TARGET="${WCASE,,}\\WORK\\KESTROVA"
  refuses 'overlap'
}
# A wildcard: a copy by the shell would expand it into the user's Data.
case_wildcard_beside_data() {
  mkdir "$CASE/Data"
  echo "the user's data" > "$CASE/Data/file.txt"
  TARGET="$WCASE\\Dat?"
  refuses 'does not allow in names'
}
case_raw_form() {
  TARGET="\\\\?\\$WCASE\\Target"
  refuses 'written in a form Kestrova Setup does not accept'
}
case_raw_share_form() {
  TARGET='\\?\UNC\server\share\Kestrova'
  refuses 'written in a form Kestrova Setup does not accept'
}
case_device_name() {
  TARGET="$WCASE\\NUL"
  refuses 'uses a name Windows keeps for a device'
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
# An installation made before records, with a version folder of its own:
# what it holds there, the payload's own version folder has too.
case_other_version() {
  version_folder
  earlier "$T"
  rm -rf "${T:?}/126.0.6478.256"
  mkdir "$T/125.0.6422.141"
  echo "an older version's library" > "$T/125.0.6422.141/chrome.dll"
  installs
}
# A copy cut short: only what the payload has, where it has it, one file
# shorter than the payload's, staged beside a target not made yet.
case_interrupted_copy() {
  mkdir -p "$T.kestrova-new/locales"
  cp "$CASE/work/Kestrova/uninstall.exe" "$T.kestrova-new/"
  head -c 100 "$CASE/work/Kestrova/resources.pak" > "$T.kestrova-new/resources.pak"
  cp "$CASE/work/Kestrova/locales/de.pak" "$T.kestrova-new/locales/"
  installs
}
# The same at the target: only a copy of the installer's own may have a file
# cut short, and a user's folder with a shorter file of a payload name is none.
case_shorter_file_at_target() {
  mkdir -p "$T/locales"
  cp "$CASE/work/Kestrova/uninstall.exe" "$T/"
  head -c 100 "$CASE/work/Kestrova/resources.pak" > "$T/resources.pak"
  refuses "$NOT_KESTROVA, such as \"$WT\\resources.pak\""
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
case_staged_only() {
  earlier "$T"
  mkdir -p "$T.kestrova-new/locales"
  cp "$CASE/work/Kestrova/uninstall.exe" "$T.kestrova-new/"
  head -c 100 "$CASE/work/Kestrova/resources.pak" > "$T.kestrova-new/resources.pak"
  installs 'recovery: a copy left staged is deleted: ok'
}
case_recorded_reinstall() {
  install_before
  installs 'target guard: an earlier installation of Kestrova'
}
# The record knows a file the new payload no longer has.
case_upgrade_drops_a_file() {
  echo "a library of the earlier version" > "$CASE/work/Kestrova/dropped.dll"
  install_before
  rm "$CASE/work/Kestrova/dropped.dll"
  installs
}
# A folder the user made for Kestrova.
case_empty_target() {
  mkdir "$T"
  installs
}
# A recorded installation whose delete was cut short: part of it, and its record.
case_interrupted_recorded_delete() {
  install_before
  rm -rf "$T/locales" "$T/chrome.exe" "$T/resources.pak"
  mv "$T" "$T.kestrova-old"
  earlier "$T"
  installs
}

# --- Inside an earlier installation, every entry counts ------------------------------

case_user_file_in_locales() {
  earlier_unversioned "$T"
  echo "the user's notes" > "$T/locales/notes.txt"
  refuses "$NOT_KESTROVA, such as \"$WT\\locales\\notes.txt\""
}
case_user_folder_in_resources() {
  earlier_unversioned "$T"
  mkdir -p "$T/resources/notes"
  echo "the user's" > "$T/resources/notes/list.txt"
  refuses "$NOT_KESTROVA, such as \"$WT\\resources\\notes\""
}
# A backup kept inside the earlier version's folder.
case_backup_in_version_folder() {
  version_folder
  earlier_unversioned "$T"
  mv "$T/126.0.6478.256" "$T/125.0.1.2"
  mkdir "$T/125.0.1.2/Backup"
  echo "<bookmarks/>" > "$T/125.0.1.2/Backup/bookmarks.html"
  refuses "$NOT_KESTROVA, such as \"$WT\\125.0.1.2\\Backup\""
}
# A Downloads folder with the browser's two programs and photo folders
# named by their years: no name of digits alone is a version folder.
case_digit_folders() {
  mkdir -p "$T/2023" "$T/2024"
  programs_unversioned "$T"
  echo "a photo" > "$T/2023/beach.jpg"
  echo "a photo" > "$T/2024/snow.jpg"
  refuses "$NOT_KESTROVA, such as \"$WT\\2023\""
}
# A name that holds digits is no version folder either, even when it holds
# what the payload's version folder has.
case_digits_in_a_name() {
  version_folder
  earlier_unversioned "$T"
  mkdir "$T/2024 Photos"
  cp "$T/126.0.6478.256/chrome.dll" "$T/2024 Photos/"
  refuses "$NOT_KESTROVA, such as \"$WT\\2024 Photos\""
}
# An older version's folder is Kestrova's only beside both of the browser's
# programs: chrome.exe alone proves nothing.
case_other_version_without_uninstaller() {
  version_folder
  earlier "$T"
  rm -rf "${T:?}/126.0.6478.256" "$T/uninstall.exe"
  mkdir "$T/125.0.6422.141"
  echo "an older version's library" > "$T/125.0.6422.141/chrome.dll"
  refuses "$NOT_KESTROVA"
}
# Two names Windows reads as one, made by another system: LOCALES beside locales.
case_case_twin() {
  earlier_unversioned "$T"
  mkdir "$T/LOCALES"
  cp "$T/locales/de.pak" "$T/LOCALES/"
  echo "the user's" > "$T/LOCALES/mine.txt"
  refuses "$NOT_KESTROVA"
}
# A user's file at the bottom of a tree deeper than 260 characters.
case_deep_user_file() {
  local deep
  earlier_unversioned "$T"
  deep=$T/resources/$(printf 'a%.0s' {1..90})/$(printf 'b%.0s' {1..90})/$(printf 'c%.0s' {1..90})
  mkdir -p "$deep"
  echo "the user's, deep down" > "$deep/kept.txt"
  refuses "$NOT_KESTROVA"
}
# An installation with its record, and a file added since: kept in place.
case_user_file_in_recorded() {
  install_before
  echo "the user's notes" > "$T/locales/notes.txt"
  keeps locales/notes.txt
  installs "kept: $WT\\locales\\notes.txt"
}
# A file of the recorded installation that the user wrote over: kept beside
# the new installation, whose own file takes its place.
case_recorded_file_resized() {
  install_before
  echo "the user's own text, not the payload's" > "$T/VERSION"
  keeps VERSION beside
  installs "kept: $WT.kestrova-kept\\VERSION"
}
# Names of the payload's folders only, without the browser: a folder of the
# user's that shares them.
case_only_payload_folders() {
  mkdir -p "$T/locales"
  echo "the user's" > "$T/locales/de.pak"
  refuses "$NOT_KESTROVA, such as \"$WT\\locales\\de.pak\""
}

# --- Updates keep what is not Kestrova's, and never act through a link --------------

# An earlier installation whose programs name the payload's product: the
# user's file is kept, where it was.
case_user_file_in_earlier() {
  earlier "$T"
  echo "the user's notes" > "$T/locales/notes.txt"
  keeps locales/notes.txt
  installs "kept: $WT\\locales\\notes.txt"
}
# A version folder's four numbers are each a part a version can have: a
# folder of eleven digits and three zeros is no version folder.
case_implausible_version_folder() {
  version_folder
  earlier_unversioned "$T"
  rm -rf "${T:?}/126.0.6478.256"
  mkdir "$T/99999999999.0.0.0"
  echo "the user's library" > "$T/99999999999.0.0.0/chrome.dll"
  refuses "$NOT_KESTROVA, such as \"$WT\\99999999999.0.0.0\""
}
# Nor is one with a leading zero; in an earlier installation it is kept.
case_implausible_version_folder_kept() {
  version_folder
  earlier "$T"
  mkdir "$T/0126.0.6478.256"
  echo "the user's library" > "$T/0126.0.6478.256/chrome.dll"
  keeps 0126.0.6478.256/chrome.dll
  installs "kept: $WT\\0126.0.6478.256"
}
# A file named as the install record that is no record is the user's: kept.
case_record_name_is_a_user_file() {
  earlier "$T"
  echo "the user's record of something else" > "$T/kestrova-setup.record"
  keeps kestrova-setup.record beside
  installs "kept: $WT.kestrova-kept\\kestrova-setup.record"
}
# A recorded file the user edited where it is, to the same size: kept.
case_recorded_file_edited_in_place() {
  install_before
  tr '0-9' '9876543210' < "$T/VERSION" > "$CASE/version.edited"
  cat "$CASE/version.edited" > "$T/VERSION"
  rm "$CASE/version.edited"
  keeps VERSION beside
  installs "kept: $WT.kestrova-kept\\VERSION"
}
# The record replaced by a link to a user's file of its name and size outside
# the target: nothing is acted on through it, and the installation set aside
# is kept whole.
case_recorded_record_is_a_link() {
  install_before
  head -c "$(stat -c %s "$T/kestrova-setup.record")" /dev/urandom > "$CASE/canary/kestrova-setup.record"
  ln -sf "$CASE/canary/kestrova-setup.record" "$T/kestrova-setup.record"
  UNIX_LINKS=1
  keeps kestrova-setup.record beside
  installs "kept: $WT.kestrova-kept"
}
# The record replaced by a link to another installation's own whole record:
# read through the link it would prove nothing here, and a delete through it
# would take that installation's record.
case_recorded_record_links_another_record() {
  install_before
  (cd "$CASE/work" && run_setup "$WCASE\\canary\\Other" "C:\\logs\\case$CASE_NUMBER-other.log") || [ $? = 1 ]
  ln -sf "$CASE/canary/Other/kestrova-setup.record" "$T/kestrova-setup.record"
  UNIX_LINKS=1
  keeps kestrova-setup.record beside
  installs "kept: $WT.kestrova-kept"
}
# A recorded file replaced by such a link: it stays in the installation set
# aside, which is kept with it.
case_recorded_file_is_a_link() {
  install_before
  head -c "$(stat -c %s "$T/locales/de.pak")" /dev/urandom > "$CASE/canary/de.pak"
  ln -sf "$CASE/canary/de.pak" "$T/locales/de.pak"
  UNIX_LINKS=1
  keeps locales/de.pak beside
  installs "kept: $WT.kestrova-kept"
}

# --- Leftovers beside the target: all proven before anything changes ------------------

# The target is refused, so the leftovers beside it stay, ours or not.
case_refused_target_beside_leftovers() {
  earlier_unversioned "$T"
  echo "the user's report" > "$T/report.docx"
  earlier "$T.kestrova-old"
  mkdir -p "$T.kestrova-new/locales"
  cp "$CASE/work/Kestrova/locales/de.pak" "$T.kestrova-new/locales/"
  refuses "$NOT_KESTROVA, such as \"$WT\\report.docx\""
}
# A folder of the user's under the name an earlier installation is set aside under.
case_user_folder_named_as_set_aside() {
  install_before
  mkdir "$T.kestrova-old"
  echo "the user's thesis" > "$T.kestrova-old/thesis.docx"
  refuses "$NOT_KESTROVA, such as \"$WT.kestrova-old\\thesis.docx\""
}
# Set aside with the browser's two programs and photo folders: no installation.
case_set_aside_with_user_folders() {
  mkdir -p "$T.kestrova-old/2023"
  programs_unversioned "$T.kestrova-old"
  echo "a photo" > "$T.kestrova-old/2023/beach.jpg"
  refuses "$NOT_KESTROVA, such as \"$WT.kestrova-old\\2023\""
}
case_staged_with_user_file() {
  install_before
  mkdir -p "$T.kestrova-new/locales"
  echo "the user's" > "$T.kestrova-new/locales/mine.txt"
  refuses "$NOT_KESTROVA, such as \"$WT.kestrova-new\\locales\\mine.txt\""
}

# --- Folders of Windows, empty or not ---------------------------------------------------

case_empty_desktop() {
  rm -rf "${PROFILE:?}/Desktop"/*
  TARGET="$WPROFILE\\Desktop"
  KEEP=("$PROFILE/Desktop")
  refuses "$SYSTEM"
}
case_empty_documents() {
  mkdir -p "$PROFILE/Documents"
  rm -rf "${PROFILE:?}/Documents"/*
  TARGET="$WPROFILE\\Documents"
  KEEP=("$PROFILE/Documents")
  refuses "$SYSTEM"
}
case_windows_temp() {
  local temp
  temp=$(ls -d "$C"/[Ww]indows)/Temp
  mkdir -p "$temp"
  rm -rf "${temp:?}"/*
  TARGET='C:\Windows\Temp'
  KEEP=("$temp")
  refuses "$SYSTEM"
}
case_profile() {
  TARGET=$WPROFILE
  KEEP=("$PROFILE/Desktop")
  refuses "$SYSTEM"
}
case_program_files_itself() {
  TARGET='C:\Program Files'
  refuses "$SYSTEM"
}

# --- A registration proves nothing ---------------------------------------------------------

# The registered folder, emptied by hand and used for the user's own files.
case_stale_registration() {
  mkdir -p "$T/photos"
  echo "the thesis" > "$T/thesis.docx"
  echo "a photo" > "$T/photos/beach.jpg"
  register HKEY_CURRENT_USER Kestova "$WT"
  refuses "$REGISTERED The folder \"$WT\" $NOT_KESTROVA"
}
# An installation the user deleted and made again as a folder of their own,
# with one of the payload's names.
case_reused_registration() {
  mkdir -p "$T/locales"
  echo "the user's" > "$T/locales/list.txt"
  cp "$CASE/work/Kestrova/chrome.exe" "$T/"
  register HKEY_CURRENT_USER Kestova "$WT"
  refuses "$REGISTERED"
}
# The registration names the folder above an installation, beside another program.
case_registered_folder_above() {
  mkdir -p "$CASE/Apps"
  earlier "$CASE/Apps/Kestrova"
  mkdir -p "$CASE/Apps/Other"
  echo "another program" > "$CASE/Apps/Other/other.exe"
  register HKEY_CURRENT_USER Kestova "$WCASE\\Apps"
  TARGET="$WCASE\\Apps"
  refuses "$REGISTERED"
}
# Another product whose client name holds "Kestrova".
case_other_product_client() {
  mkdir -p "$T"
  echo "the helper" > "$T/helper.exe"
  register HKEY_CURRENT_USER "Kestrova Helper" "$WT"
  refuses "$REGISTERED"
}
# A user's folder named by a machine-wide client, while a per-user install runs.
case_machine_wide_user_folder() {
  mkdir -p "$T"
  echo "the user's" > "$T/letter.txt"
  register HKEY_LOCAL_MACHINE Kestova "$WT"
  refuses "$REGISTERED"
}
# The same folder, typed in other letters and with a trailing backslash.
case_registered_in_other_case() {
  mkdir -p "$T"
  echo "the user's" > "$T/letter.txt"
  register HKEY_CURRENT_USER Kestova "$WT"
  TARGET="${WCASE,,}\\TARGET\\"
  refuses "$REGISTERED"
}

# --- One folder under two names, and the log ------------------------------------------

case_payload_through_drive_d() {
  TARGET="D:${WCASE#C:}\\work\\Kestrova"
  refuses 'overlap'
}
case_target_through_drive_d() {
  TARGET="D:${WCASE#C:}"
  refuses 'overlap'
}
# A log named in the payload would be written into the browser it installs.
case_log_into_payload() {
  LOG="$WCASE\\work\\Kestrova\\chrome.exe"
  LOGFILE=
  refuses ''
}
case_log_into_target() {
  install_before
  LOG="$WT\\setup.log"
  LOGFILE=
  refuses ''
}
case_log_into_set_aside() {
  install_before
  LOG="$WT.kestrova-old\\setup.log"
  mkdir "$T.kestrova-old"
  LOGFILE=
  refuses ''
}

# --- Shortcuts replace a link, never write through what stands there ------------------

case_desktop_link_is_a_user_file() {
  mkdir -p "$PROFILE/Desktop"
  echo "the user's own Kestrova.lnk, not a link" > "$PROFILE/Desktop/Kestrova.lnk"
  SWITCHES=(--shortcuts)
  KEEP=("$PROFILE/Desktop")
  installs 'Kestrova.lnk: not done'
}
case_desktop_link_is_a_second_name() {
  mkdir -p "$PROFILE/Desktop" "$PROFILE/Documents"
  rm -f "$PROFILE/Desktop/Kestrova.lnk"
  echo "the user's document" > "$PROFILE/Documents/essay.txt"
  ln "$PROFILE/Documents/essay.txt" "$PROFILE/Desktop/Kestrova.lnk"
  SWITCHES=(--shortcuts)
  KEEP=("$PROFILE/Documents" "$PROFILE/Desktop")
  installs 'Kestrova.lnk: not done'
}

# A file of the user's at the name the link is saved under first.
case_shortcut_temporary_name_taken() {
  mkdir -p "$PROFILE/Desktop"
  rm -f "$PROFILE/Desktop/Kestrova.lnk"
  echo "the user's file, named so by chance" > "$PROFILE/Desktop/Kestrova.lnk.kestrova-new"
  SWITCHES=(--shortcuts)
  KEEP=("$PROFILE/Desktop/Kestrova.lnk.kestrova-new")
  installs 'Kestrova.lnk: saved'
}

# --- For the runners ---------------------------------------------------------------

# The .reg text (UTF-8) of a browser client whose open command starts
# chrome.exe in FOLDER, as a registration writes it; REGISTERED_CLIENTS
# gathers the keys, for forget_registrations.
registration_text() {  # registration_text ROOT CLIENT FOLDER
  local key="$1\\Software\\Clients\\StartMenuInternet\\$2" folder=${3//\\/\\\\}
  REGISTERED_CLIENTS+="[-$key]"$'\n'
  printf 'Windows Registry Editor Version 5.00\n\n[%s\\shell\\open\\command]\n@="\\"%s\\\\chrome.exe\\" --single-argument %%1"\n' \
    "$key" "$folder"
}

# Every entry of the folders (or files) given, with its kind, size, mode and content.
fingerprint() {
  local dir
  for dir in "$@"; do
    [ -e "$dir" ] || [ -L "$dir" ] || { echo "missing $dir"; continue; }
    if [ -f "$dir" ]; then stat -c '%s %a' "$dir" && sha256sum < "$dir"; continue; fi
    (cd "$dir" && find . -printf '%p %y %s %m %l\n' | LC_ALL=C sort &&
      find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
  done
}

# Lays out case number $1 named $2 under the drive $C (Windows $WC, "C:"),
# with the payload from $PAYLOAD and the outside canary under $OUTSIDE.
prepare_case() {
  local n=$1 name=$2
  CASE_NUMBER=$n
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
  WORKDIR=$CASE/work
  LOG="C:\\logs\\case$n.log"
  LOGFILE=$C/logs/case$n.log
  SWITCHES=()
  KEEP=()
  KEPT=()
  UNIX_LINKS=
  REGISTERED_CLIENTS=
  EXPECT=
  SAYS=
  "case_$name"
  [ -n "$EXPECT" ] || { echo "case $name says neither refuses nor installs" >&2; exit 1; }
}

# Runs every case in turn and says how each went, counting failed cases in
# $failures. The runner's `run_setup TARGET LOG [SWITCH...]` starts the
# installer in the working directory (it is called there), unattended and
# without boxes, logging to LOG (a Windows path; C:\logs exists).
run_cases() {
  local n=0 name whole kept outside keep code verdict
  for name in "${ADVERSARIAL_CASES[@]}"; do
    n=$((n + 1))
    # ADVERSARIAL_ONLY="case ..." runs only those, for a look at one.
    [ -z "${ADVERSARIAL_ONLY:-}" ] || [[ " $ADVERSARIAL_ONLY " == *" $name "* ]] || continue
    prepare_case "$n" "$name"
    whole=$(fingerprint "$CASE")
    kept_bytes=$(kept_fingerprint before)
    kept=$(fingerprint "$CASE/canary" "$CASE/work")
    outside=$(fingerprint "$OUT")
    keep=$(fingerprint "${KEEP[@]}")
    code=0
    (cd "$WORKDIR" && run_setup "$TARGET" "$LOG" "${SWITCHES[@]}") || code=$?
    if verdict=$(judge_case "$code" "$LOGFILE" "$whole" "$kept" "$outside" "$keep" "$kept_bytes"); then
      echo "ok: $name"
    else
      echo "FAILED: $name: ${verdict//$'\n'/; }"
      sed 's/^/    /' "$LOGFILE" 2>/dev/null || true
      failures=$((failures + 1))
    fi
    [ -z "$REGISTERED_CLIENTS" ] || forget_registrations
  done
}

# The content of each file the case keeps: `before` at its place in the
# target, else where the update puts it (the same place, or beside).
kept_fingerprint() {
  local entry path place
  for entry in "${KEPT[@]}"; do
    path=${entry%:*} place=${entry##*:}
    if [ "$1" = before ]; then
      printf '%s ' "$path" && sha256sum < "$T/$path"
    elif [ "$place" = beside ]; then
      printf '%s ' "$path" && sha256sum < "$T.kestrova-kept/$path"
    else
      printf '%s ' "$path" && sha256sum < "$T/$path"
    fi
  done 2>&1
}

# The target's files but the record and those kept there, each with its content.
installed_files() {
  local entry skip=(-path ./kestrova-setup.record)
  for entry in "${KEPT[@]}"; do [ -n "${entry##*:}" ] || skip+=(-o -path "./${entry%:*}"); done
  (cd "$1" && find . -type f ! \( "${skip[@]}" \) -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}

# After the run: $1 the exit code, $2 the log (empty: none is written);
# before it ran, $3 the fingerprint of the whole case, $4 that of its canary
# and working directory, $5 that of the canary outside, $6 that of the
# folders it keeps, $7 that of the files it keeps. Prints one line per failed
# check and returns 1 when there was one.
judge_case() {
  local code=$1 log=$2 whole=$3 kept=$4 outside=$5 keep=$6 kept_bytes=$7 failed=0
  # Linux keeps 8 bits of an exit code: 1603 arrives as 67. The log has it whole.
  if [ "$code" = 67 ] && { [ -z "$log" ] || grep -qE 'exit code: 1603.?$' "$log"; }; then code=1603; fi
  if [ "$(fingerprint "$OUT")" != "$outside" ]; then echo "the canary outside changed"; failed=1; fi
  if [ "$(fingerprint "$CASE/canary" "$CASE/work")" != "$kept" ]; then
    echo "the canary beside the target or the payload changed"
    failed=1
  fi
  if [ "$(fingerprint "${KEEP[@]}")" != "$keep" ]; then echo "a folder it keeps changed"; failed=1; fi
  if [ -n "$SAYS" ] && ! grep -qF -- "$SAYS" "$log"; then echo "the log does not say: $SAYS"; failed=1; fi
  if [ "$EXPECT" = refused ]; then
    [ "$code" = 1603 ] || { echo "exit code $code, not 1603"; failed=1; }
    if [ "$(fingerprint "$CASE")" != "$whole" ]; then echo "something of the case changed"; failed=1; fi
  else
    [ "$code" = 1 ] || { echo "exit code $code, not 1"; failed=1; }
    if [ "$(installed_files "$T")" != "$(installed_files "$CASE/work/Kestrova")" ] ||
      ! [ -f "$T/kestrova-setup.record" ]; then
      echo "the target does not hold the payload and its record"
      failed=1
    fi
    if [ "$(kept_fingerprint after)" != "$kept_bytes" ]; then echo "a file kept is not where it belongs"; failed=1; fi
    if compgen -G "$T.kestrova-*" | grep -qvxF "$T.kestrova-kept" ||
      { [ -e "$T.kestrova-kept" ] && [[ " ${KEPT[*]} " != *:beside* ]]; }; then
      echo "our own folders are left"
      failed=1
    fi
  fi
  return $failed
}
