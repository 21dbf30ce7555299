# The end-to-end helpers of tests/e2e/lib.sh for the Windows programs, run
# under wine's console in the same tmux session of 80 x 25: every wait and
# check is lib.sh's; what differs is how a run starts.
#
#   source "$(dirname "$0")/wine_lib.sh"
#   wine_e2e_init "$1"              the Windows build folder, as CTest passes it
#   mkdir -p "$E2E_C/TOOLS/START"   drive C: of the script's own prefix
#   e2e_start '2026-01-05 08:00:00' onoff ON 'C:\TOOLS\START\'
#
# A run is the .exe started by run_exe.sh (a user namespace, the clock faked
# as WHEN, WINEDEBUG=-all) in the prefix of the script, which lives as long
# as the script, with one wineserver for all its runs; wine maps the Linux
# folder $E2E_WORK, where a run starts, to a drive of its own (Z:).
#
#   wine_e2e_init BUILD_DIR          e2e_init, then the prefix; $E2E_C is its drive C:
#   e2e_program NAME                 the path of a built program (onoff, fix_data, new_data)
#   e2e_start WHEN NAME ARGS...      as lib.sh's (E2E_HOLD, E2E_STDIN too)
#   e2e_run_plain WHEN NAME ARGS...  as lib.sh's: outside tmux, stdin as the caller
#                                    redirects it, output in $E2E_OUT, code in $E2E_CODE
#   wine_cmd WHEN COMMAND            cmd.exe /c COMMAND in the prefix (a batch line,
#                                    "< NUL", %ERRORLEVEL%), outside tmux, as e2e_run_plain
#   e2e_bell_rang                    true when the session's window has sounded the bell
#   wine_path PATH                   a Linux path as a Windows program names it (Z:\...)
#   wine_wait_cursor "COL ROW" [SECONDS]  waits until the cursor stands there (a program
#                                    under wine takes a moment to start: an empty
#                                    screen alone proves nothing)

source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/lib.sh"

E2E_RUN_EXE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/run_exe.sh"

wine_e2e_cleanup() {
  if [ -n "${E2E_PREFIX:-}" ]; then "$E2E_RUN_EXE" --end-prefix "$E2E_PREFIX"; fi
  e2e_cleanup
}

wine_e2e_init() {
  e2e_init "$1"
  command -v wine >/dev/null || e2e_fail "wine is needed and missing"
  E2E_PREFIX="$E2E_TMP/prefix"
  trap wine_e2e_cleanup EXIT
  "$E2E_RUN_EXE" --state "$E2E_BUILD/wine" --new-prefix "$E2E_PREFIX" || e2e_fail "no wine prefix"
  E2E_C="$E2E_PREFIX/drive_c"
}

e2e_program() {
  local path="$E2E_BUILD/$1/$1.exe"
  [ -f "$path" ] || e2e_fail "the program $path is not built"
  printf '%s\n' "$path"
}

# The command that runs a program or wine's own tool in the script's prefix.
wine_command() {
  local when=$1
  shift
  printf '%q ' env HOURS_WINEPREFIX="$E2E_PREFIX" FAKETIME="$when" "$E2E_RUN_EXE" "$@"
}

e2e_start() {
  local when=$1 name=$2
  shift 2
  local program
  program=$(e2e_program "$name") || exit 1
  if [ -n "$E2E_SESSION" ]; then e2e_tmux kill-session -t "$E2E_SESSION" 2>/dev/null; fi
  E2E_RUN=$((E2E_RUN + 1))
  E2E_SESSION="run$E2E_RUN"
  E2E_RUNDIR="$E2E_TMP/run$E2E_RUN"
  mkdir "$E2E_RUNDIR"
  local command
  command=$(wine_command "$when" "$program" "$@")
  if [ -n "$E2E_STDIN" ]; then command="$command <$(printf '%q' "$E2E_STDIN")"; fi
  # As lib.sh's shell of the session: the go, the settings, the run, its
  # code and the settings again, then the screen stays.
  cat >"$E2E_RUNDIR/run.sh" <<EOF
cd $(printf '%q' "$E2E_WORK")
while [ ! -e $(printf '%q' "$E2E_RUNDIR/go") ]; do sleep 0.02; done
stty -g >$(printf '%q' "$E2E_RUNDIR/stty.before")
$command
echo \$? >$(printf '%q' "$E2E_RUNDIR/code.tmp")
stty -g >$(printf '%q' "$E2E_RUNDIR/stty.after")
mv $(printf '%q' "$E2E_RUNDIR/code.tmp") $(printf '%q' "$E2E_RUNDIR/code")
exec sleep 100000
EOF
  e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 "bash --noprofile --norc $(printf '%q' "$E2E_RUNDIR/run.sh")" ||
    e2e_fail "tmux cannot start a session"
  e2e_tmux set-option -g status off \; set-option -g window-size manual \; \
    resize-window -t "$E2E_SESSION" -x 80 -y 25 >/dev/null || e2e_fail "tmux cannot size the window"
  local size
  size=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_width}x#{pane_height}')
  [ "$size" = "80x25" ] || e2e_fail "the pane is $size, not 80x25"
  if [ "$E2E_HOLD" != 1 ]; then e2e_release; fi
}

e2e_run_plain() {
  local when=$1 name=$2
  shift 2
  local program start end
  program=$(e2e_program "$name") || exit 1
  E2E_OUT="$E2E_TMP/plain.out"
  start=$(date +%s%N)
  (cd "$E2E_WORK" && eval "$(wine_command "$when" "$program" "$@")" >"$E2E_OUT")
  E2E_CODE=$?
  end=$(date +%s%N)
  E2E_SECONDS=$(((end - start) / 1000000000))
}

wine_cmd() {
  local when=$1
  shift
  E2E_OUT="$E2E_TMP/plain.out"
  (cd "$E2E_WORK" && eval "$(wine_command "$when" cmd /c "$@")" >"$E2E_OUT")
  E2E_CODE=$?
}

e2e_bell_rang() {
  [ "$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{window_bell_flag}')" = 1 ]
}

wine_wait_cursor() {
  local place=$1 seconds=${2:-$E2E_WAIT} i
  for ((i = 0; i < seconds * 50; i++)); do
    [ "$(e2e_cursor)" = "$place" ] && return 0
    sleep 0.02
  done
  e2e_fail "the cursor is not at $place within $seconds s"
}

wine_path() {
  printf 'Z:%s\n' "$(printf '%s' "$1" | tr '/' '\\')"
}
