#!/usr/bin/env bash
# End to end: the mkexe program's command line. A usage error prints the
# usage and ends with 2; a file that cannot be read or is no tiny-model
# program names the file and ends with 1, leaving an old output as it was;
# a small real-mode program, assembled and linked here, becomes an EXE.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
mkexe=$BUILD_DIR/mkexe
e2e_begin mkexe_test "$mkexe"
tmp=$E2E_TMP
command -v as >/dev/null && command -v ld >/dev/null ||
  { echo "FAILED: as and ld (binutils) are needed"; exit 1; }

# The program: exit with 42 (INT 21h 4Ch), linked at offset 0.
printf '.code16\n_start:\n mov $0x4c2a, %%ax\n int $0x21\n .bss\n .skip 100\n' >"$tmp/exit.s"
as --32 -o "$tmp/exit.o" "$tmp/exit.s" && ld -m elf_i386 -N --no-warn-rwx-segments -Ttext=0 -e 0 -o "$tmp/exit.elf" "$tmp/exit.o" ||
  { echo "FAILED: cannot assemble the test program"; exit 1; }
printf 'old' >"$tmp/old.exe"
printf 'not a program' >"$tmp/text"

# args | exit code | what stderr must hold
cases=(
  "|2|usage: mkexe"
  "$tmp/exit.elf|2|usage: mkexe"
  "$tmp/exit.elf -o|2|usage: mkexe"
  "$tmp/exit.elf -o $tmp/x.exe --bogus|2|usage: mkexe"
  "$tmp/exit.elf -o $tmp/x.exe --work 16|2|--work is for a program with --document"
  "$tmp/exit.elf -o $tmp/x.exe --document $tmp/text --work lots|2|--work takes a number"
  "$tmp/missing -o $tmp/old.exe|1|mkexe: $tmp/missing: No such file or directory"
  "$tmp/text -o $tmp/old.exe|1|mkexe: $tmp/text: not an ELF file"
  "$tmp/exit.elf -o $tmp/nodir/x.exe|1|mkexe: $tmp/nodir/x.exe: No such file or directory"
  "$tmp/exit.elf -o $tmp/old.exe --document $tmp/missing|1|mkexe: $tmp/missing: No such file"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want_rc want_err <<<"$c"
  # shellcheck disable=SC2086
  err=$("$mkexe" $args 2>&1 >/dev/null)
  rc=$?
  check "mkexe $args: exit $want_rc" equals "$rc" "$want_rc"
  check "mkexe $args: says $want_err" contains "$err" "$want_err"
done
check "a failed run leaves the old output" equals "$(cat "$tmp/old.exe")" old

check "--help prints the usage" grep -q '^usage: mkexe' <<<"$("$mkexe" --help)"
check "--version prints the version" grep -q '^mkexe ' <<<"$("$mkexe" --version)"

check "mkexe of the test program" "$mkexe" "$tmp/exit.elf" -o "$tmp/old.exe"
# MZ, 37 bytes in 1 page, no relocations, 2 header paragraphs; 6 paragraphs
# more at least (the code's 5 bytes and 103 of bss end at 6Ch), FFFh at
# most (the rest of the segment); SS:SP 0:6C, CS:IP 0:0, relocations at 1Ch.
want=4d5a25000100000002000600ff0f00006c000000000000001c000000
check "the header" equals "$(od -An -tx1 -N 28 "$tmp/old.exe" | tr -d ' \n')" "$want"
check "the code is the program's" equals "$(od -An -tx1 -j 32 "$tmp/old.exe" | tr -d ' \n')" b82a4ccd21

e2e_finish
