#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each.
#   tests/fuzz/run.sh BUILD_DIR        (FUZZ_SECONDS per target, default 60)
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
echo "Each fuzz target runs for ${seconds} s (FUZZ_SECONDS)."
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); short=${name#fuzz_}
  work=$(mktemp -d)
  cp -r "$here/seeds/$short/." "$work/" 2>/dev/null || true
  cp -r "$here/corpus/$short/." "$work/" 2>/dev/null || true
  mkdir -p "$here/corpus/$short"
  log=$(mktemp)
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$here/corpus/$short/" "$work" >"$log" 2>&1; then
    runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
    echo "$name: no finding, $runs inputs in ${seconds} s"
  else
    echo "$name: FINDING, input kept in tests/fuzz/corpus/$short/"; tail -30 "$log"; status=1
  fi
  rm -rf "$work" "$log"
done
exit $status
