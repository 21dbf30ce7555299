# Helpers for the tests of the service hours-onoff under wine's service
# manager, on top of wine_lib.sh: the script's prefix, whose services run
# with a clock that a step sets.
#
#   source "$(dirname "$0")/service_lib.sh"
#   service_init "$1"               wine_e2e_init, then a session whose services
#                                   run with the clock file ($Clock)
#   at 'YYYY-MM-DD hh:mm:ss'        the time from now on, frozen, for the services,
#                                   their runs of onoff and win's runs
#   boot                            the prefix's session started anew, as a boot:
#                                   the automatic services start
#   win COMMAND...                  a program or wine's tool in the prefix, through
#                                   run_exe.sh (under unshare -r, the clock faked),
#                                   no keyboard: $E2E_OUT, $E2E_CODE, $E2E_SECONDS
#                                   (WIN_NAME=NAME: its output in a file of its
#                                   own, for a run in the background;
#                                   WIN_INPUT=FILE: its keys from that file)
#   damage_pair FOLDER              a record of Status "A" in HOURS.DAT and
#                                   HOURS.BAK, its bytes in $Damaged; the Error
#                                   event of a start on it is $FailedStart
#   expect_output TEXT...           each text is in $E2E_OUT, read with its line
#                                   ends as blanks (a message is wrapped to the
#                                   console); and no line is wider than 79
#   service_query                   sc query hours-onoff, into $E2E_OUT
#   status_field NAME               a field of it ("4 RUNNING"); empty when the
#                                   service does not exist
#   service_field NAME              the two at once, for $(...)
#   await_state NAME                until the state is NAME (RUNNING, STOPPED, ...)
#   await_stopped_with WIN32 OWN    until it has stopped with that exit status
#                                   (the Win32 code and the service's own code)
#   registry_value KEY VALUE        the data of a registry value, or empty
#   prefix_processes PATTERN        the Linux pids of the prefix's processes whose
#                                   command line matches
#   expect_events TYPE ID TEXT ...  the events that the service has written since
#                                   the last look, in order: TYPE Information,
#                                   Warning or Error, ID the event's ID, TEXT the
#                                   whole text, or its beginning and "..."
#
# The event log: wine keeps no events, but ReportEventW shows each text on
# wine's eventlog channel, at the level of its type (trace: Information,
# warn: Warning, err: Error), cut after some 200 characters and written as
# a C string, and just before it the call's type, category and ID on the
# advapi channel's fixme line. A boot starts the session with both on and
# wine's messages in $WineLog, so the services started in the session,
# which write theirs where the session's first process did, write them
# there.
#
# Why a clock file (FAKETIME_TIMESTAMP_FILE): wine's service manager passes
# the environment of the session's first process to the services it
# starts, so each session starts with run_exe.sh --restart-prefix and the
# file, and a step moves the time by writing it. Wine's net stop returns
# once the service has the control, so a step waits for the state.
source "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"

service_init() {
  wine_e2e_init "$1"
  Clock="$E2E_TMP/clock"
  WineLog="$E2E_TMP/wine.log"
  EventsSeen=0
  : >"$WineLog"
  at '2026-01-05 08:00:00'
  boot
}

at() { printf '%s\n' "$1" >"$Clock"; }

boot() {
  env -u FAKETIME FAKETIME_TIMESTAMP_FILE="$Clock" HOURS_WINEDEBUG=-all,+eventlog,fixme+advapi HOURS_WINE_LOG="$WineLog" \
    "$E2E_RUN_EXE" --restart-prefix "$E2E_PREFIX" ||
    e2e_fail "the prefix's session did not start anew"
}

win() {
  E2E_OUT="$E2E_TMP/${WIN_NAME:-win}.out"
  local start
  start=$(date +%s%N)
  (cd "$E2E_WORK" && eval "$(wine_command "$(cat "$Clock")" "$@")" >"$E2E_OUT" 2>&1 <"${WIN_INPUT:-/dev/null}")
  E2E_CODE=$?
  E2E_SECONDS=$((($(date +%s%N) - start) / 1000000000))
}

damage_pair() {
  printf '\x01A\x08\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x00\x00\x00\x00\x00\x00' >"$1/HOURS.DAT"
  cp "$1/HOURS.DAT" "$1/HOURS.BAK"
  Damaged=$(e2e_hex "$1/HOURS.DAT")
}
FailedStart='At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 3.
Error in the "HOURS.DAT" file. Please use the tool FIX_DATA !
Mend the record with fix_data in a Command Prompt run as administrator:
  "C:\Program Files\hours\fix_data.exe" C:\ProgramData\hours\...'

expect_output() {
  local text flat long
  flat=$(tr -d '\r' <"$E2E_OUT" | tr '\n' ' ')
  for text in "$@"; do
    [[ "$flat" == *"$text"* ]] || e2e_fail "the output lacks: $text
$(cat "$E2E_OUT")"
  done
  long=$(tr -d '\r' <"$E2E_OUT" | awk 'length > 79')
  [ -z "$long" ] || e2e_fail "the output has lines wider than a console's 79 columns:
$long"
}

service_query() { win sc query hours-onoff; }

service_field() {
  service_query
  status_field "$1"
}

status_field() {
  sed -n "s/^ *$1 *: *//p" "$E2E_OUT" | tr -d '\r' | tr -s ' '
}

await_state() {
  local i state
  for ((i = 0; i < 250; i++)); do
    state=$(service_field STATE)
    [ "${state#* }" = "$1" ] && return 0
    sleep 0.2
  done
  e2e_fail "the service is not $1 but ${state:-missing}"
}

await_stopped_with() {
  local i
  for ((i = 0; i < 250; i++)); do
    service_query
    [ "$(status_field STATE)" = '1 STOPPED' ] &&
      [ "$(status_field WIN32_EXIT_CODE)" = "$1 (0x$(printf '%x' "$1"))" ] &&
      [ "$(status_field SERVICE_EXIT_CODE)" = "$2 (0x$(printf '%x' "$2"))" ] && return 0
    sleep 0.2
  done
  e2e_fail "the service has not stopped with exit status $1, $2: $(cat "$E2E_OUT")"
}

registry_value() {
  win reg query "$1" /v "$2"
  sed -n "s/^ *$2 *REG_[A-Z_]* *//p" "$E2E_OUT" | tr -d '\r'
}

prefix_processes() {
  local pid
  for pid in $(pgrep -f -- "$1"); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$E2E_PREFIX" && echo "$pid"
  done
}

expect_events() {
  local seen
  seen=$(python3 "$(dirname "${BASH_SOURCE[0]}")/wine_events.py" "$WineLog" "$EventsSeen" "$@") ||
    e2e_fail "the event log: $seen"
  EventsSeen=$seen
}
