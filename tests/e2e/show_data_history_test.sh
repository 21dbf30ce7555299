# show_data --history in a real terminal over a week that the real programs
# logged in Europe/Berlin, the week the clocks go forward: new_data, onoff's
# switches (a sleep, a session across midnight, one across the change),
# fix_data's edit. The chart at 80x25 row by row; the CSV's days add up to
# the growth of the total; a line cut by a power cut is told, never
# counted; a folder without a log is an empty history; nothing is written.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
[ -f /usr/share/zoneinfo/Europe/Berlin ] || e2e_fail "the time-zone rules are missing (apt-get install tzdata)"

E2E_ENV=(TZ=Europe/Berlin)
mkdir "$E2E_WORK/d"
run() {  # WHEN PROGRAM ARGS...: a run with its keys on standard input ($keys)
  e2e_run_plain "$@" < <(printf "$keys")
  e2e_expect_eq "$* : exit code" 0 "$E2E_CODE"
}
keys=Y run '2026-03-23 08:00:00' new_data d/
keys='' run '2026-03-23 16:30:00' onoff OFF d/
keys='' run '2026-03-24 08:00:00' onoff ON d/
keys='' run '2026-03-24 12:00:00' onoff OFF d/ sleep
keys='' run '2026-03-24 13:00:00' onoff ON d/ wake
keys='' run '2026-03-25 01:30:00' onoff OFF d/
# One hour more: the access key, Enter at the seven fields, +1, Enter at the question.
keys="$E2E_ACCESS\n\n\n\n\n\n\n+1\n\n" run '2026-03-26 10:00:00' fix_data d/
keys='' run '2026-03-28 22:00:00' onoff ON d/
keys='' run '2026-03-29 20:00:00' onoff OFF d/

log=$(cat "$E2E_WORK/d/HOURS.LOG")
e2e_expect_eq 'the log of the week' 'utc,offset,event,seconds,total_hours
2026-03-23T07:00:00Z,+01:00,new,0,0.0000
2026-03-23T15:30:00Z,+01:00,off,30600,8.5000
2026-03-24T07:00:00Z,+01:00,on,0,8.5000
2026-03-24T11:00:00Z,+01:00,sleep,14400,12.5000
2026-03-24T12:00:00Z,+01:00,wake,0,12.5000
2026-03-25T00:30:00Z,+01:00,off,45000,25.0000
2026-03-26T09:00:00Z,+01:00,edit,3600,26.0000
2026-03-28T21:00:00Z,+01:00,on,0,26.0000
2026-03-29T18:00:00Z,+02:00,off,75600,47.0000' "$log"
files() { (cd "$E2E_WORK/d" && ls -la --time-style=+%s . && md5sum HOURS.*); }
before=$(files)

e2e_start '2026-03-30 09:00:00' show_data --history --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_exit 0
rows=(
  'd/HOURS.LOG holds 9 entries since Mon 2026-03-23 08:00, when the pair was made.'
  'Days Mon 2026-03-23 to Sun 2026-03-29, local time.'
  ''
  'Mon 2026-03-23 08:00 a new pair by new_data, with 0.0 hours'
  '               08:00 - 16:30         8 h 30 min  new pair, off'
  'Tue 2026-03-24 08:00 - 12:00         4 h 00 min  on, sleep'
  '               13:00 - Wed 01:30    12 h 30 min  wake, off'
  'Thu 2026-03-26 10:00 total edited by fix_data: +1.0 hours, to 26.0'
  'Sat 2026-03-28 22:00 - Sun 20:00    21 h 00 min  on, off'
  ''
  'Hours a day: # an hour, + half an hour'
  'Mon 2026-03-23    8.5 ########+                  the log begins, new pair'
  'Tue 2026-03-24   15.0 ###############            1 sleep'
  'Wed 2026-03-25    1.5 #+'
  'Thu 2026-03-26    0.0                            edit +1.0'
  'Fri 2026-03-27    0.0'
  'Sat 2026-03-28    2.0 ##'
  'Sun 2026-03-29   19.0 ###################        23-hour day'
  ''
  'Total: 0.0 hours as the log begins, 47.0 at the end: 47.0 more,'
  '       46.0 worked on these days and +1.0 changed without a session.'
  'Not recorded: no switch-off on these days, none in the whole log.'
  "HOURS.DAT: 47.0 hours, as the log's last line."
)
for i in "${!rows[@]}"; do e2e_expect_row $((i + 1)) "${rows[$i]}"; done
e2e_expect_row 24 ''
e2e_expect_eq 'cursor after the history' '1 24' "$(e2e_cursor)"
e2e_expect_stty_unchanged
e2e_expect_eq 'the folder after the history' "$before" "$(files)"

# The CSV's days add up, to the digit, to the growth of the total; by week
# the week has its 167 hours.
e2e_run_plain '2026-03-30 09:00:00' show_data --history --csv --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_eq 'exit code of --csv' 0 "$E2E_CODE"
sums=$(awk -F, 'NR > 1 && $4 == 1 { if (!n++) start = $7 - $5 - $6; sum += $5 + $6; end = $7 }
  END { printf "%.4f %.4f %.4f", start, sum, end - start }' "$E2E_OUT")
e2e_expect_eq 'the start, the sum of the days and the growth' '0.0000 47.0000 47.0000' "$sums"
e2e_run_plain '2026-03-30 09:00:00' show_data --history --csv --by week --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_eq 'the week' '2026-03-23,2026-03-29,167.0000,1,46.0000,1.0000,47.0000,0.0000,4,1,0' "$(sed -n 2p "$E2E_OUT")"

# A power cut in the last append: the part of a line is told and passed over.
printf '2026-03-30T06:00:00Z,+02:00,o' >>"$E2E_WORK/d/HOURS.LOG"
cut_before=$(files)
e2e_run_plain '2026-03-30 09:00:00' show_data --history --since 2026-03-23 --until 2026-03-29 d/
e2e_expect_eq 'exit code with a cut line' 0 "$E2E_CODE"
grep -qxF '  line 11: cut short (a power cut as it was written), passed over' "$E2E_OUT" ||
  e2e_fail "the cut line is not told: $(cat "$E2E_OUT")"
grep -qxF "HOURS.DAT: 47.0 hours, as the log's last line." "$E2E_OUT" || e2e_fail "the sums moved: $(cat "$E2E_OUT")"
e2e_expect_eq 'the folder after a cut line' "$cut_before" "$(files)"

# No log yet: an empty history, no error, nothing made.
mkdir "$E2E_WORK/empty"
e2e_run_plain '2026-03-30 09:00:00' show_data --history empty/
e2e_expect_eq 'exit code without a log' 0 "$E2E_CODE"
e2e_expect_eq 'the first line without a log' 'No empty/HOURS.LOG yet: no switch has been logged.' "$(head -1 "$E2E_OUT")"
e2e_expect_no_file "$E2E_WORK/empty/HOURS.LOG"
