# No start and no shut-down waits on the service for ever: a run of onoff
# that never ends (stalled_onoff.exe under onoff.exe's name, as a drive that
# never answers would hold one) is ended after 30 s, and meanwhile the
# service tells the service manager it is still at work: START_PENDING at
# the start, STOP_PENDING at a stop, with a checkpoint that grows every
# second and a wait hint of 5 s. The pair is as it was; the stand-in is gone;
# the service's event is an Error that says the run was ended.
# The start and the stop wait out their limits at once, each in a prefix of
# its own: some 35 s.
source "$(dirname "$0")/service_lib.sh"
service_init "$1"
Second="$E2E_TMP/second/prefix"
mkdir -p "$E2E_TMP/second"
trap '"$E2E_RUN_EXE" --end-prefix "$Second"; wine_e2e_cleanup' EXIT
"$E2E_RUN_EXE" --state "$E2E_BUILD/wine" --new-prefix "$Second" || e2e_fail "no second prefix"

Stalled="$E2E_BUILD/tests/windows/stalled_onoff.exe"
Onoff="$E2E_BUILD/onoff/onoff.exe"

# The service in the prefix, and a pair running since 1-5-2026 at 8:00:00
# with 32 hours.
set_up() {
  Dir="$E2E_C/ProgramData/hours"
  mkdir -p "$Dir"
  cp "$E2E_BUILD/hours_service/hours_service.exe" "$Dir/" || e2e_fail "hours_service.exe is not built"
  printf '\x01a\x08\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$Dir/HOURS.DAT"
  cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"
  Pair=$(e2e_hex "$Dir/HOURS.DAT")
  at '2026-01-05 12:00:00'
}

# The pending state's checkpoints, once a second, while it lasts, in $Checkpoints.
watch_pending() {  # STATE
  local i
  Checkpoints=""
  for ((i = 0; i < 60; i++)); do
    service_query
    [ "$(status_field STATE)" = "$1" ] || break
    Checkpoints="$Checkpoints $(status_field CHECKPOINT)"
    [ "$(status_field WAIT_HINT)" = 0x1388 ] || e2e_fail "the wait hint is $(status_field WAIT_HINT), not 5000 ms"
    sleep 1
  done
}
# At least 20 looks, each checkpoint above the one before.
expect_growing() {  # CHECKPOINTS
  local previous=-1 count=0 checkpoint
  for checkpoint in $1; do
    [ $((checkpoint)) -gt "$previous" ] || e2e_fail "the checkpoints do not grow: $1"
    previous=$((checkpoint))
    count=$((count + 1))
  done
  [ "$count" -ge 20 ] || e2e_fail "only $count looks at the pending service: $1"
}
expect_stand_in_gone() {
  [ -z "$(prefix_processes 'onoff\.exe')" ] || e2e_fail "the stalled run is still there"
}

# The start: install waits for the first ON, which is ended at its limit.
start_case() {
  set_up
  cp "$Stalled" "$Dir/onoff.exe"
  (WIN_NAME=install win 'C:\ProgramData\hours\hours_service.exe' install
   echo "$E2E_CODE $E2E_SECONDS" >"$E2E_TMP/install.code") &
  sleep 1
  [ -n "$(prefix_processes 'onoff\.exe')" ] || e2e_fail "the stalled run is not to be seen"
  watch_pending "2 START_PENDING"
  wait
  read -r Code Seconds <"$E2E_TMP/install.code"
  E2E_OUT="$E2E_TMP/install.out"
  e2e_expect_eq 'exit code of install' 4 "$Code"
  expect_output 'The service hours-onoff is installed, but it has stopped: onoff ON C:\ProgramData\hours\ did not end within 30 s and was ended'
  [ "$Seconds" -ge 29 ] && [ "$Seconds" -le 40 ] || e2e_fail "install took $Seconds s"
  expect_growing "$Checkpoints"
  await_stopped_with 1460 0
  expect_stand_in_gone
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Pair"
  expect_events Error 207 'At the start of the service, onoff ON C:\ProgramData\hours\ did not end within 30 s and was ended...'
}

# The stop: installed with the real onoff, stopped with the stalled one.
stop_case() {
  set_up
  cp "$Onoff" "$Dir/onoff.exe"
  win 'C:\ProgramData\hours\hours_service.exe' install
  e2e_expect_eq 'exit code of install' 0 "$E2E_CODE"
  await_state RUNNING
  expect_events Information 100 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 0...'
  cp "$Stalled" "$Dir/onoff.exe"
  Start=$(date +%s)
  win net stop hours-onoff
  sleep 1
  [ -n "$(prefix_processes 'onoff\.exe')" ] || e2e_fail "the stalled run is not to be seen"
  watch_pending "3 STOP_PENDING"
  await_stopped_with 1460 0
  Seconds=$(($(date +%s) - Start))
  [ "$Seconds" -ge 29 ] && [ "$Seconds" -le 40 ] || e2e_fail "the stop took $Seconds s"
  expect_growing "$Checkpoints"
  expect_stand_in_gone
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Pair"
  expect_events Error 207 'At the stop of the service, onoff OFF C:\ProgramData\hours\ did not end within 30 s and was ended...'
}

# At once: the start in the script's prefix, the stop in the second one,
# with files and a clock of its own.
(start_case) &
First=$!
(E2E_TMP="$E2E_TMP/second" E2E_PREFIX="$Second" E2E_C="$Second/drive_c"
 Clock="$E2E_TMP/clock" WineLog="$E2E_TMP/wine.log" EventsSeen=0
 boot
 stop_case) &
Stop=$!
wait "$First" || e2e_fail "the start's run at its limit"
wait "$Stop" || e2e_fail "the stop's run at its limit"
