#!/bin/bash
# lint.sh PAGE...: each man page through groff -ww -z (and mandoc -T lint
# where it is installed); any warning fails. Exits 77 (skipped) when groff
# is missing.
set -u
if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff is not installed (Debian: apt-get install groff); the man pages are not linted" >&2
  exit 77
fi
[ $# -gt 0 ] || { echo "FAILED: no man pages given" >&2; exit 1; }
failures=0
for page in "$@"; do
  if [ ! -s "$page" ]; then
    echo "FAILED: $page is missing or empty"
    failures=$((failures + 1))
    continue
  fi
  out=$(groff -ww -z -t -man "$page" 2>&1)
  if command -v mandoc >/dev/null 2>&1; then
    out+=$(mandoc -T lint -W warning "$page" 2>&1)
  fi
  if [ -n "$out" ]; then
    echo "FAILED: $page:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok: $page"
  fi
done
[ "$failures" -eq 0 ]
