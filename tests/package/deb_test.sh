#!/usr/bin/env bash
# The Debian packages as `make package` makes them (CPack's DEB generator,
# written into a temporary folder here): zirkomat holds the programs, their
# man pages, the DOS programs, mkdoc's bash completion, the README
# (compressed), copyright and change log; libzirkomat-dbase-dev the table
# library, its headers, CMake package and pkg-config file; zirkomat-dbgsym
# the debug information; all three only /usr paths, each the same
# maintainer and home page (the one setting in packaging/CMakeLists.txt).
# zirkomat's dependencies include the terminfo library. dpkg installs
# zirkomat and libzirkomat-dbase-dev into a private root with this
# system's package database, checking their dependencies (and refusing
# them against an empty one); there the manual says its version and shows
# its document, mkdoc build --dos makes the DOS build's MANUAL.EXE, and a
# program builds against the library with pkg-config. lintian, Debian's
# package checker, run pedantic with its informational and experimental
# tags, reports nothing on any of the three; where it is missing, the test
# installs it when it runs as root with apt-get, and otherwise says in one
# line that this check was left out.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
DOS_BUILD_DIR=${DOS_BUILD_DIR:-$SOURCE_DIR/build-dos}

for tool in cpack dpkg dpkg-deb pkg-config; do
  command -v "$tool" >/dev/null || pkg_fail "$tool is not installed (Debian's dpkg, CMake's cpack)"
done
pkg_tmpdir
out=$tmp/out
if ! cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  pkg_fail "cpack failed"
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$out/zirkomat_${version}_$arch.deb
dev=$out/libzirkomat-dbase-dev_${version}_$arch.deb
dbgsym=$out/zirkomat-dbgsym_${version}_$arch.deb
for package in "$deb" "$dev" "$dbgsym"; do
  [[ -f $package ]] || pkg_fail "no package $package: $(ls "$out")"
done

# Only /usr paths, in each; the maintainer and home page of the build's
# one setting.
maintainer=$(sed -n 's/^ZIRKOMAT_MAINTAINER:STRING=//p' "$BUILD_DIR/CMakeCache.txt")
homepage=$(sed -n 's/^ZIRKOMAT_HOMEPAGE:STRING=//p' "$BUILD_DIR/CMakeCache.txt")
[[ -n $maintainer && -n $homepage ]] || pkg_fail "the build sets no ZIRKOMAT_MAINTAINER or ZIRKOMAT_HOMEPAGE"
for package in "$deb" "$dev" "$dbgsym"; do
  dpkg-deb --contents "$package" | awk '{ print $6 }' >"$tmp/paths"
  [[ -s $tmp/paths ]] || pkg_fail "$(basename "$package") is empty"
  outside=$(grep -vE '^\./(usr/.*)?$' "$tmp/paths")
  [[ -z $outside ]] || pkg_fail "$(basename "$package") holds paths outside /usr: $outside"
  [[ $(dpkg-deb --field "$package" Maintainer) == "$maintainer" && $(dpkg-deb --field "$package" Homepage) == "$homepage" ]] ||
    pkg_fail "$(basename "$package") names $(dpkg-deb --field "$package" Maintainer Homepage | tr '\n' ' '), not the build's setting"
done

# contents PACKAGE: its paths, one a line, from /.
contents() {
  dpkg-deb --contents "$1" | awk '{ print $6 }' | sed 's|^\./|/|'
}
contents "$deb" >"$tmp/paths"
expected=(
  /usr/bin/manual /usr/bin/products /usr/bin/viewer /usr/bin/mkdoc /usr/bin/addrsetup
  /usr/share/doc/zirkomat/README.md.gz /usr/share/doc/zirkomat/copyright /usr/share/doc/zirkomat/changelog.gz
  /usr/share/doc/zirkomat/docs/viewer.md /usr/share/doc/zirkomat/docs/mkdoc.md /usr/share/doc/zirkomat/docs/library.md
  /usr/share/man/man1/manual.1.gz /usr/share/man/man1/products.1.gz /usr/share/man/man1/viewer.1.gz
  /usr/share/man/man1/mkdoc.1.gz /usr/share/man/man1/addrsetup.1.gz
  /usr/share/zirkomat/dos/VIEWER.EXE /usr/share/zirkomat/dos/MANUAL.EXE /usr/share/zirkomat/dos/PRODUCTS.EXE
  /usr/share/zirkomat/dos/ADDRSETU.EXE /usr/share/bash-completion/completions/mkdoc
)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$tmp/paths" || pkg_fail "zirkomat lacks $path"
done
if grep -E '^/usr/(include|lib/debug)/|\.a$|\.pc$' "$tmp/paths"; then
  pkg_fail "zirkomat carries the library's or the debug package's files"
fi
contents "$dev" >"$tmp/dev.paths"
expected=(
  /usr/include/zirkomat/dbase/dbase.h /usr/include/zirkomat/platform/pc/runtime.h
  /usr/include/zirkomat/platform/host/runtime.h
  /usr/share/doc/libzirkomat-dbase-dev/copyright /usr/share/doc/libzirkomat-dbase-dev/changelog.gz
)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$tmp/dev.paths" || pkg_fail "libzirkomat-dbase-dev lacks $path"
done
for pattern in '/usr/lib/.*libzirkomat-dbase\.a' '/usr/lib/.*libzirkomat-runtime\.a' \
               '/usr/lib/.*pkgconfig/zirkomat-dbase\.pc' '/usr/lib/.*cmake/Zirkomat/ZirkomatConfig\.cmake'; do
  grep -qE "^$pattern$" "$tmp/dev.paths" || pkg_fail "libzirkomat-dbase-dev holds nothing like $pattern"
done
if grep -E '^/usr/(bin|share/man)/' "$tmp/dev.paths"; then pkg_fail "libzirkomat-dbase-dev carries programs"; fi
dpkg-deb --contents "$dbgsym" >"$tmp/dbgsym.contents"
grep -q '/usr/lib/debug/\.build-id/.*\.debug$' "$tmp/dbgsym.contents" ||
  pkg_fail "zirkomat-dbgsym holds no debug file"

# The copyright file in Debian's machine-readable form: the MIT (Expat)
# licence for every file, its text the one LICENSE holds.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zirkomat/copyright >"$tmp/copyright" ||
  pkg_fail "cannot read the packaged copyright file"
head -n 1 "$tmp/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  pkg_fail "the copyright file is not in the machine-readable form: $(head -n 1 "$tmp/copyright")"
grep -A2 -x 'Files: \*' "$tmp/copyright" | grep -qx 'License: Expat' || pkg_fail "the copyright file gives no Expat licence to every file"
grep -qx 'Copyright: 2026 the Zirkomat toolbox developers' "$tmp/copyright" || pkg_fail "the copyright file names no copyright holder"
words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
# The stand-alone License paragraph: its lines without their leading space,
# "." the empty line.
licence=$(awk 'on { print } prev == "" && /^License: Expat$/ { on = 1 } { prev = $0 }' "$tmp/copyright" |
  sed 's/^ //; /^\.$/d' | words)
[[ -n $licence && $licence == "$(sed -n '/^Permission/,$p' "$SOURCE_DIR/LICENSE" | words)" ]] ||
  pkg_fail "the copyright file's licence text is not LICENSE's"

depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libtinfo6* && $depends == *libc6* ]] ||
  pkg_fail "zirkomat depends on \"$depends\", without the terminfo library or the C library"

# dpkg into a private root that knows this system's packages; dpkg checks
# the dependencies there. Against an empty package database it refuses
# zirkomat, whose libraries it then lacks.
# dpkg_root ROOT: a private root for dpkg, with an empty package database.
dpkg_root() {
  mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" && : >"$1/var/lib/dpkg/status"
}
force=()
[[ $(id -u) -eq 0 ]] || force=(--force-not-root)
dpkg_root "$tmp/bare"
if dpkg "${force[@]}" --root="$tmp/bare" -i "$deb" >"$tmp/bare.log" 2>&1; then
  pkg_fail "dpkg installed zirkomat where its dependencies are missing"
fi
grep -q 'dependency problems' "$tmp/bare.log" || pkg_fail "dpkg refused zirkomat for another reason: $(cat "$tmp/bare.log")"
root=$tmp/root
dpkg_root "$root"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
if ! dpkg "${force[@]}" --root="$root" -i "$deb" "$dev" >"$tmp/dpkg.log" 2>&1; then
  grep -v 'files list file for package' "$tmp/dpkg.log" >&2
  pkg_fail "dpkg -i $(basename "$deb") $(basename "$dev") failed"
fi
for package in zirkomat libzirkomat-dbase-dev; do
  [[ $(dpkg --root="$root" -s "$package" 2>/dev/null | sed -n 's/^Status: //p') == "install ok installed" ]] ||
    pkg_fail "dpkg does not report $package installed"
done
version=$("$root/usr/bin/manual" --version </dev/null) || pkg_fail "the packaged manual --version ended with $?"
[[ $version == "manual "* ]] || pkg_fail "the packaged manual --version says: $version"
"$root/usr/bin/manual" >"$tmp/manual.txt" </dev/null || pkg_fail "the packaged manual ended with $?"
grep -q ZIRKOMAT "$tmp/manual.txt" || pkg_fail "the packaged manual's text lacks ZIRKOMAT"
"$root/usr/bin/mkdoc" build --dos "$SOURCE_DIR/documents/manual.txt" -o "$tmp/MANUAL.EXE" ||
  pkg_fail "the packaged mkdoc build --dos failed"
cmp -s "$tmp/MANUAL.EXE" "$DOS_BUILD_DIR/MANUAL.EXE" ||
  pkg_fail "the packaged mkdoc build --dos makes another MANUAL.EXE than the DOS build's"
# The library from its package: kunden built with pkg-config's flags.
pcdir=$(dirname "$(find "$root/usr/lib" -name zirkomat-dbase.pc)")
flags=$(PKG_CONFIG_PATH=$pcdir PKG_CONFIG_LIBDIR=$pcdir pkg-config --cflags --libs zirkomat-dbase) ||
  pkg_fail "pkg-config does not know the packaged zirkomat-dbase"
# shellcheck disable=SC2086
"${CXX:-c++}" -std=c++17 "$SOURCE_DIR/tests/package/consumer/kunden.cpp" $flags -o "$tmp/kunden" ||
  pkg_fail "kunden does not build against the packaged library: $flags"
mkdir "$tmp/kunden.run" && (cd "$tmp/kunden.run" && "$tmp/kunden") && [[ -s $tmp/kunden.run/KUNDEN.DBF ]] ||
  pkg_fail "kunden, built against the packaged library, wrote no KUNDEN.DBF"

# lintian
if ! command -v lintian >/dev/null && [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  echo "$PKG_TEST: installing lintian"
  apt=(apt-get -qq -y --no-install-recommends -o DPkg::Lock::Timeout=300)
  "${apt[@]}" install lintian >"$tmp/apt.log" 2>&1 ||
    { apt-get -qq -o DPkg::Lock::Timeout=300 update >>"$tmp/apt.log" 2>&1 && "${apt[@]}" install lintian >>"$tmp/apt.log" 2>&1; } ||
    { cat "$tmp/apt.log" >&2; pkg_fail "lintian could not be installed"; }
fi
if command -v lintian >/dev/null; then
  lintian --pedantic --display-info --display-experimental "$deb" "$dev" "$dbgsym" >"$tmp/lintian.log" 2>&1
  grep -v 'running with root privileges' "$tmp/lintian.log" >"$tmp/tags"
  sed "s/^/$PKG_TEST: lintian: /" "$tmp/tags"
  if grep -q '^[EWIPX]: ' "$tmp/tags"; then pkg_fail "lintian --pedantic reports tags"; fi
else
  echo "$PKG_TEST: lintian is not installed and cannot be here (not root, or no apt-get): its check was left out"
fi

echo "$PKG_TEST: ok"
