#!/bin/bash
# --help and --version of every program: on standard output, exit 0, the
# usage line first, nothing on standard error; --version as GNU programs
# print it (name and version, the copyright, the licence in one line); --help of the viewer holds
# its key table. A usage mistake puts the usage on standard error and exits
# with 2, leaving standard output empty.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
programs=(manual products viewer mkdoc addrsetup)
e2e_begin help_version_test "${programs[@]/#/$BUILD_DIR/}"
tmp=$E2E_TMP
cd "$tmp" || exit 1

# run PROGRAM ARGS...: sets out, err and rc.
run() {
  out=$("$BUILD_DIR/$1" "${@:2}" 2>"$tmp/err")
  rc=$?
  err=$(cat "$tmp/err")
}
for p in "${programs[@]}"; do
  run "$p" --help
  check "$p --help: exit 0" equals "$rc" 0
  case $p in
    mkdoc) usage="usage: mkdoc encode SOURCE [-o DOCUMENT] [--force] [--strict]" ;;
    addrsetup) usage="usage: addrsetup" ;;
    *) usage="usage: $p [FILE]" ;;
  esac
  check "$p --help: the usage first" equals "$(head -n 1 <<<"$out")" "$usage"
  check "$p --help: nothing on standard error" equals "$err" ""
  run "$p" --version
  check "$p --version: name, version, copyright, licence" equals "$out" "$p (Zirkomat toolbox) 1.0.0
Copyright (C) 2026 the Zirkomat toolbox developers
License MIT: <https://opensource.org/licenses/MIT>. There is NO WARRANTY."
  check "$p --version: exit 0" equals "$rc" 0
  run "$p" --frobnicate
  check "$p --frobnicate: exit 2" equals "$rc" 2
  check "$p --frobnicate: the usage on standard error" contains "$err" "usage: $p"
  check "$p --frobnicate: nothing on standard output" equals "$out" ""
done
check "addrsetup --help creates no table" test ! -e ADRESSE.DBF
for p in manual products viewer; do
  run "$p" --help
  for key in "PgUp, PgDn" "F1 to F10" "T, Alt-T" "Esc"; do
    check "$p --help names the key $key" contains "$out" "$key"
  done
done

e2e_finish
