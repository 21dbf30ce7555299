# The service hours-onoff under wine's service manager, as a user sets it up
# and as Windows starts and stops it: install with its own word, a stop
# (net stop), a boot (the prefix's session started anew: the automatic
# start), a clock behind the stamp at a stop and at a boot, a start by
# hand, uninstall; then an install in a folder with a blank whose pair is
# missing, the new_data command that the install names, and the removal;
# last an uninstall while the service's start is held in onoff's error
# pause, which waits for the start to end and removes the service.
# After each step the pair holds what onoff.exe run by hand at the same
# moment leaves in a folder of its own (the service runs the real program),
# the first steps the bytes of the day in onoff_day_test.sh, and the events
# that the service wrote are the texts and types expected.
#
# Wine's own limits, met here: its event log keeps nothing, so the events
# are read where wine shows what ReportEventW is given (service_lib.sh),
# their beginnings when they are long (hours_service_test proves the whole
# texts); it sends no preshutdown and no power events (switch_rules_test.cpp
# has their table); a start of a service that runs already leaves its
# service manager refusing later starts now and then (error 1359), so no
# step does that.
source "$(dirname "$0")/service_lib.sh"
service_init "$1"

Programs='C:\Program Files\hours\'
Service="${Programs}hours_service.exe"
Dir="$E2E_C/ProgramData/hours"
Mirror="$E2E_C/mirror"
mkdir -p "$E2E_C/Program Files/hours" "$Dir" "$Mirror"
for program in hours_service onoff new_data fix_data; do
  cp "$E2E_BUILD/$program/$program.exe" "$E2E_C/Program Files/hours/" || e2e_fail "$program.exe is not built"
done

# onoff.exe by hand at the service's moment, on the mirror's pair, and the
# service's pair the same bytes.
by_hand() {  # WORD
  win "${Programs}onoff.exe" "$1" 'C:\mirror\'
}
expect_service_exit() {  # WIN32 SPECIFIC
  service_query
  e2e_expect_eq 'the service exit code' "$1 (0x$(printf '%x' "$1"))" "$(status_field WIN32_EXIT_CODE)"
  e2e_expect_eq 'the service-specific exit code' "$2 (0x$(printf '%x' "$2"))" "$(status_field SERVICE_EXIT_CODE)"
}
expect_as_by_hand() {
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$(e2e_hex "$Mirror/HOURS.DAT")"
  e2e_expect_file_bytes "$Dir/HOURS.BAK" "$(e2e_hex "$Mirror/HOURS.BAK")"
}

# Shut off on 1-4-2026 at 18:15:30 with 41.25 hours (onoff_day_test.sh's evening).
printf '\x01l\x12\x00\x0f\x00\x1e\x00\x04\x00\x01\x00\xea\x07\x86\x00\x00\x00\x00\x25' >"$Dir/HOURS.DAT"
cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"
cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK" "$Mirror/"
Evening=$(e2e_hex "$Dir/HOURS.DAT")

# The morning: the install starts the service, whose ON is recorded before
# it returns.
at '2026-01-05 08:15:00'
win "$Service" install
e2e_expect_eq 'exit code of install' 0 "$E2E_CODE"
expect_output 'The service hours-onoff is installed and running: it has run onoff ON C:\ProgramData\hours\, and runs onoff at every start, sleep, wake-up and shut-down of this computer from now on.'
e2e_expect_file_bytes "$Dir/HOURS.DAT" '01 61 08 00 0f 00 00 00 05 00 01 00 ea 07 86 00 00 00 00 25'
e2e_expect_file_bytes "$Dir/HOURS.BAK" "$Evening"
by_hand ON
expect_as_by_hand
await_state RUNNING
expect_events Information 100 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 0.
The computer has been turned off at 18:15.30 on 1-4-2026.
So far I had41.3 hours of work.'
# As the service manager and the event log keep it.
Key='HKLM\System\CurrentControlSet\Services\hours-onoff'
e2e_expect_eq 'the command line' '"C:\Program Files\hours\hours_service.exe" run C:\ProgramData\hours\' \
  "$(registry_value "$Key" ImagePath)"
e2e_expect_eq 'the start' '0x2' "$(registry_value "$Key" Start)"
e2e_expect_eq 'the account' 'LocalSystem' "$(registry_value "$Key" ObjectName)"
e2e_expect_eq 'the preshutdown time-out (ms)' '0x88b8' "$(registry_value "$Key" PreshutdownTimeout)"
Source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\hours-onoff'
e2e_expect_eq 'the message file' 'C:\Program Files\hours\hours_service.exe' "$(registry_value "$Source" EventMessageFile)"
e2e_expect_eq 'the event types' '0x7' "$(registry_value "$Source" TypesSupported)"

# The evening: net stop records the switch-off, 8.75 hours, 50 in all.
at '2026-01-05 17:00:00'
win net stop hours-onoff
e2e_expect_eq 'exit code of net stop' 0 "$E2E_CODE"
await_state STOPPED
expect_service_exit 0 0
e2e_expect_file_bytes "$Dir/HOURS.DAT" '01 6c 11 00 00 00 00 00 05 00 01 00 ea 07 86 00 00 00 00 48'
by_hand OFF
expect_as_by_hand
expect_events Information 101 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 0.
The computer has been working since 8:15.00.
That'"'"'s actually 8 hours and 45 minutes !
So far I had50.0 hours of work.'

# The next morning's boot: the automatic start records the switch-on.
at '2026-01-06 08:02:05'
boot
await_state RUNNING
by_hand ON
expect_as_by_hand
expect_events Information 100 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 0.
The computer has been turned off at 17:00.00 on 1-5-2026.
So far I had50.0 hours of work.'

# A stop with the clock behind the stamp: OFF cannot ask, ends with 255 at
# once, and the service stops with it; nothing is written.
Before=$(e2e_hex "$Dir/HOURS.DAT")
at '2026-01-06 07:00:00'
win net stop hours-onoff
await_stopped_with 1066 255
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Before"
expect_events Error 204 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 255...'
# And a boot with it: the ON ends with 255, and the service waits for the
# clock, running, with that ON's exit status; a stop meanwhile records
# nothing, and the status stays that ON's.
boot
await_state RUNNING
expect_service_exit 1066 255
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Before"
expect_events Error 204 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 255...'
win net stop hours-onoff
await_stopped_with 1066 255
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Before"
expect_events
# Once more, and asked to try again with the clock still behind: the ON
# runs again, its event tells, and the service waits on. Then with the
# clock set right: the ON finds the record running from the boot before
# this one, whose switch-off nobody recorded, counts it up to the moment
# the heartbeat last saw (the boot's own ON), records this switch-on, and
# the service runs on as after any start. (Windows tells the service of a
# clock set with SERVICE_CONTROL_TIMECHANGE, which takes the same step, but
# only Windows sends it: wine's service manager refuses it from a program,
# as Windows does, with 87. Wine's sc has no "control", so send_control.exe
# sends the 128 that an administrator sends with sc.)
boot
await_state RUNNING
expect_events Error 204 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 255...'
win "$E2E_BUILD/tests/windows/send_control.exe" hours-onoff 16
e2e_expect_eq 'the clock set, told by a program' 'send_control: 87' "$(tr -d '\r' <"$E2E_OUT")"
at '2026-01-06 07:30:00'
win "$E2E_BUILD/tests/windows/send_control.exe" hours-onoff 128
e2e_expect_eq 'asked to try again' 'send_control: 0' "$(tr -d '\r' <"$E2E_OUT")"
expect_events Error 204 'Asked to try again, onoff ON C:\ProgramData\hours\ ended with exit code 255...'
expect_service_exit 1066 255
at '2026-01-06 12:00:00'
win "$E2E_BUILD/tests/windows/send_control.exe" hours-onoff 128
expect_events Warning 111 'Asked to try again, onoff ON C:\ProgramData\hours\ found the last session still running...' \
  Information 100 'Asked to try again, onoff ON C:\ProgramData\hours\ ended with exit code 0.
The computer has been working since 8:02.05.
The switch-off was not recorded; last seen working at 8:02.05 on 1-6-2026.
So far I had50.0 hours of work.'
expect_service_exit 0 0
by_hand ON
expect_as_by_hand

# Uninstall: the stop records the switch-off; the service and the event
# source go, the pair stays.
at '2026-01-06 16:20:31'
win "$Service" uninstall
e2e_expect_eq 'exit code of uninstall' 0 "$E2E_CODE"
expect_output 'The service hours-onoff is stopped: the switch-off is recorded.' \
  'The service hours-onoff is removed. The hours stay in C:\ProgramData\hours\ (HOURS.DAT and HOURS.BAK), and the event log keeps its reports.'
by_hand OFF
expect_as_by_hand
expect_events Information 101 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 0...'
e2e_expect_eq 'the service after uninstall' '' "$(service_field STATE)"
e2e_expect_eq 'the event source after uninstall' '' "$(registry_value "$Source" EventMessageFile)"
win "$Service" uninstall
e2e_expect_eq 'exit code of a second uninstall' 0 "$E2E_CODE"
expect_output 'The service hours-onoff is not installed.'

# Another folder, with a blank, typed in a Command Prompt as a user types it
# ("...\" gives the program a final quote), and no pair in it yet: installed,
# stopped at once, and the command that creates the pair.
mkdir -p "$E2E_C/Hours data"
printf '@"C:\\Program Files\\hours\\hours_service.exe" install "C:\\Hours data\\"\r\n' >"$E2E_C/install.bat"
win cmd /c 'C:\install.bat'
e2e_expect_eq 'exit code of install without a pair' 4 "$E2E_CODE"
expect_output 'The service hours-onoff is installed, but it has stopped: onoff ON "C:\Hours data\\" ended with exit code 2' \
  '  "C:\Program Files\hours\new_data.exe" "C:\Hours data\\"' 'Then start the service: net start hours-onoff'
cp "$E2E_OUT" "$E2E_TMP/install.out"
e2e_expect_eq 'the command line' '"C:\Program Files\hours\hours_service.exe" run "C:\Hours data\\"' \
  "$(registry_value "$Key" ImagePath)"
expect_service_exit 1066 2
expect_events Error 200 'At the start of the service, onoff ON "C:\Hours data\\" ended with exit code 2...'
# That command, typed as the message shows it, answered Y; then the start.
sed -n 's/^  \("C:\\Program Files\\hours\\new_data.exe" .*\)$/@\1/p' "$E2E_TMP/install.out" | tr -d '\r' | sed 's/$/\r/' >"$E2E_C/create.bat"
printf 'y\n' >"$E2E_TMP/yes"
WIN_INPUT="$E2E_TMP/yes" win cmd /c 'C:\create.bat'
e2e_expect_eq 'exit code of the new_data command' 0 "$E2E_CODE"
[ -f "$E2E_C/Hours data/HOURS.DAT" ] || e2e_fail "no pair in C:\\Hours data\\: $(cat "$E2E_OUT")"
Created=$(e2e_hex "$E2E_C/Hours data/HOURS.DAT")
win net start hours-onoff
await_state RUNNING
e2e_expect_file_bytes "$E2E_C/Hours data/HOURS.DAT" "$Created"
expect_events Information 100 'At the start of the service, onoff ON "C:\Hours data\\" ended with exit code 0...'
at '2026-01-06 18:00:00'
win "$Service" uninstall
e2e_expect_eq 'exit code of uninstall' 0 "$E2E_CODE"
expect_output 'The hours stay in C:\Hours data\ (HOURS.DAT and HOURS.BAK)'
[ "$(e2e_hex "$E2E_C/Hours data/HOURS.DAT" | cut -d' ' -f2)" = 6c ] || e2e_fail "no switch-off in C:\\Hours data\\"
e2e_expect_file_bytes "$E2E_C/Hours data/HOURS.BAK" "$Created"
expect_events Information 101 'At the stop of the service, onoff OFF "C:\Hours data\\" ended with exit code 0...'

# A damaged record (Status "A"): the install's first ON fails, and a start
# by hand is held in onoff's error pause (3 s) when uninstall comes; it
# waits for the start to end, which stops the service, and removes it.
damage_pair "$Dir"
at '2026-01-07 08:00:00'
win "$Service" install
e2e_expect_eq 'exit code of install over a damaged pair' 4 "$E2E_CODE"
expect_events Error 203 "$FailedStart"
win sc start hours-onoff
e2e_expect_eq 'the state after sc start' '2 START_PENDING' "$(service_field STATE)"
win "$Service" uninstall
e2e_expect_eq 'exit code of uninstall during a start' 0 "$E2E_CODE"
expect_output 'The service hours-onoff was starting, and has stopped by itself: onoff ON' \
  'C:\ProgramData\hours\ ended with exit code 3 (the event log has its report).' \
  'The service hours-onoff is removed.'
e2e_expect_eq 'the service after uninstall during a start' '' "$(service_field STATE)"
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Damaged"
expect_events Error 203 "$FailedStart"
