#!/usr/bin/env bash
# The table library as someone else's program uses it: installed under a
# temporary prefix, a small project built against it once with CMake's
# find_package(Zirkomat) and once with pkg-config, from the installed
# headers and archives alone. Its ADRESSE.DBF must equal addrsetup's byte
# for byte (the date bytes being today's), kunden must write the table
# its fields describe, and the README's example program (adressbuch) must
# list the two addresses it appends and leave them in its table.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

consumer=$PKG_LIB_DIR/consumer
[[ -x $BUILD_DIR/addrsetup ]] || pkg_fail "no program $BUILD_DIR/addrsetup (build first)"
command -v pkg-config >/dev/null || pkg_fail "pkg-config is not installed (apt-get install pkgconf)"
pkg_tmpdir
prefix=$tmp/usr
pkg_install "$prefix"

# The README shows the example program as it is in consumer/adressbuch.cpp.
awk '/^```cpp$/ { on = 1; next } on && /^```$/ { exit } on' "$SOURCE_DIR/README.md" >"$tmp/readme.cpp"
cmp -s "$tmp/readme.cpp" "$consumer/adressbuch.cpp" ||
  pkg_fail "the README's example program differs from tests/package/consumer/adressbuch.cpp"

# The reference: addrsetup's own table, made today.
mkdir "$tmp/reference"
(cd "$tmp/reference" && "$BUILD_DIR/addrsetup") || pkg_fail "addrsetup failed"
reference=$tmp/reference/ADRESSE.DBF

# check_tables LABEL BINDIR: runs adresse and kunden from BINDIR in fresh
# folders and checks what they write.
check_tables() {
  local label=$1 bin=$2 work=$tmp/run-$1
  mkdir "$work"
  (cd "$work" && "$bin/adresse") || pkg_fail "$label: adresse ended with $?"
  local file=$work/ADRESSE.DBF
  [[ -f $file ]] || pkg_fail "$label: adresse wrote no ADRESSE.DBF"
  [[ $(stat -c %s "$file") -eq 386 ]] || pkg_fail "$label: ADRESSE.DBF is $(stat -c %s "$file") bytes, not 386"
  cmp -s "$file" "$reference" ||
    pkg_fail "$label: ADRESSE.DBF differs from addrsetup's: $(cmp "$file" "$reference")"
  [[ $(byte_at "$file" 1 3) == "$(today_dbf)" ]] ||
    pkg_fail "$label: ADRESSE.DBF is dated $(byte_at "$file" 1 3), not today ($(today_dbf))"

  (cd "$work" && "$bin/kunden") || pkg_fail "$label: kunden ended with $?"
  file=$work/KUNDEN.DBF
  [[ $(stat -c %s "$file") -eq 162 ]] || pkg_fail "$label: KUNDEN.DBF is $(stat -c %s "$file") bytes, not 162"
  local got want
  got=$(byte_at "$file" 0 1)$(byte_at "$file" 4 8)
  want=0300000000a1002e00
  [[ $got == "$want" ]] || pkg_fail "$label: KUNDEN.DBF header (version, count, lengths) $got, expected $want"
  # Name, type and size of each field descriptor; the date one is 8 long
  # and the logical one 1.
  local i
  local -a fields=("NUMMER N 06" "NAME C 1e" "SEIT D 08" "AKTIV L 01")
  for i in 0 1 2 3; do
    local name typ size off=$((32 + 32 * i))
    read -r name typ size <<<"${fields[$i]}"
    want=$(printf '%s' "$name" | od -An -tx1 | tr -d ' \n')
    want=$want$(printf '%0*d' $((22 - ${#want})) 0)$(printf '%s' "$typ" | od -An -tx1 | tr -d ' \n')
    got=$(byte_at "$file" "$off" 12)
    [[ $got == "$want" && $(byte_at "$file" $((off + 16)) 1) == "$size" ]] ||
      pkg_fail "$label: KUNDEN.DBF field $((i + 1)) is $got size $(byte_at "$file" $((off + 16)) 1), expected ${fields[$i]}"
  done
  [[ $(byte_at "$file" 160 2) == 0d1a ]] || pkg_fail "$label: KUNDEN.DBF ends with $(byte_at "$file" 160 2)"

  mkdir "$work/adressbuch"
  local listed
  listed=$(cd "$work/adressbuch" && "$bin/adressbuch") || pkg_fail "$label: adressbuch ended with $?"
  [[ $listed == $'1: Müller Jürgen, 80331 München\n2: Schröder Anna, 1010 Wien' ]] ||
    pkg_fail "$label: adressbuch listed '${listed//$'\n'/ | }'"
  file=$work/adressbuch/ADRESSE.DBF
  [[ $(stat -c %s "$file") -eq $((385 + 2 * 717 + 1)) ]] ||
    pkg_fail "$label: adressbuch's ADRESSE.DBF is $(stat -c %s "$file") bytes, not two records long"
  [[ $(byte_at "$file" 4 4) == 02000000 && $(byte_at "$file" 385 17) == $(printf ' Herr      M\x81ller' | od -An -tx1 | tr -d ' \n') ]] ||
    pkg_fail "$label: adressbuch's ADRESSE.DBF holds count $(byte_at "$file" 4 4) and a first record of $(byte_at "$file" 385 17)"
}

# With CMake: the installed package and nothing else.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if ! cmake -S "$consumer" -B "$tmp/cmake-build" "${generator[@]}" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
      -DCMAKE_CXX_COMPILER="${CXX:-c++}" >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log" >&2
  pkg_fail "the consumer project does not configure against the installed package"
fi
grep -q "^Zirkomat_DIR:PATH=$prefix/" "$tmp/cmake-build/CMakeCache.txt" ||
  pkg_fail "find_package(Zirkomat) took a package from elsewhere: $(grep '^Zirkomat_DIR' "$tmp/cmake-build/CMakeCache.txt")"
cmake --build "$tmp/cmake-build" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; pkg_fail "the consumer project does not build"; }
check_tables cmake "$tmp/cmake-build"

# With pkg-config, the compiler called by hand.
pcdir=$(dirname "$(find "$prefix" -name zirkomat-dbase.pc)")
[[ -n $pcdir ]] || pkg_fail "no zirkomat-dbase.pc installed"
export PKG_CONFIG_PATH=$pcdir PKG_CONFIG_LIBDIR=$pcdir
flags=$(pkg-config --cflags --libs zirkomat-dbase) || pkg_fail "pkg-config does not know zirkomat-dbase"
mkdir "$tmp/pc-build"
for program in adresse kunden adressbuch; do
  # shellcheck disable=SC2086
  "${CXX:-c++}" -std=c++17 -Wall -Wextra -Werror "$consumer/$program.cpp" $flags -o "$tmp/pc-build/$program" ||
    pkg_fail "$program does not build with pkg-config's flags: $flags"
done
check_tables pkg-config "$tmp/pc-build"

echo "$PKG_TEST: ok"
