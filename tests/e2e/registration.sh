#!/usr/bin/env bash
# The browser's registration and the removal of earlier ones, with the Windows
# program under Wine and the host program side by side:
#  1. the same sequence of unattended installs (per user, for all users into
#     Program Files, per user into a Unicode folder, one of 118 characters
#     with a character beyond the BMP and a long one) with
#     both, each followed by a comparison of the registration keys the host
#     keeps in registry.reg with those Wine exports;
#  2. the host's registry.reg imported with regedit into a fresh prefix: the
#     host's file is a real .reg file and carries the registration whole;
#  3. on top of that, the same earlier client keys given to both, then one
#     more install: both remove the same of them;
#  4. a reinstall into another folder under Wine leaves one registration, the
#     same as a single install there.
#
#   registration.sh SOURCE_DIR BUILD_DIR ARCH VERSION [HOST_PROGRAM]
#
# HOST_PROGRAM defaults to SOURCE_DIR/build/host/kestrova-setup, which is built
# when missing.
source "$(dirname "$0")/lib.sh"
# So that bash measures and cuts folder names beyond ASCII in characters.
export LC_ALL=C.UTF-8

HOST_SETUP=${5:-$SOURCE/build/host/kestrova-setup}
if ! [ -x "$HOST_SETUP" ] && [ -z "${5:-}" ]; then
  (cd "$SOURCE" && cmake --preset host >/dev/null && cmake --build --preset host --target kestrova-setup >/dev/null) || true
fi
if ! [ -x "$HOST_SETUP" ]; then
  echo "skipped: no host program at $HOST_SETUP (cmake --preset host && cmake --build --preset host)"
  exit 77
fi
if ! command -v python3 >/dev/null; then
  echo "skipped: python3 is missing (tools/install-deps installs it)"
  exit 77
fi
REGTREE=(python3 "$SOURCE/tests/e2e/regtree.py")
shopt -s nullglob

# Two more prefixes besides lib.sh's, fresh for every run.
IMPORT_BASE=$PREFIX_BASE-import
REINSTALL_BASE=$PREFIX_BASE-reinstall
for base in "$IMPORT_BASE" "$REINSTALL_BASE"; do
  rm -rf "$base-$VERSION" "$base-$VERSION.lock"
  PREFIXES+=("$base-$VERSION")
done
wine_in() {  # wine_in PREFIX_BASE [PROGRAM ARGS...]
  local base=$1
  shift
  "$SOURCE/tools/wine-run" --arch "$ARCH" --prefix "$base" --version "$VERSION" "$@"
}
# The files a prefix's programs read and write (the payload, .reg files) lie
# in its own drive C:, in C:\e2e (lib.sh's $WORK for lib.sh's prefix).
drive_of() { printf '%s-%s/drive_c' "$1" "$VERSION"; }
exchange() { printf '%s/e2e' "$(drive_of "$1")"; }
windows_path() {  # windows_path PREFIX_BASE FILE: the file's name on the prefix's drive C:
  local drive file
  drive=$(realpath -m "$(drive_of "$1")")
  file=$(realpath -m "$2")
  inside_drive_c "$file" "$drive"
  file=${file#"$drive"/}
  printf 'C:\\%s' "${file//\//\\}"
}

sample=$WORK/sample
make_sample "$sample"
HOST_ROOT=$WORK/host-root
for base in "$IMPORT_BASE" "$REINSTALL_BASE"; do
  wine_in "$base"
  mkdir -p "$(exchange "$base")"
  cp -r "$sample" "$(exchange "$base")/sample"
done

check_version
# Below Windows 8 (build 9200) even a per-user install registers machine-wide.
if [ "${reported##*.}" -lt 9200 ]; then per_user_root=HKLM; else per_user_root=HKCU; fi

# A .reg file, as regedit reads it: UTF-16LE with a byte-order mark.
utf16_reg() {  # utf16_reg UTF8_FILE OUT
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$1"; } > "$2"
}
# Imports a .reg file with regedit; a failure says what regedit (or
# tools/wine-run) said.
import_reg() {  # import_reg PREFIX_BASE FILE
  local said
  said=$(wine_in "$1" regedit /s "$(windows_path "$1" "$2")" 2>&1) && return 0
  echo "regedit did not import $(basename "$2"): $(tr -d '\r' <<< "$said")"
  return 1
}
# Imports empty keys. (reg add would give them an empty unnamed value.)
add_keys() {  # add_keys PREFIX_BASE KEY...
  local base=$1
  shift
  { echo 'Windows Registry Editor Version 5.00'; printf '\n[%s]\n' "$@"; } > "$WORK/keys.reg"
  utf16_reg "$WORK/keys.reg" "$(exchange "$base")/keys-utf16.reg"
  check "the keys $* are imported" import_reg "$base" "$(exchange "$base")/keys-utf16.reg"
}
# A fresh Windows has a StartMenuInternet key and a RegisteredApplications key
# machine-wide, and so does the host's fresh sandbox; a fresh Wine prefix has
# neither. The prefixes are given both, so the trees start alike.
seed_prefix() {  # seed_prefix PREFIX_BASE
  add_keys "$1" 'HKEY_LOCAL_MACHINE\Software\Clients\StartMenuInternet' 'HKEY_LOCAL_MACHINE\Software\RegisteredApplications'
}
seed_prefix "$PREFIX_BASE"

# One unattended install, from the folder of the prefix's sample; prints its exit code.
wine_setup() {  # wine_setup PREFIX_BASE ARGS...
  local base=$1 rc=0
  shift
  (cd "$(exchange "$base")/sample" && wine_in "$base" "$SETUP" "$@" >"$WORK/wine-setup.out" 2>&1) || rc=$?
  echo "$rc"
}
host_setup() {  # host_setup ARGS...
  local rc=0
  (cd "$sample" && KESTROVA_SETUP_ROOT=$HOST_ROOT KESTROVA_SETUP_WINVER=$reported "$HOST_SETUP" "$@" \
     >"$WORK/host-setup.out" 2>&1) || rc=$?
  echo "$rc"
}

# The registration keys of a prefix, exported with reg and normalised.
REG_KEYS=('Software\Classes\KestrovaHTM' 'Software\Clients\StartMenuInternet'
          'Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova' 'Software\RegisteredApplications'
          'Software\Classes\Kestrova.Earlier' 'Software\Classes\Kestova User')
# A key that is not there exports nothing ("Unable to find the specified
# registry key" under Wine, "unable to find the specified registry key or
# value" on Windows). An export that fails otherwise is tried again, and then
# fails the test by name: taken for a missing key, it would drop the key from
# the tree compared.
export_key() {  # export_key PREFIX_BASE KEY FILE
  local base=$1 key=$2 file=$3 attempt said
  for attempt in 1 2 3; do
    # reg says why on its standard output.
    said=$(wine_in "$base" reg export "$key" "$(windows_path "$base" "$file")" /y 2>&1) && return 0
    case "$said" in *"find the specified registry key"*) return 0 ;; esac
    echo "reg export $key failed (attempt $attempt of 3): $(tr -d '\r' <<< "$said")"
    sleep 1
  done
  echo "FAILED: reg export $key failed three times"
  failures=$((failures + 1))
}
wine_tree() {  # wine_tree PREFIX_BASE OUT [--without KEY]...
  local base=$1 out=$2 dir n=0 root key
  dir=$(exchange "$base")/export
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir"
  for root in HKCU HKLM; do
    for key in "${REG_KEYS[@]}"; do
      n=$((n + 1))
      export_key "$base" "$root\\$key" "$dir/$n.reg"
    done
  done
  "${REGTREE[@]}" "$@" "$dir"/*.reg > "$out"
}
host_tree() {  # host_tree OUT [--without KEY]...
  local out=$1
  shift
  "${REGTREE[@]}" "$@" "$HOST_ROOT/registry.reg" > "$out"
}

same_tree() {  # same_tree EXPECTED ACTUAL: shows the difference when there is one
  diff -u --label "$(basename "$1")" --label "$(basename "$2")" "$1" "$2" | sed 's/^/    /' || return 1
}
# The data of one value in a normalised tree.
tree_value() {  # tree_value TREE KEY VALUE
  K="$2 | $3 = " awk 'index($0, ENVIRON["K"]) == 1 { print substr($0, length(ENVIRON["K"]) + 1) }' "$1"
}
# The client keys of the browser, under both roots.
client_keys() {  # client_keys TREE
  grep -E '^HK(CU|LM)\\software\\clients\\startmenuinternet\\[^\\|]*(kestrova|kestova)[^\\|]*$' "$1" || true
}
client_count() { client_keys "$1" | wc -l; }
one_client_at() {  # one_client_at TREE ROOT
  test "$(client_keys "$1")" = "$2\\software\\clients\\startmenuinternet\\kestova"
}

CLIENT='software\clients\startmenuinternet\kestova'
USER_CLASS='HKCU\software\classes\kestrovahtm'
MACHINE_CLASS='HKLM\software\classes\kestrovahtm'
open_command() { printf 'sz:"\"%s\\chrome.exe\" --single-argument %%1"' "$1"; }
icon() { printf 'sz:"%s\\chrome.exe,0"' "$1"; }
PROGRAM_FILES='C:\Program Files\Kestrova'

# The keys left out of the comparisons, as the install before left the two
# systems' classes (below).
left_out=()
# One unattended install with both programs, each ending with exit code 1;
# their registrations are read into $WORK/host-NAME.tree and
# $WORK/wine-NAME.tree, without the keys left out.
install_both() {  # install_both LABEL NAME SWITCHES...
  local label=$1 name=$2
  shift 2
  check "$label: host exit code 1" test "$(host_setup "$@")" = 1
  check "$label: Wine exit code 1" test "$(wine_setup "$PREFIX_BASE" "$@")" = 1
  host_tree "$WORK/host-$name.tree" "${left_out[@]}"
  wine_tree "$PREFIX_BASE" "$WORK/wine-$name.tree" "${left_out[@]}"
}
# Both programs left the same registration: one client key, under ROOT,
# whose open command names FOLDER.
registered_alike() {  # registered_alike LABEL NAME ROOT FOLDER
  local label=$1 wine=$WORK/wine-$2.tree root=$3 folder=$4
  check "$label: the host and Windows keep the same registration" same_tree "$WORK/host-$2.tree" "$wine"
  check "$label: one client key, under $root" one_client_at "$wine" "$root"
  check "$label: the client's open command names the folder" \
    test "$(tree_value "$wine" "$root\\$CLIENT\\shell\\open\\command" @)" = "$(open_command "$folder")"
}

# --- 1. The same installs with both programs ---------------------------------------------
#
# Wine has no merged classes view: its HKEY_CLASSES_ROOT is
# HKLM\Software\Classes alone, and the program identifier (written through
# HKEY_CLASSES_ROOT first) always lands there. Windows, and the host, write it
# into the user's copy under HKCU\Software\Classes once one exists, which a
# per-user install from Windows 8 on leaves. So from the second install on the
# two part there: the host rewrites the user's copy and leaves the machine's,
# Wine the other way round. Those copies are left out of the comparison of
# that install and checked on their own: each holds what its system's rules
# put there.
#
# Both programs get the same folder texts (drive C: is the sandbox's drive_c
# on the host, the prefix's drive_c under Wine), so the paths in the values
# compare as they stand.

# A fresh per-user install.
step "1. a fresh per-user install, with both programs"
install_both "per user" 1 --silent '--path=C:\Kestrova'
registered_alike "per user" 1 "$per_user_root" 'C:\Kestrova'
check "per user: the program identifier under HKEY_CLASSES_ROOT (machine classes, as no user copy existed)" \
  test "$(tree_value "$WORK/wine-1.tree" "$MACHINE_CLASS\\defaulticon" @)" = "$(icon 'C:\Kestrova')"
check "per user: no RegisteredApplications key is created for the user" \
  test -z "$(grep -i '^HKCU\\software\\registeredapplications' "$WORK/wine-1.tree")"

# For all users, into Program Files (a folder with a blank).
step "1. for all users, into Program Files"
[ "$per_user_root" = HKCU ] && left_out=(--without "$USER_CLASS")
install_both "all users" 2 --silent --system-level
registered_alike "all users" 2 HKLM "$PROGRAM_FILES"
check "all users: the registered application" \
  test "$(tree_value "$WORK/wine-2.tree" 'HKLM\software\registeredapplications' kestova)" = \
       'sz:"Software\Clients\StartMenuInternet\Kestova\Capabilities"'
if [ "$per_user_root" = HKCU ]; then
  host_tree "$WORK/host-2-all.tree"
  wine_tree "$PREFIX_BASE" "$WORK/wine-2-all.tree"
  check "all users: the host's program identifier went into the user's copy" \
    test "$(tree_value "$WORK/host-2-all.tree" "$USER_CLASS\\defaulticon" @)" = "$(icon "$PROGRAM_FILES")"
  check "all users: Wine's reached the machine's copy only; the user's keeps the first folder" \
    test "$(tree_value "$WORK/wine-2-all.tree" "$USER_CLASS\\defaulticon" @)" = "$(icon 'C:\Kestrova')"
fi

# Per user again, into a folder named in letters beyond ASCII and the BMP, now
# that the user has a RegisteredApplications key (the host gets it in its
# registry file, Wine through regedit).
step "1. per user again, into a folder named beyond ASCII and the BMP"
unicode='C:\Ünïcødé 漢字 😀\Kestrova'
printf '\n[HKEY_CURRENT_USER\\Software\\RegisteredApplications]\n' >> "$HOST_ROOT/registry.reg"
add_keys "$PREFIX_BASE" 'HKEY_CURRENT_USER\Software\RegisteredApplications'
left_out=()
[ "$per_user_root" = HKCU ] && left_out=(--without "$MACHINE_CLASS")
install_both "per user again" 3 --silent "--path=$unicode"
registered_alike "per user again" 3 "$per_user_root" "$unicode"
check "per user again: the user's registered application" \
  test "$(tree_value "$WORK/wine-3.tree" 'HKCU\software\registeredapplications' kestova)" = \
       'sz:"Software\Clients\StartMenuInternet\Kestova\Capabilities"'
if [ "$per_user_root" = HKCU ]; then
  host_tree "$WORK/host-3-all.tree"
  wine_tree "$PREFIX_BASE" "$WORK/wine-3-all.tree"
  check "per user again: the host's machine copy keeps Program Files (the identifier went into the user's copy)" \
    test "$(tree_value "$WORK/host-3-all.tree" "$MACHINE_CLASS\\defaulticon" @)" = "$(icon "$PROGRAM_FILES")"
  check "per user again: Wine's machine copy names the folder (its classes are the machine's)" \
    test "$(tree_value "$WORK/wine-3-all.tree" "$MACHINE_CLASS\\defaulticon" @)" = "$(icon "$unicode")"
  check "per user again: the machine-wide uninstall entry is removed" \
    test -z "$(grep -i '^HKLM\\software\\microsoft\\windows\\currentversion\\uninstall\\kestrova' "$WORK/wine-3-all.tree")"
fi

uninstall="$per_user_root\software\microsoft\windows\currentversion\uninstall\kestrova"
# A tree without the uninstall entry's icon.
without_icon() {  # without_icon TREE
  K="$uninstall | displayicon = " awk 'index($0, ENVIRON["K"]) != 1' "$1"
}

# Per user into a folder of 118 characters, one of them beyond the BMP. The
# uninstall entry's icon path (the folder and "\chrome.exe") is written only
# when it fits 129 characters, and the host and Windows count the emoji
# differently (the conformance suite asserts it both ways): the host's WCHAR
# holds it whole, Windows keeps two UTF-16 units. So the path fits on the
# host, with 129 characters, and not on Windows, with 130. Everything else is
# the same.
step "1. per user, into a folder of 118 characters, one beyond the BMP"
emoji="C:\\Kestrova 😀 Browser\\$(printf 'e%.0s' $(seq 96))"
check "emoji folder: it has 118 characters" test ${#emoji} = 118
install_both "emoji folder" emoji --silent "--path=$emoji"
without_icon "$WORK/host-emoji.tree" > "$WORK/host-emoji-no-icon.tree"
without_icon "$WORK/wine-emoji.tree" > "$WORK/wine-emoji-no-icon.tree"
check "emoji folder: but for the icon, the host and Windows keep the same registration" \
  same_tree "$WORK/host-emoji-no-icon.tree" "$WORK/wine-emoji-no-icon.tree"
check "emoji folder: the host writes the icon path, 129 characters with the emoji counting one" \
  test "$(tree_value "$WORK/host-emoji.tree" "$uninstall" displayicon)" = "sz:\"$emoji\\chrome.exe\""
check "emoji folder: Windows leaves it out, 130 UTF-16 units with the emoji counting two" \
  test -z "$(tree_value "$WORK/wine-emoji.tree" "$uninstall" displayicon)"
check "emoji folder: the install location whole" \
  test "$(tree_value "$WORK/wine-emoji.tree" "$uninstall" installlocation)" = "sz:\"$emoji\""

# Per user into a folder of 140 characters: the uninstall entry's file paths
# do not fit their 129 characters and are left out, never cut (a cut path can
# name another file); the commands and the install location stay whole.
# (Plain ASCII, as reg query below prints in the console's code page.)
step "1. per user, into a folder of 140 characters"
long="C:\\Kestrova Browser\\$(printf 'x%.0s' $(seq 120))"
check "long folder: it has 140 characters" test ${#long} = 140
install_both "long folder" 4 --silent "--path=$long"
registered_alike "long folder" 4 "$per_user_root" "$long"
check "long folder: the uninstall entry's icon and uninstaller are left out" test \
  "$(tree_value "$WORK/wine-4.tree" "$uninstall" displayicon)|$(tree_value "$WORK/wine-4.tree" "$uninstall" uninstallstring)" = "|"
check "long folder: its install location whole" \
  test "$(tree_value "$WORK/wine-4.tree" "$uninstall" installlocation)" = "sz:\"$long\""

# --- 2. The host's registry file imported by regedit -------------------------------------
step "2. the host's registry file imported by regedit"
host_tree "$WORK/host-import.tree"
utf16_reg "$HOST_ROOT/registry.reg" "$(exchange "$IMPORT_BASE")/host-utf16.reg"
check "import: regedit takes the host's registry file" import_reg "$IMPORT_BASE" "$(exchange "$IMPORT_BASE")/host-utf16.reg"
wine_tree "$IMPORT_BASE" "$WORK/wine-import.tree"
check "import: every registration key and value arrives" same_tree "$WORK/host-import.tree" "$WORK/wine-import.tree"
query() { wine_in "$IMPORT_BASE" reg query "$@" 2>/dev/null | tr -d '\r' || true; }
check "import: the client's open command, quotes and all" grep -qF \
  "(Default)    REG_SZ    \"$long\\chrome.exe\" --single-argument %1" \
  <<< "$(query "$per_user_root\\Software\\Clients\\StartMenuInternet\\Kestova\\shell\\open\\command" /ve)"
check "import: the capabilities' description" grep -qF \
  'ApplicationDescription    REG_SZ    Kestrova is a web browser targetting legacy versions of Windows and has various other important features.' \
  <<< "$(query "$per_user_root\\Software\\Clients\\StartMenuInternet\\Kestova\\Capabilities" /v ApplicationDescription)"
check "import: the estimated size as a number" grep -qF 'EstimatedSize    REG_DWORD    0x3d090' \
  <<< "$(query "$per_user_root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova" /v EstimatedSize)"
check "import: both registered applications" test "$(
  query 'HKCU\Software\RegisteredApplications' /v Kestova | grep -c 'Kestova    REG_SZ    Software\\Clients\\StartMenuInternet\\Kestova\\Capabilities'
)$(
  query 'HKLM\Software\RegisteredApplications' /v Kestova | grep -c 'Kestova    REG_SZ    Software\\Clients\\StartMenuInternet\\Kestova\\Capabilities'
)" = 11

# --- 3. Earlier registrations removed alike ----------------------------------------------
step "3. the same earlier registrations given to both, then removed"
#
# The import prefix holds what the host's sandbox holds. Both get the same
# earlier client keys (in an order that folding names to upper or to lower
# case leaves alone: Windows and the host sort by upper case, Wine by lower):
#  - machine-wide: "Another Kestova" with a verb of its own under shell, which
#    keeps it and the keys above the verb; "Browser Other" and
#    "Mkestrova lower", which do not match; "Kestrova.Earlier" with its class
#    key, both removed; a 99-character name, removed; a 100-character one,
#    which ends the pass, so "ZKestrova After Long" after it stays;
#  - per user: "Kestova User" with its class key, removed under HKCU only; the
#    machine's class key of that name stays;
#  - an uninstall entry with a subkey, which stays.
name99=OKestrova$(printf 'n%.0s' $(seq 90))
name100=PKestrova$(printf 'n%.0s' $(seq 91))
smi='Software\Clients\StartMenuInternet'
{
  echo 'Windows Registry Editor Version 5.00'
  for key in 'Another Kestova\Capabilities\URLAssociations' 'Another Kestova\DefaultIcon' \
             'Another Kestova\shell\open\command' 'Another Kestova\shell\print\command' \
             'Browser Other\shell\open\command' 'Mkestrova lower\DefaultIcon' \
             'Kestrova.Earlier\Capabilities\FileAssociations' 'Kestrova.Earlier\Capabilities\StartMenu' \
             'Kestrova.Earlier\Capabilities\URLAssociations' 'Kestrova.Earlier\DefaultIcon' \
             'Kestrova.Earlier\InstallInfo' 'Kestrova.Earlier\shell\open\command' \
             "$name99\\shell\\open\\command" "$name100\\DefaultIcon" 'ZKestrova After Long\DefaultIcon'; do
    printf '\n[HKEY_LOCAL_MACHINE\\%s\\%s]\n@="C:\\\\Earlier\\\\chrome.exe"\n' "$smi" "$key"
  done
  for key in 'Kestova User\Capabilities\FileAssociations' 'Kestova User\DefaultIcon' 'Kestova User\shell\open\command'; do
    printf '\n[HKEY_CURRENT_USER\\%s\\%s]\n@="C:\\\\Earlier\\\\chrome.exe"\n' "$smi" "$key"
  done
  printf '\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\%s]\n@="Earlier"\n' \
    'Kestrova.Earlier\DefaultIcon' 'Kestrova.Earlier\shell\open\command' 'Kestova User\DefaultIcon'
  printf '\n[HKEY_CURRENT_USER\\Software\\Classes\\%s]\n@="Earlier"\n' 'Kestova User\DefaultIcon' 'Kestova User\shell\open\command'
  printf '\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova\\Extra]\n'
} > "$WORK/earlier.reg"
sed 1d "$WORK/earlier.reg" >> "$HOST_ROOT/registry.reg"
utf16_reg "$WORK/earlier.reg" "$(exchange "$IMPORT_BASE")/earlier-utf16.reg"
check "earlier: regedit takes the earlier keys" import_reg "$IMPORT_BASE" "$(exchange "$IMPORT_BASE")/earlier-utf16.reg"
host_tree "$WORK/host-earlier.tree"
wine_tree "$IMPORT_BASE" "$WORK/wine-earlier.tree"
check "earlier: both start from the same keys" same_tree "$WORK/host-earlier.tree" "$WORK/wine-earlier.tree"

check "earlier: host exit code 1" test "$(host_setup --silent '--path=C:\Kestrova')" = 1
check "earlier: Wine exit code 1, the passes came to an end" \
  test "$(wine_setup "$IMPORT_BASE" --silent '--path=C:\Kestrova')" = 1
host_tree "$WORK/host-removed.tree" "${left_out[@]}"
wine_tree "$IMPORT_BASE" "$WORK/wine-removed.tree" "${left_out[@]}"
check "earlier: the host and Windows removed the same" same_tree "$WORK/host-removed.tree" "$WORK/wine-removed.tree"
has_key() { grep -qixF "$2" "$1"; }
lacks_key() { ! has_key "$@"; }
for kept in "HKLM\\$smi\\Another Kestova" "HKLM\\$smi\\Another Kestova\\shell\\print\\command" \
            "HKLM\\$smi\\Browser Other\\shell\\open\\command" "HKLM\\$smi\\Mkestrova lower\\DefaultIcon" \
            "HKLM\\$smi\\$name100\\DefaultIcon" "HKLM\\$smi\\ZKestrova After Long\\DefaultIcon" \
            'HKLM\Software\Classes\Kestova User\DefaultIcon' \
            'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova\Extra'; do
  check "earlier: stays: $kept" has_key "$WORK/wine-removed.tree" "$kept"
done
for gone in "HKLM\\$smi\\Another Kestova\\DefaultIcon" "HKLM\\$smi\\Another Kestova\\Capabilities" \
            "HKLM\\$smi\\Another Kestova\\shell\\open" "HKLM\\$smi\\Kestrova.Earlier" \
            'HKLM\Software\Classes\Kestrova.Earlier' "HKLM\\$smi\\$name99" \
            "HKCU\\$smi\\Kestova User" 'HKCU\Software\Classes\Kestova User'; do
  check "earlier: removed: $gone" lacks_key "$WORK/wine-removed.tree" "$gone"
done
check "earlier: the new registration's open command, under $per_user_root" \
  test "$(tree_value "$WORK/wine-removed.tree" "$per_user_root\\$CLIENT\\shell\\open\\command" @)" = "$(open_command 'C:\Kestrova')"

# --- 4. A reinstall into another folder under Wine ---------------------------------------
step "4. a reinstall into another folder under Wine"
seed_prefix "$REINSTALL_BASE"
check "reinstall: the first install, into C:\\Old, exit code 1" \
  test "$(wine_setup "$REINSTALL_BASE" --silent '--path=C:\Old')" = 1
wine_tree "$REINSTALL_BASE" "$WORK/reinstall-old.tree"
check "reinstall: the first install registered C:\\Old" \
  test "$(tree_value "$WORK/reinstall-old.tree" "$per_user_root\\$CLIENT\\shell\\open\\command" @)" = "$(open_command 'C:\Old')"
check "reinstall: the second install, into C:\\Kestrova, exit code 1" \
  test "$(wine_setup "$REINSTALL_BASE" --silent '--path=C:\Kestrova')" = 1
wine_tree "$REINSTALL_BASE" "$WORK/reinstall.tree"
check "reinstall: one client key ($(client_keys "$WORK/reinstall.tree" | tr '\n' ' '))" \
  test "$(client_count "$WORK/reinstall.tree")" = 1
check "reinstall: it points at the new folder" \
  test "$(tree_value "$WORK/reinstall.tree" "$per_user_root\\$CLIENT\\shell\\open\\command" @)" = "$(open_command 'C:\Kestrova')"
check "reinstall: nothing names the old folder" test -z "$(grep -iF 'C:\Old' "$WORK/reinstall.tree")"
check "reinstall: the same registration as a single install into C:\\Kestrova" \
  same_tree "$WORK/wine-1.tree" "$WORK/reinstall.tree"

finish
