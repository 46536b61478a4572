#!/usr/bin/env bash
# The floors of the tree (CONTRIBUTING.md), checked over the #include lines
# of every C++ and assembler source: a file includes only headers of its own
# folder and of the folders its floor stands on, never one of a higher
# floor.
#   tools/check_layers.sh [ROOT]    checks the tree at ROOT (default: the
#                                   tree this script is in); exit 1 on a
#                                   wrong include, each named with its line
#   tools/check_layers.sh --self-test
#                                   checks that a planted upward include
#                                   fails and a sound tree passes
# Build folders (build*) are passed over. A source in a folder the table
# below does not know is an error too: a new folder takes its floor here.
set -euo pipefail

readonly BACKENDS="platform/terminal platform/host platform/sim platform/dos platform/windows"

# The folder of the table that a path of the tree lies in; "any" for the
# tests and benchmarks, which may include anything; empty when the path
# lies in none.
floor_of() {
  case $1 in
    programs/*) echo programs ;;
    tools/*) echo tools ;;
    addrsetup/*) echo addrsetup ;;
    viewer/*) echo viewer ;;
    dbase/*) echo dbase ;;
    platform/pc/*) echo platform/pc ;;
    platform/terminal/* | platform/host/* | platform/sim/* | platform/dos/* | platform/windows/*)
      local rest=${1#platform/}
      echo "platform/${rest%%/*}"
      ;;
    tests/* | bench/*) echo any ;;
    *) echo "" ;;
  esac
}

# What the files of each folder may include besides their own folder.
declare -A MAY_INCLUDE=(
  [programs]="tools addrsetup viewer dbase platform/pc $BACKENDS"
  [tools]="addrsetup viewer dbase platform/pc $BACKENDS"
  [addrsetup]="dbase platform/pc"
  [viewer]="platform/pc"
  [dbase]="platform/pc"
  [platform/host]="platform/pc"
  [platform/terminal]="platform/pc"
  [platform/sim]="platform/pc platform/host"
  [platform/dos]="platform/pc"
  [platform/windows]="platform/pc"
  [platform/pc]=""
)

# The top folders of the tree's own headers: an include naming one of them
# is an include of ours, whether in quotes or angle brackets.
readonly OWN_TOPS="programs tools addrsetup viewer dbase platform tests bench"

# check ROOT: the wrong includes under ROOT on standard error; 1 when
# there is one, or when there is no include at all to check.
check() {
  local root=$1 file line target from to allowed ok bad=0 files=0 includes=0
  while IFS= read -r -d '' file; do
    file=${file#./}
    files=$((files + 1))
    from=$(floor_of "$file")
    if [[ -z $from ]]; then
      echo "$file: in no floor of tools/check_layers.sh: give its folder one" >&2
      bad=1
      continue
    fi
    while IFS=: read -r line target; do
      includes=$((includes + 1))
      [[ " $OWN_TOPS " == *" ${target%%/*} "* ]] || continue
      [[ $from == any ]] && continue
      to=$(floor_of "$target")
      if [[ -z $to ]]; then
        echo "$file:$line: includes $target, which lies in no floor" >&2
        bad=1
        continue
      fi
      [[ $to == "$from" ]] && continue
      allowed=${MAY_INCLUDE[$from]}
      ok=0
      for f in $allowed; do [[ $f == "$to" ]] && ok=1; done
      if ((ok == 0)); then
        echo "$file:$line: $from/ includes $target: $to/ is no floor beneath it" \
          "($from/ may include ${allowed:-nothing but its own headers})" >&2
        bad=1
      fi
    done < <(sed -nE '/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/{
      =
      s//\1/p
    }' "$root/$file" | paste -d: - -)
  done < <(cd "$root" && find . -path './build*' -prune -o -path './.git' -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.S' \) -print0)
  if ((includes == 0)); then
    echo "layers: no #include line found under $root" >&2
    return 1
  fi
  ((bad == 0)) || return 1
  echo "layers: $includes include lines in $files files, each on its floor or below"
}

# A small tree with one include of each sound kind, then the same with an
# upward include planted: the first must pass, the second fail naming it.
self_test() {
  local tree out
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree/programs/viewer" "$tree/viewer" "$tree/platform/pc" "$tree/tests/unit"
  printf '#include "viewer/viewer.h"\n#include "platform/pc/cell.h"\n' \
    >"$tree/programs/viewer/posix_main.cpp"
  printf '#include <cstdint>\n#include "platform/pc/cell.h"\n' >"$tree/viewer/viewer.h"
  printf '#include <cstdint>\n' >"$tree/platform/pc/cell.h"
  printf '#include "programs/viewer/posix_main.cpp"\n' >"$tree/tests/unit/any_test.cpp"
  if ! out=$(check "$tree" 2>&1); then
    echo "self-test: a sound tree fails: $out" >&2
    return 1
  fi
  printf '#include "programs/viewer/posix_viewer.h"\n' >>"$tree/viewer/viewer.h"
  if out=$(check "$tree" 2>&1); then
    echo "self-test: a planted upward include passes: $out" >&2
    return 1
  fi
  if [[ $out != *"viewer/viewer.h:3: viewer/ includes programs/viewer/posix_viewer.h"* ]]; then
    echo "self-test: the planted include is not named: $out" >&2
    return 1
  fi
  echo "layers self-test: a planted upward include fails: $out"
}

if [[ ${1:-} == --self-test ]]; then
  self_test
else
  check "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
fi
