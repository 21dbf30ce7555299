# What the service tells beside the switches, under wine's service
# manager, each as the event log shows it (type, ID, text):
#   - the findings of a run, each an event of its own before the run's: a
#     mend (110) and a switch-off found unrecorded (111), then the switch-on
#     (100), from an onoff.exe that writes onoff's lines for them
#     (scripted_onoff.exe);
#   - the heartbeat every minute, onoff --seen DataPath: its failure told
#     once (210), the first run that works after it too (104);
#   - with the real onoff.exe, which may not know --seen yet (its parameters
#     error, 2): no event at the minute; the metrics file written at the
#     start and again at the minute, the session's seconds grown;
#   - the cause of onoff's exit code 2, found by the service in the folder:
#     HOURS.DAT missing beside a HOURS.BAK too short to put back, HOURS.DAT
#     read-only and HOURS.DAT held open by another program (202), never
#     the pair missing (200);
#   - the refusals at the start: a data folder that others may write (209,
#     the service stopped with ERROR_ACCESS_DENIED), made safe again by
#     hours_service configure; a metrics folder that others may write (211:
#     the service runs, without the file); the uninstall removes the file.
# Wine shows an access list by the file's mode: "others may write" is the
# mode's write bit for others (Everyone in the list that wine makes of it).
# The two halves run at once, each in a prefix of its own, for they wait
# out the service's minutes: some two and a half minutes.
source "$(dirname "$0")/service_lib.sh"
service_init "$1"
Second="$E2E_TMP/second/prefix"
mkdir -p "$E2E_TMP/second"
trap '"$E2E_RUN_EXE" --end-prefix "$Second"; wine_e2e_cleanup' EXIT
"$E2E_RUN_EXE" --state "$E2E_BUILD/wine" --new-prefix "$Second" || e2e_fail "no second prefix"

Service='C:\Program Files\hours\hours_service.exe'
Data='C:\ProgramData\hours\'

# expect_events, for events that come within SECONDS.
await_events() {  # SECONDS TYPE ID TEXT ...
  local seconds=$1 i seen
  shift
  for ((i = 0; i < seconds; i += 5)); do
    seen=$(python3 "$(dirname "${BASH_SOURCE[0]}")/wine_events.py" "$WineLog" "$EventsSeen" "$@") &&
      { EventsSeen=$seen; return 0; }
  done
  expect_events "$@"
}
set_up() {  # the programs of the service, onoff.exe as given
  Programs="$E2E_C/Program Files/hours"
  Dir="$E2E_C/ProgramData/hours"
  mkdir -p "$Programs" "$Dir"
  for program in hours_service show_data; do cp "$E2E_BUILD/$program/$program.exe" "$Programs/"; done
  cp "$1" "$Programs/onoff.exe"
  # Running since 1-5-2026 at 8:00:00 with 32 hours.
  printf '\x01a\x08\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$Dir/HOURS.DAT"
  cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"
  at '2026-01-05 12:00:00'
}

# The findings and the heartbeat, with the scripted onoff.
findings_and_heartbeat() {
  set_up "$E2E_BUILD/tests/windows/scripted_onoff.exe"
  Script="$Programs/script"
  mkdir -p "$Script"
  printf '0\r\nMended: an interrupted save was completed.\r\n\r\n\r\nThe computer has been working since 1-2-2027, 9:12.40.\r\n\r\nThat'"'"'s actually 2 hours and 5 minutes !\r\n\r\nThe switch-off was not recorded; last seen working at 11:17.40 on 1-2-2027.\r\n\r\nSo far I had12.3 hours of work.\r\n\r\n' >"$Script/ON.txt"
  printf '2\r\nonoff --seen: no HOURS.DAT in C:\\ProgramData\\hours\\\r\n' >"$Script/--seen.txt"
  win "$Service" install
  e2e_expect_eq 'exit code of install' 0 "$E2E_CODE"
  expect_events Warning 110 'At the start of the service, onoff ON C:\ProgramData\hours\ mended the pair first:
Mended: an interrupted save was completed.' \
    Warning 111 'At the start of the service, onoff ON C:\ProgramData\hours\ found the last session still running, and recorded its switch-off at the last moment the computer was seen working (a crash, a power cut, a flat battery):
The switch-off was not recorded; last seen working at 11:17.40 on 1-2-2027.' \
    Information 100 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 0.
Mended: an interrupted save was completed.
The computer has been working since 1-2-2027, 9:12.40...'
  # The first minute: the heartbeat fails, and says so once.
  await_events 75 Error 210 'Every minute, onoff --seen C:\ProgramData\hours\ ended with exit code 2.
onoff --seen: no HOURS.DAT in C:\ProgramData\hours\
The switches are recorded as before...'
  rm "$Script/--seen.txt"
  await_events 75 Information 104 'Every minute, onoff --seen C:\ProgramData\hours\ works again.'
  e2e_expect_eq 'the runs of the scripted onoff' 'ON --seen --seen' "$(tr -d '\r' <"$Script/calls.log" | tr '\n' ' ' | sed 's/ $//')"
  win net stop hours-onoff
  await_state STOPPED
  expect_events Information 101 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 0.'
}

# With the real onoff: the quiet minute and the metrics file, the causes of
# exit code 2, the refusals.
metrics_causes_refusals() {
  set_up "$E2E_BUILD/onoff/onoff.exe"
  mkdir -p "$E2E_C/metrics"
  win reg add 'HKLM\Software\hours' /v MetricsFolder /d 'C:\metrics' /f
  win "$Service" install
  e2e_expect_eq 'exit code of install' 0 "$E2E_CODE"
  expect_events Information 100 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 0.
This computer has been working since 8:00.00 already...'
  Metrics="$E2E_C/metrics/hours.prom"
  grep -qx 'onoff_session_seconds{path="C:\\\\ProgramData\\\\hours\\\\"} 14400.000' "$Metrics" ||
    e2e_fail "the metrics file at the start: $(cat "$Metrics" 2>&1)"
  ! grep -q $'\r' "$Metrics" || e2e_fail "the metrics file has CR LF line ends"
  # At the minute: the file written anew, and no event of the heartbeat
  # that this onoff does not know.
  at '2026-01-05 12:05:00'
  local i
  for ((i = 0; i < 75; i++)); do
    grep -qx 'onoff_session_seconds{path="C:\\\\ProgramData\\\\hours\\\\"} 14700.000' "$Metrics" && break
    sleep 1
  done
  [ "$i" -lt 75 ] || e2e_fail "the metrics file is not written at the minute: $(cat "$Metrics")"
  expect_events
  win net stop hours-onoff
  await_state STOPPED
  expect_events Information 101 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 0...'
  grep -qx 'onoff_running{path="C:\\\\ProgramData\\\\hours\\\\"} 0' "$Metrics" || e2e_fail "the metrics file after the stop: $(cat "$Metrics")"

  # Exit code 2, three causes; each start stops the service with it. (No
  # metrics file meanwhile: what show_data writes of such a pair is its own.)
  win reg delete 'HKLM\Software\hours' /v MetricsFolder /f
  local off
  off=$(e2e_hex "$Dir/HOURS.DAT")
  # HOURS.DAT gone, and HOURS.BAK too short to put back: onoff has nothing
  # to mend it from, and the advice is show_data, never new_data.
  mv "$Dir/HOURS.DAT" "$E2E_TMP/HOURS.DAT"
  mv "$Dir/HOURS.BAK" "$E2E_TMP/HOURS.BAK"
  printf '\x01a\x08' >"$Dir/HOURS.BAK"
  win net start hours-onoff
  await_stopped_with 1066 2
  expect_events Error 202 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 2...'
  mv "$E2E_TMP/HOURS.DAT" "$Dir/HOURS.DAT"
  mv -f "$E2E_TMP/HOURS.BAK" "$Dir/HOURS.BAK"
  win cmd /c 'attrib +r C:\ProgramData\hours\HOURS.DAT'
  win net start hours-onoff
  await_stopped_with 1066 2
  expect_events Error 202 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 2...'
  win cmd /c 'attrib -r C:\ProgramData\hours\HOURS.DAT'
  mkfifo "$E2E_TMP/hold.in"
  (WIN_NAME=hold WIN_INPUT="$E2E_TMP/hold.in" win "$E2E_BUILD/tests/windows/hold_file.exe" 'C:\ProgramData\hours\HOURS.DAT' exclusive) &
  exec 7>"$E2E_TMP/hold.in"
  for ((i = 0; i < 100; i++)); do grep -q held "$E2E_TMP/hold.out" 2>/dev/null && break; sleep 0.1; done
  win net start hours-onoff
  await_stopped_with 1066 2
  expect_events Error 202 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 2...'
  exec 7>&-
  wait
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$off"

  # A data folder that others may write: refused before any run.
  chmod o+w "$Dir"
  win net start hours-onoff
  await_stopped_with 5 0
  expect_events Error 209 'At the start of the service, the service refused to run onoff ON C:\ProgramData\hours\.
C:\ProgramData\hours\ may be changed by Everyone (add files, add folders, delete what it holds, delete or rename it, change its attributes)....'
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$off"
  win "$Service" configure "$Data"
  e2e_expect_eq 'exit code of configure' 0 "$E2E_CODE"
  expect_output 'C:\ProgramData\hours\ holds HOURS.DAT or HOURS.BAK already: the pair stays as it is.'
  [ $((8#$(stat -c '%a' "$Dir") & 2)) -eq 0 ] || e2e_fail "others may still write the data folder: $(stat -c '%A' "$Dir")"
  # A metrics folder that others may write: the service runs, without it.
  win reg add 'HKLM\Software\hours' /v MetricsFolder /d 'C:\metrics' /f
  chmod o+w "$E2E_C/metrics"
  at '2026-01-05 12:30:00'
  win net start hours-onoff
  await_state RUNNING
  expect_events Error 211 'The metrics file C:\metrics\hours.prom could not be written:
C:\metrics\ may be changed by Everyone...' \
    Information 100 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 0...'
  grep -qx 'onoff_running{path="C:\\\\ProgramData\\\\hours\\\\"} 0' "$Metrics" || e2e_fail "the metrics file was written: $(cat "$Metrics")"
  # The uninstall takes the metrics file with it.
  win "$Service" uninstall
  e2e_expect_eq 'exit code of uninstall' 0 "$E2E_CODE"
  [ ! -e "$Metrics" ] || e2e_fail "hours.prom is left after the uninstall"
}

(findings_and_heartbeat) &
First=$!
(E2E_TMP="$E2E_TMP/second" E2E_PREFIX="$Second" E2E_C="$Second/drive_c"
 Clock="$E2E_TMP/clock" WineLog="$E2E_TMP/wine.log" EventsSeen=0
 : >"$WineLog"
 boot
 metrics_causes_refusals) &
Second_=$!
wait "$First" || e2e_fail "the findings and the heartbeat"
wait "$Second_" || e2e_fail "the metrics file, the causes and the refusals"
