#!/usr/bin/env bash
# Runs the start-up test under Wine, in a prefix of its own that reaches
# nothing outside itself: no drive Z: (the Linux root), profile folders that
# are real folders instead of links to the home folder, HOME inside the run.
#
#   tests/startup/startup.sh startup_test.exe PREFIX 32|64
#
# Exits 77 (a skipped test) where this machine cannot run Wine of that
# architecture.
set -euo pipefail
exe=$1
prefix=$(realpath -m "$2")
arch=$3

if [ "$arch" = 32 ]; then
  loader=/usr/lib/wine/wine
  export WINEARCH=win32
else
  loader=/usr/lib/wine/wine64
  export WINEARCH=win64
  export WINELOADER=$loader
fi
if ! [ -x "$loader" ] || ! "$loader" --version >/dev/null 2>&1; then
  echo "startup: this machine cannot run $arch-bit Wine ($loader)" >&2
  exit 77
fi

export WINEPREFIX=$prefix
export HOME=$prefix.home
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe=d
export LC_ALL=C.UTF-8
unset DISPLAY
mkdir -p "$HOME"

# Creating the prefix makes Z: and the profile links: cut them before anything
# of ours runs in it.
if ! [ -f "$prefix/.kestrova-sealed" ]; then
  "$loader" wineboot -i >/dev/null 2>&1 || true
  "$(dirname "$loader")/wineserver$arch" -w 2>/dev/null || wineserver -w 2>/dev/null || true
  rm -f "$prefix/dosdevices/z:"
  find "$prefix/drive_c/users" -type l -print0 | while IFS= read -r -d '' link; do
    rm "$link"
    mkdir -p "$link"
  done
  touch "$prefix/.kestrova-sealed"
fi
for device in "$prefix"/dosdevices/*; do
  case "$(readlink "$device")" in
    ../drive_c | /dev/*) ;;
    *) echo "startup: the prefix reaches outside itself through $device" >&2; exit 1 ;;
  esac
done
if [ -n "$(find "$prefix/drive_c/users" -type l)" ]; then
  echo "startup: the prefix has links in its profile folders" >&2
  exit 1
fi

mkdir -p "$prefix/drive_c/startup"
cd "$prefix/drive_c/startup"
cp "$exe" startup_test.exe
set +e
"$loader" 'C:\startup\startup_test.exe' run
status=$?
set -e
if [ "$status" != 200 ]; then
  echo "startup: check $status failed (the numbers are in tests/startup/startup_test.cpp)" >&2
  exit 1
fi
echo "startup: every check passed"
