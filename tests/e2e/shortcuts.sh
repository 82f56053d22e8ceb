#!/usr/bin/env bash
# Shortcuts under Wine. The Windows program's links, for each scope and each
# choice of the two argument flags, read back by Windows' own shell link object
# and started by the shell: the stand-in browser in the target folder records
# the arguments it got. Then links written by the host program, which makes
# the file itself, read and started by Windows the same way.
source "$(dirname "$0")/lib.sh"

READER=$BUILD/lnk-reader.exe
HOST_SETUP=$SOURCE/build/host/kestrova-setup
UNGOOGLED='--ungoogled-kestrova'
CLASSIC='--classic-omnibox --classic-omnibox-border --compact-ui --disable-features=DownloadBubble,TabHoverCards,PowerBookmarksSidePanel --enable-features=KestrovaCustomTabs'
RECORD=$DRIVE_C/Kestrova/chrome-args.txt

reader() { wine "$READER" "$@" | tr -d '\r'; }
folder() { reader --folder "$1" | sed -n 's/^folder=//p'; }
field() { printf '%s\n' "$1" | sed -n "s/^$2=//p"; }

arguments_for() {  # arguments_for UNGOOGLED CLASSIC
  local text=
  [ "$1" = 1 ] && text=$UNGOOGLED
  [ "$2" = 1 ] && text=${text:+$text }$CLASSIC
  printf '%s' "$text"
}

# Starts a link as the shell does and prints the arguments the browser got
# (its command line without the program).
start_link() {
  rm -f "$RECORD"
  wine start /wait "$1" >/dev/null 2>&1 || true
  for _ in $(seq 50); do [ -s "$RECORD" ] && break; sleep 0.1; done
  [ -s "$RECORD" ] || { echo "(not started)"; return; }
  head -1 "$RECORD" | tr -d '\r' | sed -E 's/^("[^"]*"|[^ ]*) ?//'
  rm -f "$RECORD"
}

# Reads a link, starts it, then removes it so no later run passes on it.
check_link() {  # check_link LABEL LINK TARGET ARGUMENTS
  local label=$1 link=$2 target=$3 arguments=$4 read
  read=$(reader "$link" || true)
  check "$label: target ($(field "$read" path))" test "$(field "$read" path)" = "$target"
  check "$label: arguments" test "$(field "$read" arguments)" = "$arguments"
  check "$label: description" test "$(field "$read" description)" = "Kestrova Web Browser"
  check "$label: no working directory, normal window" test "$(field "$read" workdir)|$(field "$read" show)" = "|1"
  if [ "$target" = 'C:\Kestrova\chrome.exe' ]; then
    local got
    got=$(start_link "$link")
    check "$label: started with its arguments ($got)" test "$got" = "$arguments"
  fi
  reader --remove "$link" >/dev/null 2>&1 || true
}

sample=$WORK/sample
make_sample "$sample"

user_desktop=$(folder 0x10)
user_programs=$(folder 0x02)
common_desktop=$(folder 0x19)
common_programs=$(folder 0x17)
check "the four link folders are known" test -n "$user_desktop" -a -n "$user_programs" -a -n "$common_desktop" -a -n "$common_programs"

step "the Windows program's links, for each scope and flag"
for scope in user all; do
  if [ $scope = user ]; then
    here=("$user_desktop" "$user_programs"); there=("$common_desktop" "$common_programs"); extra=()
  else
    here=("$common_desktop" "$common_programs"); there=("$user_desktop" "$user_programs"); extra=(--system-level)
  fi
  for flags in "0 0" "1 0" "0 1" "1 1"; do
    read -ra bits <<< "$flags"
    set -- "${bits[@]}"
    switches=(--silent '--path=C:\Kestrova' --shortcuts --no_registry_writes "${extra[@]}")
    [ "$1" = 1 ] && switches+=(--ungoogled)
    [ "$2" = 1 ] && switches+=(--classic_theme)
    label="$scope, ungoogled $1, classic $2"
    start_setup "$sample" "${switches[@]}"
    check "$label: exit code 1" test "$(setup_exit)" = 1
    for other in "${there[@]}"; do
      check "$label: no link in $other" fails wine "$READER" "$other\\Kestrova.lnk"
    done
    for place in "${here[@]}"; do
      check_link "$label, $place" "$place\\Kestrova.lnk" 'C:\Kestrova\chrome.exe' "$(arguments_for "$1" "$2")"
    done
  done
done

step "a long folder: the Windows program's links start the whole target"
long="C:\\$(printf 'k%.0s' $(seq 122))"
start_setup "$sample" --silent "--path=$long" --shortcuts --no_registry_writes
check "long folder: exit code 1" test "$(setup_exit)" = 1
for place in "$user_desktop" "$user_programs"; do
  check_link "long folder, $place" "$place\\Kestrova.lnk" "$long\\chrome.exe" ''
done

# Links the host program writes, read and started by Windows.
step "the host program's links, read and started by Windows"
if ! [ -x "$HOST_SETUP" ]; then
  (cd "$SOURCE" && cmake --preset host >/dev/null && cmake --build --preset host --target kestrova-setup >/dev/null)
fi
host_root=$WORK/host-root
mkdir -p "$DRIVE_C/hostlinks"
host_link() {  # host_link NAME FOLDER SWITCHES...: the host program's desktop link, copied into the prefix
  local name=$1 target=$2
  shift 2
  rm -rf "$host_root"
  (cd "$sample" && KESTROVA_SETUP_ROOT=$host_root USER=kestrova "$HOST_SETUP" --silent "--path=$target" --shortcuts \
     --no_registry_writes "$@" >/dev/null 2>&1) || true
  cp "$host_root/drive_c/Users/kestrova/Desktop/Kestrova.lnk" "$DRIVE_C/hostlinks/$name.lnk" 2>/dev/null || true
}
for flags in "0 0" "1 0" "0 1" "1 1"; do
  read -ra bits <<< "$flags"
  set -- "${bits[@]}"
  switches=()
  [ "$1" = 1 ] && switches+=(--ungoogled)
  [ "$2" = 1 ] && switches+=(--classic_theme)
  host_link "u$1c$2" 'C:\Kestrova' "${switches[@]}"
  check_link "host link, ungoogled $1, classic $2" "C:\\hostlinks\\u$1c$2.lnk" 'C:\Kestrova\chrome.exe' \
    "$(arguments_for "$1" "$2")"
done
# A folder of 125 characters, whose target the program once cut to "\chr":
# whole now. And one with a letter beyond ASCII, which Windows reads from the
# link's Unicode copy.
host_link long "$long"
check_link "host link, long folder" 'C:\hostlinks\long.lnk' "$long\\chrome.exe" ''
host_link accent 'C:\Kestrová'
check_link "host link, accented folder" 'C:\hostlinks\accent.lnk' 'C:\Kestrová\chrome.exe' ''

finish
