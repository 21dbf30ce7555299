# The end-to-end helpers of tests/e2e/lib.sh for the Windows programs, run
# under wine's console in the same tmux session of 80 x 25: every wait and
# check is lib.sh's, and so are the starts; what differs is the command
# of a run (e2e_command).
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
#   wine_e2e_init BUILD_DIR          e2e_init, then the prefix; $E2E_C is its drive C:;
#                                    the usual pair's folder is C:\TOOLS\START\, the
#                                    programs' own example (E2E_DATAPATH, E2E_DIR), and
#                                    e2e_folder NAME makes C:\TOOLS\NAME\
#   e2e_program NAME                 the path of a built program (onoff, fix_data, new_data)
#   e2e_start WHEN NAME ARGS...      as lib.sh's (E2E_HOLD, E2E_STDIN too)
#   e2e_run_plain WHEN NAME ARGS...  as lib.sh's: outside tmux, stdin as the caller
#                                    redirects it, output in $E2E_OUT, code in $E2E_CODE
#   wine_cmd WHEN COMMAND            cmd.exe /c COMMAND in the prefix (a batch line,
#                                    "< NUL", %ERRORLEVEL%), outside tmux, as e2e_run_plain
#   wine_path PATH                   a Linux path as a Windows program names it (Z:\...)
#   wine_wait_cursor "COL ROW" [SECONDS]  lib.sh's e2e_wait_cursor

# The whole script runs under `unshare -r`: CTest starts it so, and a script
# started by hand in the machine's own user namespace (whose uid map holds
# all 4294967295) starts again so, before it starts anything, so that
# nothing it starts could pass a SetLocalTime on to this machine's clock.
# Where no user namespace can be made, lib.sh's start says so and skips.
if grep -q 4294967295 /proc/self/uid_map && unshare -r true 2>/dev/null; then
  exec unshare -r bash "$0" "$@"
fi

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
  E2E_PLATFORM=windows
  E2E_DATAPATH='C:\TOOLS\START\'
  E2E_DIR="$E2E_C/TOOLS/START"
  # No lock file: the lock is a named mutex.
  E2E_BESIDE="HOURS.LOG HOURS.RUN"
}

e2e_folder() {
  E2E_FOLDER='C:\TOOLS\'"$1"'\'
  E2E_FOLDER_DIR="$E2E_C/TOOLS/$1"
  mkdir -p "$E2E_FOLDER_DIR"
}

e2e_program() {
  local path="$E2E_BUILD/$1/$1.exe"
  [ -f "$path" ] || e2e_fail "the program $path is not built"
  printf '%s\n' "$path"
}

# The command of a run of a program or of wine's own tool in the script's
# prefix, at WHEN: lib.sh's e2e_start and e2e_run_plain start what it gives.
e2e_command() {
  local when=$1
  shift
  E2E_COMMAND=(env HOURS_WINEPREFIX="$E2E_PREFIX" FAKETIME="$when" "$E2E_RUN_EXE" "$@")
}

# The same as one line of shell, for a caller that adds its own redirections.
wine_command() {
  e2e_command "$@"
  printf '%q ' "${E2E_COMMAND[@]}"
}

wine_cmd() {
  local when=$1
  shift
  E2E_OUT="$E2E_TMP/plain.out"
  (cd "$E2E_WORK" && eval "$(wine_command "$when" cmd /c "$@")" >"$E2E_OUT")
  E2E_CODE=$?
}

wine_wait_cursor() { e2e_wait_cursor "$@"; }

wine_path() {
  printf 'Z:%s\n' "$(printf '%s' "$1" | tr '/' '\\')"
}
