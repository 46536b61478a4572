# shellcheck shell=bash
# Helpers of the installation tests: the build and source folders, a
# temporary folder removed at exit, failure messages, byte reads.

PKG_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD_DIR=${BUILD_DIR:-$PKG_LIB_DIR/../../build}
SOURCE_DIR=${SOURCE_DIR:-$PKG_LIB_DIR/../..}
PKG_TEST=$(basename "$0" .sh)

pkg_fail() {
  echo "$PKG_TEST: FAIL: $*" >&2
  exit 1
}

# pkg_tmpdir: a fresh temporary folder in $tmp, removed at exit.
pkg_tmpdir() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$PKG_TEST.XXXXXX") || pkg_fail "cannot make a temporary folder"
  trap 'rm -rf "$tmp"' EXIT
}

# pkg_install PREFIX [DESTDIR]: installs the build as `make install` does.
pkg_install() {
  local log=$tmp/install.log
  if ! DESTDIR=${2:-} cmake --install "$BUILD_DIR" --prefix "$1" >"$log" 2>&1; then
    cat "$log" >&2
    pkg_fail "cmake --install into ${2:-}$1 failed"
  fi
}

# byte_at FILE OFFSET COUNT: the bytes as lower-case hex.
byte_at() {
  od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'
}

# today_dbf: header bytes 1 to 3 of a table dated today (year - 1900,
# month, day), as hex.
today_dbf() {
  local y m d
  IFS=- read -r y m d <<<"$(date +%Y-%m-%d)"
  printf '%02x%02x%02x' $(( (10#$y - 1900) % 256 )) $((10#$m)) $((10#$d))
}
