#!/usr/bin/env bash
# Runs the start-up test under Wine through tools/wine-run, in a prefix of its
# own that reaches nothing outside itself (no drive but C:, profile folders
# inside it, HOME inside the run).
#
#   tests/startup/startup.sh startup_test.exe PREFIX 32|64
#
# Exits 77 (a skipped test) where this machine cannot run Wine of that
# architecture.
set -euo pipefail
exe=$1
prefix=$(realpath -m "$2")
arch=$3
wine_run=$(cd "$(dirname "$0")/../.." && pwd)/tools/wine-run

if ! why=$("$wine_run" --arch "$arch" --can-run 2>&1); then
  echo "startup: skipped: ${why#wine-run: }"
  exit 77
fi
# The virtual display, never the one of the session that runs the tests.
unset DISPLAY

"$wine_run" --arch "$arch" --prefix "$prefix"
mkdir -p "$prefix/drive_c/startup"
cp "$exe" "$prefix/drive_c/startup/startup_test.exe"
cd "$prefix/drive_c/startup"
set +e
"$wine_run" --arch "$arch" --prefix "$prefix" 'C:\startup\startup_test.exe' run
status=$?
set -e
if [ "$status" != 200 ]; then
  echo "startup: check $status failed (the numbers are in tests/startup/startup_test.cpp)" >&2
  exit 1
fi
echo "startup: every check passed"
