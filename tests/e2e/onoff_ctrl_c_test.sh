# ONOFF: Ctrl-C at the clock question, in the date entry and in the pause
# after a message is Ctrl-Break, as the console layer defines it (in wine's
# console too): "^C", exit code 255, the pair untouched, the terminal's
# settings (the console's modes) as they were. A failure's message sounds
# the bell.
# Every run, on either build, is in a user namespace of its own (unshare -r),
# where no clock can be set: lib.sh's runs each, wine's through run_exe.sh,
# and under wine the whole script too (wine_lib.sh starts it so).
source "$(dirname "$0")/platform.sh" "$1"

mkdir -p "$E2E_DIR"
# Running since 1-6-2026 8:00:00: a day ahead of the clock.
printf '\x01a\x08\x00\x00\x00\x00\x00\x06\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_DIR/HOURS.DAT"
printf '\x01l\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_DIR/HOURS.BAK"
Dat=$(e2e_hex "$E2E_DIR/HOURS.DAT")
Bak=$(e2e_hex "$E2E_DIR/HOURS.BAK")
expect_pair_unchanged() {
  e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Dat"
  e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Bak"
}

e2e_start '2026-01-05 17:00:00' onoff OFF "$E2E_DATAPATH"
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_expect_row 3 'The computer has been working since 1-6-2026, 8:00.00.'
e2e_expect_row 5 'Are you sure that the time is: 17:00:00 am 5.1.2026 ?'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 6 'Please enter "Y" or "N" : ^C'
e2e_expect_eq 'cursor after the break' '1 7' "$(e2e_cursor)"
expect_pair_unchanged
e2e_expect_stty_unchanged

e2e_start '2026-01-05 17:00:00' onoff ON "$E2E_DATAPATH"
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_type 'n'
e2e_keys Enter
e2e_wait_for 'New Date (MM-DD-JJ):'
e2e_type '1-6'
e2e_wait_row 9 'New Date (MM-DD-JJ): 1-6'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 9 'New Date (MM-DD-JJ): 1-6^C'
expect_pair_unchanged
e2e_expect_stty_unchanged

# Answered Y, the clock is right and the record is wrong: the message, the
# pause, and a Ctrl-C in it.
e2e_start '2026-01-05 17:00:00' onoff OFF "$E2E_DATAPATH"
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_type y
e2e_keys Enter
e2e_wait_for 'Please use the tool FIX_DATA !'
e2e_keys C-c
e2e_expect_exit 255 2
e2e_wait_for 'There must be an error in the "HOURS.DAT" file. Please use the tool FIX_DATA !^C'
expect_pair_unchanged
e2e_expect_stty_unchanged

# Ctrl-C typed in the pause after a message before any key was read: the
# pause ends at once with the break. The message came with the bell. Under
# wine the console is as the program found it then, and wine's terminal, in
# its line mode, echoes the ^C itself as well.
Message=' Invalid parameters !!!   ( "ON" or "OFF"  &  maybe path to HOURS.DAT )'
e2e_start '2026-01-05 08:00:00' onoff SOMETIMES "$E2E_DATAPATH"
e2e_wait_for 'Invalid parameters'
e2e_bell_rang || e2e_fail "the message did not sound the bell"
e2e_keys C-c
e2e_expect_exit 255 2
case "$(e2e_row 2)" in "$Message^C"*) ;; *) e2e_fail "row 2 is '$(e2e_row 2)'" ;; esac
e2e_expect_row 3 ''
e2e_expect_stty_unchanged
expect_pair_unchanged
