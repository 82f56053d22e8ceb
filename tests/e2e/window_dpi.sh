#!/usr/bin/env bash
# The setup window at the display scales of today's PCs, 100%, 125%, 150% and
# 200% (96, 120, 144 and 192 DPI, set in the prefix's registry as the display
# settings set it): the window, each control and the font scale from the
# 96-DPI layout by DPI/96 (within a pixel), and every label's text fits its
# control, measured with the control's own font inside the program. And the
# program's icon: the first icon group of the exe, as Explorer reads it, and
# the window's class icon for its title bar and the taskbar.
#
# Wine 8 gives every program the display's DPI and scales none, whatever its
# manifest says (DpiScalingVer set as Windows sets it changes nothing), so
# what the manifest declares, which Windows 8.1 and later act on, is
# tools/check-pe's to check.
source "$(dirname "$0")/lib.sh"

# The layout at 96 DPI, in the order the controls are made: id|x|y|width|height.
LAYOUT='1001|10|10|300|25
1001|10|50|350|25
1002|10|90|200|25
1003|10|120|300|25
1004|10|150|300|25
1005|10|180|300|25
1009|10|210|300|25
1010|10|240|300|25
1011|10|270|300|25
1006|90|340|100|25
1007|220|340|100|25
1008|10|310|300|20'
WINDOW='100|100|400|480'
FONT=14

same() {  # same GOT WANTED: says what differs
  [ "$1" = "$2" ] && return 0
  printf '    got:    %s\n    wanted: %s\n' "$1" "$2"
  return 1
}

# scaled DPI GOT WANTED_AT_96...: each number GOT is WANTED_AT_96 * DPI / 96
# within a pixel (Windows' own rounding, or the program's, may go either way).
scaled() {
  local dpi=$1 got=$2
  shift 2
  local -a have
  IFS='|' read -r -a have <<< "$got"
  local i=0 value exact
  for value in "$@"; do
    exact=$((value * dpi))
    # |have * 96 - value * dpi| <= 96
    if [ "${#have[@]}" -le "$i" ] || [ $(((have[i] * 96 - exact) * (have[i] * 96 - exact))) -gt $((96 * 96)) ]; then
      printf '    got:    %s\n    wanted: %s scaled by %d/96, within a pixel\n' "$got" "$*" "$dpi"
      return 1
    fi
    i=$((i + 1))
  done
}

# fits LINE: a measured control's text fits inside it. A label's text fits its
# width and height; a button's box and text, as it says it needs them
# (BCM_GETIDEALSIZE), fit its width, and its text its height.
fits() {
  local id class width tall ideal room room_tall
  IFS='|' read -r id class _ _ width tall ideal _ room room_tall <<< "$1"
  [ "$class" = Button ] && width=$ideal
  if [ "$width" -lt 0 ] || [ "$width" -gt "$room" ] || [ "$tall" -gt "$room_tall" ]; then
    printf '    control %s (%s): needs %sx%s, has %sx%s\n' "$id" "$class" "$width" "$tall" "$room" "$room_tall"
    return 1
  fi
}

sample=$WORK/sample
make_sample "$sample"
check_version
# The driver's hook, beside the driver, where the setup program loads it too.
mkdir -p "$DRIVE_C/kestrova-tools"
cp "$BUILD/wine-measure.dll" "$DRIVE_C/kestrova-tools/"

step "the exe's icon, as Explorer reads it"
cp "$SETUP" "$WORK/kestrova-setup.exe"
# The first icon group, and for each size the image Windows picks, made into an icon.
check "the first icon group holds an image of each size, 256 pixels as the PNG Vista reads" \
  same "$(driver fileicon 'C:\e2e\kestrova-setup.exe')" "group 1: 16=16x16 32=32x32 48=48x48 256=256x256"

for dpi in 96 120 144 192; do
  step "at $dpi DPI"
  # Wine reads the display's DPI as Windows' display settings keep it, for
  # the current user, at each program's start.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  check "$dpi DPI: the screen reports it" same "$(driver dpi)" "$dpi"
  start_setup "$sample"

  IFS='|' read -r _ _ _ x y width height _ <<< "$(driver window MyWindowClass)"
  IFS='|' read -r -a want <<< "$WINDOW"
  check "$dpi DPI: the window's place and size" scaled "$dpi" "$x|$y|$width|$height" "${want[@]}"

  mapfile -t controls < <(driver controls MyWindowClass)
  mapfile -t layout <<< "$LAYOUT"
  check "$dpi DPI: twelve controls" same "${#controls[@]}" "${#layout[@]}"
  for i in "${!layout[@]}"; do
    IFS='|' read -r id wx wy ww wh <<< "${layout[$i]}"
    IFS='|' read -r class got_id _ cx cy cw ch _ <<< "${controls[$i]:-}"
    check "$dpi DPI: $class $id in its place" same "${got_id:-none}" "$id"
    check "$dpi DPI: $class $id scaled" scaled "$dpi" "$cx|$cy|$cw|$ch" "$wx" "$wy" "$ww" "$wh"
  done

  mapfile -t measured < <(driver measure MyWindowClass)
  check "$dpi DPI: every control measured" same "${#measured[@]}" "${#layout[@]}"
  for line in "${measured[@]}"; do
    IFS='|' read -r id class font face _ <<< "$line"
    [ "$class" = msctls_progress32 ] && continue
    check "$dpi DPI: $class $id shows its text in Tahoma, scaled" scaled "$dpi" "$font" "$FONT"
    check "$dpi DPI: $class $id in Tahoma" same "$face" Tahoma
    [ "$class" = Edit ] && continue  # the folder scrolls within its field
    check "$dpi DPI: $class $id: its text fits" fits "$line"
  done

  # The title bar's and the taskbar's icons, at the sizes Windows asks of
  # them at this DPI, from the program's icon group.
  icons=$(driver icon MyWindowClass)
  check "$dpi DPI: the window's class has the program's icon and a small one" \
    grep -qE '^class [0-9]+x[0-9]+ small [0-9]+x[0-9]+$' <<< "$icons"
  [ "$dpi" = 96 ] && check "96 DPI: the icons are 32 and 16 pixels" same "$icons" "class 32x32 small 16x16"

  driver close MyWindowClass >/dev/null
  check "$dpi DPI: the window closes, exit code 0" same "$(setup_exit)" 0
done

finish
