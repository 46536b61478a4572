#!/usr/bin/env bash
# Every bash script of the tree parses. A script that bash cannot parse
# may still end with status 0: bash reports some faults, such as a line
# break inside [[ ]], on standard error and goes on with the status of the
# last command it ran, so a test script with one would pass having
# checked nothing behind it. bash -n reads each script without running
# it; any message it gives is a fault.
#   tools/check_scripts.sh [ROOT]   checks the scripts of the tree at ROOT
#                                   (default: the tree this script is in):
#                                   *.sh and the bash completion; exit 1
#                                   naming each script that does not parse
#   tools/check_scripts.sh --self-test
#                                   checks that a planted fault of that
#                                   kind fails and a sound script passes
set -uo pipefail

# parses FILE: bash -n says nothing and ends with 0.
parses() {
  local out
  out=$(bash -n "$1" 2>&1) && [[ -z $out ]] || {
    echo "${out:-bash -n ends with $?}"
    return 1
  }
}

# scripts ROOT: the scripts' paths under ROOT, those git knows or, outside
# a git tree, those there are but in build folders.
scripts() {
  if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$1" ls-files '*.sh' 'packaging/*.bash-completion'
  else
    (cd "$1" && find . -path './build*' -prune -o \( -name '*.sh' -o -name '*.bash-completion' \) -type f -print |
      sed 's|^\./||')
  fi
}

check() {
  local root=$1 failures=0 count=0 file out
  while IFS= read -r file; do
    count=$((count + 1))
    if ! out=$(parses "$root/$file"); then
      echo "$file does not parse: $out" >&2
      failures=$((failures + 1))
    fi
  done < <(scripts "$root")
  ((count > 0)) || { echo "check_scripts: no scripts found under $root" >&2; return 1; }
  ((failures == 0)) || return 1
  echo "check_scripts: $count scripts parse"
}

self_test() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/check_scripts.XXXXXX") || return 1
  trap 'rm -rf "$dir"' RETURN
  printf 'if true; then\n  [[ a == a ]] || exit 1\nfi\n' >"$dir/sound.sh"
  printf 'if true; then\n  [[ a ==\n    b ]] || exit 1\nfi\n' >"$dir/broken.sh"
  parses "$dir/sound.sh" >/dev/null || { echo "self-test: a sound script fails" >&2; return 1; }
  if parses "$dir/broken.sh" >/dev/null; then
    echo "self-test: a line break inside [[ ]] passes" >&2
    return 1
  fi
  echo "scripts self-test: a line break inside [[ ]] fails the check"
}

if [[ ${1:-} == --self-test ]]; then
  self_test
else
  check "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
fi
