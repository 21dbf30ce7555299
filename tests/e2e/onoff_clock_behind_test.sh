# ONOFF with the clock behind the stored stamp, answered N: an invalid date,
# then a date and a time; the hours come from the entered clock and the new
# stamp is the entered one. Setting the clock fails inside unshare -r, and
# the run says so.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

mkdir "$E2E_WORK/dir"
# Running since 1-5-2026 18:00:00 with 10 hours (Real6 84 00 00 00 00 20).
printf '\x01a\x12\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/dir/HOURS.DAT"
printf '\x01l\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/dir/HOURS.BAK"
Stored=$(e2e_hex "$E2E_WORK/dir/HOURS.DAT")

e2e_start '2026-01-05 08:00:00' onoff OFF dir/
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_expect_row 3 'The computer has been working since 18:00.00.'
e2e_expect_row 4 ''
e2e_expect_row 5 'Are you sure that the time is: 8:00:00 am 5.1.2026 ?'
e2e_expect_row 6 'Please enter "Y" or "N" :'
e2e_type 'no'
e2e_keys Enter
e2e_wait_for 'New Date (MM-DD-JJ):'
e2e_expect_row 8 'Please enter the current date and time.'
e2e_type '1-5-26'
e2e_keys Enter
e2e_wait_for 'Invalid date !'
e2e_wait_row 14 'New Date (MM-DD-JJ):'
e2e_expect_row 11 'Invalid date !'
e2e_type '1-5-2026'
e2e_keys Enter
e2e_wait_row 16 'New time (HH.MM.SS):'
e2e_type '20.30'
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_row 14 'New Date (MM-DD-JJ): 1-5-2026'
e2e_expect_row 16 'New time (HH.MM.SS): 20.30'
e2e_expect_row 17 'The system clock could not be set !'
e2e_expect_row 19 "That's actually 2 hours and 30 minutes !"
e2e_expect_row 22 'So far I had12.5 hours of work.'
# Stamped 1-5-2026 20:30:00, shut off, 12.5 hours (Real6 84 00 00 00 00 48).
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" '01 6c 14 00 1e 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 48'
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.BAK" "$Stored"
e2e_expect_stty_unchanged
