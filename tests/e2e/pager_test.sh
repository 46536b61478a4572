#!/bin/bash
# The bare viewer as a pager for a text file: its moving keys, the search
# forward and backward with every match in reverse video, a miss on the
# status row, the help screen, Ctrl-L, Ctrl-Z under job control, q; and
# that none of its keys prints or writes a file. The text streamed in: a
# slow producer's first line before it ends, and `yes | viewer`, read up to
# the 65,535 lines a text shows.
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
viewer=$BUILD_DIR/viewer
e2e_begin pager_test "$viewer"
tmp=$E2E_TMP

stopped() { [[ $(ps -o stat= -p "$1") == T* ]]; }
running() { [[ $(ps -o stat= -p "$1") == [RS]* ]]; }
# The text of row N in reverse video: grey on black, where the text is
# black on grey.
reversed() { e2e_sgr_runs "$1" | awk -F'\t' '$1 ~ / 40 / { print $2 }'; }

# 200 lines "line 001" to "line 200"; foo on lines 5, 60 and 150, twice on 60.
for i in $(seq 1 200); do
  case $i in
    5 | 150) printf 'line %03d foo\n' "$i" ;;
    60) printf 'line %03d foo and foo\n' "$i" ;;
    *) printf 'line %03d\n' "$i" ;;
  esac
done >"$tmp/text.txt"

# A lone spooler that records a job, first on PATH: nothing may print.
mkdir "$tmp/bin"
printf '#!/bin/sh\ncat >>%q\n' "$tmp/printed" >"$tmp/bin/lp"
chmod +x "$tmp/bin/lp"

# The job-control shell: the pager stopped by Ctrl-Z comes back on Enter.
e2e_job_shell "$tmp/jobs"

e2e_start pager bash -c "cd $(printf '%q' "$tmp") && PATH=$(printf '%q' "$tmp/bin"):\$PATH exec $(printf '%q' "$tmp/jobs") $(printf '%q' "$viewer") text.txt"
check "the first line on row 1" e2e_wait_row 1 "line 001"
check "the status row: line 1 of 200, 11% through" contains "$(e2e_row 24)" "Zeile 1/200  11%"
check "the status row names help and the write-out key" begins "$(e2e_row 24)" " q=Ende,/=Suche,h=Hilfe,F2=TEXT.437"

# key ROW-1-TEXT what KEY...: the keys, then row 1.
moves() {
  local want=$1 what=$2
  shift 2
  e2e_keys "$@"
  check "$what" e2e_wait_row 1 "$want"
}
moves "line 002" "j: a line down" j
moves "line 004" "e and Enter: a line down each" e Enter
moves "line 003" "k: a line up" k
moves "line 002" "y: a line up" y
moves "line 024" "Space: a page down" Space
moves "line 046" "f: a page down" f
moves "line 024" "b: a page up" b
moves "line 035" "d: half a page down" d
moves "line 024" "u: half a page up" u
moves "line 178" "G: the end" G
check "G: the last line on the last text row" equals "$(e2e_row 23)" "line 200"
check "G: the status row at 100%" contains "$(e2e_row 24)" "Zeile 178/200 100%"
moves "line 001" "g: the top" g
moves "line 178" "> : the end" ">"
moves "line 001" "< : the top" "<"

# ---- search
e2e_keys /
check "/: the prompt on the status row" e2e_wait_row 24 "/"
e2e_keys -l foo
e2e_keys Enter
check "/foo: the match on the screen shown comes to the top" e2e_wait_row 1 "line 005 foo"
check "/foo: the match in reverse video" equals "$(reversed 1)" foo
check "/foo: the rest of the row as the text" begins "$(e2e_sgr_runs 1)" "$(printf '30 47 0\tline 005 ')"
moves "line 060 foo and foo" "n: the next match" n
check "n: both matches in the row in reverse video" \
  equals "$(reversed 1)" "$(printf 'foo\nfoo')"
moves "line 150 foo" "n: the next one" n
e2e_keys n
check "n past the last: the miss on the status row" e2e_wait_for "Nicht gefunden: FOO"
check "n past the last: the bell" e2e_until 5 test "$(e2e_bell)" -ge 1
check "n past the last: the window stays" equals "$(e2e_row 1)" "line 150 foo"
moves "line 060 foo and foo" "N: back" N
e2e_keys G "?"
check "?: the prompt" e2e_wait_row 24 "?"
e2e_keys -l foo
e2e_keys Enter
check "?foo from the end: the last match" e2e_wait_row 1 "line 150 foo"
moves "line 060 foo and foo" "n after ?: on backward" n

# ---- help, Ctrl-L, Ctrl-Z
e2e_keys h
check "h: the help screen" e2e_wait_for "Tasten"
check "h: the print key named" e2e_wait_for "F9               den Text drucken"
moves "line 060 foo and foo" "any key leaves the help and does nothing else" G
e2e_keys C-l
check "Ctrl-L: the screen as before" e2e_wait_row 1 "line 060 foo and foo"
e2e_keys C-z
check "Ctrl-Z: the shell has the terminal" e2e_wait_for "angehalten"
pid=$(ps -o pid= --ppid "$(e2e_pid)" | tr -d ' ')
check "Ctrl-Z: the pager stopped" e2e_until 5 stopped "$pid"
check "Ctrl-Z: the terminal's modes of before" equals "$(stty -F "$(e2e_tty)" -g)" "$(cat "$E2E_DIR/stty.before")"
e2e_keys Enter
check "back from Ctrl-Z: running" e2e_until 5 running "$pid"
check "back from Ctrl-Z: the screen repainted" e2e_wait_row 1 "line 060 foo and foo"
check "back from Ctrl-Z: the status row" e2e_wait_for "Zeile 60/200"

# ---- no key prints or writes: the document viewer's print and write keys
e2e_keys D T M I t
sleep 0.3
check "D T M t: nothing printed" test ! -e "$tmp/printed"
check "D T M t: no file written" equals "$(ls "$tmp")" "$(printf 'bin\njobs\ntext.txt')"
e2e_keys q
check "q ends with 0" equals "$(e2e_wait_exit)" 0
check "q: the modes restored" e2e_stty_same
e2e_cleanup

# ---- F9 prints, through the spooler
e2e_start print bash -c "cd $(printf '%q' "$tmp") && PATH=$(printf '%q' "$tmp/bin"):\$PATH exec $(printf '%q' "$viewer") text.txt"
check "print: the text shown" e2e_wait_row 1 "line 001"
e2e_keys F9
check "F9: the text printed" e2e_until 10 grep -q "line 200" "$tmp/printed"
e2e_keys Q
check "Q ends with 0" equals "$(e2e_wait_exit)" 0
e2e_cleanup

# ---- a slow producer: its first line shows before it ends
e2e_start slow bash -c "(printf 'first line\\n'; sleep 4; printf 'second line\\n') | $(printf '%q' "$viewer")"
check "slow pipe: the first line before the producer ends" e2e_wait_row 1 "first line" 3
check "slow pipe: the status row says more is coming" contains "$(e2e_row 24)" "Zeile 1/1+"
check "slow pipe: the next line when it comes" e2e_wait_row 2 "second line" 10
check "slow pipe: the line count once it has ended" e2e_wait_for "Zeile 1/2 100%"
e2e_keys q
check "slow pipe: q ends with 0" equals "$(e2e_wait_exit)" 0
e2e_cleanup

# ---- a first read of more lines than the screen shows, then a pause: the
# first screen's lines show first, and the rest of what came is counted
# at once, with no key and nothing more from the producer
e2e_start burst bash -c "(seq -f 'row %g' 60; sleep 6) | $(printf '%q' "$viewer")"
check "a burst, then a pause: the first screen" e2e_wait_row 23 "row 23" 3
check "a burst, then a pause: all 60 lines counted before the producer ends" \
  e2e_wait_for "Zeile 1/60+" 3
e2e_keys G
check "a burst, then a pause: G waits for the end" e2e_wait_row 23 "row 60" 10
e2e_keys q
check "a burst, then a pause: q ends with 0" equals "$(e2e_wait_exit)" 0
e2e_cleanup

# ---- yes | viewer: 65,535 lines, the rest unread, exit 0
e2e_start yes bash -c "yes | $(printf '%q' "$viewer")"
check "yes: the first screen" e2e_wait_row 1 "y"
e2e_keys G
check "yes: G at the last of 65535 lines" e2e_wait_for "Zeile 65513/65535 100%"
e2e_keys q
check "yes: exit 0" equals "$(e2e_wait_exit)" 0
check "yes: the note on standard error after the exit" \
  e2e_wait_for "viewer: standard input: the viewer shows 65535 lines; the rest was not read"
check "yes: modes restored" e2e_stty_same
e2e_cleanup
lines=$(yes | "$viewer" 2>"$tmp/err" | wc -l)
check "yes into a pipe: 65535 lines out" equals "$lines" 65535
check "yes into a pipe: the note" contains "$(cat "$tmp/err")" "the viewer shows 65535 lines; the rest was not read"
# A text of exactly 65,535 lines is whole: no note, from a file or a pipe,
# on the screen or into a pipe; one line more is noted.
seq 65535 >"$tmp/exact.txt"
lines=$(seq 65535 | "$viewer" 2>"$tmp/err" | wc -l)
check "65535 lines into a pipe: all out" equals "$lines" 65535
check "65535 lines into a pipe: no note" equals "$(cat "$tmp/err")" ""
"$viewer" "$tmp/exact.txt" 2>"$tmp/err" >/dev/null
check "a file of 65535 lines: no note" equals "$(cat "$tmp/err")" ""
lines=$(seq 65536 | "$viewer" 2>"$tmp/err" | wc -l)
check "65536 lines into a pipe: the note" contains "$(cat "$tmp/err")" "the rest was not read"
e2e_start exact bash -c "$(printf '%q' "$viewer") $(printf '%q' "$tmp/exact.txt")"
check "a file of 65535 lines: the first screen" e2e_wait_row 1 "1"
e2e_keys G
check "a file of 65535 lines: G at the last" e2e_wait_for "Zeile 65513/65535 100%"
e2e_keys q
check "a file of 65535 lines: exit 0" equals "$(e2e_wait_exit)" 0
e2e_cleanup

e2e_finish
