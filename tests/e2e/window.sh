#!/usr/bin/env bash
# The setup window of the Windows build under Wine, driven as a user drives it:
# the window and its twelve controls as Windows reports them, the keyboard (the
# focus at the start, Tab and Shift+Tab, Esc), the temp item moved when the
# window is made, a refused folder and the window kept for another try, an
# install by Enter into a folder of the user's choice with shortcuts,
# the reinstall that proposes that folder (also past a client left without its
# command), another installer running, Cancel answered No and then Yes, the
# close button, and the registered folder taken for the user's own files.
source "$(dirname "$0")/lib.sh"

READER=$BUILD/lnk-reader.exe
CUSTOM='C:\Custom Place\Kestrova'
DONE='Kestrova setup has successfully completed.'
ASK='Would you like to cancel Kestrova Setup?'

reader() { wine "$READER" "$@" | tr -d '\r'; }
folder() { reader --folder "$1" | sed -n 's/^folder=//p'; }
field() { printf '%s\n' "$1" | sed -n "s/^$2=//p"; }
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
act() { driver "$@" > /dev/null || echo "    (wine-driver $1 failed)"; }
same() {  # same GOT WANTED: says what differs
  [ "$1" = "$2" ] && return 0
  printf '    got:    %s\n    wanted: %s\n' "$1" "$2"
  return 1
}

# The window as Windows reports it: class|style|extended style|x|y|width|height|enabled|caption.
# The program asks for WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU (0x90C80000) and no extended style;
# Windows adds WS_CLIPSIBLINGS to every top-level window and WS_EX_WINDOWEDGE to one with a caption.
WINDOW='MyWindowClass|0x94C80000|0x00000100|100|100|400|480|1|Kestrova Setup'

# The twelve controls in the order they are made, as Windows reports them:
# name: class|id|style|x|y|width|height|enabled|state|border|text, where state is a
# button's check state or the progress bar's position/range, and border says
# whether an edit field draws its border. The folder field, the boxes, OK and
# Cancel are tab stops (WS_TABSTOP, 0x00010000); the scope buttons are one
# group of automatic radio buttons (WS_GROUP 0x00020000, BS_AUTORADIOBUTTON 9),
# ended by OK's WS_GROUP; only OK is the default button. Two styles differ
# from what the program passes, by Windows' own doing: the folder field takes
# WS_BORDER (0x00800000) off its style and draws the border itself, and the
# radio button that is checked gains WS_TABSTOP. @FOLDER@ is the proposed folder.
CONTROLS='
label: Static|1001|0x50000000|10|10|300|25|1|-|-|Specify the location of the Kestrova folder.
folder field: Edit|1001|0x50010080|10|50|350|25|1|-|1|@FOLDER@
emoji box: Button|1002|0x50010002|10|90|200|25|1|0|-|Install Noto Emoji font
shortcut box: Button|1003|0x50010002|10|120|300|25|1|0|-|Create shortcuts for Kestrova
no-registry box: Button|1004|0x50010002|10|150|300|25|1|0|-|Install without modifying the registry
ungoogled box: Button|1005|0x58010002|10|180|300|25|0|0|-|Enable Ungoogled Kestrova mode in shortcut
classic box: Button|1009|0x58010002|10|210|300|25|0|0|-|Enable classic v60 interface mode in shortcut
current-user button: Button|1010|0x50030009|10|240|300|25|1|1|-|Install for the current user
all-users button: Button|1011|0x50000009|10|270|300|25|1|0|-|Install for all users
OK button: Button|1006|0x50030001|90|340|100|25|1|0|-|OK
Cancel button: Button|1007|0x50010000|220|340|100|25|1|0|-|Cancel
progress bar: msctls_progress32|1008|0x50000000|10|310|300|20|1|0/0-100|-|'

check_controls() {  # check_controls LABEL FOLDER
  local label=$1 proposed=$2 name row i=0
  local -a got
  mapfile -t got < <(driver controls MyWindowClass)
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    name=${line%%: *}
    row=${line#*: }
    row=${row//@FOLDER@/"$proposed"}
    check "$label: $name" same "${got[$i]:-(none)}" "$row"
    i=$((i + 1))
  done <<< "$CONTROLS"
  check "$label: no other control" same "${#got[@]}" "$i"
}

# The control with the focus, once it is WANTED, within 10 seconds: id|class.
# A closing box keeps it a moment: it holds the focus itself once answered,
# until Wine has made its owner the active window again, which under Xvfb took
# up to 2 seconds.
focus() {  # focus WANTED
  local got end=$((SECONDS + 10))
  while :; do
    got=$(driver focus MyWindowClass)
    [ "$got" = "$1" ] || [ "$SECONDS" -ge "$end" ] && break
    sleep 0.3
  done
  echo "$got"
}

control() {  # control ID: the line of the button or progress bar with that id
  driver controls MyWindowClass | grep -E "^(Button|msctls_progress32)\|$1\|"
}
# enabled|state of a control
enabled_state() { control "$1" | cut -d'|' -f8,9; }

sample=$WORK/sample
make_sample "$sample"
check_version

# Something named Kestrova in the temp folder moves to the application-data
# folder when the window is made; one already there is kept.
temp=$(unix_path "$(wine cmd /c echo %TEMP% | tr -d '\r')")
appdata=$(unix_path "$(folder 0x1A)")
check "the temp and application-data folders are known" test -d "$temp" -a -d "$appdata"
moved_from_temp() { [ ! -e "$temp/Kestrova" ] && grep -qx first "$appdata/Kestrova"; }
kept_in_appdata() { grep -qx second "$temp/Kestrova" && grep -qx first "$appdata/Kestrova"; }
echo "first" > "$temp/Kestrova"
rm -rf "$appdata/Kestrova"

# 1. A first start: the default folder, every control as laid out.
start_setup "$sample"
check "first start: the window" same "$(driver window MyWindowClass)" "$WINDOW"
check_controls "first start" 'C:\Program Files\Kestrova'
check "first start: the temp item moved to the application-data folder" \
  moved_from_temp

# The keyboard: the folder field has the focus; Tab and Shift+Tab move it; Esc
# asks to cancel, and No gives the focus back.
check "keys: the folder field has the focus" same "$(focus "1001|Edit")" "1001|Edit"
act key MyWindowClass tab
check "keys: Tab moves to the emoji box" same "$(focus "1002|Button")" "1002|Button"
act key MyWindowClass tab tab tab
check "keys: on to the chosen scope" same "$(focus "1010|Button")" "1010|Button"
act key MyWindowClass shift+tab shift+tab shift+tab shift+tab
check "keys: Shift+Tab back to the folder field" same "$(focus "1001|Edit")" "1001|Edit"
act key MyWindowClass esc
text=$(driver press "Kestrova Setup" No || true)
check "keys: Esc asks to cancel" same "$text" "$ASK"
check "keys: the question goes" driver gone "Kestrova Setup"
check "keys: No gives the focus back" same "$(focus "1001|Edit")" "1001|Edit"

# Wine's user may write to Program Files, as an administrator may: the
# default folder is Program Files for either scope (a standard user's own
# folder is the host tests' case).
act click MyWindowClass 1011
check "all users: Program Files proposed" same "$(driver text MyWindowClass 1001)" 'C:\Program Files\Kestrova'
act click MyWindowClass 1010
check "current user again: Program Files still" same "$(driver text MyWindowClass 1001)" 'C:\Program Files\Kestrova'

# The shortcut box offers the two mode boxes.
act click MyWindowClass 1003
check "shortcuts ticked" same "$(enabled_state 1003)" "1|1"
check "shortcuts ticked: the ungoogled box offered, unticked" same "$(enabled_state 1005)" "1|0"
check "shortcuts ticked: the classic box offered, unticked" same "$(enabled_state 1009)" "1|0"

act click MyWindowClass 1005
check "the ungoogled box ticked" same "$(enabled_state 1005)" "1|1"

# A folder of the user's own is refused; the window stays for another try,
# enabled again once the message is answered, with every choice kept.
mkdir -p "$DRIVE_C/Documents"
echo "my notes" > "$DRIVE_C/Documents/notes.txt"
act type MyWindowClass 1001 'C:\Documents'
act push MyWindowClass 1006
text=$(driver press "Kestrova Setup" OK 120 || true)
check "refused folder: the message says why" grep -qF 'The folder "C:\Documents" holds files that are not part of Kestrova' <<< "$text"
check "refused folder: the message goes" driver gone "Kestrova Setup"
check "refused folder: the window stays, enabled" same "$(driver window MyWindowClass)" "$WINDOW"
check "refused folder: the program runs on" test ! -s "$WORK/exit"
check "refused folder: the progress bar back at 0" same "$(control 1008 | cut -d'|' -f9)" "0/0-100"
check "refused folder: the choices kept" same "$(enabled_state 1003),$(enabled_state 1005),$(enabled_state 1009)" \
  "1|1,1|1,1|0"
check "refused folder: the user's file stays" grep -qx "my notes" "$DRIVE_C/Documents/notes.txt"
check "refused folder: nothing copied" test ! -e "$DRIVE_C/Documents/chrome.exe"

act type MyWindowClass 1001 "$CUSTOM"
check "the folder field holds the folder typed" same "$(driver text MyWindowClass 1001)" "$CUSTOM"

# Enter installs, the folder field having the focus again after the refusal;
# the message comes when the progress bar stands at 100.
check "refused folder: the folder field has the focus again" same "$(focus "1001|Edit")" "1001|Edit"
act key MyWindowClass enter
text=$(driver wait "Kestrova Setup" 120 || true)
check "install: Enter installs, and the success message" same "$text" "$DONE"
check "install: the progress bar at 100" same "$(control 1008 | cut -d'|' -f9)" "100/0-100"
act press "Kestrova Setup" OK
check "install: exit code 0" same "$(setup_exit)" 0

target=$(unix_path "$CUSTOM")
check "install: the chosen folder holds the payload" diff -r -x kestrova-setup.record "$sample/Kestrova" "$target"
check "install: the payload stays" test -f "$sample/Kestrova/chrome.exe"
for csidl in 0x10 0x02; do
  place=$(folder $csidl)
  link=$(reader "$place\\Kestrova.lnk" || true)
  check "install: Kestrova.lnk in $place starts the installed browser in ungoogled mode" \
    same "$(field "$link" path)|$(field "$link" arguments)" "$CUSTOM\\chrome.exe|--ungoogled-kestrova"
done
# Before Windows 8 (build 9200) the client key of a per-user install goes
# under the machine's root, and the lookup finds it there.
build=$(cut -d. -f3 <<< "$reported")
root=HKCU
[ "${build:-0}" -lt 9200 ] && root=HKLM
command=$(wine reg query "$root"'\Software\Clients\StartMenuInternet\Kestova\shell\open\command' /ve 2>/dev/null |
            tr -d '\r' || true)
check "install: the browser's client under $root opens the chosen folder's browser" \
  grep -qF "\"$CUSTOM\\chrome.exe\"" <<< "$command"

# 2. The next start proposes that folder, read back from the registration.
echo "second" > "$temp/Kestrova"
start_setup "$sample"
check "reinstall: the window" same "$(driver window MyWindowClass)" "$WINDOW"
check_controls "reinstall" "$CUSTOM"
check "reinstall: an item already in the application-data folder is kept" \
  kept_in_appdata

# Cancel asks; No keeps the window as it was, and usable.
act push MyWindowClass 1007
text=$(driver press "Kestrova Setup" No || true)
check "cancel: the question" same "$text" "$ASK"
check "cancel, No: the question goes" driver gone "Kestrova Setup"
check "cancel, No: the window stays, enabled" same "$(driver window MyWindowClass 1)" "$WINDOW"
check "cancel, No: the program runs on" test ! -s "$WORK/exit"
check "cancel, No: the folder field unchanged" same "$(driver text MyWindowClass 1001)" "$CUSTOM"
act click MyWindowClass 1002
check "cancel, No: the emoji box still ticks" same "$(enabled_state 1002)" "1|1"
act click MyWindowClass 1002
check "cancel, No: and unticks" same "$(enabled_state 1002)" "1|0"
act click MyWindowClass 1011
check "cancel, No: the scope buttons still choose" same "$(enabled_state 1010),$(enabled_state 1011)" "1|0,1|1"

# While another installer has the machine's turn, OK says so and changes
# nothing; the window stays for another try.
wine "$DRIVER" turn 10 > "$WORK/turn.out" &
turn=$!
for _ in $(seq 100); do grep -q held "$WORK/turn.out" 2>/dev/null && break; sleep 0.1; done
act push MyWindowClass 1006
text=$(driver press "Kestrova Setup" OK || true)
check "another install running: the message" same "$text" \
  "Kestrova Setup is already installing Kestrova. Please wait until it has finished and try again."
check "another install running: the window stays" same "$(driver window MyWindowClass 1)" "$WINDOW"
check "another install running: the program runs on" test ! -s "$WORK/exit"
check "another install running: the installation stays" diff -r -x kestrova-setup.record "$sample/Kestrova" "$target"
wait "$turn"

# Cancel answered Yes ends the program.
act push MyWindowClass 1007
text=$(driver press "Kestrova Setup" Yes || true)
check "cancel, Yes: the question" same "$text" "$ASK"
check "cancel, Yes: exit code 0" same "$(setup_exit)" 0
check "cancel, Yes: the installation stays" diff -r -x kestrova-setup.record "$sample/Kestrova" "$target"

# 3. A client left without its command, found before ours, does not hide the
# installation (Windows reads the missing value as the empty text). The title
# bar's close button then ends the program without a question.
wine reg add 'HKCU\Software\Clients\StartMenuInternet\A Kestrova leftover\shell\open\command' /f >/dev/null 2>&1
start_setup "$sample"
check "close: the window" same "$(driver window MyWindowClass)" "$WINDOW"
check "an empty client first: the installation's folder still proposed" \
  same "$(driver text MyWindowClass 1001)" "$CUSTOM"
act close MyWindowClass
check "close: exit code 0, nothing asked" same "$(setup_exit)" 0

# 4. The installation's folder, since emptied and taken for the user's own
# files, is still registered: the window proposes it, and OK refuses it,
# saying it no longer looks like an installation, and deletes nothing.
rm -rf "$target"
mkdir -p "$target"
echo "the thesis" > "$target/thesis.docx"
start_setup "$sample"
check "stale registration: the folder proposed" same "$(driver text MyWindowClass 1001)" "$CUSTOM"
act push MyWindowClass 1006
text=$(driver press "Kestrova Setup" OK 120 || true)
check "stale registration: refused, as a folder that no longer looks like an installation" grep -qF \
  "The folder registered for Kestrova no longer looks like a Kestrova installation. The folder \"$CUSTOM\" holds" <<< "$text"
check "stale registration: the user's file stays" grep -qx "the thesis" "$target/thesis.docx"
check "stale registration: nothing else there" test "$(ls "$target")" = thesis.docx
act close MyWindowClass
check "stale registration: exit code 0" same "$(setup_exit)" 0

finish
