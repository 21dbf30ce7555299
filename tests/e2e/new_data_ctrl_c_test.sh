# NEW_DATA: Ctrl-C at the question and in the path entry is Ctrl-Break:
# "^C", exit code 255, no files, the terminal as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Question='Do you want to create the file dir/HOURS.DAT ? (Y/N)'
mkdir "$E2E_WORK/dir"

e2e_start '2026-01-05 08:00:00' new_data dir/
e2e_wait_for "$Question"
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 2 "$Question ^C"
e2e_expect_row 3 ''
e2e_expect_eq 'cursor after the break' '1 3' "$(e2e_cursor)"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.BAK"
e2e_expect_stty_unchanged

e2e_start '2026-01-05 08:00:00' new_data dir/
e2e_wait_for "$Question"
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type 'dir/'
e2e_wait_row 5 'dir/'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 5 'dir/^C'
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.BAK"
e2e_expect_stty_unchanged

# Ctrl-C typed in the pause after the invalid-path message: the next output,
# the line end after the pause, finds it and breaks.
e2e_start '2026-01-05 08:00:00' new_data missing/
e2e_wait_for '(Y/N)'
e2e_type y
e2e_wait_for 'Invalid path'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 4 ' Invalid path for HOURS.DAT !!!^C'
e2e_expect_row 5 ''
e2e_expect_stty_unchanged
