#!/bin/bash
# Where mkdoc writes: a table of output targets, each run as root and as an
# unprivileged user (nobody) where the machine allows it. "-" and
# /dev/stdout are standard output; a device (/dev/null) and a FIFO are
# written in place and stay what they are; a symbolic link is followed, its
# target replaced and the link kept; a regular file is replaced whole; a
# read-only folder refuses an unprivileged user with a message and keeps
# the old file; a folder as target is refused.
#
# As root the script runs itself again in a private mount namespace with a
# tmpfs over /dev that holds fixture nodes of its own (null, stdout), so
# the checks on /dev/null and /dev/stdout never touch the machine's /dev.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
mkdoc=$BUILD_DIR/mkdoc
e2e_need_programs "$mkdoc"

if [ "$(id -u)" = 0 ] && [ -z "${MKDOC_TARGETS_PRIVATE_DEV:-}" ]; then
  if unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private env MKDOC_TARGETS_PRIVATE_DEV=1 bash "$0" "$@"
  fi
  echo "note: no private mount namespace here; the /dev targets are left out"
fi
private_dev=""
if [ -n "${MKDOC_TARGETS_PRIVATE_DEV:-}" ]; then
  mount -t tmpfs -o mode=755 fixture-dev /dev || { echo "FAILED: a tmpfs over /dev in the namespace"; exit 1; }
  mknod -m 666 /dev/null c 1 3 || { echo "FAILED: a fixture /dev/null"; exit 1; }
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr
  private_dev=1
fi

e2e_begin mkdoc_targets_test "$mkdoc"
tmp=$E2E_TMP
chmod 755 "$tmp"
cp "$mkdoc" "$tmp/mkdoc"
chmod 755 "$tmp/mkdoc"
printf 'title: Ziele\n---\nEins\nZwei        Drei\n' >"$tmp/src.txt"
chmod 644 "$tmp/src.txt"
"$tmp/mkdoc" encode "$tmp/src.txt" -o "$tmp/want.bin" || { echo "FAILED: encode"; exit 1; }
chmod 644 "$tmp/want.bin"

users=(root)
if [ "$(id -u)" = 0 ]; then
  if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    users+=(nobody)
  else
    echo "note: setpriv cannot switch to nobody here; the unprivileged runs are left out"
  fi
else
  users=(user)  # not root: the runs are this user's own
fi

# as USER CMD...: CMD as that user.
as() {
  local user=$1
  shift
  if [ "$user" = nobody ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
  else
    "$@"
  fi
}
# mk USER ARGS...: mkdoc encode of the source, as USER, in its folder;
# what the case set up there becomes the user's.
mk() {
  local user=$1
  shift
  [ "$user" = nobody ] && chown -hR nobody: "$dir"
  (cd "$dir" && as "$user" timeout 20 "$tmp/mkdoc" encode "$tmp/src.txt" "$@")
}
no_temp_left() {
  local left
  left=$(find "$dir" -name '*.mkdoc-*')
  [ -z "$left" ] || { echo "  temporary files left: $left" >&2; return 1; }
}
same() { cmp "$1" "$2" >&2; }
old() { printf 'alter Inhalt\n' >"$1"; }

# Each case: set up in $dir (owned by the user), run, check.
case_dash() {
  mk "$1" -o - >"$dir/out" && same "$dir/out" "$tmp/want.bin"
}
case_no_output() {
  mk "$1" >"$dir/out" && same "$dir/out" "$tmp/want.bin"
}
case_regular() {
  old "$dir/doc.bin"
  mk "$1" -o doc.bin && same "$dir/doc.bin" "$tmp/want.bin" && no_temp_left
}
case_new_file() {
  mk "$1" --output="$dir/neu.bin" && same "$dir/neu.bin" "$tmp/want.bin" && no_temp_left
}
case_symlink() {
  mkdir "$dir/sub"
  old "$dir/sub/target.bin"
  ln -s sub/target.bin "$dir/link"
  mk "$1" -o link || return 1
  [ -L "$dir/link" ] || { echo "  the link was replaced" >&2; return 1; }
  equals "$(readlink "$dir/link")" "sub/target.bin" && same "$dir/sub/target.bin" "$tmp/want.bin" && no_temp_left
}
case_symlink_chain_to_new_file() {
  ln -s link2 "$dir/link1"
  ln -s "$dir/neu.bin" "$dir/link2"
  mk "$1" -olink1 || return 1
  [ -L "$dir/link1" ] && [ -L "$dir/link2" ] || { echo "  a link was replaced" >&2; return 1; }
  same "$dir/neu.bin" "$tmp/want.bin"
}
case_fifo() {
  mkfifo "$dir/fifo"
  cat "$dir/fifo" >"$dir/fifo.out" &
  local reader=$!
  mk "$1" -o fifo
  local rc=$?
  [ $rc -eq 0 ] || : >"$dir/fifo"  # the reader's end, when mkdoc never opened the FIFO
  wait "$reader"
  [ $rc -eq 0 ] || return 1
  [ -p "$dir/fifo" ] || { echo "  the FIFO was replaced" >&2; return 1; }
  same "$dir/fifo.out" "$tmp/want.bin" && no_temp_left
}
case_dev_null() {
  mk "$1" -o /dev/null || return 1
  [ -c /dev/null ] || { echo "  /dev/null is no device any more" >&2; return 1; }
  equals "$(stat -c '%t:%T' /dev/null)" "1:3"
}
case_dev_stdout() {
  mk "$1" -o /dev/stdout >"$dir/out" || return 1
  [ -L /dev/stdout ] || { echo "  /dev/stdout is no link any more" >&2; return 1; }
  equals "$(readlink /dev/stdout)" "/proc/self/fd/1" && same "$dir/out" "$tmp/want.bin" || return 1
  # a pipe of the user's own shell
  (cd "$dir" && as "$1" sh -c '"$1" encode "$2" -o /dev/stdout | cat >piped' sh "$tmp/mkdoc" "$tmp/src.txt") &&
    same "$dir/piped" "$tmp/want.bin" && [ -L /dev/stdout ]
}
# A folder the user may not write: refused with a message for an
# unprivileged user, the old file kept; root may write it.
case_read_only_folder() {
  mkdir "$dir/ro"
  old "$dir/ro/doc.bin"
  cp "$dir/ro/doc.bin" "$dir/old.bin"
  chmod 555 "$dir/ro"
  local err rc
  err=$(mk "$1" -o ro/doc.bin 2>&1)
  rc=$?
  chmod 755 "$dir/ro"
  if [ "$1" = root ]; then
    [ $rc -eq 0 ] && same "$dir/ro/doc.bin" "$tmp/want.bin"
  else
    equals "$rc" 1 && contains "$err" "mkdoc: cannot write ro/doc.bin: Permission denied" &&
      same "$dir/ro/doc.bin" "$dir/old.bin" && no_temp_left
  fi
}
case_folder() {
  mkdir "$dir/folder"
  local err rc
  err=$(mk "$1" -o folder 2>&1)
  rc=$?
  equals "$rc" 1 && contains "$err" "mkdoc: cannot write folder: Is a directory" && [ -d "$dir/folder" ]
}

cases=(dash no_output regular new_file symlink symlink_chain_to_new_file fifo read_only_folder folder)
if [ -n "$private_dev" ]; then
  cases+=(dev_null dev_stdout)
fi
for user in "${users[@]}"; do
  for c in "${cases[@]}"; do
    dir=$tmp/$user-$c
    mkdir "$dir"
    check "$c as $user" "case_$c" "$user"
  done
done

e2e_finish
