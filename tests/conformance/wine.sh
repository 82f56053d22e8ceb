#!/usr/bin/env bash
# Runs the conformance suite under Wine, in a prefix of its own, after laying
# out in its drive C: what only Linux can make: Unix symbolic links to files
# (Wine 8 makes none itself), C:\unix-links as test::UnixLinks describes it.
#   wine.sh ARCH PREFIX SUITE.exe [ARGS...]
set -euo pipefail
arch=$1
prefix=$2
shift 2
wine_run=$(dirname "$0")/../../tools/wine-run
# A fresh layout in a prefix made ready and safe first.
"$wine_run" --arch "$arch" --prefix "$prefix"
folder=$prefix/drive_c/unix-links
rm -rf "$folder"
mkdir -p "$folder/user" "$folder/links"
for name in look.txt delete.txt move.txt away.txt mark.txt folder.txt; do
  printf "the user's %s" "$name" > "$folder/user/$name"
  ln -s "$(realpath "$folder/user/$name")" "$folder/links/$name"
done
exec "$wine_run" --arch "$arch" --prefix "$prefix" "$@"
