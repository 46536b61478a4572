#!/usr/bin/env bash
# The zip for Windows users (make windows): it holds the five programs as
# built, README.TXT and LICENSE.TXT in CR LF, nothing else. Each program
# is stripped and imports from none but Windows' own DLLs: no C++ run
# time, no winpthreads, no zlib1.dll (wine brings one, so a run under wine
# would not show the need). Under wine the programs run from the unpacked
# folder: MKDOC.EXE builds a program with the VIEWER.EXE beside it, and
# that program writes its text.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
WIN_BUILD_DIR=$(cd "${WIN_BUILD_DIR:-$root/build-win}" 2>/dev/null && pwd) || WIN_BUILD_DIR=$root/build-win
SOURCE_DIR=$(cd "${SOURCE_DIR:-$root}" && pwd) || exit 1
objdump=x86_64-w64-mingw32-objdump
if [[ ! -f $WIN_BUILD_DIR/zirkomat-windows.zip ]] && ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "SKIP: mingw-w64 is not installed; the Windows tests need make windows (apt-get install g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)" >&2
  exit 77
fi
zip=$WIN_BUILD_DIR/zirkomat-windows.zip
for tool in unzip "$objdump"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: the test needs $tool" >&2; exit 1; }
done
[[ -f $zip ]] || { echo "FAILED: no $zip (make windows)" >&2; exit 1; }

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d "${TMPDIR:-/tmp}/winzip.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

programs=(MANUAL.EXE PRODUCTS.EXE VIEWER.EXE ADDRSETUP.EXE MKDOC.EXE)
want=$(printf '%s\n' "${programs[@]}" README.TXT LICENSE.TXT | sort)
have=$(unzip -Z1 "$zip" | sort)
[[ $have == "$want" ]] || fail "the zip holds $(echo $have), not $(echo $want)"
unzip -q "$zip" -d "$work/unpacked" || { fail "the zip cannot be unpacked"; exit 1; }
cd "$work/unpacked" || exit 1

crlf() { sed 's/$/\r/' "$1"; }
for text in README.TXT:platform/windows/README.TXT LICENSE.TXT:LICENSE; do
  file=${text%%:*} source=$SOURCE_DIR/${text#*:}
  cmp -s "$file" <(crlf "$source") || fail "$file is not ${text#*:} in CR LF"
done

# What the programs import, DLL by DLL: only Windows' own.
system_dlls='^(KERNEL32|msvcrt|GDI32|WINSPOOL|USER32|ADVAPI32)\.(dll|DLL|drv|DRV)$'
for p in "${programs[@]}"; do
  cmp -s "$p" "$WIN_BUILD_DIR/$p" || fail "$p in the zip is not build-win's"
  dlls=$("$objdump" -p "$p" | sed -n 's/^\tDLL Name: //p')
  [[ -n $dlls ]] || fail "$p: no imports found"
  while read -r dll; do
    [[ -z $dll || $dll =~ $system_dlls ]] || fail "$p needs $dll, which Windows does not have"
  done <<<"$dlls"
  "$objdump" -t "$p" | grep -q '^no symbols' || fail "$p is not stripped"
  "$objdump" -h "$p" | grep -q '\.debug' && fail "$p carries debug sections"
done

# From the unpacked folder under wine.
if command -v wine >/dev/null 2>&1 && command -v wineboot >/dev/null 2>&1; then
  source "$here/wine.sh"
  wine_init || exit 1
  printf 'title: Aus dem Zip\n---\nEine Zeile\n' >mine.txt
  timeout "$WINE_SECONDS" wine MKDOC.EXE build mine.txt -o MINE.EXE </dev/null ||
    fail "MKDOC.EXE build beside VIEWER.EXE: exit code $?"
  out=$(timeout "$WINE_SECONDS" wine MINE.EXE </dev/null)
  [[ $out == *"Eine Zeile"$'\r' ]] || fail "MINE.EXE wrote '$out'"
  out=$(timeout "$WINE_SECONDS" wine MANUAL.EXE --version </dev/null)
  [[ $out == "MANUAL (Zirkomat toolbox) "* ]] || fail "MANUAL.EXE --version: '$out'"
else
  echo "wine is not installed: the unpacked programs were not run"
fi

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "PASS"
