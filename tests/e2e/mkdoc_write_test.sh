#!/usr/bin/env bash
# How mkdoc replaces a file, watched through a preloaded shim
# (write_shim.cpp) that slows its writes, takes away unnamed temporary
# files and logs its syncs and renames:
# - a fatal signal in the middle of the write leaves the old file and no
#   temporary file, with unnamed temporary files (even SIGKILL) and with
#   named ones (the signal path removes them);
# - the new file is synced before it takes the old one's place, and the
#   folder after;
# - as root, a replaced file keeps its owner; a user may not replace a file
#   that user may not write, even in a folder of the user's own.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
mkdoc=$BUILD_DIR/mkdoc
shim=$BUILD_DIR/libwrite_shim.so
e2e_begin mkdoc_write_test "$mkdoc"
[ -f "$shim" ] || { echo "FAILED: no shim $shim (build first)"; exit 1; }
tmp=$E2E_TMP
chmod 755 "$tmp"
printf 'title: Test\n---\nEins\nZwei\n' >"$tmp/src.txt"
chmod 644 "$tmp/src.txt"
"$mkdoc" encode "$tmp/src.txt" -o "$tmp/want.bin" || { echo "FAILED: encode"; exit 1; }

# wait_for FILE TEXT: until FILE holds a line TEXT, 20 s at most.
wait_for() {
  local i
  for i in $(seq 200); do
    grep -qx "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "  no line \"$2\" in $1" >&2
  return 1
}

# killed SIGNAL TEMPORARY: encode over an old file, SIGNAL sent once the
# (slowed) write has begun; TEMPORARY is unnamed or named.
killed() {
  local sig=$1 kind=$2 dir=$tmp/$1-$2
  mkdir "$dir"
  printf 'alt\n' >"$dir/doc.bin"
  local vars=(SHIM_SLOW_WRITE=30000 SHIM_LOG="$dir.log")
  [ "$kind" = named ] && vars+=(SHIM_NO_TMPFILE=1)
  env "${vars[@]}" LD_PRELOAD="$shim" "$mkdoc" encode "$tmp/src.txt" -o "$dir/doc.bin" &
  local pid=$! rc
  wait_for "$dir.log" "write " || { kill -KILL "$pid"; wait "$pid"; return 1; }
  kill -s "$sig" "$pid"
  wait "$pid" 2>/dev/null
  rc=$?
  [ "$rc" -gt 128 ] || { echo "  exit $rc, not ended by the signal" >&2; return 1; }
  equals "$(cat "$dir/doc.bin")" "alt" && equals "$(ls -A "$dir")" "doc.bin"
}
for kind in unnamed named; do
  for sig in TERM HUP ALRM USR1; do
    check "SIG$sig mid-write, $kind temporary file: old file kept, nothing left" killed "$sig" "$kind"
  done
done
check "SIGKILL mid-write, unnamed temporary file: old file kept, nothing left" killed KILL unnamed

# synced KIND TARGET: the log of one encode to TARGET (new or old) shows
# the file synced before it is renamed or linked into place, then the
# folder synced.
synced() {
  local kind=$1 target=$2 dir=$tmp/sync-$1-$2
  mkdir "$dir"
  [ "$target" = old ] && printf 'alt\n' >"$dir/doc.bin"
  local vars=(SHIM_LOG="$dir.log")
  [ "$kind" = named ] && vars+=(SHIM_NO_TMPFILE=1)
  env "${vars[@]}" LD_PRELOAD="$shim" "$mkdoc" encode "$tmp/src.txt" -o "$dir/doc.bin" || return 1
  cmp "$dir/doc.bin" "$tmp/want.bin" >&2 || return 1
  equals "$(ls -A "$dir")" "doc.bin" || return 1
  # The order: fsync of the file, its placing (a rename onto doc.bin or a
  # link as doc.bin), fsync of the folder.
  awk -v dir="$dir" -v want="$dir/doc.bin" '
    $1 == "fsync" && $2 != dir && !placed { file_synced = 1 }
    ($1 == "rename" && $3 == want) || ($1 == "linkat" && $2 == want) { placed = file_synced }
    $1 == "fsync" && $2 == dir && placed { folder_synced = 1 }
    END { exit !(placed && folder_synced) }' "$dir.log" ||
    { echo "  calls out of order:" >&2; cat "$dir.log" >&2; return 1; }
}
for kind in unnamed named; do
  for target in new old; do
    check "$target file, $kind temporary file: synced, placed, folder synced" synced "$kind" "$target"
  done
done

if [ "$(id -u)" = 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  # root replaces a user's file: the user's it stays.
  owner() {
    local dir=$tmp/owner
    mkdir "$dir"
    printf 'alt\n' >"$dir/doc.bin"
    chown 65534:65534 "$dir/doc.bin"
    chmod 0640 "$dir/doc.bin"
    "$mkdoc" encode "$tmp/src.txt" -o "$dir/doc.bin" || return 1
    equals "$(stat -c '%u:%g %a' "$dir/doc.bin")" "65534:65534 640" && cmp "$dir/doc.bin" "$tmp/want.bin" >&2
  }
  check "root replacing a user's file keeps its owner, group and mode" owner
  # A user's folder holding root's file, which that user may not write.
  not_writable() {
    local dir=$tmp/not-writable err rc
    mkdir "$dir"
    printf 'alt\n' >"$dir/doc.bin"
    chmod 0644 "$dir/doc.bin"
    chown 65534:65534 "$dir"
    err=$(setpriv --reuid=65534 --regid=65534 --clear-groups -- \
      "$mkdoc" encode "$tmp/src.txt" -o "$dir/doc.bin" 2>&1)
    rc=$?
    equals "$rc" 1 && contains "$err" "cannot write $dir/doc.bin: Permission denied" &&
      equals "$(cat "$dir/doc.bin")" "alt" && equals "$(stat -c %u "$dir/doc.bin")" 0 &&
      equals "$(ls -A "$dir")" "doc.bin"
  }
  check "a file the user may not write is not replaced" not_writable
else
  echo "note: not root, or no setpriv: the owner cases are left out"
fi

e2e_finish
