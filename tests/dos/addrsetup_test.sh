#!/usr/bin/env bash
# ADDRSETU.EXE, the DOS build of addrsetup, in dosbox: one session runs
# every case of the table below, each in a folder of its own on drive C:,
# and the batch file records each run's output and its ERRORLEVEL. The new
# tables are compared byte for byte with what the host build writes for
# the same date (addrsetup_dated), DOS's own date as DOSDATE reads it, and
# a date set in DOS. Too little memory is MEMHOLD running the program with
# a heap too small for the descriptor, and one too small for the record
# buffer: the run-time error names the real return address of the failing
# call, as the disassembly of the linked program gives it. A disk that
# fails is DEVTRAP raising a critical error at the create or at a write:
# the run time's own handler answers fail, the table is what the host
# build leaves for the same failure, and the critical-error vector is
# DOS's again when the program has ended.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/dosbox.sh"
dosbox_test_start
dosbox_require "$DOS_BUILD_DIR/ADDRSETU.EXE" "$DOS_TEST_DIR"/{MEMHOLD,DOSDATE,DEVTRAP}.EXE "$DOS_BUILD_DIR/addrsetu.elf" \
  "$BUILD_DIR/addrsetup_dated"
command -v objdump >/dev/null || { echo "FAILED: objdump (binutils) is needed" >&2; exit 1; }

# The return address of each call of rt::GetMem, by the function that makes
# it: the instruction after the call.
declare -A site
while read -r fn addr; do
  site[$fn]=$(printf '%04X' "0x$addr")
done < <(objdump -d -m i8086 "$DOS_BUILD_DIR/addrsetu.elf" | awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $2; gsub(/[<>:]/, "", fn); next }
  after { split($1, a, ":"); print caller, a[1]; after = 0 }
  /call.*<_ZN2rt6GetMem/ { caller = fn; after = 1 }')
run_site=${site[_ZN9addrsetup3RunEv]:-}
create_site=""
for fn in "${!site[@]}"; do
  [[ $fn == _ZN5dbase8DbCreate* ]] && create_site=${site[$fn]}
done
[[ -n $run_site && -n $create_site ]] ||
  { echo "FAILED: no GetMem call found in addrsetup::Run or dbase::DbCreate" >&2; exit 1; }

dosbox_init || exit 1
c=$DOSBOX_DRIVE
cp "$DOS_BUILD_DIR/ADDRSETU.EXE" "$DOS_TEST_DIR"/{MEMHOLD,DOSDATE,DEVTRAP}.EXE "$c/" || exit 1
keep=$(printf 'keep me\r\n\x1a')

# The cases: folder, what is in it, the command, the expected ERRORLEVEL
# and output.
cases=(NOFILE LOWER MIXED RDONLY DIR MEM0 MEM1K DATED WPROT NREADY WFAULT)
mkdir "$c"/{NOFILE,LOWER,MIXED,RDONLY,DIR,MEM0,MEM1K,DATED,WPROT,NREADY,WFAULT}
printf '%s' "$keep" >"$c/LOWER/adresse.dbf"
printf '%s' "$keep" >"$c/MIXED/Adresse.Dbf"
printf '%s' "$keep" >"$c/RDONLY/ADRESSE.DBF" && chmod 444 "$c/RDONLY/ADRESSE.DBF"
mkdir "$c/DIR/ADRESSE.DBF"
declare -A command=(
  [NOFILE]='C:\ADDRSETUP'   # as the user types it; DOS finds ADDRSETU.EXE
  [LOWER]='C:\ADDRSETU' [MIXED]='C:\ADDRSETU' [RDONLY]='C:\ADDRSETU' [DIR]='C:\ADDRSETU'
  [MEM0]='C:\MEMHOLD 0 C:\ADDRSETU.EXE' [MEM1K]='C:\MEMHOLD 1024 C:\ADDRSETU.EXE'
  [DATED]='C:\ADDRSETU' [WPROT]='C:\DEVTRAP /C:1:00 C:\ADDRSETU.EXE'
  [NREADY]='C:\DEVTRAP /C:1:02 C:\ADDRSETU.EXE' [WFAULT]='C:\DEVTRAP /W:2:0A C:\ADDRSETU.EXE')
# The device errors: DEVTRAP's rule, the host build's fault for it, the
# critical error DEVTRAP's log must show.
declare -A host_fault=([WPROT]=create:1=150 [NREADY]=create:1=152 [WFAULT]=write:2=160)
declare -A critical=([WPROT]='critical 3C 00 3D' [NREADY]='critical 3C 02 3D'
  [WFAULT]='critical 40 0A 3F')
declare -A want_rc=([MEM0]=203 [MEM1K]=203)
declare -A want_out=(
  [MEM0]="Runtime error 203 at 0000:$run_site."
  [MEM1K]="Runtime error 203 at 0000:$create_site.")

dosbox_batch_line 'C:\DOSDATE >C:\TODAY.TXT'
for name in "${cases[@]}"; do
  [[ $name == DATED ]] && dosbox_batch_line 'C:\DOSDATE 2024-02-29 >C:\SETDATE.TXT'
  dosbox_batch_line "CD \\$name" "${command[$name]} >C:\\$name.OUT"
  dosbox_errorlevel "C:\\$name.RC"
done
dosbox_batch_line 'CD \'
dosbox_run || exit 1
echo "one dosbox session of ${#cases[@]} runs: $DOSBOX_MS ms"

hex() { od -An -v -tx1 "$@" | tr -d ' \n'; }

for name in "${cases[@]}"; do
  [[ -f $c/$name.RC ]] || { fail "$name: the batch recorded no ERRORLEVEL"; continue; }
  rc=$(dosbox_read "$name.RC")
  out=$(dosbox_read "$name.OUT")
  [[ $rc == "${want_rc[$name]:-0}" ]] || fail "$name: ERRORLEVEL $rc, expected ${want_rc[$name]:-0}"
  [[ $out == "${want_out[$name]:-}" ]] || fail "$name: printed '$out', expected '${want_out[$name]:-}'"
done
# The run-time error line ends CR LF, as DOS text does.
[[ $(hex "$c/MEM0.OUT") == $(printf 'Runtime error 203 at 0000:%s.\r\n' "$run_site" | hex) ]] ||
  fail "MEM0: the output is not the run-time error line with CR LF: $(hex "$c/MEM0.OUT")"

# The host build's table for a date, and with the n-th allocation failing.
host_table() {  # DATE [FAILING-ALLOCATION] -> path of its ADRESSE.DBF
  local dir
  dir=$(mktemp -d "$_DOSBOX_HOME/host.XXXXXX") || return 1
  (cd "$dir" && "$BUILD_DIR/addrsetup_dated" "$@" >/dev/null)
  echo "$dir/ADRESSE.DBF"
}
date_bytes() {  # YYYY-MM-DD -> the three header bytes as hex
  local y m d
  IFS=- read -r y m d <<<"$1"
  printf '%02x%02x%02x' $(((10#$y - 1900) % 256)) $((10#$m)) $((10#$d))
}

today=$(dosbox_read TODAY.TXT)
[[ $today =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "DOSDATE printed '$today'"
set_date=$(dosbox_read SETDATE.TXT)
[[ $set_date == 2024-02-29 ]] || fail "DOS's date after setting it is '$set_date'"

# No file: created, 386 bytes, dated with DOS's date, the host's table.
table=$c/NOFILE/ADRESSE.DBF
if [[ ! -f $table ]]; then
  fail "NOFILE: no ADRESSE.DBF (the folder holds: $(ls -A "$c/NOFILE"))"
else
  [[ $(stat -c %s "$table") -eq 386 ]] || fail "NOFILE: ADRESSE.DBF is $(stat -c %s "$table") bytes"
  [[ $(hex -j 1 -N 3 "$table") == $(date_bytes "$today") ]] ||
    fail "NOFILE: date bytes $(hex -j 1 -N 3 "$table"), DOS's date is $today"
  cmp "$table" "$(host_table "$today")" >&2 || fail "NOFILE: not the host build's table for $today"
fi
[[ $(ls -A "$c/NOFILE") == ADRESSE.DBF ]] || fail "NOFILE: the folder holds $(ls -A "$c/NOFILE" | tr '\n' ' ')"

# A date set in DOS is the table's date.
table=$c/DATED/ADRESSE.DBF
if [[ ! -f $table ]]; then
  fail "DATED: no ADRESSE.DBF"
else
  [[ $(hex -j 1 -N 3 "$table") == 7c021d ]] || fail "DATED: date bytes $(hex -j 1 -N 3 "$table"), expected 7c 02 1d"
  cmp "$table" "$(host_table 2024-02-29)" >&2 || fail "DATED: not the host build's table for 2024-02-29"
fi

# An existing file in any letter case, read-only or not, is left alone, and
# nothing is made beside it.
for name in LOWER MIXED RDONLY; do
  existing=$(ls -A "$c/$name")
  [[ $existing == @(adresse.dbf|Adresse.Dbf|ADRESSE.DBF) ]] || fail "$name: the folder holds $(tr '\n' ' ' <<<"$existing")"
  [[ $(hex "$c/$name/$existing") == $(printf '%s' "$keep" | hex) ]] || fail "$name: $existing was changed"
done
[[ $(stat -c %a "$c/RDONLY/ADRESSE.DBF") == 444 ]] || fail "RDONLY: the file's mode changed"

# A directory of that name: nothing created, the directory as it was.
[[ -d $c/DIR/ADRESSE.DBF && -z $(ls -A "$c/DIR/ADRESSE.DBF") ]] || fail "DIR: the directory ADRESSE.DBF was changed"
[[ $(ls -A "$c/DIR") == ADRESSE.DBF ]] || fail "DIR: the folder holds $(ls -A "$c/DIR" | tr '\n' ' ')"

# Too little memory for the descriptor: nothing is tested or created.
[[ -z $(ls -A "$c/MEM0") ]] || fail "MEM0: the folder holds $(ls -A "$c/MEM0" | tr '\n' ' ')"
# Room for the descriptor, not for the record buffer: the table is created
# and its header and field descriptors written, as the host build leaves
# it when the same allocation fails.
table=$c/MEM1K/ADRESSE.DBF
if [[ ! -f $table ]]; then
  fail "MEM1K: no ADRESSE.DBF"
else
  [[ $(stat -c %s "$table") -eq 384 ]] || fail "MEM1K: ADRESSE.DBF is $(stat -c %s "$table") bytes, expected 384"
  cmp "$table" "$(host_table "$today" 2)" >&2 || fail "MEM1K: not what the host build leaves"
fi

# A failing disk: the run time's handler answered fail once; after the
# program the vector is DOS's; the folder holds what the host build leaves
# (after a failed create: nothing).
for name in "${!host_fault[@]}"; do
  log=$(dosbox_read "$name/DEVTRAP.LOG" 2>/dev/null | grep -v '^exit ')
  [[ $log == "${critical[$name]} by program -> 3"$'\n''after vector kept' ]] ||
    fail "$name: DEVTRAP's log is '${log//$'\n'/ | }'"
  host=$(dirname "$(host_table 2024-02-29 "${host_fault[$name]}")")
  got=$(cd "$c/$name" && ls -A | grep -v -e '^DEVTRAP.LOG$' -e '^PRINTED.OUT$' | tr '\n' ' ')
  want=$(ls -A "$host" | tr '\n' ' ')
  [[ $got == "$want" ]] || fail "$name: the folder holds '$got', the host build's '$want'"
  if [[ -f $host/ADRESSE.DBF ]]; then
    cmp "$c/$name/ADRESSE.DBF" "$host/ADRESSE.DBF" >&2 || fail "$name: not the table the host build leaves"
  fi
done

if ((failures > 0)); then
  echo "dos addrsetup: $failures failures" >&2
  exit 1
fi
echo "dos addrsetup: ok (${#cases[@]} cases)"
