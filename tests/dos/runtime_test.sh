#!/usr/bin/env bash
# The table unit's run time on DOS keeps the host's rules: rt_probe, one
# source built for both (tests/dos/rt_probe.cpp), writes what every call
# reports into PROBE.TXT; RTPROBE.EXE runs in dosbox in a folder laid out
# as the host one, and the two files must be the same bytes. Both end with
# run-time error 204 from a release of the wrong size, the DOS build at
# the real return address of that call. Run again through DEVTRAP, with a
# drive that is not ready at the create of WORK.TXT (DOS's fourth create;
# the host's third, which refuses the directory in the way before the
# system's call), the probe's file is the host build's with the same
# fault: the run time's own handler answers fail and the create reports
# 150 + 2.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/dosbox.sh"
dosbox_test_start
dosbox_require "$DOS_TEST_DIR/RTPROBE.EXE" "$DOS_TEST_DIR/DEVTRAP.EXE" "$DOS_TEST_DIR/rtprobe.elf" "$BUILD_DIR/rt_probe"
command -v objdump >/dev/null || { echo "FAILED: objdump (binutils) is needed" >&2; exit 1; }

# The return address of main's last call of rt::FreeMem.
site=$(objdump -d -m i8086 "$DOS_TEST_DIR/rtprobe.elf" | awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
  after { split($1, a, ":"); last = a[1]; after = 0 }
  fn == "<main>:" && /call.*<_ZN2rt7FreeMem/ { after = 1 }
  END { print last }')
[[ -n $site ]] || { echo "FAILED: no FreeMem call found in main" >&2; exit 1; }
site=$(printf '%04X' "0x$site")

layout() {  # FOLDER: what the probe expects beside it
  mkdir -p "$1/SUB" && printf 'data' >"$1/DATA.TXT" && printf 'x' >"$1/SUB/INNER.TXT"
}

dosbox_init || exit 1
cp "$DOS_TEST_DIR/RTPROBE.EXE" "$DOS_TEST_DIR/DEVTRAP.EXE" "$DOSBOX_DRIVE/" || exit 1
layout "$DOSBOX_DRIVE/P" && layout "$DOSBOX_DRIVE/F" || exit 1
dosbox_batch_line 'CD \P' 'C:\RTPROBE >C:\P.OUT'
dosbox_errorlevel 'C:\P.RC'
dosbox_batch_line 'CD \F' 'C:\DEVTRAP /C:4:02 C:\RTPROBE.EXE >C:\F.OUT'
dosbox_batch_line 'CD \'
dosbox_run || exit 1

host=$(mktemp -d "${TMPDIR:-/tmp}/runtime_test.XXXXXX") || exit 1
trap 'rm -rf "$host"; _dosbox_cleanup' EXIT
layout "$host" && layout "$host/F" || exit 1
host_out=$(cd "$host" && "$BUILD_DIR/rt_probe")
host_rc=$?
(cd "$host/F" && RT_PROBE_FAULT=create:3=152 "$BUILD_DIR/rt_probe" >/dev/null)

[[ $host_rc -eq 204 ]] || fail "the host build ended with $host_rc, expected 204"
[[ $host_out == "Runtime error 204 at 0009:0001." ]] || fail "the host build printed '$host_out'"
rc=$(dosbox_read P.RC)
[[ $rc == 204 ]] || fail "the DOS build left ERRORLEVEL $rc, expected 204"
want=$(printf 'Runtime error 204 at 0000:%s.\r\n' "$site" | od -An -tx1 | tr -d ' \n')
got=$(od -An -tx1 "$DOSBOX_DRIVE/P.OUT" | tr -d ' \n')
[[ $got == "$want" ]] || fail "the DOS build printed '$(dosbox_read P.OUT)', expected 'Runtime error 204 at 0000:$site.' and CR LF"

# The one code that comes from the emulator, not from the run time: DOS
# answers a create over a directory with 5 (access denied), dosbox with 2
# (file not found). The DOS run time passes on what DOS says.
compare() {  # DOS-FOLDER HOST-FOLDER
  local dos_probe=$1/PROBE.TXT host_probe=$2/PROBE.TXT
  if [[ -f $dos_probe ]] && grep -q $'^rewrite-a-directory=2\r$' "$dos_probe"; then
    sed -i 's/^rewrite-a-directory=2\r$/rewrite-a-directory=5\r/' "$dos_probe"
    echo "note: dosbox reports a create over a directory as 2, DOS as 5"
  fi
  if [[ ! -f $dos_probe || ! -f $host_probe ]]; then
    fail "a build wrote no $dos_probe or $host_probe"
  elif ! cmp -s "$dos_probe" "$host_probe"; then
    fail "the builds' run times report differently (host, then DOS):"
    diff <(tr -d '\r' <"$host_probe") <(tr -d '\r' <"$dos_probe") >&2
  fi
}
compare "$DOSBOX_DRIVE/P" "$host"
compare "$DOSBOX_DRIVE/F" "$host/F"
grep -q $'^rewrite=152\r$' "$DOSBOX_DRIVE/F/PROBE.TXT" ||
  fail "the create on a drive that is not ready did not report 152"
log=$(dosbox_read F/DEVTRAP.LOG | grep -v '^exit ')
[[ $log == $'critical 3C 02 3D by program -> 3\nafter vector kept' ]] ||
  fail "DEVTRAP's log is '${log//$'\n'/ | }'"

if ((failures > 0)); then
  echo "dos runtime: $failures failures" >&2
  exit 1
fi
echo "dos runtime: ok ($(wc -l <"$host/PROBE.TXT") steps the same on both)"
