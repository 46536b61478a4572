#!/usr/bin/env bash
# `make install` into a temporary DESTDIR with PREFIX=/usr, and the
# installed programs used from there: each is stripped (no symbol table,
# no debug sections), at most 0.5 MB without its document, its debug
# information under lib/debug by build ID, where gdb finds it; each has
# its man page and says its version; manual runs (pipe mode), addrsetup
# makes its table, and mkdoc build, called from
# another folder without --viewer and without objcopy on PATH, makes a
# program of the installed viewer. The README is compressed; mkdoc's bash
# completion offers what mkdoc --help names. make uninstall then leaves
# nothing behind.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

limit=$((512 * 1024))
pkg_tmpdir
root=$tmp/root
if ! make -s -C "$SOURCE_DIR" install BUILD="$BUILD_DIR" PREFIX=/usr DESTDIR="$root" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  pkg_fail "make install PREFIX=/usr DESTDIR=$root failed"
fi
bin=$root/usr/bin

# Everything lies under DESTDIR/PREFIX.
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || pkg_fail "installed outside PREFIX: $outside"

# section_report FILE: the sections that stripping removes, if any.
section_report() {
  readelf -S --wide "$1" | grep -oE '\] \.(debug|zdebug|symtab)[^ ]*' | tr -d '] ' | tr '\n' ' '
}

# build_id FILE
build_id() {
  readelf -n "$1" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p'
}

declare -A image_size
for program in manual products viewer mkdoc addrsetup; do
  file=$bin/$program
  [[ -x $file && -f $file ]] || pkg_fail "no program $file"
  report=$(section_report "$file")
  [[ -z $report ]] || pkg_fail "$program is not stripped: $report"
  size=$(stat -c %s "$file")
  if [[ $program == manual || $program == products ]]; then
    # The program without its document: where the document starts.
    size=$("$bin/mkdoc" info "$file" | sed -n 's/.*document attached at byte \([0-9]*\).*/\1/p')
    [[ -n $size ]] || pkg_fail "mkdoc info does not find the document of $program"
  fi
  image_size[$program]=$size
  ((size <= limit)) || pkg_fail "$program is $size bytes without its document, more than $limit"
  id=$(build_id "$file")
  [[ -n $id ]] || pkg_fail "$program carries no build ID"
  debug=$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [[ -f $debug ]] || pkg_fail "no debug information for $program at ${debug#"$root"}"
  [[ -n $(readelf -S --wide "$debug" 2>/dev/null | grep -E '\] \.debug_info') ]] ||
    pkg_fail "${debug#"$root"} holds no .debug_info"
done
# A debugger finds the debug information by build ID, for a program with a
# document too.
if command -v gdb >/dev/null; then
  for program in manual mkdoc; do
    line=$(gdb -nx -batch -iex "set debug-file-directory $root/usr/lib/debug" -ex 'info line main' \
             "$bin/$program" 2>&1)
    [[ $line == *'Line '*' of "'*'main.cpp" starts at address'* ]] ||
      pkg_fail "gdb finds no debug information for the installed $program: $line"
  done
else
  echo "$PKG_TEST: gdb is not installed: whether a debugger finds the debug information was not checked"
fi
echo "$PKG_TEST: image sizes without documents: $(for p in "${!image_size[@]}"; do printf '%s %s, ' "$p" "${image_size[$p]}"; done)"

# The README compressed, as Debian keeps documentation.
readme=$root/usr/share/doc/zirkomat/README.md.gz
[[ -f $readme ]] || pkg_fail "no README.md.gz in /usr/share/doc/zirkomat"
gzip -dc "$readme" | cmp -s - "$SOURCE_DIR/README.md" || pkg_fail "${readme#"$root"} is not the README"
# Every page and picture of docs/ the README links to, beside it.
while read -r page; do
  [[ -f $root/usr/share/doc/zirkomat/$page ]] || pkg_fail "the README links to $page, not installed beside it"
done < <(grep -o '](docs/[^)#]*' "$SOURCE_DIR/README.md" | sed 's/^](//' | sort -u)

# A man page for every program, compressed, its name line naming it and
# its COPYRIGHT section the licence.
for program in manual products viewer mkdoc addrsetup; do
  page=$root/usr/share/man/man1/$program.1.gz
  [[ -f $page ]] || pkg_fail "no man page ${page#"$root"}"
  gzip -dc "$page" | grep -A1 '^\.SH NAME' | grep -q "^$program " ||
    pkg_fail "${page#"$root"} does not name $program in its NAME section"
  gzip -dc "$page" | grep -A2 '^\.SH COPYRIGHT' | grep -q "MIT licence" ||
    pkg_fail "${page#"$root"} does not name the MIT licence in its COPYRIGHT section"
done

# Each program says its version and licence, as the installed one.
for program in manual products viewer mkdoc addrsetup; do
  version=$("$bin/$program" --version </dev/null) || pkg_fail "the installed $program --version ended with $?"
  [[ $version == "$program "* && $version == *"License MIT"* ]] ||
    pkg_fail "the installed $program --version says: $version"
done

# manual, in pipe mode: its document's text.
"$bin/manual" >"$tmp/manual.txt" </dev/null || pkg_fail "the installed manual ended with $? in pipe mode"
grep -q "ZIRKOMAT" "$tmp/manual.txt" || pkg_fail "the installed manual's text lacks ZIRKOMAT: $(head -c 200 "$tmp/manual.txt")"
"$BUILD_DIR/mkdoc" text --raw "$bin/manual" >/dev/null || pkg_fail "the installed manual carries no readable document"

# addrsetup makes its table.
mkdir "$tmp/table"
(cd "$tmp/table" && "$bin/addrsetup") || pkg_fail "the installed addrsetup ended with $?"
[[ $(stat -c %s "$tmp/table/ADRESSE.DBF" 2>/dev/null) == 386 ]] || pkg_fail "the installed addrsetup made no 386-byte ADRESSE.DBF"

# mkdoc build from another folder, finding the installed viewer beside
# itself; a stripped viewer needs no objcopy.
mkdir "$tmp/elsewhere"
printf 'title: Probe\n---\nErste Zeile der Probe\nZweite Zeile\n' >"$tmp/elsewhere/probe.txt"
(cd "$tmp/elsewhere" && PATH=/nonexistent "$bin/mkdoc" build probe.txt -o probe) ||
  pkg_fail "the installed mkdoc build failed in another folder"
probe=$tmp/elsewhere/probe
[[ $("$probe" </dev/null) == $'Erste Zeile der Probe\nZweite Zeile' ]] ||
  pkg_fail "the program mkdoc built shows: $("$probe" </dev/null | head -c 200)"
viewer_size=$(stat -c %s "$bin/viewer")
cmp -s -n "$viewer_size" "$probe" "$bin/viewer" || pkg_fail "the program mkdoc built does not begin with the installed viewer"
[[ -z $(section_report "$probe") ]] || pkg_fail "the program mkdoc built is not stripped"

# mkdoc's bash completion, where bash-completion loads it from: in a bash
# of its own, bash-completion's loader (what bash calls the first time a
# command without a completion is completed) finds it under the
# installation's share folder, and complete -p mkdoc then names its
# function; that function offers the commands first, then for each command
# the options its usage line names (and --output for -o, and --help), and
# file names after -o. Without bash-completion (installed here as lintian
# is for the package test) the file is sourced as it is, and the test says
# so in one line.
completion=$root/usr/share/bash-completion/completions/mkdoc
[[ -f $completion ]] || pkg_fail "no bash completion ${completion#"$root"}"
loader=/usr/share/bash-completion/bash_completion
if [[ ! -f $loader ]] && [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  echo "$PKG_TEST: installing bash-completion"
  apt=(apt-get -qq -y --no-install-recommends -o DPkg::Lock::Timeout=300)
  "${apt[@]}" install bash-completion >"$tmp/apt.log" 2>&1 ||
    { apt-get -qq -o DPkg::Lock::Timeout=300 update >>"$tmp/apt.log" 2>&1 &&
      "${apt[@]}" install bash-completion >>"$tmp/apt.log" 2>&1; } ||
    { cat "$tmp/apt.log" >&2; pkg_fail "bash-completion could not be installed"; }
fi
if [[ -f $loader ]]; then
  where=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null)
  [[ -z $where || $where == /usr/share/bash-completion/completions ]] ||
    pkg_fail "bash-completion looks in $where, not where make install PREFIX=/usr puts mkdoc's"
  registered=$(XDG_DATA_DIRS=$root/usr/share BASH_COMPLETION_USER_DIR=$tmp/none bash --norc --noprofile -c \
    'source "$1" && { complete -p mkdoc 2>/dev/null && exit 1; _completion_loader mkdoc; complete -p mkdoc; }' \
    _ "$loader")
  [[ $registered == "complete -o filenames -F _mkdoc mkdoc" ]] ||
    pkg_fail "bash-completion's loader gives mkdoc the completion \"$registered\""
  setup='source "$1" && _completion_loader mkdoc; [[ $(complete -p mkdoc) == *" -F _mkdoc "* ]]'
else
  echo "$PKG_TEST: bash-completion is not installed and cannot be here (not root, or no apt-get): the completion was sourced, not loaded by bash-completion"
  loader=$completion
  setup='source "$1"'
fi
# offered WORD...: what the completion offers for the last WORD, sorted,
# one line.
offered() {
  (cd "$tmp/elsewhere" && XDG_DATA_DIRS=$root/usr/share BASH_COMPLETION_USER_DIR=$tmp/none \
    bash --norc --noprofile -c "$setup"' && shift && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) &&
      _mkdoc && printf "%s\n" "${COMPREPLY[@]}"' _ "$loader" "$@") | sort | tr '\n' ' '
}
usage=$("$bin/mkdoc" --help | sed -n '1,/^$/p' | sed -n 's/^\(usage:\)\{0,1\} *mkdoc \([a-z][a-z]*\) /\2 /p')
[[ -n $usage ]] || pkg_fail "mkdoc --help names no commands"
commands=$(cut -d' ' -f1 <<<"$usage" | sort | tr '\n' ' ')
[[ $(offered mkdoc "") == "--help --version $commands" ]] ||
  pkg_fail "the completion offers \"$(offered mkdoc "")\" for a command, mkdoc --help names $commands"
while read -r command rest; do
  options=$(grep -oE -- '--?[a-z][a-z0-9-]*' <<<"$rest")
  grep -qx -- -o <<<"$options" && options+=$'\n--output'
  want=$(printf '%s\n' $options --help | sort | tr '\n' ' ')
  [[ $(offered mkdoc "$command" -) == "$want" ]] ||
    pkg_fail "the completion offers \"$(offered mkdoc "$command" -)\" for mkdoc $command -, its usage \"$want\""
done <<<"$usage"
[[ $(offered mkdoc build probe.txt -o pro) == "probe probe.txt " ]] ||
  pkg_fail "the completion offers \"$(offered mkdoc build probe.txt -o pro)\" for a file after -o"

# make uninstall takes away all of it: the files, and the folders the
# installation made.
make -s -C "$SOURCE_DIR" uninstall BUILD="$BUILD_DIR" >"$tmp/uninstall.log" 2>&1 ||
  { cat "$tmp/uninstall.log" >&2; pkg_fail "make uninstall failed"; }
[[ ! -e $root ]] || pkg_fail "make uninstall left behind: $(cd "$root" && find . -mindepth 1 | head -n 20 | tr '\n' ' ')"
[[ ! -e $BUILD_DIR/install_files.txt ]] || pkg_fail "make uninstall left its list of files"

echo "$PKG_TEST: ok"
