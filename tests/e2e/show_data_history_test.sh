# show_data --history in a real terminal over a week that the real programs
# logged in Europe/Berlin, the week the clocks go forward: new_data, onoff's
# switches (a sleep, a crash whose switch-off the next boot finds, a
# session across midnight, one across the change), fix_data's edit, a day
# without the computer. The chart at 80x25 row by row; the CSV's days add
# up to the growth of the total; a line cut by a power cut is told, never
# counted; a folder without a log is an empty history; nothing is written.
#
# A boot is a boot identity of its own: each run's namespace sees a file of
# the script's at /proc/sys/kernel/random/boot_id (a bind mount), and a
# time namespace gives its CLOCK_BOOTTIME the seconds since that boot
# began by the faked clock, so that the crashed session counts to its last
# heartbeat as on a computer.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
[ -f /usr/share/zoneinfo/Europe/Berlin ] || e2e_fail "the time-zone rules are missing (apt-get install tzdata)"

export TZ=Europe/Berlin
E2E_ENV=(TZ=Europe/Berlin)
mkdir "$E2E_WORK/d"
boots=0
boot() {  # WHEN: a boot begins
  boots=$((boots + 1))
  printf '%08d-0000-4000-8000-000000000000\n' "$boots" >"$E2E_TMP/boot_id"
  boot_began=$(date -d "$1" +%s)
}
run() {  # WHEN PROGRAM ARGS...: a run of this boot with its keys on standard input ($keys)
  local uptime since
  uptime=$(cut -d. -f1 /proc/uptime)
  since=$(($(date -d "$1" +%s) - boot_began))
  E2E_WRAP=(unshare -T --boottime $((since - uptime)) sh -c 'mount --bind "$0" /proc/sys/kernel/random/boot_id && exec "$@"'
    "$E2E_TMP/boot_id")
  e2e_run_plain "$@" < <(printf "$keys")
  E2E_WRAP=()
  e2e_expect_eq "$* : exit code" 0 "$E2E_CODE"
}
boot '2026-03-23 07:55:00'
keys=Y run '2026-03-23 08:00:00' new_data d/
keys='' run '2026-03-23 16:30:00' onoff OFF d/
boot '2026-03-24 07:55:00'
keys='' run '2026-03-24 08:00:00' onoff ON d/
keys='' run '2026-03-24 12:00:00' onoff OFF d/ sleep
keys='' run '2026-03-24 13:00:00' onoff ON d/ wake
keys='' run '2026-03-24 15:15:00' onoff --seen d/
# A crash: the next boot finds the switch-off that nobody recorded.
boot '2026-03-25 08:55:00'
keys='' run '2026-03-25 09:00:00' onoff ON d/
keys='' run '2026-03-26 01:30:00' onoff OFF d/
# One hour more: the access key, Enter at the seven fields, +1, Enter at the question.
keys="$E2E_ACCESS\n\n\n\n\n\n\n+1\n\n" run '2026-03-26 10:00:00' fix_data d/
boot '2026-03-28 21:55:00'
keys='' run '2026-03-28 22:00:00' onoff ON d/
keys='' run '2026-03-29 20:00:00' onoff OFF d/

log=$(cat "$E2E_WORK/d/HOURS.LOG")
e2e_expect_eq 'the log of the week' 'utc,offset,event,seconds,total_hours
2026-03-23T07:00:00Z,+01:00,new,0,0.0000
2026-03-23T15:30:00Z,+01:00,off,30600,8.5000
2026-03-24T07:00:00Z,+01:00,on,0,8.5000
2026-03-24T11:00:00Z,+01:00,sleep,14400,12.5000
2026-03-24T12:00:00Z,+01:00,wake,0,12.5000
2026-03-24T14:15:00Z,+01:00,missed-off,8100,14.7500
2026-03-25T08:00:00Z,+01:00,on,0,14.7500
2026-03-26T00:30:00Z,+01:00,off,59400,31.2500
2026-03-26T09:00:00Z,+01:00,edit,3600,32.2500
2026-03-28T21:00:00Z,+01:00,on,0,32.2500
2026-03-29T18:00:00Z,+02:00,off,75600,53.2500' "$log"
files() { (cd "$E2E_WORK/d" && ls -la --time-style=+%s . && md5sum HOURS.*); }
before=$(files)

e2e_start '2026-03-30 09:00:00' show_data --history --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_exit 0
rows=(
  'd/HOURS.LOG holds 11 entries since Mon 2026-03-23 08:00,'
  'when the pair was made.'
  ''
  'Mon 2026-03-23 08:00 a new pair by new_data, with 0.0 hours'
  '               08:00 - 16:30         8 h 30 min  new pair, off'
  'Tue 2026-03-24 08:00 - 12:00         4 h 00 min  on, sleep'
  '               13:00 - 15:15         2 h 15 min  wake, not recorded'
  'Wed 2026-03-25 09:00 - Thu 01:30    16 h 30 min  on, off'
  'Thu 2026-03-26 10:00 total edited by fix_data: +1.0 hours, to 32.3'
  'Sat 2026-03-28 22:00 - Sun 20:00    21 h 00 min  on, off'
  ''
  'Days Mon 2026-03-23 to Sun 2026-03-29, local time: # an hour, + half an hour'
  'Mon 2026-03-23    8.5 ########+                  new pair, the log begins'
  'Tue 2026-03-24    6.3 ######+                    1 not recorded, 1 sleep'
  'Wed 2026-03-25   15.0 ###############'
  'Thu 2026-03-26    1.5 #+                         edit +1.0'
  'Fri 2026-03-27    0.0'
  'Sat 2026-03-28    2.0 ##'
  'Sun 2026-03-29   19.0 ###################        23-hour day'
  ''
  'Total: 0.0 hours as the log begins, 53.3 at the end: 53.3 more,'
  '       52.3 worked on these days and +1.0 changed without a session.'
  'Not recorded: 1 switch-off on these days, 1 in the whole log.'
  "HOURS.DAT: 53.3 hours, as the log's last line."
)
for i in "${!rows[@]}"; do e2e_expect_row $((i + 1)) "${rows[$i]}"; done
e2e_expect_row 25 ''
e2e_expect_eq 'cursor after the history' '1 25' "$(e2e_cursor)"
e2e_expect_stty_unchanged
e2e_expect_eq 'the folder after the history' "$before" "$(files)"

# The CSV's days add up, to the digit, to the growth of the total; by week
# the week has its 167 hours.
e2e_run_plain '2026-03-30 09:00:00' show_data --history --csv --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_eq 'exit code of --csv' 0 "$E2E_CODE"
sums=$(awk -F, 'NR > 1 && $4 == 1 { if (!n++) start = $7 - $5 - $6; sum += $5 + $6; end = $7 }
  END { printf "%.4f %.4f %.4f", start, sum, end - start }' "$E2E_OUT")
e2e_expect_eq 'the start, the sum of the days and the growth' '0.0000 53.2500 53.2500' "$sums"
e2e_run_plain '2026-03-30 09:00:00' show_data --history --csv --by week --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_eq 'the week' '2026-03-23,2026-03-29,167.0000,1,52.2500,1.0000,53.2500,0.0000,5,1,1' "$(sed -n 2p "$E2E_OUT")"

# A power cut in the last append: the part of a line is told and passed over.
printf '2026-03-30T06:00:00Z,+02:00,o' >>"$E2E_WORK/d/HOURS.LOG"
cut_before=$(files)
e2e_run_plain '2026-03-30 09:00:00' show_data --history --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_eq 'exit code with a cut line' 0 "$E2E_CODE"
grep -qxF '  line 13: cut short (a power cut as it was written), passed over' "$E2E_OUT" ||
  e2e_fail "the cut line is not told: $(cat "$E2E_OUT")"
grep -qxF "HOURS.DAT: 53.3 hours, as the log's last line." "$E2E_OUT" || e2e_fail "the sums moved: $(cat "$E2E_OUT")"
e2e_expect_eq 'the folder after a cut line' "$cut_before" "$(files)"

# No log yet: an empty history, no error, nothing made.
mkdir "$E2E_WORK/empty"
e2e_run_plain '2026-03-30 09:00:00' show_data --history empty/
e2e_expect_eq 'exit code without a log' 0 "$E2E_CODE"
e2e_expect_eq 'the first line without a log' 'No empty/HOURS.LOG yet: no switch has been logged.' "$(head -1 "$E2E_OUT")"
e2e_expect_no_file "$E2E_WORK/empty/HOURS.LOG"
