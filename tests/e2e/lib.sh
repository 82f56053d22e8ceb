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

if [ "$ARCH" = 32 ]; then loader=/usr/lib/wine/wine; else loader=/usr/lib/wine/wine64; fi
if ! "$loader" --version >/dev/null 2>&1; then
  echo "skipped: this machine cannot run $ARCH-bit Wine"
  exit 77
fi

# A fresh prefix and working area for every run of a script.
PREFIX_BASE=$BUILD/wine/$NAME
PREFIX=$PREFIX_BASE${VERSION:+-$VERSION}
WORK=$BUILD/e2e/$NAME
rm -rf "$PREFIX" "$PREFIX.lock" "$PREFIX.ready" "$WORK"
mkdir -p "$WORK"
DRIVE_C=$PREFIX/drive_c

wine() { "$SOURCE/tools/wine-run" --arch "$ARCH" --prefix "$PREFIX_BASE" ${VERSION:+--version "$VERSION"} "$@"; }
driver() { wine "$DRIVER" "$@" | tr -d '\r'; }

# A sample payload beside the installer's working directory.
make_sample() {
  "$SOURCE/tools/make-payload" "$1" --chrome "$BUILD/chrome.exe" >/dev/null
}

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
  rm -f "$WORK/exit"
  (
    cd "$dir"
    rc=0
    wine "$SETUP" "$@" > "$WORK/setup.out" 2>&1 || rc=$?
    echo "$rc" > "$WORK/exit"
  ) &
  SETUP_JOB=$!
}

# Waits for the installer to end; prints its exit code.
setup_exit() {
  local i
  for i in $(seq 600); do
    [ -s "$WORK/exit" ] && { cat "$WORK/exit"; return; }
    sleep 0.1
  done
  echo timeout
}

finish() {
  "$(dirname "$loader")/wineserver$ARCH" -k 2>/dev/null || true
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
