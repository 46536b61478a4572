#!/usr/bin/env bash
# The table unit's run time over Win32 files keeps the other builds'
# rules: rt_probe (tests/dos/rt_probe.cpp), built for the host and as
# RTPROBE.EXE over the Windows run time, writes what every call reports
# (I/O results of files, directories, the directory search, the heap) into
# PROBE.TXT; run under wine in a folder laid out as the host one, the two
# files must be the same bytes. Both end with "Runtime error 204 at
# 0009:0001." (CR LF on Windows) and exit code 204.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine.sh"
wine_test_start
wine_require "$WIN_TEST_DIR/RTPROBE.EXE" "$BUILD_DIR/rt_probe"
wine_init || exit 1
work=$WINE_WORK

layout() {  # FOLDER: what the probe expects beside it
  mkdir -p "$1/SUB" && printf 'data' >"$1/DATA.TXT" && printf 'x' >"$1/SUB/INNER.TXT"
}
layout "$work/win" && layout "$work/host" || exit 1

out=$(cd "$work/win" && timeout "$WINE_SECONDS" wine "$WIN_TEST_DIR/RTPROBE.EXE" </dev/null)
rc=$?
[[ $rc == 204 ]] || fail "RTPROBE.EXE ended with $rc, expected 204"
[[ $out == "Runtime error 204 at 0009:0001."$'\r' ]] || fail "RTPROBE.EXE printed '$out'"
(cd "$work/host" && "$BUILD_DIR/rt_probe" >/dev/null)
if [[ ! -s $work/win/PROBE.TXT || ! -s $work/host/PROBE.TXT ]]; then
  fail "a build wrote no PROBE.TXT"
elif ! cmp -s "$work/win/PROBE.TXT" "$work/host/PROBE.TXT"; then
  fail "the builds' run times report differently (host, then Windows):"
  diff <(tr -d '\r' <"$work/host/PROBE.TXT") <(tr -d '\r' <"$work/win/PROBE.TXT") >&2
fi

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "PASS ($(wc -l <"$work/host/PROBE.TXT") steps the same on both)"
