#!/usr/bin/env bash
# make install: packaging/install.sh BUILD PREFIX, with DESTDIR from the
# environment. Installs the build into $DESTDIR$PREFIX as CMake installs
# it, and keeps in BUILD what make uninstall (uninstall.sh) takes away:
#   install_files.txt    every file installed: CMake's install manifest
#                        (BUILD/install_manifest.txt, which leaves DESTDIR
#                        out) with DESTDIR put in front
#   install_folders.txt  the folders the installation made, which were not
#                        there before (added to those of an earlier
#                        installation from BUILD)
set -euo pipefail
build=$1 prefix=$2
destdir=${DESTDIR:-}
top=$destdir$prefix
folders=$build/install_folders.txt

# The folders there are now: those under $top, and $top's own parents.
folders_now() {
  local dir=$top
  while [[ $dir != / && $dir != . ]]; do
    if [[ -d $dir ]]; then printf '%s\n' "$dir"; fi
    dir=$(dirname "$dir")
  done
  if [[ -d $top ]]; then find "$top" -xdev -mindepth 1 -type d; fi
}

before=$(mktemp)
trap 'rm -f "$before"' EXIT
folders_now | sort -u >"$before"
cmake --install "$build" --prefix "$prefix"
{
  if [[ -f $build/install_files.txt ]]; then cat "$build/install_files.txt"; fi
  sed "s|^|$destdir|" "$build/install_manifest.txt"
} | sort -u >"$build/install_files.txt.new"
{
  folders_now | sort -u | comm -13 "$before" -
  if [[ -f $folders ]]; then cat "$folders"; fi
} | sort -u >"$folders.new"
mv "$build/install_files.txt.new" "$build/install_files.txt"
mv "$folders.new" "$folders"
