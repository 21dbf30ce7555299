#!/usr/bin/env bash
# Runs a built Windows program under wine so that it can never set this
# machine's clock: CTest's emulator for the Windows build
# (CMAKE_CROSSCOMPILING_EMULATOR) and the one way the Windows test scripts
# start a program.
#
#   run_exe.sh --state DIR PROGRAM.exe [ARGS...]    one run; the exit code is the program's
#   run_exe.sh --state DIR --new-prefix PREFIX      a prefix that several runs share
#   run_exe.sh --restart-prefix PREFIX              its wineserver ended and started anew, as at
#                                                   a boot: wine's services start again, and so do
#                                                   the automatic ones installed there, with the
#                                                   clock faked as for a run
#   run_exe.sh --end-prefix PREFIX                  its wineserver ended, the prefix removed
#
# Every run is
#   - in a user namespace (unshare -r): wine passes SetLocalTime on to the
#     Linux clock, and there it fails as it does for a user without the right
#     to set the clock (error 1314), even when the tests run as root;
#   - with a /dev/shm of its own (unshare -m and a tmpfs), where libfaketime
#     keeps a semaphore and a shared memory named after the process that
#     loaded it first: a wine process ends without the library's clean-up,
#     so in the machine's /dev/shm every run would leave its pair behind,
#     and a later process whose pid met a name left there would fail
#     ("shm_open failed: File exists"). A caller that keeps its mounts in a
#     namespace of its own, for wine's server and every run to see them,
#     mounts that /dev/shm itself (a tmpfs named hours-shm), and the run
#     stays in the caller's mount namespace;
#   - in a private wine prefix: HOURS_WINEPREFIX when the caller keeps one
#     for several runs (--new-prefix; its wineserver stays between them), or
#     else a fresh one in a temporary folder, removed after the run together
#     with its wineserver. A prefix is a copy of the template that the first
#     run makes in DIR (wineboot takes seconds; a copy that hard-links the
#     template's unchanging files takes none; the registry files, which wine
#     rewrites, are copied whole). Its server's socket lives in the prefix
#     too (TMPDIR), so that nothing of a run stays behind in /tmp;
#   - with WINEDEBUG=-all (HOURS_WINEDEBUG in its place when the caller sets
#     it: -all,+eventlog shows what ReportEventW is given) and the clock
#     faked by libfaketime, preloaded
#     directly: FAKETIME as the caller sets it (libfaketime's forms:
#     'YYYY-MM-DD hh:mm:ss' frozen, '@YYYY-MM-DD hh:mm:ss' running), or,
#     when the caller sets no FAKETIME but FAKETIME_TIMESTAMP_FILE, the
#     first line of that file, read again at every look at the clock (a
#     clock that a test moves while the processes run), else
#     '@2026-01-05 08:00:00'; the monotonic clock is left alone, so a pause
#     takes its real time, and so are file times, so that wine never finds
#     its prefix out of date.
#
# A service that wine's service manager starts gets the Linux environment
# of the process that started the manager, the session's first, and its
# standard error: a prefix's services run with the clock and the WINEDEBUG
# of its --restart-prefix, and write wine's messages to HOURS_WINE_LOG when
# the caller names a file there (else nowhere).
set -u

LIBFAKETIME=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
if [ -z "${FAKETIME:-}" ] && [ -n "${FAKETIME_TIMESTAMP_FILE:-}" ]; then
  clock=(FAKETIME_TIMESTAMP_FILE="$FAKETIME_TIMESTAMP_FILE" FAKETIME_NO_CACHE=1)
else
  clock=(FAKETIME="${FAKETIME:-@2026-01-05 08:00:00}")
fi
clock+=(LD_PRELOAD="$LIBFAKETIME" FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1)
state=""
case "${1:-}" in
  --state) state=$2; shift 2 ;;
esac

# wine in a user namespace with a /dev/shm of its own, with no messages of
# its own, and the folder of its server's socket inside the prefix, so that
# it goes with the prefix.
in_namespace() {
  mkdir -p "$WINEPREFIX/.tmp"
  local wine_env=(env WINEDEBUG="${HOURS_WINEDEBUG:--all}" WINEDLLOVERRIDES='mscoree,mshtml=' TMPDIR="$WINEPREFIX/.tmp" "$@")
  # The last mount at /dev/shm is the one that is seen.
  if [ "$(awk '$5 == "/dev/shm" { source = $(NF - 1) } END { print source }' /proc/self/mountinfo)" = hours-shm ]; then
    unshare -r "${wine_env[@]}"
  else
    unshare -rm sh -c 'mount -t tmpfs -o size=16m hours-shm /dev/shm && exec "$@"' sh "${wine_env[@]}"
  fi
}

# The template, made once per state folder; runs that start together wait
# for the first one's.
make_template() {
  [ -n "$state" ] || { echo "run_exe.sh: --state DIR is needed" >&2; exit 2; }
  [ -f "$state/template/system.reg" ] && return 0
  mkdir -p "$state"
  (
    flock 9
    [ -f "$state/template/system.reg" ] && exit 0
    rm -rf "$state/template.new"
    # Windows 10, as the programs' manifest names, and temporary files in
    # C:\tmp, a name as short as Linux's /tmp (program tests show a
    # temporary folder's name in a row of 80 columns); wineserver -w waits
    # for the registry to be on disk.
    WINEPREFIX="$state/template.new" in_namespace sh -c '
      wineboot -i &&
      wine reg add "HKCU\\Software\\Wine" /v Version /d win10 /f &&
      wine reg add "HKCU\\Environment" /v TEMP /d "C:\\tmp" /f &&
      wine reg add "HKCU\\Environment" /v TMP /d "C:\\tmp" /f &&
      mkdir -p "$WINEPREFIX/drive_c/tmp" &&
      wineserver -w' >"$state/template.log" 2>&1 ||
      { echo "run_exe.sh: no wine prefix could be made:" >&2; cat "$state/template.log" >&2; exit 1; }
    rm -rf "$state/template.new/.tmp" "$state/template.new/wineserver"  # the server's, not the prefix's
    mv "$state/template.new" "$state/template"
  ) 9>"$state/template.lock" || exit 1
}

new_prefix() {
  local prefix=$1 file
  make_template
  mkdir -p "$prefix" || exit 1
  cp -al "$state/template/." "$prefix/" || exit 1
  for file in "$state/template/"*.reg; do
    cp --remove-destination "$file" "$prefix/" || exit 1
  done
  rm -f "$prefix/wineserver"  # where a server of another prefix was
}

# A prefix kept for several runs, with a wineserver that stays until the
# end, and wine's own services started by a first run of nothing, so that
# none of them keeps the output of a later run open.
keep_prefix() {
  new_prefix "$1"
  WINEPREFIX="$1" in_namespace wineserver -p || exit 1
  WINEPREFIX="$1" in_namespace wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Its wineserver ended, and with it every process of the prefix.
stop_prefix() {
  WINEPREFIX="$1" in_namespace wineserver -k >/dev/null 2>&1
  WINEPREFIX="$1" in_namespace wineserver -w >/dev/null 2>&1
}

# As at a boot: the first run of nothing starts wine's services, and with
# them the automatic ones installed in the prefix (built programs among
# them), so it runs with the clock faked as a run is.
restart_prefix() {
  stop_prefix "$1"
  # The server's start is the boot's time that a program reads.
  WINEPREFIX="$1" in_namespace "${clock[@]}" wineserver -p || exit 1
  WINEPREFIX="$1" in_namespace "${clock[@]}" wine cmd /c exit </dev/null >/dev/null 2>>"${HOURS_WINE_LOG:-/dev/null}"
}

end_prefix() {
  local prefix=$1
  [ -d "$prefix" ] || return 0
  # Its processes end with it; the folder goes once they have.
  stop_prefix "$prefix"
  chmod -R u+rwX "$prefix" 2>/dev/null
  rm -rf "$prefix"
}

case "${1:-}" in
  --new-prefix) keep_prefix "$2"; exit 0 ;;
  --restart-prefix) restart_prefix "$2"; exit 0 ;;
  --end-prefix) end_prefix "$2"; exit 0 ;;
  "") echo "usage: run_exe.sh --state DIR PROGRAM.exe [ARGS...]" >&2; exit 2 ;;
esac

prefix=${HOURS_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/hours-wine-XXXXXX") || exit 1
  trap 'end_prefix "$prefix"' EXIT
  trap 'exit 129' HUP
  trap 'exit 143' TERM
  new_prefix "$prefix"
fi
# Ctrl-C at the terminal is the program's to handle: this script waits for
# its end and gives its code (a trap, not an ignored signal, which the
# program would inherit).
trap ':' INT QUIT

WINEPREFIX="$prefix" in_namespace "${clock[@]}" wine "$@"
