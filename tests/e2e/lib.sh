# shellcheck shell=bash
# Shared pieces of the end-to-end tests of the Windows build under Wine.
#   lib.sh is sourced by a test script started as: SCRIPT SOURCE_DIR BUILD_DIR ARCH [VERSION]
set -euo pipefail

SOURCE=$1
BUILD=$2
ARCH=$3
VERSION=${4:-}
NAME=$(basename "$0" .sh)${VERSION:+-$VERSION}
SETUP=$BUILD/kestrova-setup.exe
DRIVER=$BUILD/wine-driver.exe

if ! why=$("$SOURCE/tools/wine-run" --arch "$ARCH" --can-run 2>&1); then
  echo "skipped: ${why#wine-run: }"
  exit 77
fi
if [ "$ARCH" = 32 ]; then loader=/usr/lib/wine/wine; else loader=/usr/lib/wine/wine64; fi

# Each script says which step it is in, with the time since it started: a
# run that ctest stops at its timeout (a loaded machine makes Wine slow)
# shows in its output where it was.
step() {
  current_step=$*
  printf -- '--- %s, %d s in: %s\n' "$(date +%T)" "$SECONDS" "$*"
}
current_step="the start"
# A command that fails outside a check ends the script (set -e): say where.
trap 'echo "FAILED: $(basename "$0") stopped at its line $LINENO (exit code $?) in the step: $current_step"' ERR

# A fresh prefix for every run of a script. tools/wine-run keeps it from
# reaching outside itself (drive C: alone, profile folders inside); the
# working area the program sees, payloads and all, lies in its drive C:, so
# nothing the program is given leads out of the prefix either.
PREFIX_BASE=$BUILD/wine/$NAME
PREFIX=$PREFIX_BASE${VERSION:+-$VERSION}
DRIVE_C=$PREFIX/drive_c
rm -rf "$PREFIX" "$PREFIX.lock" "$PREFIX.ready"
# Every prefix a script runs programs in: finish ends what still runs there.
PREFIXES=("$PREFIX")

wine() { "$SOURCE/tools/wine-run" --arch "$ARCH" --prefix "$PREFIX_BASE" ${VERSION:+--version "$VERSION"} "$@"; }
driver() { wine "$DRIVER" "$@" | tr -d '\r'; }

# `wine` is the function above. A child shell does not know it and would
# start the system's Wine in ~/.wine, whose Z: is the Linux root: there,
# stand-ins first on PATH refuse instead.
guard=$BUILD/e2e-guard/$NAME
mkdir -p "$guard"
for name in wine wine64 wine-stable; do
  printf '#!/bin/sh\necho "%s started directly: tests run Windows programs through tools/wine-run" >&2\nexit 2\n' \
    "$name" > "$guard/$name"
  chmod +x "$guard/$name"
done
export PATH=$guard:$PATH

step "a fresh prefix ($PREFIX)"
wine  # the prefix, made ready before anything is put into it
WORK=$DRIVE_C/e2e
mkdir -p "$WORK"

# Fails the script when a folder the Windows program is to see lies outside
# its drive C:.
inside_drive_c() {  # inside_drive_c DIR [DRIVE_C]
  case "$(realpath -m "$1")/" in
    "$(realpath -m "${2:-$DRIVE_C}")"/*) ;;
    *) echo "$1 is outside the prefix's drive C:" >&2; exit 1 ;;
  esac
}

# A sample payload beside the installer's working directory.
make_sample() {
  inside_drive_c "$1"
  "$SOURCE/tools/make-payload" "$1" --chrome "$BUILD/chrome.exe" >/dev/null
}

# Succeeds when the command fails (a shell function too, unlike bash -c).
fails() { ! "$@" >/dev/null 2>&1; }

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# Checks that the prefix reports the Windows version this run asked for, and
# keeps what it reports in $reported (major.minor.build).
check_version() {
  local want
  case "$VERSION" in
    winxp) want='^5\.' ;;
    win7) want='^6\.1\.' ;;
    # Windows 10 reports 6.2.9200 to a program that does not declare it knows Windows 10.
    win10) want='^(10\.|6\.2\.)' ;;
    *) want=. ;;
  esac
  reported=$(driver version)
  check "the prefix reports Windows $VERSION ($reported)" grep -qE "$want" <<< "$reported"
}

# Starts the installer in the background from a working directory.
start_setup() {  # start_setup DIR ARGS...
  local dir=$1
  shift
  inside_drive_c "$dir"
  rm -f "$WORK/exit"
  (
    cd "$dir"
    rc=0
    wine "$SETUP" "$@" > "$WORK/setup.out" 2>&1 || rc=$?
    echo "$rc" > "$WORK/exit"
  ) &
}

# Waits for the installer to end; prints its exit code.
setup_exit() {
  for _ in $(seq 600); do
    [ -s "$WORK/exit" ] && { cat "$WORK/exit"; return; }
    sleep 0.1
  done
  echo timeout
}

finish() {
  local prefix
  step "the end: what still runs in the prefixes is stopped"
  for prefix in "${PREFIXES[@]}"; do
    WINEPREFIX=$prefix "$(dirname "$loader")/wineserver$ARCH" -k 2>/dev/null || true
  done
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
