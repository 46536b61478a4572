#!/usr/bin/env bash
# make uninstall: packaging/uninstall.sh BUILD. Removes every file that
# make install from BUILD put on the system, as BUILD/install_files.txt
# lists them (install.sh writes it from CMake's install manifest, with
# DESTDIR when one was given), then each folder those installations made
# (BUILD/install_folders.txt) once it is empty, the deepest first. Other
# files, and folders that were there before, stay.
set -euo pipefail
build=$1
manifest=$build/install_files.txt
folders=$build/install_folders.txt
if [[ ! -f $manifest ]]; then
  echo "make uninstall: nothing to uninstall: there is no $manifest (make install writes it)" >&2
  exit 1
fi
files=0
while IFS= read -r file; do
  [[ -n $file ]] || continue
  if [[ -e $file || -L $file ]]; then
    rm -f -- "$file"
    files=$((files + 1))
  fi
done <"$manifest"
removed=0
if [[ -f $folders ]]; then
  while IFS= read -r dir; do
    [[ -n $dir ]] && rmdir -- "$dir" 2>/dev/null && removed=$((removed + 1))
  done < <(sort -r "$folders")
fi
rm -f -- "$manifest" "$folders" "$build/install_manifest.txt"
echo "make uninstall: removed $files files and $removed folders"
