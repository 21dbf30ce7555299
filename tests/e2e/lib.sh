# Helpers for end-to-end runs of the built programs in a real terminal.
# Every e2e script sources this file and calls e2e_init with the build folder
# that CTest passes as its first argument:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1"
#   mkdir "$E2E_WORK/dir"
#   e2e_start '2026-01-05 08:00:00' new_data dir/
#   e2e_wait_for 'HOURS.DAT ? (Y/N) '
#   e2e_type y
#   e2e_expect_exit 0
#   e2e_expect_stty_unchanged
#
# e2e_init also sets E2E_ACCESS, FIX_DATA's access character in that build,
# and exports XDG_RUNTIME_DIR, a runtime folder of the script's own (0700,
# in $E2E_TMP), where a run that cannot use HOURS.LCK keeps its lock file.
#
# A script that runs on Linux and on Windows sources platform.sh instead,
# which picks this library or tests/windows/e2e/wine_lib.sh by the build
# folder; what differs between the two it takes from these, set by each
# library's init:
#   E2E_PLATFORM         linux or windows
#   E2E_DATAPATH         the usual pair's folder as a program is given it
#                        (here dir/, relative to $E2E_WORK, where runs start)
#   E2E_DIR              that folder on this machine (made by the script)
#   E2E_BESIDE           the names a run that saves leaves beside the pair
#   e2e_folder NAME      makes the folder NAME beside the usual one and sets
#                        E2E_FOLDER (as a program is given it) and E2E_FOLDER_DIR
#
# Each script gets a private tmux server (socket e2e-<pid>, no configuration
# file) and a temporary folder; both go when the script ends, whatever way.
# A run is a tmux session of exactly 80 x 25 cells (no status line) whose
# shell records `stty -g` of its terminal, runs the program under
#   unshare -r -m ... env LD_PRELOAD=libfaketime.so.1 FAKETIME=WHEN FAKETIME_DONT_FAKE_MONOTONIC=1 PROGRAM ARGS
# in $E2E_WORK, then records the exit code and `stty -g` again. unshare -r
# puts the program in a user namespace where setting the clock fails, so no
# run can touch this machine's clock. WHEN is libfaketime's: 'YYYY-MM-DD
# hh:mm:ss' is a clock frozen at that moment (stamps come out exact);
# '@YYYY-MM-DD hh:mm:ss' starts there and runs. faketime's library is
# preloaded directly (its wrapper command, when killed, leaves a semaphore
# behind that makes a later run with its pid fail), and the namespace gets a
# /dev/shm of its own, where the library keeps its shared memory. WHEN '-'
# leaves faketime's library out, for a run whose clock a preloaded shim
# fakes (E2E_PRELOAD must then name it): no run ever sees the real time.
#
# Settings a caller may give a run (e2e_start, e2e_run_plain, e2e_shell_start):
#   E2E_ENV=(NAME=VALUE ...)     added to the program's environment
#   E2E_PRELOAD=LIB[:LIB]        preloaded in front of faketime's library
#                                (e2e_shim NAME gives the path of a shim of tests/shims)
#   E2E_WRAP=(prlimit --fsize=0 --)  a command that runs the program, inside the namespace
#
# Functions (they end the script with a message and a screen dump on failure):
#   e2e_init BUILD_DIR           checks the tools, makes $E2E_TMP and $E2E_WORK;
#                                exits 77 (skipped) only when `unshare -r` is impossible
#   e2e_program NAME             the path of a built program (onoff, fix_data, new_data)
#   e2e_start WHEN NAME ARGS...  starts a run in a fresh session (the previous one ends);
#                                with E2E_HOLD=1 the program waits for e2e_release,
#                                so keys can be typed before it starts (the terminal,
#                                still in its normal mode, echoes them; Ctrl-C would
#                                stop the waiting shell, not the program); with
#                                E2E_STDIN=FILE the program reads FILE instead of the terminal;
#                                an array E2E_ENV=(TZ=Europe/Berlin ...) adds to its environment;
#                                with E2E_THEN_READ=1 the session's shell reads one line
#                                of the terminal after the program (e2e_left_over)
#   e2e_left_over                what that line was: the keys the program left
#   e2e_release                  lets a held run start
#   e2e_type TEXT                types TEXT literally (tmux send-keys -l)
#   e2e_keys KEY...              sends tmux key names: Enter, Escape, C-c, Up, F1, M-2, ...
#   e2e_screen                   prints the 25 rows (trailing blanks cut)
#   e2e_row N                    prints row N (1 to 25)
#   e2e_cursor                   prints "column row" of the cursor, from 1
#   e2e_wait_for TEXT [SECONDS]  waits until TEXT shows anywhere on the screen
#   e2e_wait_row N TEXT [SECONDS] waits until row N is exactly TEXT
#   e2e_wait_exit [SECONDS]      waits for the program's end; prints its exit code
#   e2e_expect_exit CODE [SECONDS] waits for the end and checks the exit code
#   e2e_expect_row N TEXT        row N is exactly TEXT
#   e2e_expect_stty_unchanged    the terminal's settings after the run are those before
#   e2e_wait_cursor "COL ROW" [SECONDS]  waits until the cursor stands there (a
#                                program under wine takes a moment to start: an
#                                empty screen alone proves nothing)
#   e2e_bell_rang                true when the session's window has sounded the bell
#   e2e_program_pid NAME         the pid of the running program NAME inside the session
#   e2e_run_plain WHEN NAME ARGS... runs outside tmux, with the same unshare and
#                                faketime, stdin as the caller redirects it (< file,
#                                < <(printf ...); not a pipe into it, which would run it
#                                in a subshell); output in $E2E_OUT, exit code in
#                                $E2E_CODE, whole seconds taken in $E2E_SECONDS (in a
#                                subshell of its own, so that runs may go side by side)
#   e2e_shim NAME                the path of the built shim tests/shims/NAME.c
#                                ($E2E_SHIMS, or the build's tests/shims)
#   e2e_shell_start WHEN         an interactive bash (job control on) in a fresh session,
#                                in $E2E_WORK, prompt "$ ", with onoff, fix_data and
#                                new_data as aliases for the built programs run as above;
#                                `stty -g` of its terminal noted first
#   e2e_shell LINE               types LINE and Enter at the shell
#   e2e_shell_expect_stty_unchanged  `stty -g` now, typed at the shell, is as at its start
#   e2e_hex FILE                 the bytes of FILE as "01 61 08 00 ..." on one line
#   e2e_le16 N                   a 16-bit integer as its two little-endian bytes "xx yy"
#   e2e_expect_eq WHAT EXPECTED ACTUAL
#   e2e_expect_file_bytes FILE "01 61 ..."
#   e2e_expect_no_file FILE
#   e2e_fail MESSAGE             reports, dumps the screen and ends the script with 1

set -u

E2E_SKIP=77
E2E_WAIT=10          # seconds a wait may take by default
E2E_HOLD=${E2E_HOLD:-0}
E2E_STDIN=${E2E_STDIN:-}
E2E_THEN_READ=${E2E_THEN_READ:-0}
E2E_PRELOAD=${E2E_PRELOAD:-}
E2E_RUN=0            # number of the current run
E2E_SESSION=""

e2e_tmux() {
  tmux -L "$E2E_SOCKET" -f /dev/null "$@"
}

e2e_cleanup() {
  if [ -n "${E2E_SOCKET:-}" ]; then
    tmux -L "$E2E_SOCKET" -f /dev/null kill-server >/dev/null 2>&1
  fi
  if [ -n "${E2E_TMP:-}" ] && [ -d "$E2E_TMP" ]; then
    chmod -R u+rwX "$E2E_TMP" 2>/dev/null
    rm -rf "$E2E_TMP"
  fi
}

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "$E2E_SESSION" ] && e2e_tmux has-session -t "$E2E_SESSION" 2>/dev/null; then
    echo "--- screen (80 x 25) ---" >&2
    e2e_tmux capture-pane -p -t "$E2E_SESSION" | cat -A >&2
    echo "--- cursor: $(e2e_cursor) ---" >&2
  fi
  exit 1
}

e2e_init() {
  E2E_BUILD=$(cd "${1:?e2e_init: the build folder}" && pwd)
  # FIX_DATA's access character, as the build was configured.
  E2E_ACCESS=$(sed -n 's/^HOURS_ACCESS_CHARACTER:STRING=//p' "$E2E_BUILD/CMakeCache.txt" 2>/dev/null)
  E2E_ACCESS=${E2E_ACCESS:-#}
  local tool
  for tool in tmux unshare od; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed and missing" >&2; exit 1; }
  done
  E2E_FAKETIME_LIB=""
  local folder
  for folder in /usr/lib/x86_64-linux-gnu /usr/lib/aarch64-linux-gnu /usr/lib /usr/local/lib; do
    if [ -f "$folder/faketime/libfaketime.so.1" ]; then E2E_FAKETIME_LIB="$folder/faketime/libfaketime.so.1"; break; fi
  done
  [ -n "$E2E_FAKETIME_LIB" ] || { echo "FAIL: faketime's libfaketime.so.1 is needed and missing" >&2; exit 1; }
  local why
  if ! why=$(unshare -r true 2>&1); then
    echo "SKIP: unshare -r is impossible here, so no program may run: $why" >&2
    exit "$E2E_SKIP"
  fi
  E2E_UNSHARE=(unshare -r -m sh -c 'mount -t tmpfs -o size=1m e2e-shm /dev/shm && exec "$@"' e2e-run)
  if ! "${E2E_UNSHARE[@]}" true 2>/dev/null; then
    echo "note: no private /dev/shm here; faketime may leave semaphores behind" >&2
    E2E_UNSHARE=(unshare -r)
  fi
  E2E_SOCKET="e2e-$$"
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/hours-e2e-XXXXXX")
  E2E_WORK="$E2E_TMP/work"
  mkdir "$E2E_WORK"
  # Where HOURS.LCK cannot be used, a run locks a file of its user's runtime
  # folder: this script's own, so that no run leaves a lock file in this
  # machine's /run.
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  export LC_ALL=C.UTF-8
  E2E_PLATFORM=linux
  E2E_DATAPATH=dir/
  E2E_DIR="$E2E_WORK/dir"
  E2E_BESIDE="HOURS.LCK HOURS.LOG HOURS.RUN"
}

e2e_folder() {
  E2E_FOLDER="$1/"
  E2E_FOLDER_DIR="$E2E_WORK/$1"
  mkdir -p "$E2E_FOLDER_DIR"
}

e2e_program() {
  local path="$E2E_BUILD/$1/$1"
  [ -x "$path" ] || e2e_fail "the program $path is not built"
  printf '%s\n' "$path"
}

# E2E_COMMAND: the whole command of a run of PROGRAM at WHEN, namespace first.
e2e_command() {
  local when=$1
  shift
  local preload=()
  if [ "$when" = - ]; then
    [ -n "$E2E_PRELOAD" ] || e2e_fail "WHEN '-' needs a clock shim in E2E_PRELOAD"
    preload=("LD_PRELOAD=$E2E_PRELOAD")
  else
    preload=("LD_PRELOAD=${E2E_PRELOAD:+$E2E_PRELOAD:}$E2E_FAKETIME_LIB" "FAKETIME=$when" FAKETIME_DONT_FAKE_MONOTONIC=1)
  fi
  E2E_COMMAND=("${E2E_UNSHARE[@]}" env ${E2E_ENV[@]+"${E2E_ENV[@]}"} "${preload[@]}" ${E2E_WRAP[@]+"${E2E_WRAP[@]}"} "$@")
}

e2e_shim() {
  local path="${E2E_SHIMS:-$E2E_BUILD/tests/shims}/$1.so"
  [ -f "$path" ] || e2e_fail "the shim $path is not built"
  printf '%s\n' "$path"
}

# Ends the previous session and numbers the next run, with a folder of its own.
e2e_new_session() {
  if [ -n "$E2E_SESSION" ]; then e2e_tmux kill-session -t "$E2E_SESSION" 2>/dev/null; fi
  E2E_RUN=$((E2E_RUN + 1))
  E2E_SESSION="run$E2E_RUN"
  E2E_RUNDIR="$E2E_TMP/run$E2E_RUN"
  mkdir "$E2E_RUNDIR"
}

e2e_start() {
  local when=$1 name=$2
  shift 2
  local program
  program=$(e2e_program "$name") || exit 1
  e2e_new_session
  e2e_command "$when" "$program" "$@"
  local command then_read=""
  command=$(printf '%q ' "${E2E_COMMAND[@]}")
  if [ -n "$E2E_STDIN" ]; then command="$command <$(printf '%q' "$E2E_STDIN")"; fi
  if [ "$E2E_THEN_READ" = 1 ]; then
    then_read="IFS= read -r -t 3 line; printf '%s' \"\$line\" >$(printf '%q' "$E2E_RUNDIR/left")"
  fi
  # The shell of the session: it waits for the go, notes the settings, runs
  # the program in the foreground of the terminal, notes its code and the
  # settings again, then stays so that the screen can still be read.
  cat >"$E2E_RUNDIR/run.sh" <<EOF
cd $(printf '%q' "$E2E_WORK")
while [ ! -e $(printf '%q' "$E2E_RUNDIR/go") ]; do sleep 0.02; done
stty -g >$(printf '%q' "$E2E_RUNDIR/stty.before")
$command
echo \$? >$(printf '%q' "$E2E_RUNDIR/code.tmp")
stty -g >$(printf '%q' "$E2E_RUNDIR/stty.after")
$then_read
mv $(printf '%q' "$E2E_RUNDIR/code.tmp") $(printf '%q' "$E2E_RUNDIR/code")
exec sleep 100000
EOF
  e2e_open_session "bash --noprofile --norc $(printf '%q' "$E2E_RUNDIR/run.sh")"
  if [ "$E2E_HOLD" != 1 ]; then e2e_release; fi
}

# A fresh session of exactly 80 x 25 cells running COMMAND.
e2e_open_session() {
  e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 "$1" || e2e_fail "tmux cannot start a session"
  e2e_tmux set-option -g status off \; set-option -g window-size manual \; \
    resize-window -t "$E2E_SESSION" -x 80 -y 25 >/dev/null || e2e_fail "tmux cannot size the window"
  local size
  size=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_width}x#{pane_height}')
  [ "$size" = "80x25" ] || e2e_fail "the pane is $size, not 80x25"
}

e2e_left_over() {
  [ -e "$E2E_RUNDIR/left" ] || e2e_fail "the shell has read nothing after the run"
  cat "$E2E_RUNDIR/left"
}

# An interactive shell as a user has it: job control, the terminal's normal
# modes between commands. The programs are aliases, so that a typed
# "onoff OFF d/ &" is the program itself as the job.
e2e_shell_start() {
  local when=$1 name
  e2e_new_session
  {
    echo "PS1='\$ '"
    echo "unset HISTFILE"
    printf 'cd %q\n' "$E2E_WORK"
    for name in onoff fix_data new_data; do
      e2e_command "$when" "$(e2e_program "$name")"
      printf 'alias %s=%q\n' "$name" "$(printf '%q ' "${E2E_COMMAND[@]}")"
    done
    printf 'stty -g >%q\n' "$E2E_RUNDIR/stty.before"
  } >"$E2E_RUNDIR/rc"
  e2e_open_session "bash --noprofile --rcfile $(printf '%q' "$E2E_RUNDIR/rc") -i"
  local i
  for ((i = 0; i < 500; i++)); do
    [ -s "$E2E_RUNDIR/stty.before" ] && e2e_screen | grep -qx '\$' && return 0
    sleep 0.01
  done
  e2e_fail "the shell did not start"
}

e2e_shell() {
  e2e_type "$1"
  e2e_keys Enter
}

e2e_shell_expect_stty_unchanged() {
  rm -f "$E2E_RUNDIR/stty.after"
  e2e_shell "stty -g >$(printf '%q' "$E2E_RUNDIR/stty.after.tmp") && mv $(printf '%q' "$E2E_RUNDIR/stty.after.tmp") $(printf '%q' "$E2E_RUNDIR/stty.after")"
  local i
  for ((i = 0; i < 500; i++)); do
    [ -e "$E2E_RUNDIR/stty.after" ] && break
    sleep 0.01
  done
  e2e_expect_stty_unchanged
}

e2e_release() {
  touch "$E2E_RUNDIR/go"
  local i
  for ((i = 0; i < 500; i++)); do
    [ -s "$E2E_RUNDIR/stty.before" ] && return 0
    sleep 0.01
  done
  e2e_fail "the run did not start"
}

e2e_type() {
  e2e_tmux send-keys -t "$E2E_SESSION" -l "$1" || e2e_fail "cannot type '$1'"
}

e2e_keys() {
  e2e_tmux send-keys -t "$E2E_SESSION" "$@" || e2e_fail "cannot send keys $*"
}

e2e_screen() {
  local rows
  rows=$(e2e_tmux capture-pane -p -t "$E2E_SESSION") || e2e_fail "cannot read the screen"
  # capture-pane leaves out the empty rows at the bottom: put them back.
  local n
  n=$(printf '%s\n' "$rows" | wc -l)
  printf '%s\n' "$rows"
  for ((; n < 25; n++)); do echo; done
}

e2e_row() {
  e2e_screen | sed -n "${1}p"
}

e2e_cursor() {
  e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_x} #{cursor_y}' 2>/dev/null |
    awk '{ print $1 + 1, $2 + 1 }'
}

e2e_wait_for() {
  local text=$1 seconds=${2:-$E2E_WAIT} i
  for ((i = 0; i < seconds * 50; i++)); do
    e2e_screen | grep -qF -- "$text" && return 0
    sleep 0.02
  done
  e2e_fail "'$text' did not show within $seconds s"
}

e2e_wait_row() {
  local row=$1 text=$2 seconds=${3:-$E2E_WAIT} i
  for ((i = 0; i < seconds * 50; i++)); do
    [ "$(e2e_row "$row")" = "$text" ] && return 0
    sleep 0.02
  done
  e2e_fail "row $row is not '$text' within $seconds s"
}

e2e_wait_exit() {
  local seconds=${1:-$E2E_WAIT} i
  for ((i = 0; i < seconds * 50; i++)); do
    if [ -e "$E2E_RUNDIR/code" ]; then
      cat "$E2E_RUNDIR/code"
      return 0
    fi
    sleep 0.02
  done
  e2e_fail "the program did not end within $seconds s"
}

e2e_wait_cursor() {
  local place=$1 seconds=${2:-$E2E_WAIT} i
  for ((i = 0; i < seconds * 50; i++)); do
    [ "$(e2e_cursor)" = "$place" ] && return 0
    sleep 0.02
  done
  e2e_fail "the cursor is not at $place within $seconds s"
}

e2e_bell_rang() {
  [ "$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{window_bell_flag}')" = 1 ]
}

e2e_expect_exit() {
  local code
  code=$(e2e_wait_exit "${2:-$E2E_WAIT}") || exit 1
  [ "$code" = "$1" ] || e2e_fail "exit code $code, expected $1"
}

e2e_expect_row() {
  local actual
  actual=$(e2e_row "$1")
  [ "$actual" = "$2" ] || e2e_fail "row $1 is '$actual', expected '$2'"
}

e2e_expect_stty_unchanged() {
  [ -e "$E2E_RUNDIR/stty.after" ] || e2e_fail "the run has not ended"
  local before after
  before=$(cat "$E2E_RUNDIR/stty.before")
  after=$(cat "$E2E_RUNDIR/stty.after")
  [ "$before" = "$after" ] || e2e_fail "terminal settings changed: before $before, after $after"
}

# The pid of the program NAME among the processes under the session's shell.
e2e_program_pid() {
  local name=$1 pids next pid i
  pids=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')
  for ((i = 0; i < 6; i++)); do
    for pid in $pids; do
      if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
        echo "$pid"
        return 0
      fi
    done
    next=""
    for pid in $pids; do next="$next $(ps -o pid= --ppid "$pid" 2>/dev/null)"; done
    pids=$next
  done
  e2e_fail "no process $name in the session"
}

e2e_run_plain() {
  local when=$1 name=$2
  shift 2
  local program start end
  program=$(e2e_program "$name") || exit 1
  E2E_OUT="$E2E_TMP/plain-$BASHPID.out"
  e2e_command "$when" "$program" "$@"
  start=$(date +%s%N)
  (cd "$E2E_WORK" && "${E2E_COMMAND[@]}" >"$E2E_OUT")
  E2E_CODE=$?
  end=$(date +%s%N)
  E2E_SECONDS=$(((end - start) / 1000000000))
}

e2e_hex() {
  od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

e2e_le16() {
  printf '%02x %02x' $(($1 & 255)) $((($1 >> 8) & 255))
}

e2e_expect_eq() {
  [ "$2" = "$3" ] || e2e_fail "$1: '$3', expected '$2'"
}

e2e_expect_file_bytes() {
  [ -f "$1" ] || e2e_fail "$1 does not exist"
  e2e_expect_eq "bytes of $1" "$2" "$(e2e_hex "$1")"
}

e2e_expect_no_file() {
  [ ! -e "$1" ] || e2e_fail "$1 exists"
}
