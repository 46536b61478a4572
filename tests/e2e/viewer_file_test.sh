#!/bin/bash
# The viewer given a FILE, told apart by its bytes: a document written by
# mkdoc encode, a program with a document attached, and a UTF-8 text (its
# characters that code page 437 lacks shown by their usual stand-in or as
# "¿", counted on standard error after Esc); the text piped into the bare
# viewer; F2 on a shown text in its own folder (the source unchanged, the
# text written under another name); a text that looks like a document
# source is only text, from a file or a pipe; a line longer than the
# viewer holds, cut and said after the exit; and the clear refusals.
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
viewer=$BUILD_DIR/viewer
mkdoc=$BUILD_DIR/mkdoc
manual=$BUILD_DIR/manual
e2e_begin viewer_file_test "$viewer" "$mkdoc" "$manual"
tmp=$E2E_TMP

# in DIR CMD...: CMD in folder DIR.
in_dir() { echo "cd $(printf '%q' "$1") && exec$(printf ' %q' "${@:2}")"; }

printf 'title: Eigenes Dokument\nfile: EIGEN.TXT\n---\nErste Zeile\nZweite Zeile\n' >"$tmp/doc.txt"
"$mkdoc" encode "$tmp/doc.txt" -o "$tmp/doc.bin" || echo "FAILED: encode"
"$mkdoc" build "$tmp/doc.txt" -o "$tmp/prog" --viewer "$viewer" || echo "FAILED: build"
# A text: umlauts (code page 437 has them), the euro sign (it has not, but
# EUR stands in) and a check mark (nothing stands in), a TAB.
printf 'Notizen für heute\nPreis: 5 € ✓ bar\n\tEnde\n' >"$tmp/notes.txt"
cp "$tmp/notes.txt" "$tmp/notes.orig"

# ---- a document and a program
for kind in doc.bin prog; do
  e2e_start "file-${kind%.bin}" bash -c "$(in_dir "$tmp" "$viewer" "$kind")"
  check "$kind: its title" e2e_wait_for "Eigenes Dokument"
  check "$kind: its first line on text row 1" equals "$(e2e_row 1)" "Erste Zeile"
  check "$kind: its write-out name" contains "$(e2e_row 24)" "T=EIGEN.TXT"
  e2e_keys Escape
  check "$kind: Esc ends with 0" equals "$(e2e_wait_exit)" 0
  check "$kind: modes restored" e2e_stty_same
  e2e_cleanup
done

# ---- a text with characters code page 437 lacks; T in its own folder
e2e_start file-text bash -c "$(in_dir "$tmp" "$viewer" notes.txt)"
check "text: the file's name as the title" e2e_wait_for "notes.txt"
check "text: its lines" equals "$(e2e_row 1)" "Notizen für heute"
check "text: the euro sign and the check mark as stand-ins" equals "$(e2e_row 2)" "Preis: 5 EUR ¿ bar"
check "text: a TAB to column 8" equals "$(e2e_row 3)" "        Ende"
check "text: write-out under another name than the source's" contains "$(e2e_row 24)" "F2=NOTES.437"
e2e_keys F2
check "text: F2 wrote NOTES.437" e2e_until 10 test -s "$tmp/NOTES.437"
check "text: no bell" equals "$(e2e_bell)" 0
e2e_keys Escape
check "text: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "text: the source unchanged" cmp "$tmp/notes.txt" "$tmp/notes.orig"
check "text: NOTES.437 is the text in code page 437 with CR LF" \
  equals "$(iconv -f CP437 -t UTF-8 "$tmp/NOTES.437" | tr -d '\r')" "$(printf 'Notizen für heute\nPreis: 5 EUR ¿ bar\n\tEnde')"
check "text: after Esc, the count of stand-ins" \
  e2e_wait_for "viewer: notes.txt: 1 character that code page 437 cannot show was shown as \"¿\""
check "text: modes restored" e2e_stty_same
e2e_cleanup

# ---- a text that reads like a document source is only text: its header
# names no file for write-out, its markup is shown as written
mkdir -p "$tmp/src"
printf 'all:\n\ttrue\n' >"$tmp/src/Makefile"
cp "$tmp/src/Makefile" "$tmp/src/Makefile.orig"
printf 'file: MAKEFILE\n---\n~07 rot ~#I und ~#3\n~#IVerweis\n~#3Kapitel ~~ ~\n' >"$tmp/src/source.txt"
e2e_start file-source bash -c "$(in_dir "$tmp/src" "$viewer" source.txt)"
check "source text: its header line shown" e2e_wait_row 1 "file: MAKEFILE"
check "source text: its markup shown as written" equals "$(e2e_row 3)" "~07 rot ~#I und ~#3"
check "source text: a contents mark at a line's start shown" equals "$(e2e_row 4)" "~#IVerweis"
check "source text: a chapter mark at a line's start shown" equals "$(e2e_row 5)" "~#3Kapitel ~~ ~"
check "source text: written beside itself as NAME.437" contains "$(e2e_row 24)" "F2=SOURCE.437"
e2e_keys F2
check "source text: F2 wrote SOURCE.437" e2e_until 10 test -s "$tmp/src/SOURCE.437"
e2e_keys Escape
check "source text: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "source text: the Makefile untouched" cmp "$tmp/src/Makefile" "$tmp/src/Makefile.orig"
check "source text: the file written is the text with CR LF" \
  equals "$(tr -d '\r' <"$tmp/src/SOURCE.437")" "$(cat "$tmp/src/source.txt")"
e2e_cleanup

# ---- a text named as a DOS device is written under a name T can make
mkdir -p "$tmp/dev"
printf 'Konsole\n' >"$tmp/dev/con.txt"
e2e_start file-device bash -c "$(in_dir "$tmp/dev" "$viewer" con.txt)"
check "device-named text: written as CON_.TXT" e2e_wait_for "F2=CON_.TXT"
e2e_keys F2
check "device-named text: F2 wrote CON_.TXT" e2e_until 10 test -s "$tmp/dev/CON_.TXT"
check "device-named text: no bell" equals "$(e2e_bell)" 0
e2e_keys Escape
check "device-named text: Esc ends with 0" equals "$(e2e_wait_exit)" 0
e2e_cleanup

# ---- a line longer than the viewer holds (70,000 characters, no run in
# it): shown cut short, the next line after it, the cut counted and said
# after Esc, on the terminal and in pipe mode alike
awk 'BEGIN { for (i = 0; i < 7000; i++) printf "Wort%05d ", i; print ""; print "danach" }' \
  >"$tmp/long.txt"
e2e_start file-long bash -c "$(in_dir "$tmp" "$viewer" long.txt)"
check "long line: shown" e2e_wait_for "Wort00000 Wort00001"
check "long line: its start on text row 1" begins "$(e2e_row 1)" "Wort00000 Wort00001 Wort00002"
check "long line: the next line on row 2" equals "$(e2e_row 2)" "danach"
e2e_keys Escape
check "long line: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "long line: after Esc, the cut said" \
  e2e_wait_for "viewer: long.txt: 1 line was longer than the viewer holds and cut short"
e2e_cleanup
"$viewer" "$tmp/long.txt" >"$tmp/long.out" 2>"$tmp/err"
check "long line, pipe mode: exit 0" equals "$?" 0
check "long line, pipe mode: the cut said" equals "$(cat "$tmp/err")" \
  "viewer: $tmp/long.txt: 1 line was longer than the viewer holds and cut short"
check "long line, pipe mode: two lines, the first cut" \
  equals "$(awk '{ print (length($0) > 60000 && length($0) < 70000) }' "$tmp/long.out" | tr '\n' ' ')" "1 0 "
check "long line, pipe mode: the line's start as it stands" \
  equals "$(head -n 1 "$tmp/long.out" | head -c 60000)" "$(head -n 1 "$tmp/long.txt" | head -c 60000)"

# ---- a pipe into the bare viewer; the keys come from the terminal. What
# reads like a source's header and markup is only text here too.
e2e_start pipe bash -c "cd $(printf '%q' "$tmp/src") && printf 'aus der Leitung\nzweite\n' | $(printf '%q' "$viewer")"
check "pipe: the piped text" e2e_wait_row 1 "aus der Leitung"
check "pipe: its second line" equals "$(e2e_row 2)" "zweite"
e2e_keys Escape
check "pipe: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "pipe: modes restored" e2e_stty_same
e2e_cleanup
rm -f "$tmp/src/SOURCE.437"
e2e_start pipe-source bash -c "cd $(printf '%q' "$tmp/src") && cat source.txt | $(printf '%q' "$viewer")"
check "piped source text: its header line shown" e2e_wait_row 1 "file: MAKEFILE"
check "piped source text: its markup shown as written" equals "$(e2e_row 3)" "~07 rot ~#I und ~#3"
check "piped source text: the marks at lines' starts shown" \
  equals "$(e2e_row 4) $(e2e_row 5)" "~#IVerweis ~#3Kapitel ~~ ~"
check "piped source text: written as TEXT.TXT" contains "$(e2e_row 24)" "F2=TEXT.TXT"
e2e_keys F2
check "piped source text: F2 wrote TEXT.TXT" e2e_until 10 test -s "$tmp/src/TEXT.TXT"
e2e_keys Escape
check "piped source text: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "piped source text: the Makefile untouched" cmp "$tmp/src/Makefile" "$tmp/src/Makefile.orig"
check "piped source text: the file written is the text with CR LF" \
  equals "$(tr -d '\r' <"$tmp/src/TEXT.TXT")" "$(cat "$tmp/src/source.txt")"
e2e_cleanup
# A program with a document shows it, pipe or not, as it always has.
e2e_start pipe-manual bash -c "echo nichts | $(printf '%q' "$manual")"
check "pipe into manual: the manual" e2e_wait_for "Zle:0001"
check "pipe into manual: its title" contains "$(e2e_row 0)" "Handbuch"
e2e_keys Escape
e2e_wait_exit >/dev/null
e2e_cleanup

# ---- no terminal on standard output: the text in UTF-8
out=$("$viewer" "$tmp/notes.txt" 2>"$tmp/err")
check "pipe mode: a text file as UTF-8" equals "$out" "$(printf 'Notizen für heute\nPreis: 5 EUR ¿ bar\n\tEnde')"
check "pipe mode: the stand-ins counted" contains "$(cat "$tmp/err")" "1 character that code page 437 cannot show"
check "pipe mode: a document" equals "$("$viewer" "$tmp/doc.bin")" "$(printf 'Erste Zeile\nZweite Zeile')"
check "pipe mode: a program" equals "$("$viewer" "$tmp/prog")" "$(printf 'Erste Zeile\nZweite Zeile')"
check "pipe mode: standard input as -" equals "$(printf 'a\nb\n' | "$viewer" -)" "$(printf 'a\nb')"

# ---- an endless pipe: its first 65,535 lines, the rest unread and said
yes | "$viewer" >"$tmp/yes.out" 2>"$tmp/err"
check "yes | viewer: exit 0" equals "${PIPESTATUS[1]}" 0
check "yes | viewer: 65535 lines" equals "$(grep -c '' "$tmp/yes.out")" 65535
check "yes | viewer: the rest unread, said" \
  contains "$(cat "$tmp/err")" "standard input: the viewer shows 65535 lines; the rest was not read"

# ---- refusals: a message naming the file, status 1 or 2
"$viewer" "$tmp/missing.txt" >/dev/null 2>"$tmp/err"
check "a missing file: exit 1" equals "$?" 1
check "a missing file: named" contains "$(cat "$tmp/err")" "viewer: cannot read $tmp/missing.txt: No such file or directory"
"$viewer" "$tmp" >/dev/null 2>"$tmp/err"
check "a folder: exit 1" equals "$?" 1
check "a folder: named" contains "$(cat "$tmp/err")" "Is a directory"
"$viewer" "$viewer" >/dev/null 2>"$tmp/err"
check "a program without a document: exit 1" equals "$?" 1
check "a program without a document: said" contains "$(cat "$tmp/err")" "no text (it holds NUL bytes)"
"$viewer" a b >/dev/null 2>"$tmp/err"
check "two files: exit 2" equals "$?" 2
check "two files: the usage" contains "$(cat "$tmp/err")" "usage: viewer [FILE]"

e2e_finish
