# ONOFF: Ctrl-C at the clock question and in the date entry is Ctrl-Break:
# "^C", exit code 255, the pair untouched, the terminal as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

mkdir "$E2E_WORK/dir"
# Running since 1-6-2026 8:00:00: a day ahead of the clock.
printf '\x01a\x08\x00\x00\x00\x00\x00\x06\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/dir/HOURS.DAT"
printf '\x01l\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/dir/HOURS.BAK"
Dat=$(e2e_hex "$E2E_WORK/dir/HOURS.DAT")
Bak=$(e2e_hex "$E2E_WORK/dir/HOURS.BAK")

e2e_start '2026-01-05 17:00:00' onoff OFF dir/
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_expect_row 3 'The computer has been working since 1-6-2026, 8:00.00.'
e2e_expect_row 5 'Are you sure that the time is: 17:00:00 am 5.1.2026 ?'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 6 'Please enter "Y" or "N" : ^C'
e2e_expect_eq 'cursor after the break' '1 7' "$(e2e_cursor)"
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "$Dat"
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.BAK" "$Bak"
e2e_expect_stty_unchanged

e2e_start '2026-01-05 17:00:00' onoff ON dir/
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_type 'n'
e2e_keys Enter
e2e_wait_for 'New Date (MM-DD-JJ):'
e2e_type '1-6'
e2e_wait_row 9 'New Date (MM-DD-JJ): 1-6'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 9 'New Date (MM-DD-JJ): 1-6^C'
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "$Dat"
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.BAK" "$Bak"
e2e_expect_stty_unchanged
