#!/usr/bin/env bash
# The Debian packages as `make package` makes them (CPack's DEB generator,
# written into a temporary folder here): zirkomat holds the programs, the
# README, copyright and change log, the man pages, the table library, its
# headers, CMake package and pkg-config file, and only /usr paths; its
# dependencies include the terminfo library; zirkomat-dbgsym holds the
# debug information. dpkg installs zirkomat into a private root (with this
# system's package database, so its dependencies must be met here), and the
# installed manual says its version and shows its document. lintian,
# Debian's package checker, reports no error; where it is missing, the test
# installs it when it runs as root with apt-get, and otherwise says in one
# line that this check was left out.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

for tool in cpack dpkg dpkg-deb; do
  command -v "$tool" >/dev/null || pkg_fail "$tool is not installed (Debian's dpkg, CMake's cpack)"
done
pkg_tmpdir
out=$tmp/out
if ! cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  pkg_fail "cpack failed"
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
deb=$out/zirkomat_${version}_$(dpkg --print-architecture).deb
dbgsym=$out/zirkomat-dbgsym_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || pkg_fail "no package $deb: $(ls "$out")"
[[ -f $dbgsym ]] || pkg_fail "no package $dbgsym: $(ls "$out")"

# Only /usr paths, in both.
for package in "$deb" "$dbgsym"; do
  dpkg-deb --contents "$package" | awk '{ print $6 }' >"$tmp/paths"
  [[ -s $tmp/paths ]] || pkg_fail "$(basename "$package") is empty"
  outside=$(grep -vE '^\./(usr/.*)?$' "$tmp/paths")
  [[ -z $outside ]] || pkg_fail "$(basename "$package") holds paths outside /usr: $outside"
done

dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$tmp/paths"
expected=(
  /usr/bin/manual /usr/bin/products /usr/bin/viewer /usr/bin/mkdoc /usr/bin/addrsetup
  /usr/share/doc/zirkomat/README.md /usr/share/doc/zirkomat/copyright /usr/share/doc/zirkomat/changelog.gz
  /usr/include/zirkomat/dbase/dbase.h /usr/include/zirkomat/platform/pc/runtime.h
  /usr/include/zirkomat/platform/host/runtime.h
  /usr/share/man/man1/manual.1.gz /usr/share/man/man1/products.1.gz /usr/share/man/man1/viewer.1.gz
  /usr/share/man/man1/mkdoc.1.gz /usr/share/man/man1/addrsetup.1.gz
)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$tmp/paths" || pkg_fail "zirkomat lacks $path"
done
for pattern in '/usr/lib/.*libzirkomat-dbase\.a' '/usr/lib/.*libzirkomat-runtime\.a' \
               '/usr/lib/.*pkgconfig/zirkomat-dbase\.pc' '/usr/lib/.*cmake/Zirkomat/ZirkomatConfig\.cmake'; do
  grep -qE "^$pattern$" "$tmp/paths" || pkg_fail "zirkomat holds nothing like $pattern"
done
if grep -q '^/usr/lib/debug/' "$tmp/paths"; then pkg_fail "zirkomat carries debug information"; fi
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

# dpkg into a private root that knows this system's packages.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
force=()
[[ $(id -u) -eq 0 ]] || force=(--force-not-root)
if ! dpkg "${force[@]}" --root="$root" -i "$deb" >"$tmp/dpkg.log" 2>&1; then
  grep -v 'files list file for package' "$tmp/dpkg.log" >&2
  pkg_fail "dpkg -i $(basename "$deb") failed"
fi
[[ $(dpkg --root="$root" -s zirkomat 2>/dev/null | sed -n 's/^Status: //p') == "install ok installed" ]] ||
  pkg_fail "dpkg does not report zirkomat installed"
version=$("$root/usr/bin/manual" --version </dev/null) || pkg_fail "the packaged manual --version ended with $?"
[[ $version == "manual "* ]] || pkg_fail "the packaged manual --version says: $version"
"$root/usr/bin/manual" >"$tmp/manual.txt" </dev/null || pkg_fail "the packaged manual ended with $?"
grep -q ZIRKOMAT "$tmp/manual.txt" || pkg_fail "the packaged manual's text lacks ZIRKOMAT"

# lintian
if ! command -v lintian >/dev/null && [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  echo "$PKG_TEST: installing lintian"
  apt=(apt-get -qq -y --no-install-recommends -o DPkg::Lock::Timeout=300)
  "${apt[@]}" install lintian >"$tmp/apt.log" 2>&1 ||
    { apt-get -qq -o DPkg::Lock::Timeout=300 update >>"$tmp/apt.log" 2>&1 && "${apt[@]}" install lintian >>"$tmp/apt.log" 2>&1; } ||
    { cat "$tmp/apt.log" >&2; pkg_fail "lintian could not be installed"; }
fi
if command -v lintian >/dev/null; then
  lintian "$deb" "$dbgsym" >"$tmp/lintian.log" 2>&1
  sed "s/^/$PKG_TEST: lintian: /" "$tmp/lintian.log" | grep -v 'running with root privileges'
  if grep -q '^E: ' "$tmp/lintian.log"; then pkg_fail "lintian reports errors"; fi
else
  echo "$PKG_TEST: lintian is not installed and cannot be here (not root, or no apt-get): its check was left out"
fi

echo "$PKG_TEST: ok"
