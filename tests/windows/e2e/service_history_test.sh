# show_data.exe --history over a week that the service hours-onoff logged
# under wine's service manager, the week the clocks go forward in
# Europe/Berlin: the install's start (ON), net stop (OFF), boots (the
# automatic start), a boot after a crash (the wineserver ended with the
# service running: its start finds the switch-off unrecorded, counted to
# the heartbeat's last minute), a sleep and its wake-up. The log begins
# after the pair (an older version's pair, shut off with 41.25 hours), the
# chart at 80x25 shows every switch made, and the days add up to the total
# of HOURS.DAT.
#
# Wine sends no power events, so the sleep's OFF and the wake-up's ON, and
# the heartbeat's minute, are run by hand with the words the service gives
# onoff for them (onoff OFF DataPath sleep, ON DataPath wake, --seen
# DataPath); the service's own table of them is switch_rules_test's.
source "$(dirname "$0")/service_lib.sh"
export TZ=Europe/Berlin
service_init "$1"

Programs='C:\Program Files\hours\'
Data='C:\ProgramData\hours\'
Dir="$E2E_C/ProgramData/hours"
mkdir -p "$E2E_C/Program Files/hours" "$Dir"
for program in hours_service onoff show_data; do
  cp "$E2E_BUILD/$program/$program.exe" "$E2E_C/Program Files/hours/" || e2e_fail "$program.exe is not built"
done
# A boot whose wineserver runs with the clock faked too: wine's kernel time
# of day then names the boot by the faked clock, as Windows names it by its
# own, so a boot a day after the last is another boot.
faked_boot() { LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 FAKETIME_DONT_FAKE_MONOTONIC=1 boot; }
by_hand() {  # WORDS...: onoff.exe as the service runs it
  win "${Programs}onoff.exe" "$@"
  e2e_expect_eq "onoff $* by hand: exit code" 0 "$E2E_CODE"
}

# Shut off on 3-22-2026 at 18:15:30 with 41.25 hours, and no log yet.
printf '\x01l\x12\x00\x0f\x00\x1e\x00\x16\x00\x03\x00\xea\x07\x86\x00\x00\x00\x00\x25' >"$Dir/HOURS.DAT"
cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"

at '2026-03-23 08:00:00'
faked_boot
win "${Programs}hours_service.exe" install
e2e_expect_eq 'exit code of install' 0 "$E2E_CODE"
await_state RUNNING
at '2026-03-23 17:00:00'
win net stop hours-onoff
await_state STOPPED
at '2026-03-24 08:00:00'
faked_boot
await_state RUNNING
at '2026-03-24 12:00:00'
by_hand OFF "$Data" sleep
at '2026-03-24 13:00:00'
by_hand ON "$Data" wake
at '2026-03-24 15:15:00'
by_hand --seen "$Data"
# The crash: the next boot with the service still running.
at '2026-03-25 09:00:00'
faked_boot
await_state RUNNING
at '2026-03-25 18:00:00'
win net stop hours-onoff
await_state STOPPED
at '2026-03-28 22:00:00'
faked_boot
await_state RUNNING
at '2026-03-29 20:00:00'
win net stop hours-onoff
await_state STOPPED

e2e_expect_eq 'the log of the week' 'utc,offset,event,seconds,total_hours
2026-03-23T07:00:00Z,+01:00,on,0,41.2500
2026-03-23T16:00:00Z,+01:00,off,32400,50.2500
2026-03-24T07:00:00Z,+01:00,on,0,50.2500
2026-03-24T11:00:00Z,+01:00,sleep,14400,54.2500
2026-03-24T12:00:00Z,+01:00,wake,0,54.2500
2026-03-24T14:15:00Z,+01:00,missed-off,8100,56.5000
2026-03-25T08:00:00Z,+01:00,on,0,56.5000
2026-03-25T17:00:00Z,+01:00,off,32400,65.5000
2026-03-28T21:00:00Z,+01:00,on,0,65.5000
2026-03-29T18:00:00Z,+02:00,off,75600,86.5000' "$(tr -d '\r' <"$Dir/HOURS.LOG")"
files() { (cd "$Dir" && md5sum HOURS.*); }
before=$(files)

# The chart in the console, at 80x25.
e2e_start '2026-03-30 09:00:00' show_data --history --since 2026-03-23 --until 2026-03-29 "$Data"
e2e_expect_exit 0 30
rows=(
  'C:\ProgramData\hours\HOURS.LOG holds 10 entries since Mon 2026-03-23 08:00;'
  'before then the pair had 41.3 hours, known from the total alone.'
  ''
  'Mon 2026-03-23 08:00 - 17:00         9 h 00 min  on, off'
  'Tue 2026-03-24 08:00 - 12:00         4 h 00 min  on, sleep'
  '               13:00 - 15:15         2 h 15 min  wake, not recorded'
  'Wed 2026-03-25 09:00 - 18:00         9 h 00 min  on, off'
  'Sat 2026-03-28 22:00 - Sun 20:00    21 h 00 min  on, off'
  ''
  'Days Mon 2026-03-23 to Sun 2026-03-29, local time: # an hour, + half an hour'
  'Mon 2026-03-23    9.0 #########                  the log begins'
  'Tue 2026-03-24    6.2 ######+                    1 not recorded, 1 sleep'
  'Wed 2026-03-25    9.0 #########'
  'Thu 2026-03-26    0.0'
  'Fri 2026-03-27    0.0'
  'Sat 2026-03-28    2.0 ##'
  'Sun 2026-03-29   19.0 ###################        23-hour day'
  ''
  'Total: 41.3 hours as the log begins, 86.5 at the end: 45.2 more,'
  '       45.2 worked on these days and +0.0 changed without a session.'
  'Not recorded: 1 switch-off on these days, 1 in the whole log.'
  "HOURS.DAT: 86.5 hours, as the log's last line."
)
for i in "${!rows[@]}"; do e2e_expect_row $((i + 1)) "${rows[$i]}"; done
e2e_expect_eq 'the folder after the history' "$before" "$(files)"

# The days add up, to the digit, to what HOURS.DAT holds, and the record's
# own text names the log.
win "${Programs}show_data.exe" --history --csv --since 2026-03-23 --until 2026-03-29 "$Data"
e2e_expect_eq 'exit code of --csv' 0 "$E2E_CODE"
sums=$(tr -d '\r' <"$E2E_OUT" | awk -F, 'NR > 1 { if (!n++) start = $7 - $5 - $6; sum += $5 + $6; end = $7 }
  END { printf "%.4f %.4f %.4f", start, sum, end }')
e2e_expect_eq 'the start, the days and the end' '41.2500 45.2500 86.5000' "$sums"
win "${Programs}show_data.exe" "$Data"
e2e_expect_eq 'the record shown' 'Status:        shut off
Switched off:  20:00.00 on 3-29-2026
Total:         86.5 hours (exactly 86.5)
Last seen:     22:00.00 on 3-28-2026
Unrecorded:    1 switch-off not recorded, found at 9:00.00 on 3-25-2026,
               counted to 15:15.00 on 3-24-2026
Log:           C:\ProgramData\hours\HOURS.LOG,
               switches since 8:00.00 on 3-23-2026' "$(tr -d '\r' <"$E2E_OUT")"
