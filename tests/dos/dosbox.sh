# shellcheck shell=bash
# Runs DOS programs in dosbox, headless, for the tests of the DOS build.
#
#   source "$(dirname "$0")/dosbox.sh"
#   dosbox_test_start                 # $BUILD_DIR, $DOS_BUILD_DIR, $DOS_TEST_DIR, fail; dosbox_need
#   dosbox_require "$DOS_BUILD_DIR/ADDRSETU.EXE"   # exits 1 when a file is missing
#   dosbox_init                       # $DOSBOX_DRIVE: an empty folder, C:
#   cp "$DOS_BUILD_DIR/ADDRSETU.EXE" "$DOSBOX_DRIVE/"
#   dosbox_batch_line 'ADDRSETU > OUT.TXT'
#   dosbox_errorlevel RC.TXT          # the exit code, 0 to 255, into C:\RC.TXT
#   dosbox_run                        # runs the batch; non-zero when dosbox failed
#
# The batch is C:\RUN.BAT, written with CR LF line ends; dosbox starts with
# a generated configuration (no sound, cycles=max, SDL's dummy video
# driver), mounts the drive folder as C:, calls RUN.BAT and exits. Its
# home, configuration and log are in a private temporary folder, removed
# at exit with the drive folder (dosbox_init sets the EXIT trap). A run
# that does not end within DOSBOX_SECONDS (60) is killed with everything
# it started, and fails.
# Extra configuration sections may be given in DOSBOX_CONF_EXTRA; they
# come before the autoexec section.

DOSBOX_SECONDS=${DOSBOX_SECONDS:-60}
DOSBOX_CONF_EXTRA=${DOSBOX_CONF_EXTRA:-}
DOSBOX_DRIVE=""
DOSBOX_MS=""  # how long the last dosbox_run took, in milliseconds
_DOSBOX_HOME=""
_DOSBOX_LABELS=0

_dosbox_cleanup() {
  [[ -n $_DOSBOX_HOME ]] && rm -rf "$_DOSBOX_HOME"
  _DOSBOX_HOME=""
}

# Exits 77 (skipped) when dosbox is not installed.
dosbox_need() {
  if ! command -v dosbox >/dev/null 2>&1; then
    echo "SKIP: dosbox is not installed; the DOS tests need it (apt-get install dosbox)" >&2
    exit 77
  fi
}

# For a test script: BUILD_DIR and DOS_BUILD_DIR, the host and DOS builds
# (as the environment gives them, else build/ and build-dos/ of this tree),
# made absolute, and DOS_TEST_DIR, the DOS build's folder of the tests'
# programs (KEYDRIVE.EXE, DEVTRAP.EXE, ...); failures=0, which fail MESSAGE counts up after reporting
# the failure on standard error; then dosbox_need.
dosbox_test_start() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd) || exit 1
  BUILD_DIR=$(cd "${BUILD_DIR:-$root/build}" && pwd) || exit 1
  DOS_BUILD_DIR=$(cd "${DOS_BUILD_DIR:-$root/build-dos}" && pwd) || exit 1
  DOS_TEST_DIR=$DOS_BUILD_DIR/tests
  failures=0
  dosbox_need
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# dosbox_require FILE...: exits 1, naming the file, when one is missing.
dosbox_require() {
  local f
  for f in "$@"; do
    [[ -f $f ]] || { echo "FAILED: no $f (make dos, make build)" >&2; exit 1; }
  done
}

# Makes the private folder and the empty drive C:, $DOSBOX_DRIVE, with an
# empty RUN.BAT.
dosbox_init() {
  _DOSBOX_HOME=$(mktemp -d "${TMPDIR:-/tmp}/dosbox.XXXXXX") || return 1
  trap _dosbox_cleanup EXIT
  DOSBOX_DRIVE=$_DOSBOX_HOME/c
  mkdir "$_DOSBOX_HOME/home" "$DOSBOX_DRIVE" || return 1
  : >"$DOSBOX_DRIVE/RUN.BAT"
}

# dosbox_batch_line LINE...: appends lines to C:\RUN.BAT.
dosbox_batch_line() {
  local line
  for line in "$@"; do
    printf '%s\r\n' "$line" >>"$DOSBOX_DRIVE/RUN.BAT"
  done
}

# dosbox_errorlevel FILE: appends batch lines that write the ERRORLEVEL
# the last program left, exactly, as a decimal number into FILE (a DOS
# path), by halving the range 0 to 255 with IF ERRORLEVEL.
dosbox_errorlevel() {
  local file=$1 id
  _DOSBOX_LABELS=$((_DOSBOX_LABELS + 1))
  # The call's number, then "_": the labels of the 11th call are not
  # those of node 11 of the first.
  id=E${_DOSBOX_LABELS}_
  _dosbox_errorlevel_node "$id" "$file" 1 0 255
  dosbox_batch_line ":${id}X"
}

_dosbox_errorlevel_node() {  # ID FILE NODE LOW HIGH
  local id=$1 file=$2 n=$3 lo=$4 hi=$5 mid
  dosbox_batch_line ":$id$n"
  if ((lo == hi)); then
    dosbox_batch_line "ECHO $lo>$file" "GOTO ${id}X"
    return
  fi
  mid=$(((lo + hi + 1) / 2))
  dosbox_batch_line "IF ERRORLEVEL $mid GOTO $id$((2 * n + 1))" "GOTO $id$((2 * n))"
  _dosbox_errorlevel_node "$id" "$file" $((2 * n)) "$lo" $((mid - 1))
  _dosbox_errorlevel_node "$id" "$file" $((2 * n + 1)) "$mid" "$hi"
}

# dosbox_read FILE: a file of drive C: without its CR LF line ends.
dosbox_read() {
  tr -d '\r' <"$DOSBOX_DRIVE/$1"
}

# Runs C:\RUN.BAT in dosbox. Fails, with dosbox's log on standard error,
# when dosbox does not start, fails, or does not end in time.
dosbox_run() {
  local conf log code start end
  conf=$_DOSBOX_HOME/dosbox.conf
  log=$_DOSBOX_HOME/dosbox.log
  cat >"$conf" <<CONF
[sdl]
fullscreen=false
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
$DOSBOX_CONF_EXTRA
[autoexec]
mount c "$DOSBOX_DRIVE"
c:
call RUN.BAT
exit
CONF
  start=$(date +%s%N)
  (cd "$_DOSBOX_HOME" &&
    HOME=$_DOSBOX_HOME/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      timeout -k 5 "$DOSBOX_SECONDS" dosbox -conf "$conf" </dev/null >"$log" 2>&1)
  code=$?
  end=$(date +%s%N)
  DOSBOX_MS=$(((end - start) / 1000000))
  if ((code == 124 || code == 137)); then
    echo "dosbox did not end within $DOSBOX_SECONDS s; its log:" >&2
    sed 's/^/  /' "$log" >&2
    return 1
  fi
  if ((code != 0)); then
    echo "dosbox ended with $code; its log:" >&2
    sed 's/^/  /' "$log" >&2
    return 1
  fi
}
