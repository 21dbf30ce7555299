# A save cut short, mended by the next run in a real terminal: onoff's first
# row tells what it mended, then its report follows as always; fix_data
# tells it in row 8, between the record and the questions; show_data tells
# beforehand what the next run mends, changing nothing.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
Running='01 61 07 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'   # since 7:00, 10 hours
Off='01 6c 14 00 00 00 00 00 04 00 01 00 ea 07 84 00 00 00 00 20'       # since 20:00 yesterday
OffAt8='01 6c 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'    # OFF at 8:00: 11 hours
On11='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'      # ON at 8:00 after it
bytes() { printf "$(printf '%s' "$1" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')"; }
mkdir "$E2E_WORK/d"

# A switch-off cut after its HOURS.NEW was synced: show_data reads the
# record the next run will read, and says so.
bytes "$Running" >"$E2E_WORK/d/HOURS.DAT"
bytes "$Off" >"$E2E_WORK/d/HOURS.BAK"
bytes "$OffAt8" >"$E2E_WORK/d/HOURS.NEW"
e2e_run_plain "$Clock" show_data d/ </dev/null
e2e_expect_eq 'show_data: exit code' 0 "$E2E_CODE"
grep -qx 'Switched off:  8:00.00 on 1-5-2026' "$E2E_OUT" || e2e_fail "show_data: $(cat "$E2E_OUT")"
grep -qx 'To be mended:  an interrupted save, which the next run completes' "$E2E_OUT" ||
  e2e_fail "show_data: $(cat "$E2E_OUT")"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.NEW" "$OffAt8"

# The boot's onoff ON completes that save first, then switches on.
e2e_start "$Clock" onoff ON d/
e2e_expect_exit 0
e2e_expect_row 1 'Mended: an interrupted save was completed.'
e2e_expect_row 2 ''
e2e_expect_row 3 ''
e2e_expect_row 4 'The computer has been turned off at 8:00.00.'
e2e_expect_row 5 ''
e2e_expect_row 6 'So far I had11.0 hours of work.'
e2e_expect_eq 'cursor after the run' '1 8' "$(e2e_cursor)"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$On11"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$OffAt8"
e2e_expect_no_file "$E2E_WORK/d/HOURS.NEW"
e2e_expect_stty_unchanged

# An unfinished HOURS.NEW (created, nothing written yet): removed, and the
# switch-off recorded on the record as it was.
bytes "$Running" >"$E2E_WORK/d/HOURS.DAT"
bytes "$Off" >"$E2E_WORK/d/HOURS.BAK"
: >"$E2E_WORK/d/HOURS.NEW"
e2e_start "$Clock" onoff OFF d/
e2e_expect_exit 0
e2e_expect_row 1 'Mended: an unfinished HOURS.NEW was removed.'
e2e_expect_row 4 'The computer has been working since 7:00.00.'
e2e_expect_row 6 'That is only 1 hour !'
e2e_expect_row 9 'So far I had11.0 hours of work.'
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$OffAt8"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$Running"
e2e_expect_no_file "$E2E_WORK/d/HOURS.NEW"
e2e_expect_stty_unchanged

# A second OFF five seconds later (a sleep and a shut-down at once) finds
# the switch-off recorded already: 0, nothing written.
e2e_start '2026-01-05 08:00:05' onoff OFF d/
e2e_expect_exit 0
e2e_expect_row 3 'The switch-off has been recorded already, at 8:00.00.'
e2e_expect_row 4 ''
e2e_expect_row 5 'So far I had11.0 hours of work.'
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$OffAt8"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$Running"
e2e_expect_stty_unchanged

# HOURS.DAT lost beside a whole HOURS.BAK: fix_data puts it back and says
# so in row 8; Enter everywhere keeps that record.
rm "$E2E_WORK/d/HOURS.DAT"
e2e_start "$Clock" fix_data d/
e2e_wait_row 2 ''
sleep 0.2
e2e_type "$E2E_ACCESS"
e2e_wait_for '(a: computer running'
e2e_expect_row 4 '  Status             : a'
e2e_expect_row 5 '  time               : 7:0.0'
e2e_expect_row 7 '  total working hours: 10.0'
e2e_expect_row 8 'Mended: HOURS.DAT was put back from HOURS.BAK.'
e2e_expect_row 9 'Please enter new values.    (ENTER => no change)'
e2e_type $'\r\r\r\r\r\r\r\r'
e2e_wait_for 'Are the changes okay'
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$Running"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$Running"
e2e_expect_no_file "$E2E_WORK/d/HOURS.NEW"
e2e_expect_stty_unchanged
